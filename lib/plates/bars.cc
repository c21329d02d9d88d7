// Scale bars: found among the ink, measured to the sub-pixel, their
// graduations (ticks, ends of alternating segments) located, and their
// labels read number by number and held against the graduations.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <opencv2/imgproc.hpp>
#include <regex>

#include "plates/plates_internal.h"

namespace orvello::plates {
namespace internal {
namespace {

// The rows of a bar's body: the rows of ink along nearly its whole length
// and those between them (a bar of alternating segments is outlined).
struct Body {
  int top = 0;
  int bottom = 0;
  int thickness() const { return bottom - top + 1; }
};

// Returns whether component `c` is shaped like a scale bar, and its body.
bool BarShape(const Ink& ink, const Component& c, Body* body) {
  const cv::Rect& b = c.box;
  // Long and thin: at least 10 mm long, four times as long as tall with its
  // ticks (a plate scanned finer than it says keeps the bar's shape, not
  // its size).
  if (b.width < 10 * ink.mm || b.width < 4 * b.height) return false;
  const cv::Mat mine = ink.labels(b) == c.label;
  int top = -1, bottom = -1;
  for (int y = 0; y < b.height; ++y) {
    if (cv::countNonZero(mine.row(y)) >= 0.9 * b.width) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0 || bottom - top + 1 > std::max(4 * ink.mm, 0.1 * b.width)) return false;
  // Beside the body only ticks: sparse ink.
  const int off_rows = b.height - (bottom - top + 1);
  const int off = c.area - cv::countNonZero(mine.rowRange(top, bottom + 1));
  if (off_rows > 0 && off > 0.35 * off_rows * b.width) return false;
  body->top = b.y + top;
  body->bottom = b.y + bottom;
  return true;
}

// Returns the angle in degrees of the body's lower edge (positive when its
// right end stands higher in the image).
double BodyAngle(const Ink& ink, const Component& c, const Body& body) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  const int from = std::min(c.box.br().y - 1, body.bottom + std::max(2, body.thickness()));
  for (int x = c.box.x; x < c.box.br().x; ++x) {
    for (int y = from; y >= c.box.y; --y) {
      if (ink.labels.at<int>(y, x) == c.label) {
        sx += x;
        sy += y;
        sxx += static_cast<double>(x) * x;
        sxy += static_cast<double>(x) * y;
        ++n;
        break;
      }
    }
  }
  const double denominator = n * sxx - sx * sx;
  if (n < 2 || denominator == 0) return 0;
  return -std::atan((n * sxy - sx * sy) / denominator) * 180 / CV_PI;
}

// The sub-pixel left and right edges of the body: on each row of ink along
// nearly its whole length, each end found from the darkness of the five
// pixels around it; the medians over those rows.
void BodyEnds(const Ink& ink, const Component& c, const Body& body, double* left, double* right) {
  std::vector<double> lefts, rights;
  for (int y = body.top; y <= body.bottom; ++y) {
    const int* row = ink.labels.ptr<int>(y);
    int first = c.box.x, last = c.box.br().x - 1, count = 0;
    while (first <= last && row[first] != c.label) ++first;
    while (last >= first && row[last] != c.label) --last;
    for (int x = first; x <= last; ++x) count += row[x] == c.label;
    if (count < 0.9 * c.box.width) continue;
    double l = 0, r = 0;
    for (int x = first - 2; x <= first + 2; ++x) l += Darkness(ink, x, y);
    for (int x = last - 2; x <= last + 2; ++x) r += Darkness(ink, x, y);
    lefts.push_back(first + 2.5 - l);
    rights.push_back(last - 2.5 + r);
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  *left = lefts.empty() ? c.box.x - 0.5 : median(lefts);
  *right = rights.empty() ? c.box.br().x - 0.5 : median(rights);
}

struct Tick {
  double x = 0;      // centre, sub-pixel
  double width = 0;  // in columns
};

// Returns the ticks of the bar: narrow strokes of its ink standing above or
// below the body, each centred to the sub-pixel on the darkness of its
// columns.
std::vector<Tick> FindTicks(const Ink& ink, const Component& c, const Body& body) {
  const double least = std::max(2.0, 0.3 * ink.mm);
  const double widest = std::max(3.0, 1.0 * ink.mm);
  std::vector<Tick> ticks;
  for (const int direction : {-1, 1}) {
    const int start = direction < 0 ? body.top - 1 : body.bottom + 1;
    std::vector<int> reach(static_cast<size_t>(c.box.width), 0);
    for (int x = c.box.x; x < c.box.br().x; ++x) {
      int n = 0;
      for (int y = start; y >= c.box.y && y < c.box.br().y; y += direction) {
        if (ink.labels.at<int>(y, x) != c.label) break;
        ++n;
      }
      reach[static_cast<size_t>(x - c.box.x)] = n;
    }
    for (int i = 0; i < c.box.width;) {
      if (reach[static_cast<size_t>(i)] < least) {
        ++i;
        continue;
      }
      int end = i;
      std::vector<int> lengths;
      while (end < c.box.width && reach[static_cast<size_t>(end)] >= least) {
        lengths.push_back(reach[static_cast<size_t>(end)]);
        ++end;
      }
      const int width = end - i;
      if (width <= widest) {
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<long>(lengths.size() / 2),
                         lengths.end());
        const int length = lengths[lengths.size() / 2];
        // The tick's rows away from the body, whose edge may be grey.
        const int skip = length > 3 ? 1 : 0;
        double sum = 0, weight = 0;
        for (int x = c.box.x + i - 2; x < c.box.x + end + 2; ++x) {
          double w = 0;
          for (int k = skip; k < length; ++k) w += Darkness(ink, x, start + direction * k);
          sum += w * x;
          weight += w;
        }
        if (weight > 0) ticks.push_back({sum / weight, static_cast<double>(width)});
      }
      i = end;
    }
  }
  std::sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.x < b.x; });
  return ticks;
}

// Returns the plate x where a thick body's filling changes between filled
// and open segments, away from its ends: the darkness of its middle rows
// crossing one half, runs shorter than 0.6 mm (outline strokes) dropped.
std::vector<double> SegmentEnds(const Ink& ink, const Component& c, const Body& body) {
  const int band_top = body.top + body.thickness() / 3;
  const int band_bottom = std::max(band_top, body.bottom - body.thickness() / 3);
  std::vector<double> level(static_cast<size_t>(c.box.width));
  for (int x = c.box.x; x < c.box.br().x; ++x) {
    double sum = 0;
    for (int y = band_top; y <= band_bottom; ++y) sum += Darkness(ink, x, y);
    level[static_cast<size_t>(x - c.box.x)] = sum / (band_bottom - band_top + 1);
  }
  std::vector<double> crossings;
  for (size_t i = 0; i + 1 < level.size(); ++i) {
    const double a = level[i] - 0.5, b = level[i + 1] - 0.5;
    if ((a < 0) != (b < 0)) crossings.push_back(c.box.x + i + a / (a - b));
  }
  // Runs between crossings shorter than an outline stroke go.
  const double shortest = 0.6 * ink.mm;
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      if (crossings[i + 1] - crossings[i] < shortest) {
        crossings.erase(crossings.begin() + static_cast<long>(i),
                        crossings.begin() + static_cast<long>(i) + 2);
        changed = true;
        break;
      }
    }
  }
  return crossings;
}

// Returns the bar measured: its graduations (a thin line's ends at its end
// ticks' centres, a thick bar's at its outer edges), length and angle.
ScaleBar MeasureBar(const Ink& ink, const Component& c, const Body& body) {
  ScaleBar bar;
  bar.box = c.box;
  bar.body_px = body.thickness();
  bar.angle_degrees = BodyAngle(ink, c, body);
  double left = 0, right = 0;
  BodyEnds(ink, c, body, &left, &right);
  const std::vector<Tick> ticks = FindTicks(ink, c, body);
  const bool thick = body.thickness() >= 0.8 * ink.mm;
  std::vector<double> inner;
  if (thick) inner = SegmentEnds(ink, c, body);
  if (!thick) {
    for (const Tick& t : ticks) {
      if (t.x >= left - 1 && t.x <= left + t.width + 1) left = t.x;
      if (t.x <= right + 1 && t.x >= right - t.width - 1) right = t.x;
    }
  }
  const double apart = 0.5 * ink.mm;
  for (const Tick& t : ticks) {
    if (t.x <= left + apart || t.x >= right - apart) continue;
    bool near = false;
    for (const double x : inner) near = near || std::abs(x - t.x) < apart;
    if (!near) inner.push_back(t.x);
  }
  std::sort(inner.begin(), inner.end());
  bar.graduations.push_back(left);
  for (const double x : inner) {
    if (x > left + apart && x < right - apart) bar.graduations.push_back(x);
  }
  bar.graduations.push_back(right);
  bar.length_px = right - left;
  return bar;
}

}  // namespace

cv::Rect Grow(const cv::Rect& box, int by) {
  return cv::Rect(box.x - by, box.y - by, box.width + 2 * by, box.height + 2 * by);
}

double BoxDistance(const cv::Rect& a, const cv::Rect& b) {
  const int dx = std::max({0, b.x - a.br().x, a.x - b.br().x});
  const int dy = std::max({0, b.y - a.br().y, a.y - b.br().y});
  return std::hypot(dx, dy);
}

int RowOverlap(const cv::Rect& a, const cv::Rect& b) {
  return std::min(a.br().y, b.br().y) - std::max(a.y, b.y);
}

cv::Mat MemberMask(const cv::Mat& labels, const cv::Rect& box, const std::vector<int>& members) {
  const cv::Mat region = labels(box);
  cv::Mat mask(box.size(), CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < region.rows; ++y) {
    const int* row = region.ptr<int>(y);
    uchar* out = mask.ptr<uchar>(y);
    for (int x = 0; x < region.cols; ++x) {
      if (row[x] != 0 && std::binary_search(members.begin(), members.end(), row[x])) out[x] = 255;
    }
  }
  return mask;
}

Ink FindInk(const cv::Mat& image, double dpi) {
  Ink r;
  r.mm = dpi / 25.4;
  if (image.channels() == 3) {
    cv::cvtColor(image, r.grey, cv::COLOR_BGR2GRAY);
  } else if (image.channels() == 4) {
    cv::cvtColor(image, r.grey, cv::COLOR_BGRA2GRAY);
  } else {
    r.grey = image.clone();
  }
  cv::Mat otsu;
  const double level = std::clamp(
      cv::threshold(r.grey, otsu, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU), 90.0, 200.0);
  r.ink = r.grey < level;
  // The paper's level: the median of what is lighter than the threshold (a
  // filled silhouette may cover most of a drawing); the ink's: the first
  // quartile of what is darker.
  std::vector<double> histogram(256, 0);
  for (int y = 0; y < r.grey.rows; ++y) {
    const uchar* row = r.grey.ptr<uchar>(y);
    for (int x = 0; x < r.grey.cols; ++x) ++histogram[row[x]];
  }
  auto quantile = [&](int from, int to, double share) {
    double total = 0;
    for (int v = from; v < to; ++v) total += histogram[static_cast<size_t>(v)];
    double seen = 0;
    for (int v = from; v < to; ++v) {
      seen += histogram[static_cast<size_t>(v)];
      if (seen > share * total) return static_cast<double>(v);
    }
    return static_cast<double>(to - 1);
  };
  const int threshold = static_cast<int>(std::ceil(level));
  r.paper = quantile(threshold, 256, 0.5);
  r.ink_level = quantile(0, threshold, 0.25);
  cv::Mat stats, centroids;
  const int count = cv::connectedComponentsWithStats(r.ink, r.labels, stats, centroids, 8, CV_32S);
  for (int i = 1; i < count; ++i) {
    r.components.push_back(
        {i,
         cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                  stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)),
         stats.at<int>(i, cv::CC_STAT_AREA)});
  }
  return r;
}

double Darkness(const Ink& ink, int x, int y) {
  if (x < 0 || y < 0 || x >= ink.grey.cols || y >= ink.grey.rows) return 0;
  return std::clamp(
      (ink.paper - ink.grey.at<uchar>(y, x)) / std::max(1.0, ink.paper - ink.ink_level), 0.0, 1.0);
}

std::vector<BarFound> FindBars(const Ink& ink, const std::vector<int>& glyphs) {
  std::vector<BarFound> bars;
  std::vector<bool> taken(ink.components.size(), false);
  for (size_t i = 0; i < ink.components.size(); ++i) {
    const Component& c = ink.components[i];
    Body body;
    if (!BarShape(ink, c, &body)) continue;
    BarFound found;
    found.bar = MeasureBar(ink, c, body);
    found.component = static_cast<int>(i);
    bars.push_back(std::move(found));
  }
  // Each bar's label: the glyphs in a line just above or below it, over
  // its length (the unit may run past its right end); longer bars first.
  std::vector<size_t> order(bars.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return bars[a].bar.length_px > bars[b].bar.length_px; });
  for (const size_t b : order) {
    ScaleBar& bar = bars[b].bar;
    const double left = bar.graduations.front(), right = bar.graduations.back();
    std::vector<int> side[2];
    std::vector<int> gap[2];
    for (const int g : glyphs) {
      if (taken[static_cast<size_t>(g)]) continue;
      const cv::Rect& r = ink.components[static_cast<size_t>(g)].box;
      const double h = r.height;
      const double cx = r.x + 0.5 * r.width;
      if (h > 0.5 * bar.length_px || cx < left - 1.5 * h || cx > right + 5 * h) continue;
      const int above = bar.box.y - r.br().y;
      const int below = r.y - bar.box.br().y;
      if (above >= -1 && above <= 2 * h) {
        side[0].push_back(g);
        gap[0].push_back(above);
      } else if (below >= -1 && below <= 2 * h) {
        side[1].push_back(g);
        gap[1].push_back(below);
      }
    }
    const int s = side[1].size() > side[0].size() ? 1 : 0;
    if (side[s].empty()) continue;
    // The line of the glyph nearest the bar.
    const size_t nearest =
        static_cast<size_t>(std::min_element(gap[s].begin(), gap[s].end()) - gap[s].begin());
    const cv::Rect anchor = ink.components[static_cast<size_t>(side[s][nearest])].box;
    std::vector<int> line;
    std::vector<int> heights;
    for (const int g : side[s]) {
      const cv::Rect& r = ink.components[static_cast<size_t>(g)].box;
      if (RowOverlap(r, anchor) >= 0.3 * std::min(r.height, anchor.height)) {
        line.push_back(g);
        heights.push_back(r.height);
      }
    }
    std::nth_element(heights.begin(), heights.begin() + static_cast<long>(heights.size() / 2),
                     heights.end());
    const double typical = heights[heights.size() / 2];
    for (const int g : line) {
      const double h = ink.components[static_cast<size_t>(g)].box.height;
      if (h >= 0.25 * typical && h <= 2.5 * typical) {
        bars[b].glyphs.push_back(g);
        taken[static_cast<size_t>(g)] = true;
      }
    }
    bar.labels = GroupLines(ink, bars[b].glyphs, nullptr);
    bar.words = SplitWords(ink, bars[b].glyphs);
  }
  return bars;
}

std::vector<TextLine> GroupLines(const Ink& ink, const std::vector<int>& members,
                                 std::vector<std::vector<int>>* line_members) {
  std::vector<size_t> parent(members.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (size_t i = 0; i < members.size(); ++i) {
    for (size_t j = i + 1; j < members.size(); ++j) {
      const cv::Rect& a = ink.components[static_cast<size_t>(members[i])].box;
      const cv::Rect& b = ink.components[static_cast<size_t>(members[j])].box;
      const int high = std::max(a.height, b.height);
      const int gap = std::max(b.x - a.br().x, a.x - b.br().x);
      if (RowOverlap(a, b) >= 0.4 * std::min(a.height, b.height) && gap <= high) {
        parent[find(i)] = find(j);
      }
    }
  }
  std::vector<TextLine> lines;
  std::vector<std::vector<int>> groups;
  std::vector<int> index(members.size(), -1);
  for (size_t i = 0; i < members.size(); ++i) {
    const size_t root = find(i);
    if (index[root] < 0) {
      index[root] = static_cast<int>(lines.size());
      lines.push_back({});
      groups.push_back({});
    }
    TextLine& line = lines[static_cast<size_t>(index[root])];
    const cv::Rect& box = ink.components[static_cast<size_t>(members[i])].box;
    line.box = line.glyph_px == 0 ? box : (line.box | box);
    line.glyph_px = std::max(line.glyph_px, static_cast<double>(box.height));
    groups[static_cast<size_t>(index[root])].push_back(members[i]);
  }
  if (line_members) *line_members = std::move(groups);
  return lines;
}

std::vector<TextLine> SplitWords(const Ink& ink, const std::vector<int>& members) {
  std::vector<cv::Rect> boxes;
  double tallest = 0;
  for (const int m : members) {
    boxes.push_back(ink.components[static_cast<size_t>(m)].box);
    tallest = std::max(tallest, static_cast<double>(boxes.back().height));
  }
  std::sort(boxes.begin(), boxes.end(),
            [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
  std::vector<TextLine> words;
  for (const cv::Rect& box : boxes) {
    if (!words.empty() && box.x - words.back().box.br().x <= 0.45 * tallest) {
      words.back().box |= box;
      words.back().glyph_px = std::max(words.back().glyph_px, static_cast<double>(box.height));
    } else {
      words.push_back({box, static_cast<double>(box.height)});
    }
  }
  return words;
}

cv::Mat WordPicture(const cv::Mat& grey, const cv::Rect& box, int margin) {
  const cv::Rect area =
      cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) &
      cv::Rect(0, 0, grey.cols, grey.rows);
  cv::Mat out = grey(area).clone();
  cv::Mat ink;
  cv::threshold(out, ink, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
  cv::Mat labels, stats, centroids;
  const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  const cv::Rect inside(box.x - area.x - 1, box.y - area.y - 1, box.width + 2, box.height + 2);
  cv::Mat foreign(out.size(), CV_8UC1, cv::Scalar(0));
  for (int i = 1; i < count; ++i) {
    const cv::Rect r(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                     stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    if ((r & inside) != r) foreign.setTo(255, labels == i);
  }
  cv::dilate(foreign, foreign, cv::Mat());
  out.setTo(255, foreign);
  return out;
}

}  // namespace internal

namespace {

// A number or unit of a label, where it stands.
struct Token {
  double value = 0;  // the number; NaN for a unit alone
  std::string unit;  // "mm", "cm", "m" or ""
  double left = 0, right = 0;
};

// Returns the tokens of a word: whitespace-separated parts, each given
// the share of the word's ink its characters take.
std::vector<Token> Tokens(const LabelWord& word, std::vector<std::string>* garbage) {
  static const std::regex number(R"(^[.,]*(\d+(?:[.,]\d+)?)[.,]*(mm|cm|m)?[.,]*$)");
  static const std::regex unit(R"(^(mm|cm|m)[.,]*$)");
  std::vector<Token> tokens;
  const std::string& text = word.text;
  const double per = (word.right - word.left) / std::max<size_t>(1, text.size());
  for (size_t i = 0; i < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    const std::string part = text.substr(i, end - i);
    std::smatch match;
    Token t;
    t.left = word.left + per * static_cast<double>(i);
    t.right = word.left + per * static_cast<double>(end);
    if (std::regex_match(part, match, number)) {
      std::string digits = match[1].str();
      std::replace(digits.begin(), digits.end(), ',', '.');
      t.value = std::stod(digits);
      t.unit = match[2].str();
      // The number's own ink: its digits' share of the part.
      const size_t first = part.find(match[1].str());
      t.left = word.left + per * static_cast<double>(i + first);
      t.right = t.left + per * static_cast<double>(match[1].length());
      tokens.push_back(t);
    } else if (std::regex_match(part, match, unit)) {
      t.value = kNaN;
      t.unit = match[1].str();
      tokens.push_back(t);
    } else if (garbage) {
      garbage->push_back(part);
    }
    i = end;
  }
  return tokens;
}

// Returns 2 for 1, 2, 2.5 or 5 times a power of ten, 1 for another whole
// number, else 0.
int Niceness(double value) {
  if (!(value > 0)) return 0;
  const double power = std::pow(10.0, std::floor(std::log10(value) + 1e-9));
  const double lead = value / power;
  for (const double nice : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (std::abs(lead / nice - 1) < 0.005) return 2;
  }
  return std::abs(value - std::round(value)) < 0.005 * value ? 1 : 0;
}

// Returns whether the graduations at `values` (in the label's unit, from
// the first, the last one the bar's length) fall where a bar's would:
// evenly spaced by a step of 1, 2, 2.5, 4 or 5 times a power of ten, or
// else each on a multiple of such a step not above a twentieth of the bar.
bool RoundGraduations(const std::vector<double>& values) {
  if (values.size() <= 2) return true;
  const double end = values.back();
  const size_t k = values.size() - 1;
  const double step = end / static_cast<double>(k);
  bool even = true;
  for (size_t i = 1; i < values.size(); ++i) {
    even = even && std::abs(values[i] - values[i - 1] - step) <= 0.03 * step;
  }
  if (even) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double lead = step / power;
    for (const double nice : {1.0, 2.0, 2.5, 4.0, 5.0, 10.0}) {
      if (std::abs(lead / nice - 1) < 0.01) return true;
    }
    return false;
  }
  // Uneven ("0 1 5 10"): each on a multiple of the roundest step not above
  // a twentieth of the bar.
  const double twentieth = end / 20;
  const double power = std::pow(10.0, std::floor(std::log10(twentieth) + 1e-9));
  double unit = power;
  for (const double nice : {2.0, 2.5, 5.0}) {
    if (nice * power <= twentieth * (1 + 1e-9)) unit = nice * power;
  }
  for (const double v : values) {
    if (std::abs(v - unit * std::round(v / unit)) > 0.15 * unit) return false;
  }
  return true;
}

std::string Format(const char* format, double a) {
  char text[128];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

}  // namespace

BarStatement StateBarLength(const std::vector<double>& graduations,
                            const std::vector<LabelWord>& words) {
  BarStatement out;
  for (const LabelWord& w : words) {
    if (w.text.empty()) continue;
    out.text += (out.text.empty() ? "" : " ") + w.text;
  }
  if (graduations.size() < 2 || !(graduations.back() > graduations.front())) {
    out.warnings.push_back("the scale bar has no length");
    return out;
  }
  const double first = graduations.front(), last = graduations.back();
  const double length = last - first;
  std::vector<Token> numbers;
  std::string unit;
  std::vector<std::string> garbage;
  for (const LabelWord& w : words) {
    for (const Token& t : Tokens(w, &garbage)) {
      if (!t.unit.empty()) unit = t.unit;
      if (std::isnan(t.value)) continue;
      numbers.push_back(t);
    }
  }
  if (numbers.empty()) {
    out.warnings.push_back(words.empty() ? "the scale bar has no label"
                                         : "no number could be read on the scale bar's label \"" +
                                               out.text + "\"");
    return out;
  }
  const double to_cm = unit == "mm" ? 0.1 : unit == "m" ? 100 : 1;

  // Each number over the graduation within its ink (a little beside it
  // allowed), the nearest its middle; a graduation holds one number.
  const size_t n = graduations.size();
  std::vector<int> on(numbers.size(), -1);
  std::vector<int> holder(n, -1);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const Token& t = numbers[i];
    const double width = t.right - t.left;
    const double slack =
        0.5 * width / std::max(1.0, std::floor(std::log10(std::max(1.0, t.value))) + 1);
    const double middle = 0.5 * (t.left + t.right);
    int best = -1;
    for (size_t g = 0; g < n; ++g) {
      if (graduations[g] < t.left - slack || graduations[g] > t.right + slack) continue;
      if (best < 0 || std::abs(graduations[g] - middle) < std::abs(graduations[best] - middle)) {
        best = static_cast<int>(g);
      }
    }
    if (best < 0) continue;
    const int other = holder[static_cast<size_t>(best)];
    if (other >= 0) {
      const Token& o = numbers[static_cast<size_t>(other)];
      if (std::abs(0.5 * (o.left + o.right) - graduations[best]) <=
          std::abs(middle - graduations[best])) {
        continue;
      }
      on[static_cast<size_t>(other)] = -1;
    }
    on[i] = best;
    holder[static_cast<size_t>(best)] = static_cast<int>(i);
  }

  // A lone number names the whole bar when it stands over its right end or,
  // with its unit or on a bar without inner graduations, over its middle.
  struct Point {
    double value;
    double x;
    bool implicit;
    size_t number;
  };
  std::vector<Point> points;
  if (numbers.size() == 1) {
    const Token& t = numbers[0];
    // The label's middle: its words' together.
    double low = t.left, high = t.right;
    for (const LabelWord& w : words) {
      if (w.text.empty()) continue;
      low = std::min(low, w.left);
      high = std::max(high, w.right);
    }
    const bool centred = std::abs(0.5 * (low + high) - 0.5 * (first + last)) <= 0.1 * length;
    if (on[0] == static_cast<int>(n) - 1 || (centred && (!unit.empty() || n == 2)) ||
        (on[0] < 0 && t.left <= last && t.right >= last)) {
      if (!(t.value > 0)) {
        out.warnings.push_back("the scale bar's label \"" + out.text + "\" states no length");
        return out;
      }
      std::vector<double> values;
      for (const double g : graduations) values.push_back(t.value * (g - first) / length);
      if (!RoundGraduations(values)) {
        out.warnings.push_back("the scale bar's label \"" + out.text +
                               "\" does not fit its graduations: not used");
        return out;
      }
      out.cm = t.value * to_cm;
      return out;
    }
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (on[i] >= 0) points.push_back({numbers[i].value, graduations[on[i]], false, i});
  }
  if (points.empty()) {
    out.warnings.push_back("the numbers of the scale bar's label \"" + out.text +
                           "\" stand over none of its graduations");
    return out;
  }
  // A bar starts at 0: a left end not read as 0 is 0 (a number misread
  // there then contradicts it).
  if (holder[0] < 0 || numbers[static_cast<size_t>(holder[0])].value != 0) {
    points.push_back({0, first, true, numbers.size()});
  }

  // Every pair of points proposes a scale; the one most numbers agree with
  // stands, its zero on the bar's left end.
  const double tolerance = std::max(1.5, 0.015 * length);
  struct Fit {
    double per_unit = 0;  // pixels per label unit
    std::vector<size_t> inliers;
    int real = 0;
    double span = 0;
    double end_value = 0;
    int nice = 0;
  };
  std::vector<Fit> fits;
  for (size_t a = 0; a < points.size(); ++a) {
    for (size_t b = a + 1; b < points.size(); ++b) {
      const Point& p = points[a];
      const Point& q = points[b];
      if (p.value == q.value || p.x == q.x) continue;
      Fit fit;
      fit.per_unit = (q.x - p.x) / (q.value - p.value);
      if (!(fit.per_unit > 0)) continue;
      const double zero = p.x - p.value * fit.per_unit;
      if (std::abs(zero - first) > tolerance) continue;
      double low = 1e300, high = -1e300;
      for (size_t i = 0; i < points.size(); ++i) {
        if (std::abs(points[i].x - (first + points[i].value * fit.per_unit)) <= tolerance) {
          fit.inliers.push_back(i);
          if (!points[i].implicit) ++fit.real;
          low = std::min(low, points[i].x);
          high = std::max(high, points[i].x);
        }
      }
      if (fit.real == 0) continue;
      // Refit through the inliers and the left end.
      double sxy = 0, sxx = 0;
      for (const size_t i : fit.inliers) {
        sxy += points[i].value * (points[i].x - first);
        sxx += points[i].value * points[i].value;
      }
      if (sxx > 0) fit.per_unit = sxy / sxx;
      fit.span = high - low;
      fit.end_value = length / fit.per_unit;
      for (const size_t i : fit.inliers) {
        if (points[i].x == last) fit.end_value = points[i].value;
      }
      fit.nice = Niceness(fit.end_value);
      fits.push_back(fit);
    }
  }
  auto better = [](const Fit& a, const Fit& b) {
    if (a.real != b.real) return a.real > b.real;
    if (std::abs(a.span - b.span) > 1e-6) return a.span > b.span;
    return a.nice > b.nice;
  };
  std::sort(fits.begin(), fits.end(), better);
  if (fits.empty()) {
    out.warnings.push_back("the numbers of the scale bar's label \"" + out.text +
                           "\" are not proportional to their graduations");
    return out;
  }
  // Rivals as well supported that state other lengths leave the label in
  // doubt, unless one of them alone states the roundest length.
  Fit best = fits[0];
  bool doubt = false;
  for (size_t i = 1; i < fits.size() && fits[i].real == best.real; ++i) {
    const Fit& rival = fits[i];
    if (std::abs(rival.end_value / best.end_value - 1) <= 0.01) continue;
    if (rival.nice > best.nice) {
      best = rival;
      doubt = false;
    } else if (rival.nice == best.nice) {
      doubt = true;
    }
  }
  if (doubt) {
    out.warnings.push_back("the numbers of the scale bar's label \"" + out.text +
                           "\" contradict each other");
    return out;
  }
  if (best.real < 2 && best.span < 0.3 * length) {
    out.warnings.push_back("the scale bar's label \"" + out.text +
                           "\" gives too short a part of the bar to vouch for it");
    return out;
  }
  // Numbers the fit refuses: misread.
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].implicit ||
        std::find(best.inliers.begin(), best.inliers.end(), i) != best.inliers.end()) {
      continue;
    }
    out.recovered = true;
    out.warnings.push_back("the scale bar's label " + Format("%g", points[i].value) +
                           " contradicts its graduations: not used");
  }
  bool end_labelled = false;
  for (const size_t i : best.inliers) end_labelled = end_labelled || points[i].x == last;
  double end = best.end_value;
  if (!end_labelled) {
    out.recovered = true;
    const double power = std::pow(10.0, std::floor(std::log10(end) + 1e-9));
    const double round = 0.5 * power * std::round(end / (0.5 * power));
    if (std::abs(round / end - 1) <= 0.015) end = round;
  }
  if (best.real <= 2) {
    std::vector<double> values;
    for (const double g : graduations) values.push_back(end * (g - first) / length);
    if (!RoundGraduations(values)) {
      out.warnings.push_back("the scale bar's label \"" + out.text +
                             "\" does not fit its graduations: not used");
      return out;
    }
  }
  if (out.recovered) {
    out.warnings.push_back("the scale bar's length " + Format("%g", end) + " " +
                           (unit.empty() ? "cm" : unit) + " follows from its other numbers");
  }
  out.cm = end * to_cm;
  return out;
}

ScaleReading ReadBar(const cv::Mat& plate_bgr, const ScaleBar& bar, TextReader* reader,
                     double given_cm) {
  ScaleReading r;
  r.bars = 1;
  r.bar_px = bar.length_px;
  const bool reading = reader != nullptr && reader->Available();
  std::vector<LabelWord> words;
  if (reading && !bar.words.empty()) {
    cv::Mat grey;
    if (plate_bgr.channels() == 3) {
      cv::cvtColor(plate_bgr, grey, cv::COLOR_BGR2GRAY);
    } else {
      grey = plate_bgr;
    }
    for (const TextLine& w : bar.words) {
      const int margin = std::max(2, static_cast<int>(std::lround(0.3 * w.glyph_px)));
      LabelWord word;
      word.text = reader->ReadLine(internal::WordPicture(grey, w.box, margin), true);
      word.left = w.box.x - 0.5;
      word.right = w.box.br().x - 0.5;
      words.push_back(word);
    }
  }
  if (given_cm > 0) {
    for (const LabelWord& w : words) {
      if (!w.text.empty()) r.text += (r.text.empty() ? "" : " ") + w.text;
    }
    r.bar_cm = given_cm;
    r.pixel_cm = bar.length_px > 0 ? given_cm / bar.length_px : kNaN;
    return r;
  }
  if (!reading) {
    r.warnings.push_back(
        "a scale bar's label is not read without OCR (give the bar's length with --bar)");
    return r;
  }
  const BarStatement stated = StateBarLength(bar.graduations, words);
  r.text = stated.text;
  r.warnings = stated.warnings;
  if (std::isfinite(stated.cm) && bar.length_px > 0) {
    r.bar_cm = stated.cm;
    r.pixel_cm = stated.cm / bar.length_px;
  }
  return r;
}

namespace internal {

ScaleReading ReadLabelledBars(const cv::Mat& drawing_bgr, const std::vector<const ScaleBar*>& bars,
                              TextReader* reader) {
  ScaleReading out;
  for (const ScaleBar* bar : bars) {
    ++out.bars;
    const ScaleReading r = ReadBar(drawing_bgr, *bar, reader, 0);
    for (const std::string& w : r.warnings) out.warnings.push_back(w);
    if (std::isnan(r.pixel_cm)) continue;
    if (std::isnan(out.pixel_cm)) {
      out.pixel_cm = r.pixel_cm;
      out.bar_cm = r.bar_cm;
      out.bar_px = r.bar_px;
      out.text = r.text;
    } else if (!ScalesAgree(r.pixel_cm, out.pixel_cm)) {
      out.warnings.push_back("the drawing's scale bars disagree: " + Format("%.5g", out.pixel_cm) +
                             " and " + Format("%.5g", r.pixel_cm) + " cm per pixel");
      out.pixel_cm = out.bar_cm = out.bar_px = kNaN;
      out.text.clear();
      return out;
    }
  }
  return out;
}

}  // namespace internal

ScaleReading ReadScale(const cv::Mat& drawing_bgr, double dpi, TextReader* reader) {
  if (drawing_bgr.empty() || !(dpi > 0)) return ScaleReading{};
  const internal::Ink ink = internal::FindInk(drawing_bgr, dpi);
  // Letters: components at most kMaxGlyphMm tall and not too wide.
  const double glyph = kMaxGlyphMm * ink.mm;
  std::vector<int> glyphs;
  for (size_t i = 0; i < ink.components.size(); ++i) {
    const cv::Rect& b = ink.components[i].box;
    if (b.height <= glyph && b.width <= 4 * glyph) glyphs.push_back(static_cast<int>(i));
  }
  const std::vector<internal::BarFound> found = internal::FindBars(ink, glyphs);
  std::vector<const ScaleBar*> labelled;
  for (const internal::BarFound& b : found) {
    if (!b.glyphs.empty()) labelled.push_back(&b.bar);  // a long line without a label is no bar
  }
  return internal::ReadLabelledBars(drawing_bgr, labelled, reader);
}

}  // namespace orvello::plates
