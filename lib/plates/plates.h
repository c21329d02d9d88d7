#ifndef ORVELLO_LIB_PLATES_PLATES_H_
#define ORVELLO_LIB_PLATES_PLATES_H_

// Plates: a scanned page holding several vessel drawings, their catalogue
// numbers, captions and scale bars. Finds every drawing and its category,
// the scale bars and their labels, the pixel size the bar gives, and
// measures each drawing with the profile measurement.
//
// Sizes. The ink is told apart by its size on the paper and relative to the
// drawings: letters are at most kMaxGlyphMm of paper tall (the plate's scan
// resolution, never its scale, turns this into pixels), drawings are the
// larger clusters of ink; a drawing's parts are joined by proximity relative
// to their own size.

#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "profile/profile.h"

namespace orvello::plates {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tallest letter of a caption or catalogue number, in millimetres of paper.
inline constexpr double kMaxGlyphMm = 7;

// A drawing turned upright by an angle more than this far from the page's
// skew (its bar's angle, or the median of its drawings' when it has no bar)
// gets the warning profile::kWarnSkewApart and confidence `check`.
inline constexpr double kMaxSkewApartDegrees = 1;

// A line of text: glyph-sized components side by side.
struct TextLine {
  cv::Rect box;
  double glyph_px = 0;  // height of its tallest glyph
};

// A scale bar: a long thin horizontal bar (a filled bar, a line with ticks,
// or segments alternately filled and open), with its graduations and the
// words of its label.
struct ScaleBar {
  cv::Rect box;                     // the bar and its ticks
  double length_px = 0;             // between its end graduations, sub-pixel
  double angle_degrees = 0;         // its lower edge's angle, positive when it rises to the right
  double body_px = 0;               // thickness of its body (the line or the filled bar)
  std::vector<double> graduations;  // plate x of its graduations, sub-pixel, left to right,
                                    // both ends included: tick centres and the ends of
                                    // alternating segments (a thin line's ends are its end
                                    // ticks' centres, a thick bar's its outer edges)
  std::vector<TextLine> labels;     // the text lines of its label
  std::vector<TextLine> words;      // the same ink split into words, left to right
};

// One drawing: the ink of a vessel (section, axis, exterior view, handles),
// or ink set aside as no vessel (a handle's side view or cross-section, a
// loose sherd).
struct DrawingItem {
  cv::Rect box;                 // its ink in the plate
  std::vector<int> components;  // labels of its ink in PlateLayout::labels, sorted
  int category = 3;             // 1, 2 or 3; 0 for ink set aside
  bool mirror = false;          // the layout's guess: the section stands right of the axis
  bool side_clear = false;      // the guess is clear: a section apart from its exterior view,
                                // or half again as much ink per row on one side of the axis
  int axis_x = -1;              // plate column of a drawn median line (category 2), else -1
  int number_line = -1;         // index in PlateLayout::texts of the short line nearest it, or -1
  std::vector<int> text_lines;  // indices in PlateLayout::texts of the short lines near it,
                                // nearest first (its catalogue number among them)
  std::string reason;           // short English: why this category, or why set aside
  bool clear = false;           // the evidence of its category is clear
};

// What lies on a plate.
struct PlateLayout {
  cv::Mat ink;                         // 8-bit, 255 on ink
  cv::Mat labels;                      // CV_32S connected components of `ink` (8-connected)
  std::vector<DrawingItem> drawings;   // the vessels, top to bottom, then left to right
  std::vector<DrawingItem> set_aside;  // ink that is no vessel (category 0, with a reason)
  std::vector<ScaleBar> bars;
  std::vector<TextLine> texts;  // every text line but the bars' labels
};

// Returns the layout of `plate_bgr` (8-bit BGR, dark ink on light paper)
// scanned at `dpi`: its scale bars with their labels, its text lines
// (letters at most kMaxGlyphMm tall, or taller in a line of like glyphs
// small beside the drawings), its vessel drawings with their category, and
// the ink set aside as no vessel. REQUIRES: dpi > 0.
PlateLayout FindLayout(const cv::Mat& plate_bgr, double dpi);

// What the ink of a single drawing says its category is.
struct CategoryFinding {
  int category = 0;    // 1, 2 or 3; 0 when no vessel drawing is found
  std::string reason;  // short English: why
  bool clear = false;  // the evidence is clear enough to hold a given category against
};

// Returns the category of the vessel drawn in `drawing_bgr` (8-bit BGR, dark
// ink on light paper): one vessel, with whatever stands beside it (its scale
// bar, captions, catalogue number, the views of a handle), which is set
// aside. `dpi` is the scan's resolution: letters and bars are told apart by
// their size on the paper. REQUIRES: dpi > 0.
CategoryFinding ClassifyDrawing(const cv::Mat& drawing_bgr, double dpi);

// Returns the real length in cm stated by a scale bar's label text ("0 5 cm",
// "5 cm", "50 mm", "0 1 2 3 4 5cm"): the largest number, in the unit that
// follows it (cm when none). NaN when there is no number.
double ParseBarLabel(const std::string& text);

// Returns a length given on the command line ("5cm", "5 cm", "50mm",
// "0.05m", "5"), in cm; NaN when it cannot be read or is not above 0.
double ParseLength(const std::string& text);

// Returns whether `text`, read next to a drawing, looks like a catalogue
// number ("P12", "73.88", "Cat. 3", "AE 255-b"): it holds a digit, its
// characters are letters, digits and a few separators, and it is short.
bool LooksLikeCatalogueNumber(const std::string& text);

// Reads text lines. Implemented over the OCR engine; a reader without its
// language data reads nothing.
class TextReader {
 public:
  virtual ~TextReader() = default;
  // Returns whether it can read at all.
  virtual bool Available() const = 0;
  // Returns the text of the single line in `grey` (8-bit, dark on light),
  // trimmed; "" when none. `digits_only` restricts it to a bar label's
  // characters (digits, '.', ',', "cm", "mm").
  virtual std::string ReadLine(const cv::Mat& grey, bool digits_only) = 0;
};

// One word of a bar's label as read, and where it stands (plate x of its
// ink's left and right edges).
struct LabelWord {
  std::string text;
  double left = 0;
  double right = 0;
};

// What a bar's graduations and label words state.
struct BarStatement {
  double cm = kNaN;                   // the bar's length (first to last graduation) in cm; NaN when
                                      // the label cannot be vouched for
  std::string text;                   // the words, left to right
  bool recovered = false;             // a label was unread or refused and the length
                                      // follows from the others and the graduations
  std::vector<std::string> warnings;  // English sentences
};

// Returns the length stated by a bar whose graduations stand at plate x
// `graduations` (left to right, both ends included; only the two ends for
// a bar without ticks or segments) and whose label reads `words`. Each
// number is placed over the graduation within its ink; the numbers must be
// proportional to their graduations' positions (a bar starts at 0), a
// number that contradicts the others is refused, a length that follows
// from two agreeing numbers stands. A lone number names the whole bar when
// it stands over its right end or its middle, and the graduations between
// must then fall on round values. Units: "mm", "cm" (the default) or "m"
// after a number.
BarStatement StateBarLength(const std::vector<double>& graduations,
                            const std::vector<LabelWord>& words);

// What the scale bars drawn beside a drawing, or on a plate, state.
struct ScaleReading {
  double pixel_cm = kNaN;             // real cm per pixel; NaN when no bar can be vouched for
  double bar_cm = kNaN;               // the stated length of the bar that gives it
  double bar_px = kNaN;               // its length in pixels
  std::string text;                   // its label as read
  int bars = 0;                       // bars found
  std::vector<std::string> warnings;  // English sentences (bars that disagree, labels unread)
};

// Returns what the bar `bar` of `plate_bgr` (8-bit BGR; the bar found by
// FindLayout on it) states, its label's words read by `reader` (may be
// nullptr: then nothing is read). `given_cm` > 0 is the bar's length given
// by the user, which is used instead of the label. bars = 1.
ScaleReading ReadBar(const cv::Mat& plate_bgr, const ScaleBar& bar, TextReader* reader,
                     double given_cm);

// What a single drawing shows beside its vessel.
struct DrawingInspection {
  CategoryFinding category;  // as ClassifyDrawing finds it
  ScaleReading scale;        // as ReadScale reads it
};

// Returns ClassifyDrawing's and ReadScale's findings on `drawing_bgr`
// scanned at `dpi`, from one layout of its ink (half the cost of both).
// REQUIRES: dpi > 0.
DrawingInspection InspectDrawing(const cv::Mat& drawing_bgr, double dpi, TextReader* reader);

// Returns the pixel size stated by the scale bars of `drawing_bgr` (8-bit
// BGR), scanned at `dpi`, their labels read by `reader` (may be nullptr:
// then no bar's length is known): NaN unless a bar's label agrees with its
// graduations and every such bar agrees within 1 %. Reads only the labels
// next to bars. REQUIRES: dpi > 0.
ScaleReading ReadScale(const cv::Mat& drawing_bgr, double dpi, TextReader* reader);

// Where a pixel size came from.
enum class PixelSource { kBarLabel, kBarGiven, kManifest, kNone };

// Returns "bar-label", "bar-given", "manifest" or "none".
std::string PixelSourceName(PixelSource source);

// Which pixel size is measured when a drawing's bar and the given
// resolution and scale disagree by more than 1 %.
enum class Prefer { kBar, kGiven };

// Returns "bar" or "given"; ParsePrefer is its inverse and returns false on
// another name.
std::string PreferName(Prefer prefer);
bool ParsePrefer(const std::string& name, Prefer* prefer);

// A drawing's bar and the given scale differ by more than this share.
inline constexpr double kMaxScaleDisagreement = 0.01;

// Returns true when the pixel sizes `cm` and `reference_cm` (each finite and
// above 0) differ by at most kMaxScaleDisagreement of `reference_cm`.
bool ScalesAgree(double cm, double reference_cm);

struct PlateParams {
  double dpi = 0;     // scan resolution; REQUIRES > 0 (used for letter sizes too)
  double scale = 0;   // drawn / real; 0 = unknown (then only a bar gives the pixel size)
  double bar_cm = 0;  // the bars' stated length when given by the user, else 0
  Prefer prefer = Prefer::kBar;
  profile::Surface surface = profile::Surface::kMiddle;
  double scale_error = 0;
  std::vector<int> fill_percents = {100, 90, 80};
};

// One drawing measured.
struct DrawingResult {
  int index = 0;  // from 1, in PlateLayout::drawings order
  cv::Rect box;   // the crop in the plate
  int category = 3;
  std::string category_reason;  // why the layout found this category
  bool mirror = false;          // the side measured is the right (the profile's side)
  std::string name;             // the catalogue number read, "" when none
  cv::Mat crop;                 // 8-bit BGR, the drawing alone
  // The pixel size measured and where it came from; the bar's (NaN when no
  // bar was vouched for) and the given one's (NaN without dpi and scale),
  // both kept when they disagree.
  double pixel_cm = kNaN;
  PixelSource source = PixelSource::kNone;
  double pixel_cm_bar = kNaN;
  double pixel_cm_given = kNaN;
  double bar_cm = kNaN;  // the stated length of the bar used, NaN when none
  int bar = -1;          // index in PlateLayout::bars of its bar, -1 when none
  profile::ProfileResult profile;
};

struct PlateResult {
  PlateLayout layout;
  std::vector<ScaleReading> bar_readings;  // one per layout.bars
  // The page's pixel size: its bars' when they agree, else the given one;
  // each drawing has its own in DrawingResult.
  double pixel_cm = kNaN;  // real cm per pixel, NaN when unknown
  PixelSource source = PixelSource::kNone;
  double bar_cm = kNaN;               // the bar's stated length used, NaN when none
  std::string bar_text;               // the bar's label as read
  std::vector<std::string> warnings;  // English sentences
  std::vector<DrawingResult> drawings;
};

// Returns the plate measured: its layout, each bar read, each drawing's
// pixel size (its own bar's when every drawing has a bar of its own, else
// the page's bars' when they agree, else the given dpi and scale; a bar
// that disagrees with the given dpi and scale by more than 1 % makes the
// drawing `check` with kWarnScaleDisagrees, the one measured following
// params.prefer), the catalogue numbers read by `reader` (may be nullptr:
// nothing read), and each drawing measured by the profile measurement at
// dpi = 2.54 / pixel_cm and scale 1, the side of its section left for the
// measurement to find (a side found against the layout's clear guess makes
// the drawing `check` with profile::kWarnSideUncertain). REQUIRES:
// params.dpi > 0.
PlateResult MeasurePlate(const cv::Mat& plate_bgr, const PlateParams& params, TextReader* reader);

// Returns `plate_bgr` with each drawing's box numbered and labelled with its
// category (green measured, red refused), the ink set aside in grey with
// its reason, the bars in blue with their length, and the catalogue
// numbers' boxes in grey.
cv::Mat DrawOverview(const cv::Mat& plate_bgr, const PlateResult& result);

}  // namespace orvello::plates

#endif  // ORVELLO_LIB_PLATES_PLATES_H_
