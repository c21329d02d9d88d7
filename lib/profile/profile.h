#ifndef ORVELLO_LIB_PROFILE_PROFILE_H_
#define ORVELLO_LIB_PROFILE_PROFILE_H_

// The profile measurement: the vessel's interior (and exterior) wall traced
// from a drawing of any of the three categories, in real units, integrated
// as a solid of revolution, with a range that holds the truth, a confidence
// and warnings, and an overlay that shows what was measured.
//
// Unlike the three tools' fixed scans, every threshold here is a real length
// on the vessel or a fraction of the vessel's size: the same vessel drawn at
// 150 or 1200 dpi, at scale 1 or 1:4, gives the same answer. The measurement
// finds the vessel's ink among specks, captions, catalogue numbers and scale
// bars, corrects a small skew, finds the axis, the rim and the floor, traces
// the walls with sub-pixel precision and checks itself.

#include <limits>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/warnings.h"

namespace orvello::profile {

// The value of a result that does not apply or was not measured.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Where the vessel's surface lies in the ink of a drawn outline.
enum class Surface {
  kMiddle,  // on the middle of an outline stroke (the pen follows the outline);
            // on the edge of a filled section where there is no outline
  kEdge,    // on the ink's inner edge (strokes drawn inside the material)
};

// Which side of the axis holds the wall section of a category-1 or -2
// drawing; the exterior view stands on the other side.
enum class Side { kLeft, kRight };

// Returns "left" or "right"; ParseSide is its inverse and returns false on
// any other name.
std::string_view SideName(Side side);
bool ParseSide(std::string_view name, Side* side);

// Whether the measurement's own checks vouch for its result.
enum class Confidence { kOk, kCheck };

// Returns "ok" or "check".
std::string_view ConfidenceName(Confidence confidence);

// Returns "middle" or "edge"; ParseSurface is its inverse and returns false
// on any other name.
std::string_view SurfaceName(Surface surface);
bool ParseSurface(std::string_view name, Surface* surface);

// Warning codes of a result, with their words: common/warnings.h.
using ::orvello::kWarnAsymmetric;
using ::orvello::kWarnAxisUncertain;
using ::orvello::kWarnBarsDisagree;
using ::orvello::kWarnCategoryContradicts;
using ::orvello::kWarnDisagreesWithTool;
using ::orvello::kWarnFloorUncertain;
using ::orvello::kWarnInkIgnored;
using ::orvello::kWarnLowResolution;
using ::orvello::kWarnNoInterior;
using ::orvello::kWarnNoSection;
using ::orvello::kWarnOpenOutline;
using ::orvello::kWarnRimUncertain;
using ::orvello::kWarnScaleDisagrees;
using ::orvello::kWarnSideContradicts;
using ::orvello::kWarnSideUncertain;
using ::orvello::kWarnSkewApart;
using ::orvello::kWarnSkewCorrected;
using ::orvello::kWarnThickPen;

// Returns a short English description of a warning code ("the drawing was
// turned upright by a small angle", ...), or the code itself when unknown.
std::string_view WarningText(std::string_view code);

// The parameters of one measurement.
struct ProfileParams {
  double dpi = 300;  // scan resolution, dots per inch
  double scale = 1;  // drawn length / real length
  int category = 2;  // 1, 2 or 3
  // Categories 1 and 2: the side that holds the section, when the user
  // gives it; empty: found from the drawing. A given side is measured, and
  // held against what the drawing shows.
  std::optional<Side> side;
  Surface surface = Surface::kMiddle;
  // Category 3: wall and base thickness for an estimate of the interior
  // capacity; 0 = no estimate.
  double wall_cm = 0;
  double base_cm = 0;
  double scale_error = 0;  // relative uncertainty of the scale, e.g. 0.01
  std::vector<int> fill_percents = {100, 90, 80};
};

// One point of a wall profile, in centimetres.
struct ProfilePoint {
  double height_cm;  // height above the inner floor (category 3: the foot)
  double radius_cm;  // distance from the axis
};

// One point of the capacity curve: filled to `height_cm` above the inner
// floor, the vessel holds `capacity_cl`.
struct CurvePoint {
  double height_cm;
  double capacity_cl;
};

// A point in image pixels (of the drawing as given, not deskewed).
using PixelPoint = cv::Point2d;

// What the measurement found in the drawing, in image pixels of the drawing
// as given (mirror and skew undone), for the overlay.
struct ProfileGeometry {
  // 8-bit, the drawing's size: kInkKept on the vessel's ink that was
  // measured (and a category-1 exterior view), kInkIgnored on ink that was
  // left out, 0 on paper.
  cv::Mat ink;
  static constexpr uchar kInkKept = 1, kInkIgnored = 2;
  PixelPoint axis_top, axis_bottom;    // the axis segment
  PixelPoint rim_left, rim_right;      // the brim line
  PixelPoint floor_left, floor_right;  // the inner floor line
  std::vector<PixelPoint> inner;       // the traced inner wall, rim to floor
  std::vector<PixelPoint> outer;       // the traced outer wall, rim to foot
  double skew_degrees = 0;             // the drawing's skew that was undone
};

// The result of one measurement. Lengths in cm, volumes in cL; NaN for a
// value that does not apply (e.g. the capacity of category 3 without a
// wall thickness) or was not measured.
struct ProfileResult {
  bool measured = false;
  std::string refusal;  // why it was refused, short English; empty when measured

  double capacity_cl = kNaN, capacity_low_cl = kNaN, capacity_high_cl = kNaN;
  // Category 3: the silhouette's solid; categories 1, 2: the solid enclosed
  // by the exterior wall.
  double solid_cl = kNaN, solid_low_cl = kNaN, solid_high_cl = kNaN;
  double liquid_height_cm = kNaN;  // rim (brim) to inner floor
  double total_height_cm = kNaN;   // foot to rim top
  double opening_cm = kNaN;        // inner diameter at the rim
  double rim_cm = kNaN;            // outer diameter at the rim
  double max_diameter_cm = kNaN;   // largest outer diameter
  double base_cm = kNaN;           // outer diameter of the foot

  Confidence confidence = Confidence::kCheck;
  std::vector<std::string> warnings;  // codes, kWarn...

  std::vector<ProfilePoint> inner;  // inner wall, rim to floor
  std::vector<ProfilePoint> outer;  // outer wall, rim to foot (heights above the floor may be < 0)

  std::vector<std::pair<int, double>> fill_levels_cl;  // (percent of liquid height, cL)
  std::vector<CurvePoint> capacity_curve;              // floor to brim

  // Categories 1 and 2: the side whose section was measured (empty for
  // category 3), whether the user gave it (else the drawing showed it, or
  // the side whose measurement looked most like a section's when the
  // drawing did not show it clearly), and the drawing's evidence in short
  // English: how it was read and how much each side looked like the section
  // ("wall band: left 0.25, right 1.00").
  std::optional<Side> side;
  bool side_given = false;
  std::string side_evidence;

  ProfileGeometry geometry;

  // Returns true when `code` is among the warnings.
  bool HasWarning(std::string_view code) const;
};

// Returns the measurement of `drawing_bgr` (8-bit BGR, dark ink on light
// paper). Never throws: a drawing it cannot measure gives measured == false
// and a refusal. REQUIRES nothing of the parameters: bad ones are refused.
ProfileResult MeasureProfile(const cv::Mat& drawing_bgr, const ProfileParams& params);

// Returns `drawing_bgr` (8-bit BGR) with the result drawn on it: kept ink
// dark blue, ignored ink orange, the axis red, rim and floor lines green,
// the traced inner wall cyan and outer wall magenta. A refused result shows
// the ignored ink only.
cv::Mat DrawOverlay(const cv::Mat& drawing_bgr, const ProfileResult& result);

// Returns the volume in cL of the solid of revolution of the polyline
// `profile` (heights and radii in cm, in any monotonic order of height):
// the exact sum of its frustums, pi h (r1^2 + r1 r2 + r2^2) / 3 / 10.
double RevolvedVolumeCl(std::span<const ProfilePoint> profile);

// Returns the capacity in cL of the polyline `profile` filled to
// `height_cm` above its lowest point (exact for the polyline).
double FilledVolumeCl(std::span<const ProfilePoint> profile, double height_cm);

}  // namespace orvello::profile

#endif  // ORVELLO_LIB_PROFILE_PROFILE_H_
