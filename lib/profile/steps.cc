// The profile measurement: ink, skew, axis, rim, floor, walls, volume,
// range and confidence. See profile.h for the contract.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <stdexcept>

#include "profile/profile.h"
#include "profile/profile_internal.h"

namespace orvello::profile {
namespace {

constexpr double kPi = std::numbers::pi;

// A vessel drawn fewer pixels tall than this is drawn at low resolution:
// a pixel is more than 0.35 % of its height.
constexpr double kLeastHeightPixels = 1 / 0.0035;

// Refusal messages.
constexpr char kBadParams[] = "dpi, scale or category out of range";
constexpr char kNoInk[] = "no drawing found";
constexpr char kNoAxis[] = "no axis line found";
constexpr char kNoInterior[] = "no closed interior found";
constexpr char kTooSmall[] = "the vessel is too small in the drawing";

// Grey levels of paper and ink, and the threshold halfway between them.
struct Levels {
  double paper = 255;
  double ink = 0;
  double threshold = 128;
};

Levels FindLevels(const cv::Mat& grey) {
  // The histogram of every row of a drawing of up to about four million
  // pixels, of evenly spread rows of a larger one: millions of pixels hold
  // the levels of paper and ink as well as a hundred million do.
  double hist[256] = {0};
  const int step = std::max(1, static_cast<int>(static_cast<double>(grey.total()) / 4e6));
  for (int y = 0; y < grey.rows; y += step) {
    const uchar* p = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; ++x) ++hist[p[x]];
  }
  // Otsu's threshold from the histogram.
  double total = 0;
  for (double count : hist) total += count;
  double sum = 0;
  for (int i = 0; i < 256; ++i) sum += i * static_cast<double>(hist[i]);
  double sum_b = 0, w_b = 0, best = -1;
  int otsu = 128;
  for (int t = 0; t < 256; ++t) {
    w_b += hist[t];
    if (w_b == 0) continue;
    const double w_f = total - w_b;
    if (w_f == 0) break;
    sum_b += t * static_cast<double>(hist[t]);
    const double m_b = sum_b / w_b;
    const double m_f = (sum - sum_b) / w_f;
    const double between = w_b * w_f * (m_b - m_f) * (m_b - m_f);
    if (between > best) {
      best = between;
      otsu = t;
    }
  }
  auto median_of = [&](int lo, int hi) {
    double n = 0;
    for (int i = lo; i <= hi; ++i) n += hist[i];
    double acc = 0;
    for (int i = lo; i <= hi; ++i) {
      acc += hist[i];
      if (acc >= n / 2) return static_cast<double>(i);
    }
    return static_cast<double>(hi);
  };
  Levels levels;
  levels.ink = median_of(0, otsu);
  levels.paper = median_of(otsu + 1, 255);
  levels.threshold = (levels.ink + levels.paper) / 2;
  return levels;
}

}  // namespace

// ---------------------------------------------------------------------------

Work::Work(const cv::Mat& grey_crop, const Levels2& lv) {
  grey = grey_crop;
  paper = lv.paper;
  ink = lv.ink;
  span = std::max(1.0, paper - ink);
  cv::threshold(grey, mask, (paper + ink) / 2 - 0.5, 255, cv::THRESH_BINARY_INV);
  antialiased = GreyEdges(grey, lv);
  if (antialiased) {
    // A thin pale stroke (fine pen, a scan's blur, a turn of the drawing)
    // falls below the halfway threshold here and there: its paler pixels
    // next to clear ink are ink too, so that the stroke stays whole.
    cv::Mat pale, grown;
    cv::threshold(grey, pale, paper - 0.2 * span - 0.5, 255, cv::THRESH_BINARY_INV);
    cv::dilate(mask, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7)));
    cv::bitwise_and(grown, pale, grown);
    cv::bitwise_or(mask, grown, mask);
  }
}

bool GreyEdges(const cv::Mat& grey, const Levels2& lv) {
  // Edges drawn in grey levels give the ink's edge within a fraction of a
  // pixel; edges of pure black and white only to the pixel.
  const double span = std::max(1.0, lv.paper - lv.ink);
  const double mid = (lv.paper + lv.ink) / 2;
  const double lo = lv.paper - 0.85 * span, hi = lv.paper - 0.15 * span;
  double inked = 0, partial = 0;
  const int step = std::max(1, grey.rows / 1000);
  for (int y = 0; y < grey.rows; y += step) {
    const uchar* g = grey.ptr<uchar>(y);
    for (int x = 0; x < grey.cols; ++x) {
      inked += g[x] < mid ? 1 : 0;
      partial += g[x] > lo && g[x] < hi ? 1 : 0;
    }
  }
  return inked > 0 && partial > 0.1 * inked;
}

double Work::Coverage(int y, int x) const {
  return std::clamp((paper - grey.at<uchar>(y, x)) / span, 0.0, 1.0);
}

// The stroke of the run [a, b] of ink along a line, with its fringe pixels
// lo <= a and hi >= b: inside the run the ink is whole; the two pixels at
// each of its ends and the fringe add their grey, as an edge blurred by a
// scan or by turning the drawing upright spreads over them.
template <typename CoverageAt>
Stroke RunStroke(int lo, int a, int b, int hi, CoverageAt coverage) {
  constexpr int kEdgePixels = 2;
  double w = 0, moment = 0;
  auto add = [&](int i) {
    const double v = coverage(i);
    w += v;
    moment += v * (i + 0.5);
  };
  const int a_end = std::min(b, a + kEdgePixels - 1);
  const int b_start = std::max(a_end + 1, b - kEdgePixels + 1);
  for (int i = lo; i <= a_end; ++i) add(i);
  for (int i = b_start; i <= hi; ++i) add(i);
  const double inside = b_start - a_end - 1;  // pixels a_end + 1 .. b_start - 1
  if (inside > 0) {
    w += inside;
    moment += inside * (a_end + b_start + 1) / 2.0;
  }
  Stroke s;
  s.width = w;
  s.centre = w > 0 ? moment / w : (a + b + 1) / 2.0;
  return s;
}

Stroke Work::RowStroke(int y, int x0, int x1) const {
  // The run [x0, x1] of threshold ink in row y, with one fringe pixel on
  // each side that is not itself part of another run.
  const uchar* m = mask.ptr<uchar>(y);
  const uchar* g = grey.ptr<uchar>(y);
  const int lo = (x0 - 1 >= 0 && !m[x0 - 1]) ? x0 - 1 : x0;
  const int hi = (x1 + 1 < mask.cols && !m[x1 + 1]) ? x1 + 1 : x1;
  return RunStroke(lo, x0, x1, hi,
                   [&](int x) { return std::clamp((paper - g[x]) / span, 0.0, 1.0); });
}

Stroke Work::ColumnStroke(int x, int y0, int y1) const {
  const int lo = (y0 - 1 >= 0 && !mask.at<uchar>(y0 - 1, x)) ? y0 - 1 : y0;
  const int hi = (y1 + 1 < mask.rows && !mask.at<uchar>(y1 + 1, x)) ? y1 + 1 : y1;
  return RunStroke(lo, y0, y1, hi, [&](int y) { return Coverage(y, x); });
}

int Work::RunEnd(int y, int x0) const {
  const uchar* m = mask.ptr<uchar>(y);
  int x = x0;
  while (x + 1 < mask.cols && m[x + 1]) ++x;
  return x;
}

int Work::RunEndDown(int x, int y0) const {
  int y = y0;
  while (y + 1 < mask.rows && mask.at<uchar>(y + 1, x)) ++y;
  return y;
}

double Work::PenWidth() const {
  // The median of the shorter of the horizontal and vertical run widths,
  // sampled over the ink.
  std::vector<double> h, v;
  const int row_step = std::max(1, mask.rows / 1500);
  const int col_step = std::max(1, mask.cols / 1500);
  for (int y = 0; y < mask.rows; y += row_step) {
    const uchar* m = mask.ptr<uchar>(y);
    for (int x = 0; x < mask.cols; ++x) {
      if (!m[x]) continue;
      const int e = RunEnd(y, x);
      h.push_back(RowStroke(y, x, e).width);
      x = e;
    }
  }
  // The columns' runs, found row by row (a column at a time strides
  // through the whole image).
  std::vector<int> start((mask.cols + col_step - 1) / col_step, -1);
  for (int y = 0; y <= mask.rows; ++y) {
    const uchar* m = y < mask.rows ? mask.ptr<uchar>(y) : nullptr;
    for (size_t i = 0; i < start.size(); ++i) {
      const int x = static_cast<int>(i) * col_step;
      const bool on = m != nullptr && m[x];
      if (on && start[i] < 0) {
        start[i] = y;
      } else if (!on && start[i] >= 0) {
        v.push_back(ColumnStroke(x, start[i], y - 1).width);
        start[i] = -1;
      }
    }
  }
  const double a = Median(h), b = Median(v);
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

// ---------------------------------------------------------------------------

namespace {

// The pieces of ink of the drawing: which belong to the vessel.
struct InkPieces {
  // Full size: kKept on the measured vessel's ink, kView on the separate
  // exterior view (category 1), kIgnored on ink left out, 0 on paper.
  cv::Mat kind;
  static constexpr uchar kKept = 1, kView = 2, kIgnored = 3;
  cv::Mat Of(uchar k, const cv::Rect& r) const {
    cv::Mat out;
    cv::compare(kind(r), k, out, cv::CMP_EQ);
    return out;
  }
  cv::Rect box;  // the measured ink's bounding box, full size
  cv::Rect view_box;
  bool any_ignored = false;
};

std::optional<InkPieces> FindPieces(const cv::Mat& mask, int category, double dots_per_mm) {
  const int side = std::max(mask.rows, mask.cols);
  const int s = std::max(1, (side + 2499) / 2500);
  cv::Mat pooled;
  if (s > 1) {
    cv::resize(mask, pooled, cv::Size((mask.cols + s - 1) / s, (mask.rows + s - 1) / s), 0, 0,
               cv::INTER_AREA);
    cv::threshold(pooled, pooled, 0, 255, cv::THRESH_BINARY);
  } else {
    pooled = mask;
  }
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(pooled, labels, stats, centroids, 8, CV_32S);
  if (n <= 1) return std::nullopt;
  auto rect = [&](int i) {
    return cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                    stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
  };
  // Size of a piece: its bounding box's diagonal (shape, not pixel count,
  // decides between a caption and the vessel).
  auto size = [&](int i) {
    const cv::Rect r = rect(i);
    return std::hypot(r.width, r.height);
  };
  // A stroke is long against its width: its ink fills little of the square
  // of its extent (a straight stroke of length L and width w fills about
  // w / L of it, a round dot 0.39). A compact blob, a speck of dust or a dot
  // of ink, is not a piece of an outline unless it is large.
  auto stroke_like = [&](int i) {
    const double d = size(i);
    return stats.at<int>(i, cv::CC_STAT_AREA) < 0.2 * d * d;
  };
  auto outline_piece = [&](int i, double vessel_height) {
    return stroke_like(i) || size(i) >= 0.05 * vessel_height;
  };
  // The vessel is the piece of largest extent (not of most ink: a scale
  // bar's filled segments hold more ink than a thin outline).
  int largest = 1;
  for (int i = 2; i < n; ++i) {
    if (rect(i).area() > rect(largest).area()) largest = i;
  }
  // Pieces of one outline broken by small gaps belong together: they are
  // linked across gaps shorter than 1.6 % of the vessel's height or 1.2 mm
  // of paper. A representative pixel of every piece finds its group.
  const double link_px = std::max(0.008 * rect(largest).height, 0.6 * dots_per_mm / s);
  const int link = std::max(1, static_cast<int>(std::lround(link_px)));
  cv::Mat grown_ink, groups;
  cv::dilate(pooled, grown_ink,
             cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * link + 1, 2 * link + 1)));
  const int group_count = cv::connectedComponents(grown_ink, groups, 8, CV_32S);
  std::vector<int> group(static_cast<size_t>(n), 0);
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    const int* g = groups.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (l[x] > 0 && group[static_cast<size_t>(l[x])] == 0) {
        group[static_cast<size_t>(l[x])] = g[x];
      }
    }
  }
  // A thin outline that the scan broke into many pieces may have no piece
  // as large as a scale bar's: the vessel is the group of the largest
  // extent (its strokes and large pieces), measured from its largest piece.
  std::vector<cv::Rect> boxes(static_cast<size_t>(group_count));
  {
    for (int i = 1; i < n; ++i) {
      if (!outline_piece(i, rect(largest).height)) continue;
      cv::Rect& b = boxes[static_cast<size_t>(group[static_cast<size_t>(i)])];
      b = b.empty() ? rect(i) : (b | rect(i));
    }
    const int g0 = group[static_cast<size_t>(largest)];
    int best = g0;
    for (int g = 1; g < group_count; ++g) {
      if (boxes[static_cast<size_t>(g)].area() > boxes[static_cast<size_t>(best)].area()) best = g;
    }
    if (best != g0) {
      largest = -1;
      for (int i = 1; i < n; ++i) {
        if (group[static_cast<size_t>(i)] == best &&
            (largest < 0 || rect(i).area() > rect(largest).area())) {
          largest = i;
        }
      }
    }
  }
  int main = largest;
  int view = -1;
  if (category == 1) {
    // In the working frame the section is the rightmost of the tall groups
    // of pieces (it stands right of the axis, the exterior view apart
    // beyond the axis); both are about as tall as the vessel. Groups, not
    // pieces: gaps may cut a section's outline in two.
    int tallest = 1;
    for (int g = 2; g < group_count; ++g) {
      if (boxes[static_cast<size_t>(g)].height > boxes[static_cast<size_t>(tallest)].height) {
        tallest = g;
      }
    }
    std::vector<int> big;
    for (int g = 1; g < group_count; ++g) {
      if (boxes[static_cast<size_t>(g)].height >=
          0.6 * boxes[static_cast<size_t>(tallest)].height) {
        big.push_back(g);
      }
    }
    std::sort(big.begin(), big.end(), [&](int a, int b) {
      return boxes[static_cast<size_t>(a)].x > boxes[static_cast<size_t>(b)].x;
    });
    // The largest piece of a group stands for it.
    auto largest_of = [&](int g) {
      int best = -1;
      for (int i = 1; i < n; ++i) {
        if (group[static_cast<size_t>(i)] == g &&
            (best < 0 || rect(i).area() > rect(best).area())) {
          best = i;
        }
      }
      return best;
    };
    if (!big.empty()) main = largest_of(big.front());
    if (big.size() > 1) view = largest_of(big[1]);
  }
  // A category-2 drawing whose axis line is too faint to join them stands
  // in two groups side by side, the section and the exterior view, as tall
  // as each other and level: both are the vessel.
  int partner = 0;
  if (category == 2) {
    const cv::Rect& m = boxes[static_cast<size_t>(group[static_cast<size_t>(main)])];
    for (int g = 1; g < group_count && partner == 0; ++g) {
      const cv::Rect& b = boxes[static_cast<size_t>(g)];
      if (g == group[static_cast<size_t>(main)] || b.empty()) continue;
      const int rows = std::min(m.br().y, b.br().y) - std::max(m.y, b.y);
      const int gap = std::max(b.x - m.br().x, m.x - b.br().x);
      if (std::min(b.height, m.height) >= 0.8 * std::max(b.height, m.height) &&
          rows >= 0.8 * std::min(b.height, m.height) && gap <= 0.5 * std::max(b.width, m.width)) {
        partner = g;
      }
    }
  }
  // The measured piece's box, with every piece of its group: the pieces
  // of the outline that gaps broke off, not the specks that lie near it.
  const double main_height = boxes[static_cast<size_t>(group[static_cast<size_t>(main)])].height;
  auto member = [&](int i, int of) {
    const int g = group[static_cast<size_t>(i)];
    const bool same = g == group[static_cast<size_t>(of)] || (of == main && g == partner && g > 0);
    return same && (i == of || outline_piece(i, main_height));
  };
  cv::Rect mb = rect(main);
  for (int i = 1; i < n; ++i) {
    if (member(i, main)) mb |= rect(i);
  }
  const int margin = static_cast<int>(std::ceil(0.02 * mb.height)) + 1;
  const cv::Rect grown(mb.x - margin, mb.y - margin, mb.width + 2 * margin, mb.height + 2 * margin);
  std::vector<uchar> lut(static_cast<size_t>(n), 0);
  for (int i = 1; i < n; ++i) {
    if (member(i, main)) {
      lut[static_cast<size_t>(i)] = 1;
    } else if (view > 0 && member(i, view)) {
      lut[static_cast<size_t>(i)] = 2;
    }
  }
  for (int i = 1; i < n; ++i) {
    if (lut[static_cast<size_t>(i)] != 0) continue;
    const cv::Rect r = rect(i);
    // A piece of the vessel (a broken outline, hatching, a handle's section):
    // inside the vessel's box and not tiny against the vessel; in category
    // 2 also a short upright stroke, a piece of a faint or dashed axis line.
    const bool inside = (r & grown) == r;
    const bool dash = category == 2 && r.height >= 3 * r.width && stroke_like(i);
    if (inside && ((size(i) >= 0.015 * mb.height && outline_piece(i, mb.height)) || dash)) {
      lut[static_cast<size_t>(i)] = 1;
    }
  }
  InkPieces pieces;
  for (int i = 1; i < n; ++i) {
    if (lut[static_cast<size_t>(i)] == 0) pieces.any_ignored = true;
  }
  // One pass over the drawing sorts its ink by the piece it belongs to.
  // The kind of each pooled pixel's ink, then of each pixel's.
  const uchar kinds[] = {InkPieces::kIgnored, InkPieces::kKept, InkPieces::kView};
  cv::Mat row_kind(1, mask.cols, CV_8U);
  pieces.kind.create(mask.size(), CV_8U);
  for (int y = 0; y < mask.rows; ++y) {
    if (y % s == 0) {
      const int* l = labels.ptr<int>(y / s);
      uchar* r = row_kind.ptr<uchar>(0);
      for (int px = 0; px < labels.cols; ++px) {
        const uchar t = l[px] > 0 ? kinds[lut[static_cast<size_t>(l[px])]] : InkPieces::kIgnored;
        const int x_end = std::min(mask.cols, (px + 1) * s);
        for (int x = px * s; x < x_end; ++x) r[x] = t;
      }
    }
    // The mask is 0 or 255: its bits pick the kind or nothing.
    cv::bitwise_and(mask.row(y), row_kind, pieces.kind.row(y));
  }
  auto full = [&](const cv::Rect& r) {
    return cv::Rect(r.x * s, r.y * s, r.width * s, r.height * s) &
           cv::Rect(0, 0, mask.cols, mask.rows);
  };
  pieces.box = full(mb);
  if (view > 0) {
    cv::Rect vb = rect(view);
    for (int i = 1; i < n; ++i) {
      if (lut[static_cast<size_t>(i)] == 2) vb |= rect(i);
    }
    pieces.view_box = full(vb);
  }
  return pieces;
}

// What the groups of a category-1 drawing show of the side of its section,
// in the drawing's frame (`flip`: the working frame is the drawing
// mirrored). The section is the asymmetric group, the exterior view the
// symmetric one; a section alone meets its axis where its floor steps
// across its width.
SideEvidence SectionGroupEvidence(const InkPieces& pieces, bool flip) {
  SideEvidence e;
  cv::Mat main = pieces.Of(InkPieces::kKept, pieces.box);
  if (flip) cv::flip(main, main, 1);
  // The measured group stands right of the view in the working frame.
  const bool main_on_left = flip;
  const double main_section = 1 - MirrorOverlap(main);
  const int step = FloorStepSide(main);  // its axis side
  double main_score = main_section, view_score = 0;
  if (!pieces.view_box.empty()) {
    const double view_section = 1 - MirrorOverlap(pieces.Of(InkPieces::kView, pieces.view_box));
    view_score = view_section;
    e.how = "section and exterior view";
  } else {
    e.how = "section alone";
  }
  // A section's axis faces its exterior view: the step on the side where
  // the group would have its axis backs the group as the section.
  if (step != 0) {
    const bool step_towards_axis = (step > 0) == main_on_left;
    (step_towards_axis ? main_score : view_score) += 0.5;
  }
  e.read = true;
  e.left = main_on_left ? main_score : view_score;
  e.right = main_on_left ? view_score : main_score;
  return e;
}

// A line x = a + b y fitted to points robustly (least squares, then again
// without the points farther than three median deviations).
struct LineFit {
  double a = 0, b = 0;
  bool ok = false;
  double stray = 0;  // SymmetrySkew: the share of rows whose midpoint strays
};

LineFit FitLine(const std::vector<cv::Point2d>& pts) {
  LineFit fit;
  if (pts.size() < 8) return fit;
  std::vector<char> use(pts.size(), 1);
  for (int pass = 0; pass < 3; ++pass) {
    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (!use[i]) continue;
      n += 1;
      sy += pts[i].y;
      sx += pts[i].x;
      syy += pts[i].y * pts[i].y;
      sxy += pts[i].x * pts[i].y;
    }
    const double d = n * syy - sy * sy;
    if (n < 8 || d <= 0) return fit;
    fit.b = (n * sxy - sy * sx) / d;
    fit.a = (sx - fit.b * sy) / n;
    fit.ok = true;
    std::vector<double> res;
    for (const auto& p : pts) res.push_back(std::abs(p.x - fit.a - fit.b * p.y));
    const double mad = Median(res);
    for (size_t i = 0; i < pts.size(); ++i) use[i] = res[i] <= 3 * mad + 0.5;
  }
  return fit;
}

// The skew of a symmetric silhouette: the slope of the midpoints of its rows.
LineFit SymmetrySkew(const cv::Mat& ink) {
  std::vector<cv::Point2d> mids;
  std::vector<double> widths;
  const int step = std::max(1, ink.rows / 2000);
  for (int y = 0; y < ink.rows; y += step) {
    const uchar* m = ink.ptr<uchar>(y);
    int l = -1, r = -1;
    for (int x = 0; x < ink.cols; ++x) {
      if (m[x]) {
        if (l < 0) l = x;
        r = x;
      }
    }
    if (l >= 0) {
      mids.emplace_back((l + r + 1) / 2.0, y + 0.5);
      widths.push_back(r + 1 - l);
    }
  }
  // A row much narrower than the silhouette's rows holds one side of an
  // outline whose other side a gap took: its midpoint is no midpoint.
  {
    const double narrow = 0.1 * Median(widths);
    size_t kept = 0;
    for (size_t i = 0; i < mids.size(); ++i) {
      if (widths[i] < narrow) continue;
      mids[kept] = mids[i];
      widths[kept] = widths[i];
      ++kept;
    }
    mids.resize(kept);
    widths.resize(kept);
  }
  // Leave out the top and bottom tenth (rim and foot details).
  if (mids.size() > 20) {
    const size_t cut = mids.size() / 10;
    mids = std::vector<cv::Point2d>(mids.begin() + static_cast<std::ptrdiff_t>(cut),
                                    mids.end() - static_cast<std::ptrdiff_t>(cut));
  }
  LineFit fit = FitLine(mids);
  // A handle or a spout moves the midpoints of a block of rows: such a
  // silhouette's skew is not to be trusted.
  if (fit.ok) {
    const double tolerance = 0.015 * Median(widths);
    double stray = 0;
    for (const cv::Point2d& q : mids) stray += std::abs(q.x - fit.a - fit.b * q.y) > tolerance;
    fit.stray = stray / static_cast<double>(mids.size());
  }
  return fit;
}

// The rotation about the centre of a `size` image that makes a line of slope
// dx/dy = `slope` vertical.
cv::Mat Upright(double slope, cv::Size size) {
  const double a = std::atan(slope);
  const double c = std::cos(a), s = std::sin(a);
  const double cx = size.width / 2.0, cy = size.height / 2.0;
  return (cv::Mat_<double>(2, 3) << c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy);
}

// The skew of a symmetric silhouette, refined: the midpoints of horizontal
// rows of a tilted silhouette lean a little less than its axis, so the
// silhouette is turned upright by the estimate and measured again.
double SymmetrySlope(const cv::Mat& ink, bool* asymmetric) {
  cv::Mat small = ink;
  const int side = std::max(ink.rows, ink.cols);
  if (side > 1500) {
    const double f = 1500.0 / side;
    cv::resize(ink, small, cv::Size(), f, f, cv::INTER_AREA);
    cv::threshold(small, small, 0, 255, cv::THRESH_BINARY);
  }
  // Room to turn without losing a corner.
  const int pad = std::max(small.rows, small.cols) / 8 + 2;
  cv::copyMakeBorder(small, small, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(0));
  // The midpoints' slope b is nearly proportional to the remaining tilt, so
  // secant steps on b(angle) = 0 converge in a few turns.
  auto residual = [&](double angle, bool* ok) {
    cv::Mat turned;
    if (angle == 0) {
      turned = small;
    } else {
      cv::warpAffine(small, turned, Upright(std::tan(angle), small.size()), small.size(),
                     cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    }
    const LineFit fit = SymmetrySkew(turned);
    *ok = fit.ok;
    return std::atan(fit.b);
  };
  bool ok = false;
  double a0 = 0;
  double b0 = residual(a0, &ok);
  if (!ok) return 0;
  double a1 = b0;
  for (int i = 0; i < 6; ++i) {
    const double b1 = residual(a1, &ok);
    if (!ok) break;
    if (std::abs(b1) < 2e-5) break;
    double gain = b0 != b1 ? (b0 - b1) / (a1 - a0) : 1;
    if (!(gain > 0.1 && gain < 3)) gain = 1;
    a0 = a1;
    b0 = b1;
    a1 = a1 + b1 / gain;
  }
  const LineFit last = [&] {
    cv::Mat turned;
    cv::warpAffine(small, turned, Upright(std::tan(a1), small.size()), small.size(),
                   cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
    return SymmetrySkew(turned);
  }();
  if (last.ok && last.stray > 0.1) {
    *asymmetric = true;
    return 0;
  }
  return std::tan(a1);
}

// The slope of the longest near-vertical straight line: the angle whose
// projection of the ink along it has the highest, narrowest peak.
double ProjectionSkew(const cv::Mat& ink) {
  std::vector<cv::Point> pts;
  const int step = std::max(1, static_cast<int>(cv::countNonZero(ink) / 300000));
  int k = 0;
  for (int y = 0; y < ink.rows; ++y) {
    const uchar* m = ink.ptr<uchar>(y);
    for (int x = 0; x < ink.cols; ++x) {
      if (m[x] && (k++ % step) == 0) pts.emplace_back(x, y);
    }
  }
  if (pts.empty()) return 0;
  const int pad = static_cast<int>(std::ceil(ink.rows * 0.11)) + 4;
  std::vector<double> bins(static_cast<size_t>(ink.cols + 2 * pad + 4));
  // The sharpness of the projection: the sum of the squared bin counts,
  // each point split between its two nearest bins.
  auto score = [&](double b) {
    std::fill(bins.begin(), bins.end(), 0.0);
    const double cy = ink.rows / 2.0;
    for (const cv::Point& p : pts) {
      const double x = p.x - b * (p.y - cy) + pad + 2;
      const int i = static_cast<int>(std::floor(x));
      const double f = x - i;
      if (i >= 0 && i + 1 < static_cast<int>(bins.size())) {
        bins[static_cast<size_t>(i)] += 1 - f;
        bins[static_cast<size_t>(i) + 1] += f;
      }
    }
    double sum = 0;
    for (double v : bins) sum += v * v;
    return sum;
  };
  double best_b = 0;
  double best_s = score(0);
  for (double deg = -6; deg <= 6.001; deg += 0.25) {
    const double b = std::tan(deg * kPi / 180);
    const double s = score(b);
    if (s > best_s) {
      best_s = s;
      best_b = b;
    }
  }
  const double centre = std::atan(best_b) * 180 / kPi;
  for (double deg = centre - 0.3; deg <= centre + 0.3001; deg += 0.02) {
    const double b = std::tan(deg * kPi / 180);
    const double s = score(b);
    if (s > best_s) {
      best_s = s;
      best_b = b;
    }
  }
  return best_b;
}

}  // namespace

// ---------------------------------------------------------------------------

ProfileResult MeasureProfileImpl(const cv::Mat& drawing_bgr, const ProfileParams& p,
                                 SideEvidence* evidence, bool stop_on_other_side) {
  ProfileResult result;
  if (drawing_bgr.empty() || !(p.dpi > 0) || !(p.scale > 0) || !std::isfinite(p.dpi) ||
      !std::isfinite(p.scale) || p.category < 1 || p.category > 3 || !(p.scale_error >= 0) ||
      !(p.scale_error < 1) || !(p.wall_cm >= 0) || !(p.base_cm >= 0)) {
    result.refusal = kBadParams;
    return result;
  }
  const double k = p.dpi * p.scale / 2.54;  // pixels per cm
  cv::Mat grey;
  if (drawing_bgr.channels() == 1) {
    grey = drawing_bgr.clone();
  } else if (drawing_bgr.channels() == 4) {
    cv::cvtColor(drawing_bgr, grey, cv::COLOR_BGRA2GRAY);
  } else {
    cv::cvtColor(drawing_bgr, grey, cv::COLOR_BGR2GRAY);
  }
  if (grey.depth() != CV_8U) grey.convertTo(grey, CV_8U);
  // The section stands right of the axis in the working frame.
  const bool flip = p.category != 3 && p.side != Side::kRight;
  if (flip) cv::flip(grey, grey, 1);

  const Levels lv = FindLevels(grey);
  if (lv.paper - lv.ink < 40) {
    result.refusal = kNoInk;
    return result;
  }
  cv::Mat mask;
  cv::threshold(grey, mask, lv.threshold - 0.5, 255, cv::THRESH_BINARY_INV);
  const std::optional<InkPieces> pieces = FindPieces(mask, p.category, p.dpi / 25.4);
  if (!pieces) {
    result.refusal = kNoInk;
    return result;
  }
  Frame frame;
  frame.flip = flip;
  frame.cols = grey.cols;
  if (pieces->any_ignored) Warn(result, kWarnInkIgnored);
  // The evidence is read on the drawing as given: a side it shows is the
  // side measured, unless the other one is.
  auto shows_other_side = [&] {
    const SideDecision shown = DecideSide(*evidence);
    return stop_on_other_side && shown.side && shown.side != p.side;
  };
  if (evidence != nullptr && p.category == 1) {
    *evidence = SectionGroupEvidence(*pieces, flip);
    if (shows_other_side()) return result;
  }

  // The crop around the vessel, with the ink that is not the vessel's turned
  // to paper.
  const cv::Rect box = pieces->box;
  const int margin = static_cast<int>(std::ceil(0.05 * std::max(box.height, box.width))) + 3;
  const cv::Rect crop =
      cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) &
      cv::Rect(0, 0, grey.cols, grey.rows);
  frame.origin = crop.tl();
  // Ink of other pieces becomes paper, but not the grey edge of the vessel's
  // own ink beside it.
  mask.release();
  cv::Mat clean = grey(crop).clone();
  {
    const cv::Mat kind = pieces->kind(crop);
    const uchar paper = cv::saturate_cast<uchar>(lv.paper);
    // A pixel darker than paper becomes paper when it is another piece's
    // ink or does not touch the vessel's ink; one pass without branches, as
    // the crop may hold a hundred million pixels. A category-2 drawing keeps
    // the pale ink that is no piece's and touches no other piece: a fine
    // axis line may be drawn in greys that never reach halfway.
    cv::Mat near, other_near;
    cv::compare(kind, InkPieces::kKept, near, cv::CMP_EQ);
    cv::dilate(near, near, cv::Mat());
    const bool keep_pale = p.category == 2;
    if (keep_pale) {
      cv::compare(kind, InkPieces::kKept, other_near, cv::CMP_GT);
      cv::dilate(other_near, other_near, cv::Mat());
    }
    for (int y = 0; y < clean.rows; ++y) {
      const uchar* k = kind.ptr<uchar>(y);
      const uchar* n = near.ptr<uchar>(y);
      const uchar* o = keep_pale ? other_near.ptr<uchar>(y) : n;
      uchar* c = clean.ptr<uchar>(y);
      for (int x = 0; x < clean.cols; ++x) {
        const bool pale = keep_pale && k[x] == 0 && o[x] == 0;
        const bool other = k[x] > InkPieces::kKept || (n[x] == 0 && !pale);
        c[x] = other && c[x] < paper ? paper : c[x];
      }
    }
  }

  // The vessel's own ink sets the levels the walls are traced with: the
  // drawing's darkest marks (a filled scale bar, a caption) may be darker
  // than a fine outline, whose pixels would then fall short of halfway.
  const Levels own = FindLevels(clean);
  const Levels2 lv2{lv.paper, own.paper - own.ink >= 40 ? std::max(lv.ink, own.ink) : lv.ink};
  // Whether the drawing as given has grey edges: turning it upright makes
  // grey edges of black and white ones, but not their precision.
  const bool grey_edges = GreyEdges(clean, lv2);

  // Skew.
  double slope = 0;
  if (p.category == 3) {
    bool asymmetric = false;
    slope = SymmetrySlope(pieces->Of(InkPieces::kKept, crop), &asymmetric);
    if (asymmetric) Warn(result, kWarnAsymmetric);
  } else if (p.category == 1) {
    bool asymmetric = pieces->view_box.empty();
    if (!asymmetric) {
      slope = SymmetrySlope(pieces->Of(InkPieces::kView, pieces->view_box), &asymmetric);
      if (asymmetric) Warn(result, kWarnAsymmetric);
    }
    if (asymmetric) {
      // No exterior view to trust (none drawn, or a handle on it): the
      // section's longest straight line near the horizontal, the floor's or
      // the foot's, lies level. A line turned by a small angle a has the
      // slope dy/dx = -dx/dy of a turned vertical line.
      cv::Mat lying;
      cv::transpose(pieces->Of(InkPieces::kKept, crop), lying);
      slope = -ProjectionSkew(lying);
    }
  } else if (p.category == 2) {
    // The median line stands in the middle of the drawing's width, between
    // the section and the exterior view; slanted walls stand apart.
    const int band = std::max(1, box.width / 5);
    const cv::Rect middle =
        cv::Rect(box.x + box.width / 2 - band / 2, crop.y, band, crop.height) & crop;
    slope = ProjectionSkew(pieces->Of(InkPieces::kKept, middle));
  }
  const double angle = std::atan(slope);
  if (std::abs(angle) * 180 / kPi > 8) slope = 0;
  frame.rot = Upright(slope, clean.size());
  cv::invertAffineTransform(frame.rot, frame.inv);
  const double degrees = std::atan(slope) * 180 / kPi;
  if (std::abs(degrees) >= 0.05) {
    cv::Mat rotated;
    cv::warpAffine(clean, rotated, frame.rot, clean.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(static_cast<int>(lv.paper)));
    clean = rotated;
    if (std::abs(degrees) >= 0.15) Warn(result, kWarnSkewCorrected);
    frame.rotated = true;
  }
  result.geometry.skew_degrees = frame.flip ? -degrees : degrees;

  Work work(clean, lv2);
  work.antialiased = grey_edges;
  if (p.category == 1 && !pieces->view_box.empty()) {
    work.outline_pen = Work(grey(pieces->view_box), lv2).PenWidth();
  }
  if (evidence != nullptr && p.category == 2) {
    const Extents e = InkExtents(work.mask);
    const Axis axis = FindAxisLine(work, e);
    const SideScores scores = WallBandScores(work.mask, axis, e.top + e.height() / 2.0, e,
                                             std::max(1.0, work.PenWidth()));
    if (scores.rows >= 20) {
      // The working frame's right is the drawing's left when flipped.
      evidence->read = true;
      evidence->left = flip ? scores.right : scores.left;
      evidence->right = flip ? scores.left : scores.right;
      evidence->how = "wall band";
    }
    if (shows_other_side()) return result;
  }
  Measured m;
  if (p.category == 3) {
    m = MeasureSilhouette(work, p, k, result);
  } else {
    m = MeasureSection(work, p, k, result);
  }
  // The ink's kinds in the drawing's own frame, for the overlay.
  auto ink_map = [&](bool all_ignored) {
    uchar codes[256] = {0};
    codes[InkPieces::kKept] =
        all_ignored ? ProfileGeometry::kInkIgnored : ProfileGeometry::kInkKept;
    codes[InkPieces::kView] = codes[InkPieces::kKept];
    codes[InkPieces::kIgnored] = ProfileGeometry::kInkIgnored;
    cv::Mat ink = pieces->kind;
    cv::LUT(ink, cv::Mat(1, 256, CV_8U, codes), ink);
    if (flip) cv::flip(ink, ink, 1);
    return ink;
  };
  if (!m.ok) {
    result.refusal = m.refusal;
    result.geometry.ink = ink_map(true);
    return result;
  }
  // Few pixels for the vessel's size: a pixel more than 0.35 % of its
  // height (a vessel 10 cm tall drawn at 75 dots per real inch has 295), so
  // that a large vessel on a reduced page is judged by its own pixels.
  if (m.foot - m.top < kLeastHeightPixels) Warn(result, kWarnLowResolution);
  {
    // No drawing places its lines closer than about 0.05 mm of its sheet
    // (the pen's wobble, the print, the scan): at high resolution that, not
    // the pixel, limits where an edge, the rim, the floor or the axis lie.
    const double sheet_px = 0.05 * p.dpi / 25.4;
    m.edge_px = std::hypot(m.edge_px, sheet_px);
    m.brim_px = std::hypot(m.brim_px, sheet_px);
    m.floor_px = std::hypot(m.floor_px, sheet_px);
    if (m.axis_px > 0) m.axis_px = std::hypot(m.axis_px, sheet_px);
  }
  Finish(m, p, k, frame, result);
  result.geometry.ink = ink_map(false);
  (void)kTooSmall;
  (void)kNoAxis;
  (void)kNoInterior;
  return result;
}

}  // namespace orvello::profile
