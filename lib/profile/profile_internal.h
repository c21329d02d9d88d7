#ifndef ORVELLO_LIB_PROFILE_PROFILE_INTERNAL_H_
#define ORVELLO_LIB_PROFILE_PROFILE_INTERNAL_H_

// The steps of the profile measurement, shared between its files. Not part
// of the library's interface.

#include <algorithm>
#include <cstddef>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile.h"

namespace orvello::profile {

// Returns the median of `v` (the upper one of an even count), NaN when empty.
inline double Median(std::vector<double> v) {
  if (v.empty()) return kNaN;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return v[mid];
}

// Adds the warning `code` to `r` unless it is there already.
inline void Warn(ProfileResult& r, std::string_view code) {
  if (!r.HasWarning(code)) r.warnings.emplace_back(code);
}

struct Levels2 {
  double paper = 255;
  double ink = 0;
};

// A stroke's cross-section along a row or a column: its ink amount (width in
// pixels) and the centre of that ink, in continuous coordinates (pixel i
// covers [i, i + 1]).
struct Stroke {
  double centre = 0;
  double width = 0;
  double lo() const { return centre - width / 2; }
  double hi() const { return centre + width / 2; }
};

// Returns whether the edges of the ink of `grey` are drawn in grey levels
// (anti-aliased, scanned) rather than in pure ink and paper.
bool GreyEdges(const cv::Mat& grey, const Levels2& levels);

// The upright, cleaned crop of the vessel: grey and the threshold mask.
struct Work {
  Work(const cv::Mat& grey_crop, const Levels2& levels);
  cv::Mat grey, mask;
  double paper = 255, ink = 0, span = 255;
  bool antialiased = false;  // edges in grey levels

  // Returns the ink coverage of pixel (y, x): 0 paper, 1 ink.
  double Coverage(int y, int x) const;
  // Returns the stroke of the ink run [x0, x1] of row y (with its fringe).
  Stroke RowStroke(int y, int x0, int x1) const;
  // Returns the stroke of the ink run [y0, y1] of column x.
  Stroke ColumnStroke(int x, int y0, int y1) const;
  // Returns the last column of the ink run of row y that starts at x0.
  int RunEnd(int y, int x0) const;
  // Returns the last row of the ink run of column x that starts at y0.
  int RunEndDown(int x, int y0) const;
  // Returns the drawing's pen width in pixels.
  double PenWidth() const;

  // The pen of the drawing's outlines where the crop holds none (a filled
  // section whose exterior view was set aside): 0 when unknown.
  double outline_pen = 0;
};

// How the working frame lies in the drawing: flipped, cropped, rotated.
struct Frame {
  bool flip = false;
  int cols = 0;
  cv::Point origin;
  cv::Mat rot, inv;  // crop -> upright, upright -> crop
  bool rotated = false;
  // Returns the drawing's point (continuous coordinates) of an upright one.
  cv::Point2d ToDrawing(cv::Point2d upright) const;
};

// One traced row of a wall, upright frame, continuous coordinates.
struct WallRow {
  double y = 0;      // row centre
  double x = 0;      // the surface by the chosen convention
  double x_alt = 0;  // the surface by the other convention
};

// What a category's tracing gives, in upright pixels.
struct Measured {
  bool ok = false;
  std::string refusal;
  bool has_interior = false;
  double axis = 0, axis_alt = 0;    // axis column (continuous x)
  double brim = 0, brim_alt = 0;    // brim row (continuous y)
  double floor = 0, floor_alt = 0;  // inner floor row
  double top = 0, foot = 0;         // rim top and foot bottom (outer)
  double top_alt = 0, foot_alt = 0;
  std::vector<WallRow> inner;  // top to bottom
  std::vector<WallRow> outer;  // top to bottom
  // Uncertainties in pixels besides the two conventions.
  double edge_px = 0.5, axis_px = 0.5, brim_px = 0.5, floor_px = 0.5;
  double pen = 1;
  int broken_rows = 0;
};

// The bounding rows and columns of a mask's ink.
struct Extents {
  int left = -1, right = -1, top = -1, bottom = -1;
  bool empty() const { return left < 0; }
  int height() const { return bottom - top + 1; }
};

// Returns the extents of the ink (non-zero pixels) of `mask`.
Extents InkExtents(const cv::Mat& mask);

// A drawn axis line (category 2), in the upright frame.
struct Axis {
  bool ok = false;
  double centre = 0, width = 0;
  double lean = 0;  // dx/dy of the line's centres: a skew left over
  int gap = 0;      // the longest gap of a dashed line, rows
};

// Returns the drawn median line: the long vertical line nearest the middle
// of the drawing's width (ok == false when there is none).
Axis FindAxisLine(const Work& w, const Extents& e);

// How clearly each side of a category-2 axis shows a band of wall (a
// section) rather than a single outline (an exterior view): the share of
// the body's rows, among those with an outline on that side, that show a
// band of wall with paper between it and the axis.
struct SideScores {
  double right = 0, left = 0;
  int rows = 0;  // rows read on both sides
};

// Returns the scores of the upright `mask` about `axis` (its centre at row
// `axis_y`), whose ink spans `e`, drawn with pen width `pen` pixels.
SideScores WallBandScores(const cv::Mat& mask, const Axis& axis, double axis_y, const Extents& e,
                          double pen);

// Returns how nearly the filled shape of `mask` is its own mirror image
// about the vertical through its centroid (intersection over union, 0 to
// 1): near 1 for an exterior view or a silhouette, low for a section.
double MirrorOverlap(const cv::Mat& mask);

// Returns the side of `mask`'s ink (a category-1 section) that meets its
// axis: the side whose extreme ink steps across most of the width at one
// height (the floor reaching the axis), -1 left, +1 right, 0 when neither
// does clearly.
int FloorStepSide(const cv::Mat& mask);

// What a drawing shows of the side of its section, in its own frame: how
// much each side looks like the section (0 to 1), and how it was read.
struct SideEvidence {
  bool read = false;  // something was read
  double left = 0, right = 0;
  std::string how;  // short English
};

// What a side's evidence decides.
struct SideDecision {
  std::optional<Side> side;  // the side the drawing shows; empty when it cannot tell
  bool clear = false;        // shown clearly enough to hold a given side against
  std::string evidence;      // short English
};

// Returns the side that `evidence` shows: one side's score at least 0.3 and
// 0.1 above the other's; clearly so when 0.25 above.
SideDecision DecideSide(const SideEvidence& evidence);

Measured MeasureSection(const Work& work, const ProfileParams& p, double k, ProfileResult& r);
Measured MeasureSilhouette(const Work& work, const ProfileParams& p, double k, ProfileResult& r);
// Fills the result's values, range, curve, confidence and geometry.
void Finish(const Measured& m, const ProfileParams& p, double k, const Frame& frame,
            ProfileResult& r);
// Measures with p.side set (categories 1, 2); fills `*evidence` (when not
// null) with what the drawing shows of the side of its section. With
// `stop_on_other_side`, returns unmeasured (no refusal) as soon as that
// evidence shows the other side.
ProfileResult MeasureProfileImpl(const cv::Mat& drawing_bgr, const ProfileParams& p,
                                 SideEvidence* evidence = nullptr, bool stop_on_other_side = false);

}  // namespace orvello::profile

#endif  // ORVELLO_LIB_PROFILE_PROFILE_INTERNAL_H_
