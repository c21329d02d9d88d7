/*
 * Converts the enums to and from their names, integrates wall profiles as solids of revolution,
 * and wraps the measurement with side choosing and error catching, then draws an overlay of its
 * result. MeasureProfile sends category 3 straight to MeasureProfileImpl and categories 1 and 2
 * through MeasureSided, which may measure up to three times and keeps the reading with fewer
 * doubts. Any std::exception becomes a refusal. DrawOverlay uses only the result's geometry and
 * its measured flag.
 */
#include "profile/profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "profile/profile_internal.h"

namespace orvello::profile {

std::string_view ConfidenceName(Confidence confidence) {
  return confidence == Confidence::kOk ? "ok" : "check";
}

std::string_view SurfaceName(Surface surface) {
  return surface == Surface::kEdge ? "edge" : "middle";
}

bool ParseSurface(std::string_view name, Surface* surface) {
  if (name == "middle") {
    *surface = Surface::kMiddle;
  } else if (name == "edge") {
    *surface = Surface::kEdge;
  } else {
    return false;
  }
  return true;
}

std::string_view SideName(Side side) { return side == Side::kRight ? "right" : "left"; }

bool ParseSide(std::string_view name, Side* side) {
  if (name == "left") {
    *side = Side::kLeft;
  } else if (name == "right") {
    *side = Side::kRight;
  } else {
    return false;
  }
  return true;
}

bool ProfileResult::HasWarning(std::string_view code) const {
  return std::find(warnings.begin(), warnings.end(), code) != warnings.end();
}

// Each pair of neighbouring points is one frustum, and the absolute height makes the point order
// irrelevant. Dividing by 10 turns cm³ into cL. For example, {3,2},{0,2} gives h 3, a = b = 2, sum
// 3·12 = 36, so pi·36/3/10 ≈ 3.77 cL. Fewer than two points give 0.
double RevolvedVolumeCl(std::span<const ProfilePoint> profile) {
  double sum = 0;
  for (size_t i = 1; i < profile.size(); ++i) {
    const double h = std::abs(profile[i].height_cm - profile[i - 1].height_cm);
    const double a = profile[i - 1].radius_cm;
    const double b = profile[i].radius_cm;
    sum += h * (a * a + a * b + b * b);
  }
  return std::numbers::pi * sum / 3 / 10;
}

// The fill level is counted from the lowest height in the profile, not from the first point.
double FilledVolumeCl(std::span<const ProfilePoint> profile, double height_cm) {
  if (profile.size() < 2) return 0;
  double base = profile[0].height_cm;
  for (const ProfilePoint& q : profile) base = std::min(base, q.height_cm);
  const double level = base + height_cm;
  double sum = 0;
  for (size_t i = 1; i < profile.size(); ++i) {
    ProfilePoint a = profile[i - 1];
    ProfilePoint b = profile[i];
    // Each segment is ordered low to high so that the cut below only ever shortens its upper end.
    if (a.height_cm > b.height_cm) std::swap(a, b);
    if (a.height_cm >= level) continue;
    // A segment that crosses the level is cut there, with its radius interpolated linearly. For
    // example, the cone {4,4},{0,0} filled to 2 gives t 0.5 and the piece (0,0)-(2,2), which is
    // pi·8/3/10 cL.
    if (b.height_cm > level) {
      const double t = (level - a.height_cm) / (b.height_cm - a.height_cm);
      b = {level, a.radius_cm + t * (b.radius_cm - a.radius_cm)};
    }
    const ProfilePoint piece[] = {a, b};
    sum += RevolvedVolumeCl(piece);
  }
  return sum;
}

std::string_view WarningText(std::string_view code) {
  const WarningInfo* warning = FindWarning(code);
  return warning ? warning->english : code;
}

namespace {

// Returns how little a measurement of one side of the axis looks like a
// section's: refused, one outline instead of a band of wall, no base under
// its floor. The lower, the likelier that side holds the section.
int Doubts(const ProfileResult& r) {
  // A refusal scores 4, above the largest warning sum of 3, so any measured side beats a refused
  // one.
  if (!r.measured) return 4;
  return 2 * r.HasWarning(kWarnNoSection) + r.HasWarning(kWarnFloorUncertain);
}

// Categories 1 and 2: measures the side given, or the side the drawing
// shows, and holds the one against the other.
ProfileResult MeasureSided(const cv::Mat& drawing_bgr, const ProfileParams& params) {
  // Without a side given, the first reading stops as soon as the drawing
  // shows the other side, which is then measured.
  ProfileParams sided = params;
  // Without a given side, the first reading assumes left and is allowed to stop early when the
  // evidence shows the other side.
  sided.side = params.side.value_or(Side::kLeft);
  SideEvidence evidence;
  ProfileResult result = MeasureProfileImpl(drawing_bgr, sided, &evidence, !params.side);
  const SideDecision shown = DecideSide(evidence);
  // An early-stopped or wrongly sided first reading is replaced by a full measurement of the side
  // the drawing shows.
  if (!params.side && shown.side && *shown.side != *sided.side) {
    sided.side = shown.side;
    result = MeasureProfileImpl(drawing_bgr, sided);
  }
  if (!params.side && !shown.clear) {
    // The drawing does not say clearly: the other side is measured too, and
    // the side whose measurement finds a band of wall over a floor wins.
    ProfileParams other = sided;
    other.side = *sided.side == Side::kLeft ? Side::kRight : Side::kLeft;
    ProfileResult alternative = MeasureProfileImpl(drawing_bgr, other);
    // The comparison is strict, so on a tie the first reading stands.
    if (Doubts(alternative) < Doubts(result)) {
      result = std::move(alternative);
      sided = other;
    }
  }
  result.side = sided.side;
  result.side_given = params.side.has_value();
  result.side_evidence = shown.evidence;
  // A refused result keeps no side warnings and no change of confidence.
  if (!result.measured) return result;
  // A given side that the drawing contradicts is a contradiction only when the evidence is clear,
  // and otherwise only an uncertainty.
  if (params.side && shown.side && *shown.side != *params.side) {
    Warn(result, shown.clear ? kWarnSideContradicts : kWarnSideUncertain);
  } else if (!shown.clear) {
    Warn(result, kWarnSideUncertain);
  }
  if (result.HasWarning(kWarnSideContradicts) || result.HasWarning(kWarnSideUncertain)) {
    result.confidence = Confidence::kCheck;
  }
  return result;
}

}  // namespace

ProfileResult MeasureProfile(const cv::Mat& drawing_bgr, const ProfileParams& params) {
  try {
    if (params.category == 3) return MeasureProfileImpl(drawing_bgr, params);
    return MeasureSided(drawing_bgr, params);
  } catch (const std::exception& e) {
    ProfileResult result;
    result.refusal = std::string("measurement failed: ") + e.what();
    return result;
  }
}

cv::Mat DrawOverlay(const cv::Mat& drawing_bgr, const ProfileResult& result) {
  cv::Mat grey, out;
  if (drawing_bgr.channels() == 3) {
    cv::cvtColor(drawing_bgr, grey, cv::COLOR_BGR2GRAY);
  } else if (drawing_bgr.channels() == 4) {
    cv::cvtColor(drawing_bgr, grey, cv::COLOR_BGRA2GRAY);
  } else {
    grey = drawing_bgr;
  }
  // The drawing faded, so that the marks stand out.
  grey.convertTo(grey, CV_8U, 0.35, 255 * 0.65);
  cv::cvtColor(grey, out, cv::COLOR_GRAY2BGR);
  const ProfileGeometry& g = result.geometry;
  // The mask is painted only when it has the drawing's size; the colours are BGR.
  if (g.ink.size() == out.size()) {
    for (int y = 0; y < out.rows; ++y) {
      const uchar* k = g.ink.ptr<uchar>(y);
      cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
      for (int x = 0; x < out.cols; ++x) {
        if (k[x] == ProfileGeometry::kInkKept) o[x] = cv::Vec3b(140, 60, 0);
        if (k[x] == ProfileGeometry::kInkIgnored) o[x] = cv::Vec3b(0, 140, 255);
      }
    }
  }
  if (!result.measured) return out;
  const int side = std::max(out.rows, out.cols);
  // Line thickness grows by one pixel per 600 of the larger image side, with a minimum of 1; an
  // 1800-pixel image gives 3.
  const int thick = std::max(1, side / 600);
  // Geometry uses continuous coordinates in which pixel i covers [i, i + 1], so 0.5 is subtracted
  // to land on pixel centres.
  auto pt = [](PixelPoint q) { return cv::Point2d(q.x - 0.5, q.y - 0.5); };
  auto line = [&](PixelPoint a, PixelPoint b, cv::Scalar colour) {
    cv::line(out, pt(a), pt(b), colour, thick, cv::LINE_AA);
  };
  auto poly = [&](const std::vector<PixelPoint>& pts, cv::Scalar colour) {
    std::vector<cv::Point> ps;
    for (const PixelPoint& q : pts) ps.emplace_back(cvRound(q.x - 0.5), cvRound(q.y - 0.5));
    if (ps.size() >= 2) {
      cv::polylines(out, std::vector<std::vector<cv::Point>>{ps}, false, colour, thick,
                    cv::LINE_AA);
    }
  };
  poly(g.outer, cv::Scalar(200, 0, 200));
  poly(g.inner, cv::Scalar(220, 200, 0));
  line(g.axis_top, g.axis_bottom, cv::Scalar(0, 0, 230));
  line(g.rim_left, g.rim_right, cv::Scalar(0, 170, 0));
  line(g.floor_left, g.floor_right, cv::Scalar(0, 170, 0));
  return out;
}

}  // namespace orvello::profile
