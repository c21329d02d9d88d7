#ifndef ORVELLO_LIB_PLATES_PLATES_INTERNAL_H_
#define ORVELLO_LIB_PLATES_PLATES_INTERNAL_H_

// What the plate's parts share: the ink and its connected components, the
// scale bars found among them, and the grouping of glyphs into lines and
// words.

#include <opencv2/core.hpp>
#include <vector>

#include "plates/plates.h"

namespace orvello::plates::internal {

// One connected component of ink.
struct Component {
  int label = 0;  // its label in Ink::labels
  cv::Rect box;
  int area = 0;
};

// A page's ink.
struct Ink {
  cv::Mat grey;                       // 8-bit
  cv::Mat ink;                        // 8-bit, 255 on ink
  cv::Mat labels;                     // CV_32S, 8-connected components of `ink`
  std::vector<Component> components;  // components[i].label == i + 1
  double paper = 255;                 // the paper's grey level
  double ink_level = 0;               // the ink's typical grey level
  double mm = 0;                      // pixels per millimetre of paper
};

// Returns `box` grown by `by` pixels on every side.
cv::Rect Grow(const cv::Rect& box, int by);

// Returns the distance between two boxes (0 when they touch or overlap).
double BoxDistance(const cv::Rect& a, const cv::Rect& b);

// Returns the rows two boxes share (negative when apart).
int RowOverlap(const cv::Rect& a, const cv::Rect& b);

// Returns the mask (8-bit, 255) of the components `members` (sorted labels
// of `labels`, CV_32S) within `box`.
cv::Mat MemberMask(const cv::Mat& labels, const cv::Rect& box, const std::vector<int>& members);

// Returns the ink of `image_bgr` (8-bit, 1, 3 or 4 channels) scanned at `dpi`.
// REQUIRES: dpi > 0.
Ink FindInk(const cv::Mat& image_bgr, double dpi);

// Returns the darkness of `grey` at (x, y) between the paper (0) and full
// ink (1); 0 outside the image.
double Darkness(const Ink& ink, int x, int y);

// A scale bar found, with the glyphs of its label.
struct BarFound {
  ScaleBar bar;
  int component = -1;       // index in Ink::components of the bar's own ink
  std::vector<int> glyphs;  // indices in Ink::components of its label's glyphs
};

// Returns the components shaped like a scale bar (long, thin, horizontal,
// with a row of ink along nearly its whole length, ticks or segments
// allowed), each measured (graduations, length, angle) and given the
// glyphs among `glyphs` (indices in ink.components) that stand in a line
// just above or below it as its label. A glyph goes to one bar at most.
std::vector<BarFound> FindBars(const Ink& ink, const std::vector<int>& glyphs);

// Returns the pixel size that the labelled `bars` of `drawing_bgr` state,
// each read by ReadBar: the first one vouched for, or none (NaN) when two
// vouched for disagree by more than kMaxScaleDisagreement.
ScaleReading ReadLabelledBars(const cv::Mat& drawing_bgr, const std::vector<const ScaleBar*>& bars,
                              TextReader* reader);

// Returns the glyphs `members` (indices in ink.components) grouped into
// lines of text: glyphs side by side, sharing rows, no further apart than
// the taller one's height. Each line lists its members in `*line_members`
// when not null.
std::vector<TextLine> GroupLines(const Ink& ink, const std::vector<int>& members,
                                 std::vector<std::vector<int>>* line_members);

// Returns the glyphs `members` of one line split into words, left to
// right: a gap wider than 0.45 of the line's tallest glyph parts words.
std::vector<TextLine> SplitWords(const Ink& ink, const std::vector<int>& members);

// Returns the grey picture of the ink within `box` alone (8-bit, dark on
// white), with `margin` pixels of paper around it: ink of components that
// reach beyond `box` (a tick, a stroke of a drawing) is whitened.
cv::Mat WordPicture(const cv::Mat& grey, const cv::Rect& box, int margin);

}  // namespace orvello::plates::internal

#endif  // ORVELLO_LIB_PLATES_PLATES_INTERNAL_H_
