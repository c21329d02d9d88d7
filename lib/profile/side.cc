// Which side of the axis holds the section: what the drawing itself shows.
//
// A section is a band of wall: two surfaces (the outer and the inner wall)
// a wall's thickness apart, with hatching, fill or paper between them, and
// the vessel's interior (paper) between the band and the axis. An exterior
// view is one outline, with paper between it and the axis but for its
// decoration (bands, lines that run to the axis) and its handles.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "profile/profile_internal.h"

namespace orvello::profile {
namespace {

// What one row shows on one side of the axis.
enum class RowKind {
  kNone,    // no ink beyond the axis line
  kSingle,  // one thin line: an outline
  kBand,    // a band of wall, paper between it and the axis
  kFull,    // ink from the outline to the axis (a floor, a foot, a decoration band)
};

// Returns what row `m` shows from the axis line at `axis` (its ink ending
// `skip` pixels away) outward in direction `dir` (+1 right, -1 left) up to
// column `limit`, for a drawing of pen width `pen`; `*radius_out` is the
// distance of its outermost ink from the axis.
RowKind ReadRow(const uchar* m, double axis, double skip, int dir, int limit, double pen,
                double* radius_out) {
  const int start = static_cast<int>(std::lround(axis + dir * skip));
  // The outermost ink.
  int out = limit;
  while (out != start && !m[out]) out -= dir;
  if (out == start) return RowKind::kNone;
  const double radius = std::abs(out + 0.5 - axis);
  *radius_out = radius;
  if (radius < 3 * pen) return RowKind::kNone;
  // The band of ink inward from it, across gaps no wider than hatching's
  // or an outlined wall's: a fifth of the radius, at least three pens.
  const int bridge = static_cast<int>(std::max(3 * pen, 0.2 * radius));
  int inner = out;
  int gap = 0;
  for (int x = out - dir; x != start; x -= dir) {
    if (m[x]) {
      inner = x;
      gap = 0;
    } else if (++gap > bridge) {
      break;
    }
  }
  if (gap <= bridge && std::abs(inner - start) <= bridge) return RowKind::kFull;
  const double width = std::abs(out - inner) + 1;
  return width >= 2.5 * pen ? RowKind::kBand : RowKind::kSingle;
}

}  // namespace

SideScores WallBandScores(const cv::Mat& mask, const Axis& axis, double axis_y, const Extents& e,
                          double pen) {
  SideScores scores;
  if (!axis.ok || e.empty()) return scores;
  // The body's rows: the rim's and the foot's details left out.
  const int y0 = e.top + e.height() / 10;
  const int y1 = e.bottom - e.height() / 10;
  const int step = std::max(1, (y1 - y0) / 600);
  const double skip = axis.width / 2 + std::max(1.0, 0.5 * pen);
  int band[2] = {0, 0}, single[2] = {0, 0};
  for (int y = y0; y <= y1; y += step) {
    const uchar* m = mask.ptr<uchar>(y);
    const double x = axis.centre + axis.lean * (y + 0.5 - axis_y) - 0.5;
    if (x - skip < e.left || x + skip > e.right) continue;
    RowKind kind[2];
    double radius[2];
    for (int s = 0; s < 2; ++s) {
      const int dir = s == 0 ? 1 : -1;
      kind[s] = ReadRow(m, x, skip, dir, dir > 0 ? e.right : e.left, pen, &radius[s]);
    }
    // Both sides draw the same outer surface: a row where one reaches
    // farther out holds a handle, a spout or a caption there, not the body.
    if (kind[0] == RowKind::kNone || kind[1] == RowKind::kNone ||
        std::abs(radius[0] - radius[1]) >
            std::max(3 * pen, 0.05 * std::max(radius[0], radius[1]))) {
      continue;
    }
    for (int s = 0; s < 2; ++s) {
      band[s] += kind[s] == RowKind::kBand;
      single[s] += kind[s] == RowKind::kSingle;
    }
  }
  auto share = [](int b, int s) { return b + s > 0 ? static_cast<double>(b) / (b + s) : 0.0; };
  scores.right = share(band[0], single[0]);
  scores.left = share(band[1], single[1]);
  scores.rows = std::min(band[0] + single[0], band[1] + single[1]);
  return scores;
}

namespace {

// Returns `mask` reduced so that its longer side is at most `side` pixels,
// ink kept wherever any pixel of a block was ink.
cv::Mat Reduced(const cv::Mat& mask, int side) {
  const int longer = std::max(mask.rows, mask.cols);
  if (longer <= side) return mask.clone();
  const double f = static_cast<double>(side) / longer;
  cv::Mat small;
  cv::resize(mask, small, cv::Size(), f, f, cv::INTER_AREA);
  cv::threshold(small, small, 0, 255, cv::THRESH_BINARY);
  return small;
}

// Returns `mask` with its holes (paper not reached from the border) filled.
cv::Mat FillHoles(const cv::Mat& mask) {
  cv::Mat padded;
  cv::copyMakeBorder(mask, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat outside = padded.clone();
  cv::floodFill(outside, cv::Point(0, 0), cv::Scalar(255));
  cv::Mat filled = padded | ~outside;
  return filled(cv::Rect(1, 1, mask.cols, mask.rows)).clone();
}

}  // namespace

double MirrorOverlap(const cv::Mat& mask) {
  if (mask.empty()) return 0;
  cv::Mat filled = FillHoles(Reduced(mask, 600));
  const cv::Rect box = cv::boundingRect(filled);
  if (box.empty()) return 0;
  filled = filled(box).clone();
  // Thickened by 2 % of the height, so that a drawn line's few pixels do
  // not decide.
  const int grow = std::max(1, static_cast<int>(std::lround(0.02 * filled.rows)));
  cv::copyMakeBorder(filled, filled, grow, grow, grow, grow, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::dilate(filled, filled,
             cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1)));
  // Mirrored about the column of its centroid.
  const cv::Moments m = cv::moments(filled, true);
  if (m.m00 <= 0) return 0;
  const double cx = m.m10 / m.m00;
  cv::Mat flipped;
  cv::flip(filled, flipped, 1);
  const double shift = 2 * cx - (filled.cols - 1);
  const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shift, 0, 1, 0);
  cv::warpAffine(flipped, flipped, move, filled.size(), cv::INTER_NEAREST);
  const double both = cv::countNonZero(filled & flipped);
  const double any = cv::countNonZero(filled | flipped);
  return any > 0 ? both / any : 0;
}

int FloorStepSide(const cv::Mat& mask) {
  const cv::Mat small = Reduced(mask, 800);
  const cv::Rect box = cv::boundingRect(small);
  if (box.height < 20 || box.width < 4) return 0;
  // The extreme ink of each row, on each side.
  std::vector<int> left, right;
  for (int y = box.y; y < box.br().y; ++y) {
    const uchar* m = small.ptr<uchar>(y);
    int a = box.x, b = box.br().x - 1;
    while (a <= b && !m[a]) ++a;
    while (b >= a && !m[b]) --b;
    if (a > b) continue;
    left.push_back(a);
    right.push_back(b);
  }
  // The largest change of each side over a fiftieth of the height: the
  // floor meets the axis side in one step nearly the interior's width,
  // while the outer wall's lip and foot step by a small share of it.
  const size_t span = std::max<size_t>(1, left.size() / 50);
  double step_left = 0, step_right = 0;
  for (size_t i = 0; i + span < left.size(); ++i) {
    step_left = std::max(step_left, std::abs(static_cast<double>(left[i + span] - left[i])));
    step_right = std::max(step_right, std::abs(static_cast<double>(right[i + span] - right[i])));
  }
  const double width = box.width;
  if (step_left >= 0.4 * width && step_right < 0.6 * step_left) return -1;
  if (step_right >= 0.4 * width && step_left < 0.6 * step_right) return 1;
  return 0;
}

SideDecision DecideSide(const SideEvidence& e) {
  SideDecision d;
  if (!e.read) {
    d.evidence = "nothing on either side of the axis tells the section";
    return d;
  }
  char text[160];
  std::snprintf(text, sizeof text, "%s: left %.2f, right %.2f", e.how.c_str(), e.left, e.right);
  d.evidence = text;
  const double difference = std::abs(e.left - e.right);
  const double best = std::max(e.left, e.right);
  if (best < 0.3 || difference < 0.1) return d;
  d.side = e.left > e.right ? Side::kLeft : Side::kRight;
  d.clear = difference >= 0.25;
  return d;
}

}  // namespace orvello::profile
