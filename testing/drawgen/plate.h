#ifndef ORVELLO_TESTING_DRAWGEN_PLATE_H_
#define ORVELLO_TESTING_DRAWGEN_PLATE_H_

// Plates: several generated vessels of mixed categories and sizes on one
// page, at one resolution and one scale (or each at its own scale), each
// with its catalogue number, lines of caption and scale bars of known
// length (one for the page, or one per drawing), with the analytic values
// of every vessel. The vessels are drawn by Draw and pasted at known
// offsets; bars and text are drawn here.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "drawgen/drawgen.h"

namespace orvello::drawgen {

// How a scale bar is drawn. Its graduations are the ends of a filled or
// alternating bar (its outer edges) and the centres of a line's ticks.
//   kPlain: one filled bar, 1 mm of paper thick.
//   kTicked: a line 0.4 mm thick with a tick every real centimetre (or every
//     fifth of the bar), 1.5 mm tall, above it; the line ends at the outer
//     edges of its end ticks.
//   kAlternating: five segments alternately filled and open, 1.5 mm thick,
//     outlined, with ticks at the segment ends.
//   kGraduated: a line 0.25 mm thick with ticks 1.5 mm tall above it at 0,
//     1 cm, half the bar and its end (the "0 1 5 10 cm" bar of published
//     drawings); the line ends at the outer edges of its end ticks.
enum class BarStyle { kPlain, kTicked, kAlternating, kGraduated };

// Returns "plain", "ticked", "alternating" or "graduated"; ParseBarStyle is
// its inverse and returns false on another name.
std::string BarStyleName(BarStyle style);
bool ParseBarStyle(const std::string& name, BarStyle* style);

struct PlateOptions {
  unsigned seed = 1;   // chooses vessels, sizes, numbers, layout
  double dpi = 300;    // scan resolution
  double scale = 0.5;  // drawn length / real length, for every vessel
  int vessels = 4;     // 1 to 8
  BarStyle bar_style = BarStyle::kAlternating;
  bool bar = true;         // draw scale bars
  bool zero_label = true;  // label a bar "0" and "N cm", else "N cm" only (centred)
  bool numbers = true;     // a catalogue number next to each vessel
  bool caption = true;     // "Fig. N" and a line of text at the foot
  bool antialias = false;
  bool noise = false;
  // Lines of caption text at the foot (with `caption`): the first
  // "Fig. N. ...", the others sentences of words and numbers.
  int caption_lines = 1;
  // Height of the capitals of the caption and of the catalogue numbers, in
  // mm of paper.
  double caption_mm = 3.5;
  double number_mm = 3;
  // Each vessel with a bar of its own below it (and its number), instead of
  // one bar for the page.
  bool bar_per_drawing = false;
  // With bar_per_drawing: each vessel drawn at its own scale (the plate's
  // times 0.6, 1 or 1.5), stated by its own bar.
  bool mixed_scales = false;
  // Label every graduation with its value ("0 1 5 10 cm"), the last with
  // the unit; else as zero_label says.
  bool tick_labels = false;
  // The vessels to draw, in order (their dpi and scale are the plate's);
  // empty: chosen by the seed. REQUIRES: at most 8.
  std::vector<DrawOptions> drawings;
};

// One vessel on a plate.
struct PlateVessel {
  cv::Rect box;  // the drawing's ink in the plate
  int category = 3;
  bool mirrored = false;
  Shape shape = Shape::kCylinder;
  double height_cm = 10;
  Analytic truth;
  std::string number;   // the catalogue number printed, "" when none
  cv::Rect number_box;  // where it is printed
  double scale = 1;     // drawn / real
  double pixel_cm = 0;  // real centimetres per pixel, 2.54 / (dpi * scale)
  // Its own bar (bar_per_drawing), else 0 and empty.
  double bar_cm = 0;
  double bar_px = 0;  // between its end graduations
  cv::Rect bar_box;   // the bar with its ticks, without its labels
};

struct Plate {
  cv::Mat image;  // 8-bit BGR, dark ink on white paper
  double dpi = 300;
  double scale = 1;
  double pixel_cm = 0;               // real centimetres per pixel, 2.54 / (dpi * scale)
  std::vector<PlateVessel> vessels;  // left to right, top to bottom
  // The page's bar; 0 and empty without one (no bar, or one per drawing).
  double bar_cm = 0;  // its stated length
  double bar_px = 0;  // its length in pixels, between its end graduations
  cv::Rect bar_box;   // the bar with its ticks, without its labels
  BarStyle bar_style = BarStyle::kAlternating;
  std::vector<cv::Rect> caption_boxes;  // the caption's lines
};

// Returns the plate of `options`. Throws std::invalid_argument for vessels
// outside 1 to 8 (or more than 8 drawings given), a dpi or scale not above
// 0, a caption or number size not above 0, or a plate too large for Draw.
Plate ComposePlate(const PlateOptions& options);

}  // namespace orvello::drawgen

#endif  // ORVELLO_TESTING_DRAWGEN_PLATE_H_
