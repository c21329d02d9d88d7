// Tracing the walls of an upright vessel: the section of categories 1 and 2
// (right of the axis in the working frame) and the silhouette of category 3.

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "profile/profile_internal.h"

namespace orvello::profile {
namespace {

// Smoothed slope dx/dy of a traced wall at index i, over +-n rows.
double SlopeAt(const std::vector<double>& y, const std::vector<double>& x, size_t i, size_t n) {
  const size_t a = i >= n ? i - n : 0;
  const size_t b = std::min(x.size() - 1, i + n);
  if (b <= a || y[b] == y[a]) return 0;
  return (x[b] - x[a]) / (y[b] - y[a]);
}

// Whether most traced runs are much wider than a pen stroke: a filled
// section or silhouette, whose surface is the ink's edge.
bool MostlyFilled(const std::vector<double>& widths, const std::vector<double>& pens) {
  if (widths.empty()) return false;
  int wide = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    if (widths[i] > 2.5 * pens[i] + 1) ++wide;
  }
  return wide * 2 > static_cast<int>(widths.size());
}

// The surfaces of a traced wall by both conventions. `edge[i]` is the ink's
// edge facing the inside, `centre[i]` and `width[i]` the run's stroke, `dir`
// +1 when the ink lies right of its edge (inner wall), -1 when left (outer
// wall, where the edge faces outward).
void Surfaces(const std::vector<double>& ys, const std::vector<double>& edge,
              const std::vector<double>& centre, const std::vector<double>& width, double pen,
              int dir, bool filled, Surface surface, std::vector<WallRow>& out) {
  const size_t n = static_cast<size_t>(std::max(2.0, std::ceil(2 * pen)));
  for (size_t i = 0; i < ys.size(); ++i) {
    const double s = SlopeAt(ys, edge, i, n);
    const double pen_h = pen * std::sqrt(1 + s * s);
    double middle = edge[i];
    if (!filled) {
      middle = width[i] <= 1.5 * pen_h + 1 ? centre[i] : edge[i] + dir * pen_h / 2;
    }
    WallRow row;
    row.y = ys[i];
    row.x = surface == Surface::kMiddle ? middle : edge[i];
    row.x_alt = surface == Surface::kMiddle ? edge[i] : middle;
    out.push_back(row);
  }
}

// The interior: the paper right of the axis and below the rim top that is
// closed by the vessel's ink. `barrier_x` is the first column that is not
// axis; returns the region (128) in a copy of the barrier, or an empty
// matrix.
struct Region {
  cv::Mat fill;  // `value` on the interior
  int value = 0;
  cv::Rect rect;
  int grow = 0;  // the ink was grown by this many pixels to close breaks
};

Region FindInterior(const Work& w, const Extents& e, int barrier_x, int top_row, double height) {
  const double steps[] = {0, 0.004, 0.01, 0.025};
  // The flood's mask, one pixel larger on every side, holds the barrier
  // (255: ink, the axis side, above the rim) and each seed's value.
  cv::Mat flooded(w.mask.rows + 2, w.mask.cols + 2, CV_8U);
  const cv::Rect inside(1, 1, w.mask.cols, w.mask.rows);
  for (double step : steps) {
    Region region;
    region.grow = step == 0 ? 0 : std::max(1, static_cast<int>(std::lround(step * height)));
    flooded.setTo(255);
    cv::Mat barrier = flooded(inside);
    if (region.grow == 0) {
      w.mask.copyTo(barrier);
    } else {
      const int size = 2 * region.grow + 1;
      cv::dilate(w.mask, barrier, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(size, size)));
    }
    barrier(cv::Rect(0, 0, std::clamp(barrier_x, 0, barrier.cols), barrier.rows)).setTo(255);
    barrier(cv::Rect(0, 0, barrier.cols, std::clamp(top_row, 0, barrier.rows))).setTo(255);
    const int span = e.bottom - top_row;
    const double fractions[] = {0.02, 0.1, 0.25, 0.4, 0.6};
    // Every seed floods the same image with its own value; a seed already
    // flooded is skipped.
    int best_area = 0, best_value = 0, value = 0;
    cv::Rect best_rect;
    for (double f : fractions) {
      const int y = top_row + 1 + static_cast<int>(f * span);
      if (y < 0 || y >= barrier.rows) continue;
      int x = barrier_x;
      const int x_end = std::min(barrier.cols - 1, e.right);
      while (x <= x_end && barrier.at<uchar>(y, x) != 0) ++x;
      if (x > x_end) continue;
      value += 20;
      cv::Rect rect;
      cv::Mat image = w.mask;  // read only: the mask holds the barrier
      const int area =
          cv::floodFill(image, flooded, cv::Point(x, y), cv::Scalar(), &rect, cv::Scalar(255),
                        cv::Scalar(255), 4 | cv::FLOODFILL_MASK_ONLY | (value << 8));
      const bool leaks = rect.x + rect.width >= barrier.cols ||
                         rect.y + rect.height >= barrier.rows ||
                         rect.y + rect.height - 1 >= e.bottom || rect.x + rect.width - 1 >= e.right;
      // A vessel's interior reaches its axis; paper closed elsewhere (a
      // handle's loop, the inside of an outlined wall) is not it.
      const bool off_axis = rect.x > std::max(0, barrier_x) + region.grow + 1;
      if (leaks || off_axis) continue;
      if (area > best_area) {
        best_area = area;
        best_value = value;
        best_rect = rect;
      }
    }
    if (best_area > 0 && best_rect.height >= 0.15 * span) {
      region.fill = barrier;
      region.value = best_value;
      region.rect = best_rect;
      return region;
    }
  }
  return Region{};
}

// Replaces the rows of a traced edge before its first jump (after its last)
// when they are at most `half` rows at its end and the rows beyond the
// jump run on smoothly: the interior reaching over a sloping rim top for a
// few rows, which a running median cannot outvote at the end. Returns how
// many rows were replaced.
int RemoveEndSpike(std::vector<double>& edge, std::vector<double>& centre, double tolerance,
                   size_t half, bool at_top) {
  const size_t n = edge.size();
  if (n < 3 * half + 2) return 0;
  auto at = [&](size_t i) -> double& { return edge[at_top ? i : n - 1 - i]; };
  size_t jump = 0;
  double largest = 0;
  for (size_t i = 0; i < half; ++i) {
    const double d = std::abs(at(i + 1) - at(i));
    if (d > largest) {
      largest = d;
      jump = i;
    }
  }
  if (largest <= tolerance) return 0;
  for (size_t i = jump + 1; i < jump + 1 + half; ++i) {
    if (std::abs(at(i + 1) - at(i)) > tolerance) return 0;
  }
  const double good = at(jump + 1);
  for (size_t i = 0; i <= jump; ++i) {
    const size_t k = at_top ? i : n - 1 - i;
    centre[k] += good - edge[k];
    edge[k] = good;
  }
  return static_cast<int>(jump + 1);
}

// Replaces the spikes of a traced edge, rows where a gap in the outline let
// the trace jump, by the running median of their neighbours (over 3 % of the
// rows), and a spike of a few rows at either end (RemoveEndSpike); returns
// how many rows were replaced. Steps of the profile (a rim, a foot) are not
// spikes and stay.
int RemoveSpikes(std::vector<double>& edge, std::vector<double>& centre, double tolerance) {
  const size_t n = edge.size();
  const size_t half = std::max<size_t>(3, n * 15 / 1000);
  int replaced = RemoveEndSpike(edge, centre, tolerance, half, true) +
                 RemoveEndSpike(edge, centre, tolerance, half, false);
  std::vector<double> out = edge;
  std::vector<double> window;
  for (size_t i = 0; i < n; ++i) {
    const size_t a = i >= half ? i - half : 0;
    const size_t b = std::min(n - 1, i + half);
    window.assign(edge.begin() + static_cast<std::ptrdiff_t>(a),
                  edge.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    const double med = Median(window);
    if (std::abs(edge[i] - med) > tolerance) {
      centre[i] += med - edge[i];
      out[i] = med;
      ++replaced;
    }
  }
  edge = out;
  return replaced;
}

// Returns whether the interior's floor, across the columns [a, b] of its
// lowest row `y_last`, is the top of a base: a band of ink (filled or
// hatched) or a line with more of the vessel below it (the base's
// underside). A single line with nothing below it closes a fragment at its
// break, or an exterior view at its foot: not a vessel's floor.
bool FloorHasBase(const Work& w, const Region& region, int a, int b, int y_last, int bottom,
                  double pen) {
  int read = 0, based = 0;
  for (int i = 1; i <= 5; ++i) {
    const int x = a + (b - a) * i / 6;
    // The interior's lowest pixel in this column, then the ink below it.
    int y = y_last;
    while (y >= region.rect.y && region.fill.at<uchar>(y, x) != region.value) --y;
    if (y < region.rect.y) continue;
    while (y <= bottom && !w.mask.at<uchar>(y, x)) ++y;
    if (y > bottom) continue;
    ++read;
    const int end = w.RunEndDown(x, y);
    bool base = end - y + 1 >= 2.5 * pen;
    for (int below = end + 1; !base && below <= bottom; ++below) {
      base = w.mask.at<uchar>(below, x) != 0;
    }
    based += base;
  }
  return read == 0 || 2 * based >= read;
}

// Returns a fine axis line drawn in greys that never reach halfway (a
// thin line of a reduced page, its faintest stretches lost): the column
// nearest the middle with a sixth of a pixel of ink or more down most of
// the middle rows, no gap longer than a tenth of them, and paper beside it;
// its centre and width from those greys.
Axis FindPaleAxisLine(const Work& w, const Extents& e) {
  Axis axis;
  const int y0 = e.top + e.height() * 3 / 10;
  const int y1 = e.top + e.height() * 7 / 10;
  const int rows = y1 - y0 + 1;
  // Rows where the three columns x - 1 .. x + 1 hold a sixth of a pixel of
  // ink or more (a fine line drifts from one column to the next, and
  // turning the drawing upright spreads it), and the longest run of rows
  // without.
  std::vector<int> count(static_cast<size_t>(w.mask.cols), 0);
  std::vector<int> gap(count), run(count);
  for (int y = y0; y <= y1; ++y) {
    for (int x = e.left + 1; x < e.right; ++x) {
      const size_t i = static_cast<size_t>(x);
      const bool ink = w.Coverage(y, x - 1) + w.Coverage(y, x) + w.Coverage(y, x + 1) >= 0.15;
      count[i] += ink;
      run[i] = ink ? 0 : run[i] + 1;
      gap[i] = std::max(gap[i], run[i]);
    }
  }
  const double mid = (e.left + e.right + 1) / 2.0;
  int best = -1;
  for (int x = e.left + 3; x <= e.right - 3; ++x) {
    const size_t i = static_cast<size_t>(x);
    if (count[i] < 0.6 * rows || gap[i] > rows / 10) continue;
    if (count[i - 3] > rows / 2 || count[i + 3] > rows / 2) continue;  // a wall, not a line
    if (best < 0 || std::abs(x + 0.5 - mid) < std::abs(best + 0.5 - mid)) best = x;
  }
  if (best < 0) return axis;
  // Each row's stroke: the greys of the two pixels on each side.
  std::vector<double> centres, widths;
  double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
  for (int y = y0; y <= y1; ++y) {
    double amount = 0, moment = 0;
    for (int x = best - 2; x <= best + 2; ++x) {
      const double c = w.Coverage(y, x);
      amount += c;
      moment += c * (x + 0.5);
    }
    if (amount <= 0) continue;
    const double centre = moment / amount;
    centres.push_back(centre);
    widths.push_back(amount);
    n += 1;
    sy += y + 0.5;
    sx += centre;
    syy += (y + 0.5) * (y + 0.5);
    sxy += (y + 0.5) * centre;
  }
  if (centres.empty()) return axis;
  axis.ok = true;
  axis.centre = Median(centres);
  axis.width = Median(widths);
  const double d = n * syy - sy * sy;
  if (n >= 8 && d > 0) axis.lean = (n * sxy - sy * sx) / d;
  return axis;
}

// Returns the top row of the drawn axis line `axis`: from the middle of
// the drawing up, the last row with ink (pale ink included) on the line,
// followed as it wanders by a pixel or two, across the gaps of a dashed
// line or of a pale line's faint stretches (up to 3 % of the height, or half
// again its longest gap in the middle of the drawing).
int AxisTop(const Work& w, const Axis& axis, const Extents& e, double pen) {
  const int gap =
      std::max({static_cast<int>(std::ceil(3 * pen)), 3 * e.height() / 100, 3 * axis.gap / 2});
  const double reach = axis.width / 2 + std::max(2.0, pen);
  const int y_mid = (e.top + e.bottom) / 2;
  double centre = axis.centre;
  int top = y_mid;
  for (int y = y_mid, missing = 0; y >= e.top && missing <= gap; --y) {
    const int a = std::max(0, static_cast<int>(std::floor(centre - reach)));
    const int b = std::min(w.mask.cols - 1, static_cast<int>(std::ceil(centre + reach)));
    // Pale ink counts: a fine line fades here and there below halfway.
    double sum = 0;
    int count = 0;
    for (int x = a; x <= b; ++x) {
      if (w.Coverage(y, x) >= 0.2) {
        sum += x + 0.5;
        ++count;
      }
    }
    // A row where the line meets a horizontal one holds more ink than the
    // line: it is the line's top, and does not move its centre.
    if (count > 0) {
      top = y;
      missing = 0;
      if (count <= axis.width + 2) centre = sum / count;
    } else {
      ++missing;
    }
  }
  return top;
}

}  // namespace

Extents InkExtents(const cv::Mat& mask) {
  Extents e;
  const cv::Rect r = cv::boundingRect(mask);
  if (r.empty()) return e;
  e.left = r.x;
  e.right = r.x + r.width - 1;
  e.top = r.y;
  e.bottom = r.y + r.height - 1;
  return e;
}

Axis FindAxisLine(const Work& w, const Extents& e) {
  Axis axis;
  const int y0 = e.top + e.height() * 3 / 10;
  const int y1 = e.top + e.height() * 7 / 10;
  const int rows = y1 - y0 + 1;
  if (rows < 3) return axis;
  std::vector<int> count(static_cast<size_t>(w.mask.cols), 0);
  // The longest run of paper down each column, and the current one.
  std::vector<int> gap(static_cast<size_t>(w.mask.cols), 0), run(gap);
  for (int y = y0; y <= y1; ++y) {
    const uchar* m = w.mask.ptr<uchar>(y);
    for (int x = e.left; x <= e.right; ++x) {
      const size_t i = static_cast<size_t>(x);
      count[i] += m[x] ? 1 : 0;
      run[i] = m[x] ? 0 : run[i] + 1;
      gap[i] = std::max(gap[i], run[i]);
    }
  }
  const double mid = (e.left + e.right + 1) / 2.0;
  // A drawn line: ink down most of the column; else a dashed one: ink down
  // half of it at least, with no gap longer than a tenth.
  auto nearest = [&](auto is_line) {
    int best = -1;
    double best_d = 0;
    for (int x = e.left; x <= e.right; ++x) {
      if (!is_line(x)) continue;
      int x1 = x;
      int peak = x;
      while (x1 + 1 <= e.right && is_line(x1 + 1)) {
        ++x1;
        if (count[static_cast<size_t>(x1)] > count[static_cast<size_t>(peak)]) peak = x1;
      }
      const double d = std::abs((x + x1 + 1) / 2.0 - mid);
      if (best < 0 || d < best_d) {
        best = peak;
        best_d = d;
      }
      x = x1;
    }
    return best;
  };
  int best = nearest([&](int x) { return count[static_cast<size_t>(x)] >= 0.85 * rows; });
  if (best < 0) {
    best = nearest([&](int x) {
      return count[static_cast<size_t>(x)] >= 0.5 * rows &&
             gap[static_cast<size_t>(x)] <= rows / 10;
    });
  }
  if (best < 0) return FindPaleAxisLine(w, e);
  axis.gap = gap[static_cast<size_t>(best)];
  std::vector<double> centres, widths, row_ys;
  for (int y = y0; y <= y1; ++y) {
    const uchar* m = w.mask.ptr<uchar>(y);
    if (!m[best]) continue;
    int a = best;
    while (a - 1 >= 0 && m[a - 1]) --a;
    const int b = w.RunEnd(y, best);
    const Stroke s = w.RowStroke(y, a, b);
    centres.push_back(s.centre);
    widths.push_back(s.width);
    row_ys.push_back(y + 0.5);
  }
  const double wmed = Median(widths);
  std::vector<double> good;
  double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
  for (size_t i = 0; i < centres.size(); ++i) {
    if (widths[i] > 1.5 * wmed + 0.5) continue;
    good.push_back(centres[i]);
    n += 1;
    sy += row_ys[i];
    sx += centres[i];
    syy += row_ys[i] * row_ys[i];
    sxy += row_ys[i] * centres[i];
  }
  if (good.empty()) return axis;
  axis.ok = true;
  axis.centre = Median(good);
  axis.width = wmed;
  const double d = n * syy - sy * sy;
  if (n >= 8 && d > 0) axis.lean = (n * sxy - sy * sx) / d;
  return axis;
}

Measured MeasureSection(const Work& w, const ProfileParams& p, double k, ProfileResult& r) {
  (void)k;
  Measured m;
  const Extents e = InkExtents(w.mask);
  if (e.empty() || e.height() < 8) {
    m.refusal = "no drawing found";
    return m;
  }
  const double height = e.height();
  const double pen = std::max(1.0, w.PenWidth());
  m.pen = pen;
  const bool middle = p.surface == Surface::kMiddle;
  // A drawn line's width, to tell a line from a band of wall: the pen,
  // or that of the outlines set aside, and never more than a millimetre of
  // the sheet (a crop of a filled section alone has no line to measure).
  double line = std::min(pen, p.dpi / 25.4);
  if (w.outline_pen > 0) line = std::min(line, w.outline_pen);
  line = std::max(1.0, line);

  // The axis and the first column right of it.
  int barrier_x = 0;
  double axis_width = 0;
  int axis_top = -1;  // the drawn axis line's top row (category 2)
  if (p.category == 2) {
    const Axis axis = FindAxisLine(w, e);
    if (!axis.ok) {
      m.refusal = "no axis line found";
      return m;
    }
    const double edge = axis.centre - axis.width / 2;  // the side away from the section
    m.axis = middle ? axis.centre : edge;
    m.axis_alt = middle ? edge : axis.centre;
    axis_width = axis.width;
    barrier_x = static_cast<int>(std::ceil(axis.centre + axis.width / 2));
    // A skew left over moves the axis across the vessel's height: by up to
    // half the height times its lean from where it was measured.
    m.axis_px = std::hypot(0.25, std::abs(axis.lean) * height / 2);
    axis_top = AxisTop(w, axis, e, pen);
  } else {
    // The closing stroke: the section's leftmost ink, on the axis.
    std::vector<double> edges, widths;
    for (int y = e.top; y <= e.bottom; ++y) {
      const uchar* row = w.mask.ptr<uchar>(y);
      if (!row[e.left] && !(e.left + 1 < w.mask.cols && row[e.left + 1])) continue;
      int a = e.left;
      while (!row[a]) ++a;
      const Stroke s = w.RowStroke(y, a, w.RunEnd(y, a));
      edges.push_back(s.lo());
      if (s.width <= 3 * pen) widths.push_back(s.width);
    }
    if (edges.empty()) {
      m.refusal = "no axis found";
      return m;
    }
    const double edge = Median(edges);
    const double width = widths.empty() ? pen : Median(widths);
    m.axis = middle ? edge + width / 2 : edge;
    m.axis_alt = middle ? edge : edge + width / 2;
    axis_width = width;
    barrier_x = static_cast<int>(std::ceil(m.axis));
    m.axis_px = 0.35;
  }

  // The rim top: the section's highest ink, right of the axis line.
  const int section_left = barrier_x + static_cast<int>(std::ceil(std::max(axis_width, pen))) + 1;
  int top_row = -1;
  for (int y = e.top; y <= e.bottom && top_row < 0; ++y) {
    const uchar* row = w.mask.ptr<uchar>(y);
    for (int x = section_left; x <= e.right; ++x) {
      if (row[x]) {
        top_row = y;
        break;
      }
    }
  }
  if (top_row < 0 || e.right <= section_left) {
    m.refusal = "no section found";
    return m;
  }

  std::vector<double> tops, top_widths;
  for (int x = section_left; x <= e.right; ++x) {
    if (!w.mask.at<uchar>(top_row, x)) continue;
    const Stroke s = w.ColumnStroke(x, top_row, w.RunEndDown(x, top_row));
    tops.push_back(s.lo());
    top_widths.push_back(s.width);
  }
  double top_edge = Median(tops);

  // The axis line is drawn from the rim (or a rim line's end) to the foot.
  // Ink of the section's side far above its top (more than a slanting rim
  // line rises: 3 % of the height) is a handle rising above the rim (a
  // volute, a loop), not the rim: the interior stops at the axis line's top.
  if (axis_top > top_row + std::max(3 * pen, 0.03 * height)) {
    top_row = axis_top;
    Warn(r, kWarnRimUncertain);
    tops.clear();
    top_widths.clear();
    for (int x = section_left; x <= e.right; ++x) {
      if (!w.mask.at<uchar>(top_row, x)) continue;
      const Stroke s = w.ColumnStroke(x, top_row, w.RunEndDown(x, top_row));
      tops.push_back(s.lo());
      top_widths.push_back(s.width);
    }
    if (!tops.empty()) top_edge = Median(tops);
  }

  // The interior.
  const Region region = FindInterior(w, e, barrier_x, top_row, height);
  if (region.fill.empty()) {
    m.refusal = "no closed interior found";
    return m;
  }
  if (region.grow > 0) Warn(r, kWarnOpenOutline);

  // The inner wall, row by row: the ink just beyond the interior's farthest
  // pixel.
  std::vector<double> ys, edge, centre, width, pens;
  // The ink lies within `grow` pixels of the grown region in every
  // direction, farther along a row where the wall slants.
  const int search =
      region.grow == 0 ? 2 : static_cast<int>(std::ceil(0.05 * height)) + region.grow;
  const int y_first = region.rect.y;
  const int y_last = region.rect.y + region.rect.height - 1;
  for (int y = y_first; y <= y_last; ++y) {
    const uchar* f = region.fill.ptr<uchar>(y);
    int fb = -1;
    for (int x = region.rect.x + region.rect.width - 1; x >= region.rect.x; --x) {
      if (f[x] == region.value) {
        fb = x;
        break;
      }
    }
    if (fb < 0) continue;
    const uchar* row = w.mask.ptr<uchar>(y);
    int xw = -1;
    for (int x = fb + 1; x <= std::min(w.mask.cols - 1, fb + search); ++x) {
      if (row[x]) {
        xw = x;
        break;
      }
    }
    if (xw < 0) {
      ++m.broken_rows;
      continue;
    }
    const Stroke s = w.RowStroke(y, xw, w.RunEnd(y, xw));
    ys.push_back(y + 0.5);
    edge.push_back(s.lo());
    centre.push_back(s.centre);
    width.push_back(s.width);
    pens.push_back(pen);
  }
  if (ys.size() < 4) {
    m.refusal = "no closed interior found";
    return m;
  }
  // A gap in a drawn inner wall lets the interior reach the wall's outer
  // stroke in a few rows: they jump by the wall's thickness and back.
  m.broken_rows += RemoveSpikes(edge, centre, std::max(2 * pen, 0.005 * height));
  if (m.broken_rows > 0.02 * static_cast<double>(ys.size())) Warn(r, kWarnOpenOutline);
  const bool filled = MostlyFilled(width, pens);
  Surfaces(ys, edge, centre, width, pen, +1, filled, p.surface, m.inner);

  // The brim, by convention.
  const double top_middle = filled ? top_edge : top_edge + pen / 2;
  m.brim = middle ? top_middle : top_edge;
  m.brim_alt = middle ? top_edge : top_middle;
  m.top = m.brim;
  m.top_alt = m.brim_alt;

  // The floor, below the interior's lowest row.
  {
    const uchar* f = region.fill.ptr<uchar>(y_last);
    int a = -1, b = -1;
    for (int x = region.rect.x; x < region.rect.x + region.rect.width; ++x) {
      if (f[x] == region.value) {
        if (a < 0) a = x;
        b = x;
      }
    }
    const int xf = (a + b) / 2;
    int yf = -1;
    for (int y = y_last + 1; y <= std::min(w.mask.rows - 1, y_last + search); ++y) {
      if (w.mask.at<uchar>(y, xf)) {
        yf = y;
        break;
      }
    }
    double floor_edge = y_last + 1;
    double floor_middle = floor_edge;
    if (yf < 0) {
      Warn(r, kWarnFloorUncertain);
    } else {
      const Stroke s = w.ColumnStroke(xf, yf, w.RunEndDown(xf, yf));
      floor_edge = s.lo();
      floor_middle = filled ? floor_edge : (s.width <= 1.5 * pen + 1 ? s.centre : s.lo() + pen / 2);
    }
    m.floor = middle ? floor_middle : floor_edge;
    m.floor_alt = middle ? floor_edge : floor_middle;
    // A floor with no vessel below it (a stand open at the bottom, a
    // fragment) is not a floor the drawing vouches for.
    if (e.bottom + 1 - floor_edge < 0.01 * height + pen) Warn(r, kWarnFloorUncertain);
    if (a >= 0 && !FloorHasBase(w, region, a, b, y_last, e.bottom, line)) {
      Warn(r, kWarnFloorUncertain);
    }
  }

  // The outer wall: the last ink of each row right of the axis line.
  {
    std::vector<double> oys, oedge, ocentre, owidth, opens;
    for (int y = top_row; y <= e.bottom; ++y) {
      const uchar* row = w.mask.ptr<uchar>(y);
      int x = e.right;
      while (x >= section_left && !row[x]) --x;
      if (x < section_left) continue;
      int a = x;
      while (a - 1 >= 0 && row[a - 1]) --a;
      const Stroke s = w.RowStroke(y, a, x);
      oys.push_back(y + 0.5);
      oedge.push_back(s.hi());
      ocentre.push_back(s.centre);
      owidth.push_back(s.width);
      opens.push_back(pen);
    }
    Surfaces(oys, oedge, ocentre, owidth, pen, -1, filled || MostlyFilled(owidth, opens), p.surface,
             m.outer);
    // The section is a band of wall: its inner surface lies well inside
    // its outer one. One outline for both (the exterior view of the other
    // side read as a section) measures the vessel's solid, not its
    // interior.
    std::vector<double> thickness;
    size_t j = 0;
    for (size_t i = 0; i < ys.size(); ++i) {
      while (j < oys.size() && oys[j] < ys[i]) ++j;
      if (j >= oys.size() || oys[j] != ys[i]) continue;
      const double slope = SlopeAt(ys, edge, i, 3);
      thickness.push_back((oedge[j] - edge[i]) / (line * std::sqrt(1 + slope * slope)));
    }
    if (!thickness.empty() && Median(thickness) < 1.8) Warn(r, kWarnNoSection);
    const double foot_edge = e.bottom + 1;
    m.foot = middle && !filled ? foot_edge - pen / 2 : foot_edge;
    m.foot_alt = middle && !filled ? foot_edge : foot_edge - pen / 2;
  }
  m.edge_px = w.antialiased ? 0.25 : 0.5;
  m.has_interior = true;
  m.ok = true;
  return m;
}

Measured MeasureSilhouette(const Work& w, const ProfileParams& p, double k, ProfileResult& r) {
  (void)k;
  Measured m;
  const Extents e = InkExtents(w.mask);
  if (e.empty() || e.height() < 8) {
    m.refusal = "no drawing found";
    return m;
  }
  const double pen = std::max(1.0, w.PenWidth());
  m.pen = pen;
  const bool middle = p.surface == Surface::kMiddle;
  std::vector<double> ys, ledge, lcentre, lwidth, redge, rcentre, rwidth, pens;
  int filled_rows = 0;
  std::vector<char> single;  // one run of ink spans the row
  for (int y = e.top; y <= e.bottom; ++y) {
    const uchar* row = w.mask.ptr<uchar>(y);
    int a = e.left;
    while (a <= e.right && !row[a]) ++a;
    if (a > e.right) continue;
    int b = e.right;
    while (!row[b]) --b;
    const int a_end = w.RunEnd(y, a);
    int b_start = b;
    while (b_start - 1 >= 0 && row[b_start - 1]) --b_start;
    if (a_end >= b) ++filled_rows;
    single.push_back(a_end >= b);
    const Stroke left = w.RowStroke(y, a, std::min(a_end, b));
    const Stroke right = w.RowStroke(y, std::max(b_start, a), b);
    ys.push_back(y + 0.5);
    ledge.push_back(-left.lo());  // mirrored so that the ink lies "inside"
    lcentre.push_back(-left.centre);
    lwidth.push_back(left.width);
    redge.push_back(right.hi());
    rcentre.push_back(right.centre);
    rwidth.push_back(right.width);
    pens.push_back(pen);
  }
  if (ys.size() < 8) {
    m.refusal = "no drawing found";
    return m;
  }
  const bool filled = filled_rows * 2 > static_cast<int>(ys.size());
  if (!filled) {
    // In an outline, one run across a whole row is the rim's or the foot's
    // line, or the bottom of a rounded vessel; elsewhere it is one side of
    // the outline with the other side lost in a gap: such a row is left out,
    // its neighbours bridge it.
    const double margin = std::max(3 * pen, 0.02 * e.height());
    size_t kept = 0;
    int lost = 0;
    for (size_t i = 0; i < ys.size(); ++i) {
      if (single[i] && ys[i] - e.top > margin && e.bottom + 1 - ys[i] > margin) {
        ++lost;
        continue;
      }
      ys[kept] = ys[i];
      ledge[kept] = ledge[i];
      lcentre[kept] = lcentre[i];
      lwidth[kept] = lwidth[i];
      redge[kept] = redge[i];
      rcentre[kept] = rcentre[i];
      rwidth[kept] = rwidth[i];
      pens[kept] = pens[i];
      ++kept;
    }
    for (std::vector<double>* v :
         {&ys, &ledge, &lcentre, &lwidth, &redge, &rcentre, &rwidth, &pens}) {
      v->resize(kept);
    }
    if (lost > 0) {
      m.broken_rows += lost;
      Warn(r, kWarnOpenOutline);
    }
    if (ys.size() < 8) {
      m.refusal = "no drawing found";
      return m;
    }
  }
  {
    double span = 0;
    for (size_t i = 0; i < ys.size(); ++i) span = std::max(span, redge[i] + ledge[i]);
    const int spikes =
        RemoveSpikes(ledge, lcentre, 0.03 * span) + RemoveSpikes(redge, rcentre, 0.03 * span);
    if (spikes > 0) {
      m.broken_rows += spikes;
      Warn(r, kWarnOpenOutline);
    }
  }
  std::vector<WallRow> left, right;
  Surfaces(ys, ledge, lcentre, lwidth, pen, -1, filled, p.surface, left);
  Surfaces(ys, redge, rcentre, rwidth, pen, -1, filled, p.surface, right);
  // The axis: the median midpoint of the middle rows.
  std::vector<double> mids, mids_alt;
  const size_t cut = ys.size() / 10;
  for (size_t i = cut; i + cut < ys.size(); ++i) {
    mids.push_back((right[i].x - left[i].x) / 2);  // left x is negated
    mids_alt.push_back((right[i].x_alt - left[i].x_alt) / 2);
  }
  m.axis = Median(mids);
  m.axis_alt = Median(mids_alt);
  double rmax = 0;
  for (size_t i = 0; i < ys.size(); ++i) rmax = std::max(rmax, (right[i].x + left[i].x) / 2);
  int asymmetric = 0;
  for (size_t i = 0; i < ys.size(); ++i) {
    const double rl = m.axis + left[i].x;  // axis - (-left) = distance
    const double rr = right[i].x - m.axis;
    const double rl_alt = m.axis_alt + left[i].x_alt;
    const double rr_alt = right[i].x_alt - m.axis_alt;
    WallRow row;
    row.y = ys[i];
    if (std::abs(rl - rr) <= 0.02 * rmax + 0.5) {
      row.x = m.axis + (rl + rr) / 2;
      row.x_alt = m.axis_alt + (rl_alt + rr_alt) / 2;
    } else {
      ++asymmetric;
      row.x = m.axis + std::min(rl, rr);
      row.x_alt = m.axis_alt + std::min(rl_alt, rr_alt);
    }
    m.outer.push_back(row);
  }
  if (asymmetric > 0.05 * static_cast<double>(ys.size())) Warn(r, kWarnAsymmetric);
  // Top and foot.
  // To a fraction of a pixel, from the columns whose ink reaches the first
  // (last) two rows: the ink's two end pixels and the paper pixel beyond
  // add their grey, as a blurred or turned edge spreads over them. A turned
  // drawing's rim is otherwise a row too high where its blur first reaches
  // the threshold, its foot a row too low.
  double top_edge = e.top;
  double foot_edge = e.bottom + 1;
  {
    std::vector<double> tops, feet;
    const int step = std::max(1, (e.right - e.left + 1) / 500);
    const int last_row = w.mask.rows - 1;
    auto coverage = [&](int y, int x) { return y >= 0 && y <= last_row ? w.Coverage(y, x) : 0.0; };
    for (int x = e.left; x <= e.right; x += step) {
      for (int y0 = e.top; y0 <= std::min(e.top + 1, e.bottom - 2); ++y0) {
        if (!w.mask.at<uchar>(y0, x)) continue;
        if (w.mask.at<uchar>(y0 + 1, x)) {
          tops.push_back(y0 + 2 - coverage(y0 - 1, x) - coverage(y0, x) - coverage(y0 + 1, x));
        }
        break;
      }
      for (int y1 = e.bottom; y1 >= std::max(e.bottom - 1, e.top + 2); --y1) {
        if (!w.mask.at<uchar>(y1, x)) continue;
        if (w.mask.at<uchar>(y1 - 1, x)) {
          feet.push_back(y1 - 1 + coverage(y1 - 1, x) + coverage(y1, x) + coverage(y1 + 1, x));
        }
        break;
      }
    }
    if (!tops.empty()) top_edge = Median(tops);
    if (!feet.empty()) foot_edge = Median(feet);
  }
  const double half = filled ? 0 : pen / 2;
  m.top = middle ? top_edge + half : top_edge;
  m.top_alt = middle ? top_edge : top_edge + half;
  m.foot = middle ? foot_edge - half : foot_edge;
  m.foot_alt = middle ? foot_edge : foot_edge - half;
  m.brim = m.top;
  m.brim_alt = m.top_alt;
  m.floor = m.foot;
  m.floor_alt = m.foot_alt;
  m.edge_px = w.antialiased ? 0.25 : 0.5;
  m.axis_px = 0;
  m.ok = true;
  return m;
}

}  // namespace orvello::profile
