// The layout of a plate: scale bars, text, vessel drawings and their
// categories, and the ink that is no vessel.

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <opencv2/imgproc.hpp>

#include "plates/plates_internal.h"

namespace orvello::plates {
namespace {

using internal::BoxDistance;
using internal::Component;
using internal::Grow;
using internal::Ink;
using internal::MemberMask;
using internal::RowOverlap;

class UnionFind {
 public:
  explicit UnionFind(size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  size_t Find(size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  void Join(size_t a, size_t b) { parent_[Find(a)] = Find(b); }

 private:
  std::vector<size_t> parent_;
};

// Returns `mask` with its holes (background not reached from the border)
// filled.
cv::Mat FillHoles(const cv::Mat& mask) {
  cv::Mat padded;
  cv::copyMakeBorder(mask, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat outside = padded.clone();
  cv::floodFill(outside, cv::Point(0, 0), cv::Scalar(255));
  cv::Mat filled = padded | ~outside;
  return filled(cv::Rect(1, 1, mask.cols, mask.rows)).clone();
}

// A median line found in a drawing's mask.
struct MedianLine {
  int x = -1;        // its column in the mask, -1 when none
  int band = 0;      // its width
  double cover = 0;  // share of the height it covers
};

// Returns the thin vertical lines through most of the drawing's height with
// paper on both sides of them, the median line of a category-2 drawing among
// them (or a wall drawn straight), in its ink `mask`. A column counts the rows where it or a
// neighbour holds ink or faint ink (`faint`, of the same size), so that a line of one grey pixel,
// broken by the scan or a reduction, still shows.
std::vector<MedianLine> FindMedianLines(const cv::Mat& mask, const cv::Mat& faint) {
  const int w = mask.cols, h = mask.rows;
  std::vector<double> raw(static_cast<size_t>(w)), cover(static_cast<size_t>(w));
  cv::Mat wide;
  cv::dilate(mask | faint, wide, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 1)));
  cv::Mat raw_sum, wide_sum;
  cv::reduce(mask, raw_sum, 0, cv::REDUCE_SUM, CV_32S);
  cv::reduce(wide, wide_sum, 0, cv::REDUCE_SUM, CV_32S);
  for (int x = 0; x < w; ++x) {
    raw[static_cast<size_t>(x)] = raw_sum.at<int>(0, x) / 255.0 / h;
    cover[static_cast<size_t>(x)] = wide_sum.at<int>(0, x) / 255.0 / h;
  }
  std::vector<MedianLine> lines;
  for (int x = static_cast<int>(0.1 * w); x < static_cast<int>(0.9 * w);) {
    if (cover[static_cast<size_t>(x)] < 0.75) {
      ++x;
      continue;
    }
    int end = x;
    double top = 0;
    while (end < w && cover[static_cast<size_t>(end)] >= 0.75) {
      top = std::max(top, cover[static_cast<size_t>(end)]);
      ++end;
    }
    const int band = end - x;
    if (band <= std::max(3.0, 0.05 * h)) {
      auto side = [&](int from, int to) {
        double most = 0;
        for (int c = std::max(0, from); c <= std::min(w - 1, to); ++c) {
          most = std::max(most, raw[static_cast<size_t>(c)]);
        }
        return most;
      };
      const double left = side(x - 2 * band - 2, x - band - 1);
      const double right = side(end + band + 1, end + 2 * band + 1);
      // It runs from the rim's top to the foot: ink within 3 % of the
      // height from both ends (an inner wall stops at the floor).
      cv::Mat rows;
      cv::reduce(wide.colRange(x, end), rows, 1, cv::REDUCE_MAX);
      cv::Mat points;
      cv::findNonZero(rows, points);
      const cv::Rect reach = cv::boundingRect(points);
      const bool full = reach.y <= 0.03 * h && reach.br().y >= 0.97 * h;
      if (full && left < 0.6 && right < 0.6) lines.push_back({(x + end - 1) / 2, band, top});
    }
    x = end;
  }
  return lines;
}

// Returns the overlap (intersection over union) of the filled drawing with
// its mirror image about its centroid's column, thickened by 2 % of its
// height: near 1 for a silhouette or exterior view, low for a section.
double MirrorOverlap(const cv::Mat& mask) {
  cv::Mat filled = FillHoles(mask);
  const int grow = std::max(1, static_cast<int>(std::lround(0.02 * mask.rows)));
  cv::dilate(filled, filled,
             cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1)));
  const cv::Moments m = cv::moments(filled, true);
  if (m.m00 <= 0) return 0;
  const double cx = m.m10 / m.m00;
  cv::Mat wide;
  const int pad = filled.cols;
  cv::copyMakeBorder(filled, wide, 0, 0, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat flipped;
  cv::flip(wide, flipped, 1);
  // Flipping `wide` mirrors about its centre column; shift to mirror about cx.
  const double centre = (wide.cols - 1) / 2.0;
  const double shift = 2 * (cx + pad - centre);
  const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shift, 0, 1, 0);
  cv::warpAffine(flipped, flipped, move, wide.size(), cv::INTER_NEAREST);
  const double both = cv::countNonZero(wide & flipped);
  const double any = cv::countNonZero(wide | flipped);
  return any > 0 ? both / any : 0;
}

// Returns the share of the rows of a drawing whose filled outline holds
// its middle column: near 1 for a vessel's silhouette, low for a shape
// open below (a handle seen from the side, two legs apart).
double MiddleFilled(const cv::Mat& shut) {
  const cv::Mat filled = FillHoles(shut);
  const cv::Moments m = cv::moments(filled, true);
  if (m.m00 <= 0) return 0;
  const int cx = static_cast<int>(std::lround(m.m10 / m.m00));
  return cv::countNonZero(filled.col(std::clamp(cx, 0, filled.cols - 1))) /
         static_cast<double>(filled.rows);
}

// Returns how much more ink per row the right of a category-2 drawing's
// median line at column `median` (`band` wide on each side) holds than its
// left, on the rows from 20 % to 45 % of the height above the foot (below
// any handle): the section's side holds more (two walls, a filled or
// hatched wall) than the exterior view's single outline.
double RightOverLeft(const cv::Mat& mask, int median, int band) {
  std::vector<int> left, right;
  for (int y = static_cast<int>(0.55 * mask.rows); y < static_cast<int>(0.8 * mask.rows); ++y) {
    left.push_back(cv::countNonZero(mask.row(y).colRange(0, median - band)));
    right.push_back(cv::countNonZero(mask.row(y).colRange(median + band, mask.cols)));
  }
  if (left.empty()) return 1;
  std::nth_element(left.begin(), left.begin() + static_cast<long>(left.size() / 2), left.end());
  std::nth_element(right.begin(), right.begin() + static_cast<long>(right.size() / 2), right.end());
  return (right[right.size() / 2] + 1.0) / (left[left.size() / 2] + 1.0);
}

// Returns the largest distance from a stroke's ink to the paper, over the
// component's height: about half the pen's width over the letter's height
// for a letter, large for a filled shape.
double StrokeShare(const Ink& ink, const Component& c) {
  cv::Mat mine = ink.labels(c.box) == c.label;
  cv::copyMakeBorder(mine, mine, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat distance;
  cv::distanceTransform(mine, distance, cv::DIST_L2, 3);
  double most = 0;
  cv::minMaxLoc(distance, nullptr, &most);
  return most / std::max(1, c.box.height);
}

// How a cluster of ink reads as a drawing.
struct Shape {
  MedianLine median;
  double symmetry = 1;
  double middle = 1;
  double rows_left = 0, rows_right = 0;  // rows with ink beside a median line
  double lean = 0;                       // the shear that stands the median line upright
};

// Returns the tangent of the lean (within 3 degrees) that gathers the
// drawing's ink into its sharpest column: a median line or a wall leaning
// with the scan's skew stands upright once sheared by it.
double Lean(const cv::Mat& mask) {
  const double factor = std::min(1.0, 500.0 / std::max(mask.rows, mask.cols));
  cv::Mat small = mask;
  if (factor < 1) {
    cv::resize(mask, small, cv::Size(), factor, factor, cv::INTER_AREA);
    small = small > 0;
  }
  std::vector<cv::Point> points;
  cv::findNonZero(small, points);
  double best = 0, sharpest = 0;
  std::vector<int> column(static_cast<size_t>(small.cols * 2 + 2));
  for (int step = -12; step <= 12; ++step) {
    const double slope = std::tan(step * 0.25 * CV_PI / 180);
    std::fill(column.begin(), column.end(), 0);
    for (const cv::Point& p : points) {
      const int x =
          static_cast<int>(std::lround(p.x - slope * (p.y - small.rows / 2.0))) + small.cols / 2;
      if (x >= 0 && x < static_cast<int>(column.size())) ++column[static_cast<size_t>(x)];
    }
    const int peak = *std::max_element(column.begin(), column.end());
    if (peak > sharpest * 1.02 || (peak >= sharpest && std::abs(slope) < std::abs(best))) {
      sharpest = std::max(sharpest, static_cast<double>(peak));
      best = slope;
    }
  }
  return best;
}

// Returns `mask` sheared by `slope` about its middle row (x - slope * (y -
// middle)), its ink kept whole.
cv::Mat Shear(const cv::Mat& mask, double slope) {
  if (slope == 0) return mask;
  const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, -slope, slope * mask.rows / 2.0, 0, 1, 0);
  cv::Mat out;
  cv::warpAffine(mask, out, move, mask.size(), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                 cv::Scalar(0));
  return out;
}

Shape Describe(const cv::Mat& mask, const cv::Mat& faint, double mm) {
  Shape s;
  const double lean = Lean(mask);
  s.lean = lean;
  // The median line: the line with a wall on each side, the best covered,
  // else (a section drawn apart) the best covered line.
  const cv::Mat upright = Shear(mask, lean);
  auto rows_with_ink = [&](int from, int to) {
    if (to <= from) return 0.0;
    cv::Mat rows;
    cv::reduce(upright.colRange(from, to), rows, 1, cv::REDUCE_MAX);
    return cv::countNonZero(rows) / static_cast<double>(mask.rows);
  };
  const int band = std::max(2, static_cast<int>(0.03 * mask.rows));
  bool both = false;
  for (const MedianLine& line : FindMedianLines(upright, Shear(faint, lean))) {
    const double left = rows_with_ink(0, std::max(0, line.x - band));
    const double right = rows_with_ink(std::min(mask.cols, line.x + band), mask.cols);
    const bool walls = left >= 0.7 && right >= 0.7;
    if (s.median.x < 0 || (walls && !both) || (walls == both && line.cover > s.median.cover)) {
      s.median = line;
      s.rows_left = left;
      s.rows_right = right;
      both = walls;
    }
  }
  // The outline made whole: the faint ink along it added, gaps of up to two
  // millimetres closed (a broken outline; a handle seen from the side stays
  // open below); at most 500 pixels on a side (any ink in a reduced
  // pixel is ink), enough for the shape's symmetry and fill.
  const double factor = std::min(1.0, 500.0 / std::max(mask.rows, mask.cols));
  cv::Mat ink = mask, light = faint;
  if (factor < 1) {
    const cv::Size size(std::max(1, static_cast<int>(std::lround(mask.cols * factor))),
                        std::max(1, static_cast<int>(std::lround(mask.rows * factor))));
    cv::resize(mask, ink, size, 0, 0, cv::INTER_AREA);
    cv::resize(faint, light, size, 0, 0, cv::INTER_AREA);
    ink = ink > 0;
    light = light > 0;
  }
  const int close = std::max(1, static_cast<int>(std::lround(1 * mm * factor)));
  const cv::Mat round =
      cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * close + 1, 2 * close + 1));
  cv::Mat near, shut;
  cv::dilate(ink, near, round);
  cv::morphologyEx(ink | (light & near), shut, cv::MORPH_CLOSE, round);
  s.symmetry = MirrorOverlap(shut);
  s.middle = MiddleFilled(shut);
  return s;
}

}  // namespace

PlateLayout FindLayout(const cv::Mat& plate_bgr, double dpi) {
  PlateLayout layout;
  const Ink ink = internal::FindInk(plate_bgr, dpi);
  layout.ink = ink.ink;
  layout.labels = ink.labels;
  const double mm = ink.mm;
  const double glyph = kMaxGlyphMm * mm;
  const size_t count = ink.components.size();

  // Letters: at most kMaxGlyphMm tall; taller (a plate scanned finer than
  // it says, large type) when small beside the drawings and either in a
  // line of like glyphs (up to three times that) or alone, drawn with a
  // thin pen (up to twice).
  enum Kind { kSmall, kMedium, kLarge, kBar, kLabel };
  std::vector<Kind> kind(count, kLarge);
  std::vector<int> candidates;
  for (size_t i = 0; i < count; ++i) {
    const cv::Rect& b = ink.components[i].box;
    if (b.height <= glyph && b.width <= 4 * glyph) {
      kind[i] = kSmall;
    } else if (b.height <= 3 * glyph && b.width <= 12 * glyph) {
      kind[i] = kMedium;
    } else {
      continue;
    }
    candidates.push_back(static_cast<int>(i));
  }
  // Scale bars and their labels. A long line that comes within a
  // millimetre of a drawing's ink, or that has no label and stands within
  // two millimetres of one, is part of that drawing.
  std::vector<internal::BarFound> bars = internal::FindBars(ink, candidates);
  for (internal::BarFound& b : bars) {
    bool drawn = false;
    const cv::Rect touch = Grow(b.bar.box, static_cast<int>(std::lround(1 * mm))) &
                           cv::Rect(0, 0, ink.labels.cols, ink.labels.rows);
    const cv::Rect near = Grow(b.bar.box, static_cast<int>(std::lround(2 * mm)));
    for (size_t i = 0; i < count && !drawn; ++i) {
      const cv::Rect& box = ink.components[i].box;
      if (static_cast<int>(i) == b.component || box.height <= 3 * glyph) continue;
      if (b.glyphs.empty() && (box & near).area() > 0) drawn = true;
      if ((box & touch).area() > 0) {
        drawn = drawn || cv::countNonZero(ink.labels(touch) == ink.components[i].label) > 0;
      }
    }
    if (drawn) continue;
    kind[static_cast<size_t>(b.component)] = kBar;
    for (const int g : b.glyphs) kind[static_cast<size_t>(g)] = kLabel;
    layout.bars.push_back(std::move(b.bar));
  }
  int tallest = 0;
  for (size_t i = 0; i < count; ++i) {
    if (kind[i] != kBar && kind[i] != kLabel) {
      tallest = std::max(tallest, ink.components[i].box.height);
    }
  }
  // Pieces of a broken outline: letter-sized ink within a millimetre of a
  // drawing's ink (its box) belongs to it, from piece to piece.
  const int touch = std::max(1, static_cast<int>(std::lround(1 * mm)));
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < count; ++i) {
      if (kind[i] != kMedium) continue;
      const cv::Rect near = Grow(ink.components[i].box, touch);
      for (size_t j = 0; j < count && kind[i] == kMedium; ++j) {
        if (kind[j] == kLarge && (near & ink.components[j].box).area() > 0) {
          kind[i] = kLarge;
          grew = true;
        }
      }
    }
  }
  {
    std::vector<int> loose;
    for (size_t i = 0; i < count; ++i) {
      if (kind[i] == kSmall || kind[i] == kMedium) loose.push_back(static_cast<int>(i));
    }
    std::vector<std::vector<int>> members;
    GroupLines(ink, loose, &members);
    for (const std::vector<int>& line : members) {
      for (const int m : line) {
        if (kind[static_cast<size_t>(m)] != kMedium) continue;
        const Component& c = ink.components[static_cast<size_t>(m)];
        int like = 0;
        for (const int o : line) {
          const double ratio =
              ink.components[static_cast<size_t>(o)].box.height / static_cast<double>(c.box.height);
          like += ratio >= 0.5 && ratio <= 2;
        }
        // Alone, a letter is about as wide as tall, drawn with a thin pen,
        // and at most twice kMaxGlyphMm tall.
        const bool small_beside = c.box.height <= 0.35 * tallest;
        const bool alone_letter = c.box.height <= 2 * glyph && c.box.width <= 1.5 * c.box.height &&
                                  StrokeShare(ink, c) <= 0.12;
        if (!small_beside || (like < 3 && !alone_letter)) kind[static_cast<size_t>(m)] = kLarge;
      }
    }
  }

  // Drawings: large ink joined when the boxes, grown by 3 % of their size,
  // meet; again until no two clusters' boxes meet.
  std::vector<const Component*> big;
  for (size_t i = 0; i < count; ++i) {
    if (kind[i] == kLarge) big.push_back(&ink.components[i]);
  }
  UnionFind join(big.size());
  for (size_t i = 0; i < big.size(); ++i) {
    for (size_t j = i + 1; j < big.size(); ++j) {
      const int grow = static_cast<int>(0.03 * std::max({big[i]->box.width, big[i]->box.height,
                                                         big[j]->box.width, big[j]->box.height}));
      if ((Grow(big[i]->box, grow) & big[j]->box).area() > 0) join.Join(i, j);
    }
  }
  std::map<size_t, DrawingItem> clusters;
  for (size_t i = 0; i < big.size(); ++i) {
    DrawingItem& d = clusters[join.Find(i)];
    d.box = d.components.empty() ? big[i]->box : (d.box | big[i]->box);
    d.components.push_back(big[i]->label);
  }
  std::vector<DrawingItem> drawings;
  for (auto& [root, d] : clusters) drawings.push_back(std::move(d));
  // Clusters whose boxes overlap are one drawing.
  auto merge = [](std::vector<DrawingItem>& items) {
    for (bool merged = true; merged;) {
      merged = false;
      for (size_t i = 0; i < items.size() && !merged; ++i) {
        for (size_t j = i + 1; j < items.size() && !merged; ++j) {
          if ((items[i].box & items[j].box).area() > 0) {
            items[i].box |= items[j].box;
            items[i].components.insert(items[i].components.end(), items[j].components.begin(),
                                       items[j].components.end());
            items.erase(items.begin() + static_cast<long>(j));
            merged = true;
          }
        }
      }
    }
  };
  merge(drawings);

  // Faint ink: lighter than the ink threshold, darker than the paper by a
  // fifth of the ink's contrast (thin lines reduced or scanned light).
  const cv::Mat faint = ink.grey < ink.paper - 0.2 * (ink.paper - ink.ink_level);

  // Small ink inside a cluster's box, or within a millimetre of its ink, is
  // part of it (pieces of a broken or faint outline, hatching); the box
  // grows to hold it, and from piece to piece.
  std::vector<bool> placed(count, false);
  const int reach = std::max(1, static_cast<int>(std::lround(1 * mm)));
  const cv::Rect page(0, 0, ink.labels.cols, ink.labels.rows);
  auto adopt = [&](std::vector<DrawingItem>& items) {
    std::vector<int> owner(count + 1, -1);
    for (size_t k = 0; k < items.size(); ++k) {
      for (const int label : items[k].components)
        owner[static_cast<size_t>(label)] = static_cast<int>(k);
    }
    auto near_ink = [&](const Component& c, int k) {
      const cv::Rect around = Grow(c.box, reach) & page;
      for (int y = around.y; y < around.br().y; ++y) {
        const int* row = ink.labels.ptr<int>(y);
        for (int x = around.x; x < around.br().x; ++x) {
          if (row[x] > 0 && owner[static_cast<size_t>(row[x])] == k) return true;
        }
      }
      return false;
    };
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < count; ++i) {
        if (placed[i] || (kind[i] != kSmall && kind[i] != kMedium)) continue;
        const Component& c = ink.components[i];
        const cv::Point centre(c.box.x + c.box.width / 2, c.box.y + c.box.height / 2);
        for (size_t k = 0; k < items.size(); ++k) {
          DrawingItem& d = items[k];
          if (!d.box.contains(centre) &&
              ((Grow(d.box, reach) & c.box).area() == 0 || !near_ink(c, static_cast<int>(k)))) {
            continue;
          }
          d.components.push_back(c.label);
          owner[static_cast<size_t>(c.label)] = static_cast<int>(k);
          grew = grew || (d.box | c.box) != d.box;
          d.box |= c.box;
          placed[i] = true;
          break;
        }
      }
    }
  };
  // A faint outline broken into small pieces: its large pieces' clusters,
  // grown by the small ones between them, become one.
  adopt(drawings);
  merge(drawings);

  // Each cluster's kind: a median line with a wall on each side (category
  // 2), a silhouette or exterior view (symmetric, filled through its
  // middle), or an asymmetric piece (a section to pair with its exterior
  // view: category 1; else no vessel).
  std::vector<Shape> shapes(drawings.size());
  auto describe = [&](size_t i) {
    DrawingItem& d = drawings[i];
    std::sort(d.components.begin(), d.components.end());
    shapes[i] = Describe(MemberMask(ink.labels, d.box, d.components), faint(d.box), mm);
  };
  for (size_t i = 0; i < drawings.size(); ++i) describe(i);
  // A median line with a wall on one side only and, across a gap on its
  // other side, a piece level with it: the section drawn apart from the
  // axis, one drawing.
  for (size_t i = 0; i < drawings.size(); ++i) {
    const Shape& s = shapes[i];
    // The line ends the cluster: nothing beyond it (a handle beyond an
    // exterior view's wall is no gap).
    if (s.median.x < 0 || (s.rows_left >= 0.7) == (s.rows_right >= 0.7) ||
        std::min(s.rows_left, s.rows_right) > 0.05) {
      continue;
    }
    const bool right = s.rows_right < 0.7;
    const cv::Rect& a = drawings[i].box;
    int partner = -1;
    double nearest = 0;
    for (size_t j = 0; j < drawings.size(); ++j) {
      const cv::Rect& b = drawings[j].box;
      if (j == i || b.width == 0 ||
          (right ? b.x < a.x + s.median.x : b.br().x > a.x + s.median.x)) {
        continue;
      }
      // The section: asymmetric, narrower than the exterior view and axis
      // (an exterior view beside a section is wider, and symmetric).
      const double gap = BoxDistance(a, b);
      if (RowOverlap(a, b) < 0.5 * std::min(a.height, b.height) || gap > 0.5 * a.height ||
          shapes[j].symmetry >= 0.6 || b.width >= a.width) {
        continue;
      }
      if (partner < 0 || gap < nearest) {
        partner = static_cast<int>(j);
        nearest = gap;
      }
    }
    if (partner < 0) continue;
    DrawingItem& p = drawings[static_cast<size_t>(partner)];
    drawings[i].box |= p.box;
    drawings[i].components.insert(drawings[i].components.end(), p.components.begin(),
                                  p.components.end());
    p.box = cv::Rect();
    p.components.clear();
    describe(i);
  }
  drawings.erase(std::remove_if(drawings.begin(), drawings.end(),
                                [](const DrawingItem& d) { return d.components.empty(); }),
                 drawings.end());
  shapes.clear();
  shapes.resize(drawings.size());
  for (size_t i = 0; i < drawings.size(); ++i) {
    describe(i);
    DrawingItem& d = drawings[i];
    const Shape& s = shapes[i];
    d.category = 0;
    if (s.median.x >= 0 && s.rows_left >= 0.7 && s.rows_right >= 0.7) {
      d.category = 2;
      d.axis_x = d.box.x + s.median.x;
      const int band = std::max(2, static_cast<int>(0.03 * d.box.height));
      const double ratio = RightOverLeft(Shear(MemberMask(ink.labels, d.box, d.components), s.lean),
                                         s.median.x, band);
      d.mirror = ratio > 1;
      d.side_clear = ratio >= 1.5 || ratio <= 1 / 1.5;
      d.reason = "a vertical axis line from rim to foot with a wall on each side";
      d.clear = s.median.cover >= 0.9 && s.rows_left >= 0.8 && s.rows_right >= 0.8;
    }
  }
  // Sections with their exterior views: an asymmetric piece beside a wider
  // one as tall, the nearest pairs first.
  struct Pair {
    double gap;
    size_t section, exterior;
  };
  std::vector<Pair> pairs;
  for (size_t i = 0; i < drawings.size(); ++i) {
    if (drawings[i].category != 0 || shapes[i].symmetry >= 0.6) continue;
    const cv::Rect& s = drawings[i].box;
    for (size_t j = 0; j < drawings.size(); ++j) {
      if (j == i || drawings[j].category != 0) continue;
      const cv::Rect& e = drawings[j].box;
      const double h = std::max(s.height, e.height);
      if (std::abs(s.y - e.y) > 0.1 * h || std::abs(s.br().y - e.br().y) > 0.1 * h) continue;
      // A section spans one radius, its exterior view two.
      if (s.width > 0.75 * e.width) continue;
      const double gap = BoxDistance(s, e);
      if (gap <= 0.6 * h) pairs.push_back({gap, i, j});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.gap < b.gap; });
  std::vector<bool> gone(drawings.size(), false), paired(drawings.size(), false);
  for (const Pair& p : pairs) {
    if (paired[p.section] || paired[p.exterior]) continue;
    paired[p.section] = paired[p.exterior] = true;
    DrawingItem& d = drawings[p.section];
    const DrawingItem& e = drawings[p.exterior];
    d.category = 1;
    d.mirror = d.box.x > e.box.x;
    d.side_clear = true;
    d.reason = "a section beside its exterior view";
    d.clear = shapes[p.section].symmetry < 0.45 && shapes[p.exterior].symmetry >= 0.75;
    d.box |= e.box;
    d.components.insert(d.components.end(), e.components.begin(), e.components.end());
    std::sort(d.components.begin(), d.components.end());
    gone[p.exterior] = true;
  }
  for (size_t i = 0; i < drawings.size(); ++i) {
    DrawingItem& d = drawings[i];
    if (gone[i] || d.category != 0) continue;
    const Shape& s = shapes[i];
    if (s.symmetry < 0.6) {
      d.reason = "asymmetric with no exterior view beside it: a sherd, a handle or a fragment";
    } else if (s.middle < 0.8) {
      d.reason = "open below its top, not a vessel's silhouette: a handle seen from the side";
    } else {
      d.category = 3;
      d.reason = "a symmetric closed silhouette";
      d.clear = s.symmetry >= 0.85 && s.middle >= 0.95;
    }
  }
  // A small piece just beside a vessel with a section, level with its upper
  // part, is a view of its handle.
  for (size_t i = 0; i < drawings.size(); ++i) {
    DrawingItem& d = drawings[i];
    if (gone[i] || d.category != 3) continue;
    for (size_t j = 0; j < drawings.size(); ++j) {
      const DrawingItem& v = drawings[j];
      if (j == i || gone[j] || (v.category != 1 && v.category != 2)) continue;
      const double h = v.box.height;
      if (d.box.height < 0.4 * h && BoxDistance(d.box, v.box) < 0.1 * h &&
          d.box.br().y <= v.box.y + 0.6 * h && RowOverlap(d.box, v.box) > 0) {
        d.category = 0;
        d.clear = false;
        d.reason = "a small piece beside a vessel, level with its upper part: a view of its handle";
        break;
      }
    }
  }
  for (size_t i = 0; i < drawings.size(); ++i) {
    if (gone[i]) continue;
    if (drawings[i].category == 0) {
      layout.set_aside.push_back(std::move(drawings[i]));
    } else {
      layout.drawings.push_back(std::move(drawings[i]));
    }
  }

  // The rest of the small ink inside the final boxes (a category-1 drawing
  // joins two) is theirs too; what is left is text, joined into lines.
  adopt(layout.drawings);
  adopt(layout.set_aside);
  for (std::vector<DrawingItem>* items : {&layout.drawings, &layout.set_aside}) {
    for (DrawingItem& d : *items) std::sort(d.components.begin(), d.components.end());
  }
  std::vector<int> glyphs;
  for (size_t i = 0; i < count; ++i) {
    if (!placed[i] && (kind[i] == kSmall || kind[i] == kMedium))
      glyphs.push_back(static_cast<int>(i));
  }
  for (const TextLine& line : GroupLines(ink, glyphs, nullptr)) {
    if (line.glyph_px >= 1.2 * mm) layout.texts.push_back(line);  // else dust
  }

  // Drawings in reading order: rows from the top, left to right in a row.
  std::sort(layout.drawings.begin(), layout.drawings.end(),
            [](const DrawingItem& a, const DrawingItem& b) { return a.box.y < b.box.y; });
  for (size_t start = 0; start < layout.drawings.size();) {
    size_t end = start + 1;
    const cv::Rect& first = layout.drawings[start].box;
    while (end < layout.drawings.size() &&
           layout.drawings[end].box.y < first.y + first.height / 2) {
      ++end;
    }
    std::sort(layout.drawings.begin() + static_cast<long>(start),
              layout.drawings.begin() + static_cast<long>(end),
              [](const DrawingItem& a, const DrawingItem& b) { return a.box.x < b.box.x; });
    start = end;
  }

  // Catalogue numbers: each short line goes to the nearest drawing, within
  // half that drawing's size; a drawing lists its lines, nearest first.
  std::vector<std::vector<std::pair<double, int>>> near(layout.drawings.size());
  for (size_t t = 0; t < layout.texts.size(); ++t) {
    const cv::Rect& box = layout.texts[t].box;
    int nearest = -1;
    double distance = 0;
    for (size_t i = 0; i < layout.drawings.size(); ++i) {
      const double d = BoxDistance(box, layout.drawings[i].box);
      if (nearest < 0 || d < distance) {
        nearest = static_cast<int>(i);
        distance = d;
      }
    }
    if (nearest < 0) continue;
    const DrawingItem& d = layout.drawings[static_cast<size_t>(nearest)];
    const double size = std::max(d.box.width, d.box.height);
    if (distance > 0.5 * size || box.width > 15 * layout.texts[t].glyph_px) continue;
    near[static_cast<size_t>(nearest)].push_back({distance, static_cast<int>(t)});
  }
  for (size_t i = 0; i < layout.drawings.size(); ++i) {
    std::sort(near[i].begin(), near[i].end());
    for (const auto& [distance, line] : near[i]) layout.drawings[i].text_lines.push_back(line);
    if (!near[i].empty()) layout.drawings[i].number_line = near[i].front().second;
  }
  return layout;
}

namespace {

// The category of the largest vessel of a single drawing's `layout`.
CategoryFinding ClassifyLayout(const PlateLayout& layout) {
  CategoryFinding finding;
  const DrawingItem* largest = nullptr;
  for (const DrawingItem& d : layout.drawings) {
    if (largest == nullptr || d.box.area() > largest->box.area()) largest = &d;
  }
  if (largest == nullptr) {
    finding.reason = layout.set_aside.empty()
                         ? "no vessel drawing found"
                         : "no vessel drawing found: " + layout.set_aside.front().reason;
    return finding;
  }
  finding.category = largest->category;
  finding.reason = largest->reason;
  // Two vessels of like size leave the drawing in doubt.
  bool rival = false;
  for (const DrawingItem& d : layout.drawings) {
    rival = rival || (&d != largest && d.box.area() >= 0.5 * largest->box.area());
  }
  finding.clear = largest->clear && !rival;
  return finding;
}

}  // namespace

CategoryFinding ClassifyDrawing(const cv::Mat& drawing_bgr, double dpi) {
  if (drawing_bgr.empty() || !(dpi > 0)) return CategoryFinding{0, "no drawing", false};
  return ClassifyLayout(FindLayout(drawing_bgr, dpi));
}

DrawingInspection InspectDrawing(const cv::Mat& drawing_bgr, double dpi, TextReader* reader) {
  DrawingInspection seen;
  if (drawing_bgr.empty() || !(dpi > 0)) {
    seen.category.reason = "no drawing";
    return seen;
  }
  const PlateLayout layout = FindLayout(drawing_bgr, dpi);
  seen.category = ClassifyLayout(layout);
  std::vector<const ScaleBar*> labelled;
  for (const ScaleBar& bar : layout.bars) {
    if (!bar.labels.empty()) labelled.push_back(&bar);
  }
  seen.scale = internal::ReadLabelledBars(drawing_bgr, labelled, reader);
  return seen;
}

}  // namespace orvello::plates
