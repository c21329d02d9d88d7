/*
 * Composes a synthetic page of generated vessel drawings with catalogue numbers, a caption and
 * scale bars, and records where each item lands along with its known values. ComposePlate first
 * draws every vessel alone with Draw and crops it to its ink. When each drawing has its own bar,
 * it also sizes that bar by calling DrawBar with a null image. It then lays the vessels out in
 * rows, sizes the foot for the caption and the page's bar, allocates a white page, and pastes ink,
 * numbers, bars and captions onto it. DrawBar serves both the sizing and the drawing pass, so
 * layout and final drawing agree. Two seeded random streams feed the choices, and a third adds
 * optional noise.
 */
#include "drawgen/plate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

namespace orvello::drawgen {
namespace {

// The size and baseline of `text` in a Hershey font, capitals `height` px tall.
struct Text {
  std::string text;
  int font;
  double font_scale;
  int thickness;
  cv::Size size;
};

// Scales the font so a capital F is `height` px tall, measured at scale 1 with the final
// thickness: if F measures 22 px and height is 35, font_scale is about 1.59. Stroke thickness is
// 0.35 mm of paper, at least 1 px; at 300 dpi (mm ≈ 11.81) that is lround(4.13) = 4.
Text MakeText(const std::string& text, int font, double height, double mm) {
  const int thickness = std::max(1, static_cast<int>(std::lround(0.35 * mm)));
  int base = 0;
  const double unit = cv::getTextSize("F", font, 1.0, thickness, &base).height;
  const double font_scale = height / unit;
  return {text, font, font_scale, thickness,
          cv::getTextSize(text, font, font_scale, thickness, &base)};
}

// Draws `text` with the top left of its capitals at `top_left`; returns the
// box of its ink.
cv::Rect Put(cv::Mat* grey, const Text& text, cv::Point top_left, bool antialias) {
  // putText puts the baseline at its origin, so the origin is moved down by the text height to
  // bring the capitals' top to top_left. The returned box uses the getTextSize height, which
  // excludes descenders below the baseline.
  const cv::Point origin(top_left.x, top_left.y + text.size.height);
  cv::putText(*grey, text.text, origin, text.font, text.font_scale, cv::Scalar(0), text.thickness,
              antialias ? cv::LINE_AA : cv::LINE_8);
  return cv::Rect(top_left.x, top_left.y, text.size.width, text.size.height);
}

// Picks one of three forms with equal odds: an integer 1 to 999, two integers 1 to 99 joined by a
// point, or a letter from the six-letter set followed by 1 to 299. cv::RNG::uniform excludes its
// upper bound.
std::string CatalogueNumber(cv::RNG& rng) {
  char text[32];
  switch (rng.uniform(0, 3)) {
    case 0:
      std::snprintf(text, sizeof text, "%d", rng.uniform(1, 1000));
      break;
    case 1:
      std::snprintf(text, sizeof text, "%d.%d", rng.uniform(1, 100), rng.uniform(1, 100));
      break;
    default:
      std::snprintf(text, sizeof text, "%c%d", "ABKMPT"[rng.uniform(0, 6)], rng.uniform(1, 300));
      break;
  }
  return text;
}

// A scale bar to draw: its style, length, pixels per real centimetre and
// labels.
struct BarSpec {
  BarStyle style = BarStyle::kAlternating;
  double cm = 5;
  double k = 0;  // pixels per real cm
  bool zero_label = true;
  bool tick_labels = false;
  // Height of the label capitals in mm of paper; per-drawing bars set 2.5.
  double label_mm = 3;
};

// The values (cm from the left end) of a bar's graduations.
std::vector<double> Graduations(const BarSpec& b) {
  std::vector<double> v;
  switch (b.style) {
    case BarStyle::kPlain:
      v = {0, b.cm};
      break;
    case BarStyle::kTicked: {
      // One graduation per whole cm up to 10 cm, else five intervals: a 5 cm bar gives 0, 1, ...,
      // 5, and a 20 cm bar gives 0, 4, 8, 12, 16, 20.
      const int n = b.cm <= 10 ? static_cast<int>(b.cm) : 5;
      for (int i = 0; i <= n; ++i) v.push_back(b.cm * i / n);
      break;
    }
    case BarStyle::kAlternating:
      for (int i = 0; i <= 5; ++i) v.push_back(b.cm * i / 5);
      break;
    case BarStyle::kGraduated:
      // For 10 cm this gives 0, 1, 5, 10. Sorting and unique remove repeats on short bars: 2 cm
      // gives 0, 1, 1, 2, reduced to 0, 1, 2.
      v = {0, 1, b.cm / 2, b.cm};
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      break;
  }
  return v;
}

std::string Number(double value) {
  char text[32];
  // %g drops trailing zeros, so 5 prints as "5" and 2.5 as "2.5".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A bar drawn (or measured, to lay it out): where its box, its graduations
// and its whole block with the labels fall.
struct BarDrawn {
  cv::Rect bar_box;  // the bar and its ticks
  // Pixel distance between the centres of the first and last graduations, the length a measurer
  // should find.
  double bar_px = 0;
  cv::Rect block;  // bar and labels
};

// Draws the bar `b` on `grey` (when not null) with its left end at column
// `x0` and the top of its label block at row `top`.
BarDrawn DrawBar(cv::Mat* grey, const BarSpec& b, int x0, int top, double mm, bool antialias) {
  BarDrawn out;
  // At 300 dpi and scale 0.5, k ≈ 59.06 px per cm, so a 5 cm bar is lround(295.3) = 295 px.
  const int length = static_cast<int>(std::lround(b.cm * b.k));
  const int label_h = static_cast<int>(std::lround(b.label_mm * mm));
  const int tick_h = static_cast<int>(std::lround(1.5 * mm));
  // The bar's top row lies below the label block, a 1.5 mm gap and the tick height, so labels
  // always sit above the bar.
  const int y0 = top + label_h + static_cast<int>(std::lround(1.5 * mm)) + tick_h;
  // Outline and tick width, 0.3 mm of paper but never under 2 px.
  const int line = std::max(2, static_cast<int>(std::lround(0.3 * mm)));
  const cv::Scalar ink(0);
  const bool thin = b.style == BarStyle::kTicked || b.style == BarStyle::kGraduated;
  const std::vector<double> values = Graduations(b);
  // Pixel columns where each graduation's tick (or fill change) starts.
  std::vector<int> at;
  // Graduation columns are rounded from exact positions: with 295 px for 5 cm, the value 1 lands
  // at x0 + 59.
  for (const double v : values) at.push_back(x0 + static_cast<int>(std::lround(length * v / b.cm)));
  int thick = 0;
  std::vector<double> centres;  // graduations, pixel-centre coordinates
  auto rect = [&](const cv::Rect& r) {
    if (grey) cv::rectangle(*grey, r, ink, cv::FILLED);
  };
  if (thin) {
    thick = b.style == BarStyle::kTicked ? std::max(2, static_cast<int>(std::lround(0.4 * mm)))
                                         : std::max(1, static_cast<int>(std::lround(0.25 * mm)));
    const int tick = b.style == BarStyle::kTicked ? line : thick;
    // The line is length + tick wide, so the last tick, which starts at x0 + length, lies wholly
    // on it.
    rect(cv::Rect(x0, y0, length + tick, thick));
    for (const int a : at) {
      rect(cv::Rect(a, y0 - tick_h, tick, tick_h));
      // A tick w px wide starting at column a has its pixel centre at a + (w - 1) / 2; a 2 px tick
      // at column 100 centres at 100.5.
      centres.push_back(a + (tick - 1) / 2.0);
    }
    out.bar_box = cv::Rect(x0, y0 - tick_h, length + tick, thick + tick_h);
  } else {
    // Plain bars are 1 mm of paper thick, alternating bars 1.5 mm.
    thick = static_cast<int>(std::lround((b.style == BarStyle::kPlain ? 1.0 : 1.5) * mm));
    if (b.style == BarStyle::kPlain) {
      rect(cv::Rect(x0, y0, length, thick));
    } else {
      for (size_t i = 0; i + 1 < at.size(); ++i) {
        // Even-numbered segments are filled: with six graduations, segments 0, 2 and 4 are black
        // and 1 and 3 stay open.
        if (i % 2 == 0) rect(cv::Rect(at[i], y0, at[i + 1] - at[i], thick));
      }
      for (size_t i = 0; i < at.size(); ++i) {
        // End ticks are set inside the bar's outer edges and inner ticks are centred on their
        // column, so no tick sticks out past the bar.
        const int tx = i == 0 ? x0 : i + 1 == at.size() ? x0 + length - line : at[i] - line / 2;
        rect(cv::Rect(tx, y0 - tick_h, line, tick_h));
      }
      // Outline of top, bottom, left and right edges, so open segments still show as a bar.
      rect(cv::Rect(x0, y0, length, line));
      rect(cv::Rect(x0, y0 + thick - line, length, line));
      rect(cv::Rect(x0, y0, line, thick));
      rect(cv::Rect(x0 + length - line, y0, line, thick));
    }
    // For filled bars a graduation is the left edge of its column, a - 0.5, so bar_px equals the
    // drawn length exactly: (x0 + length - 0.5) - (x0 - 0.5).
    for (const int a : at) centres.push_back(a - 0.5);
    const bool ticks = b.style != BarStyle::kPlain;
    out.bar_box = cv::Rect(x0, ticks ? y0 - tick_h : y0, length, thick + (ticks ? tick_h : 0));
  }
  out.bar_px = centres.back() - centres.front();
  // The block starts as the bar box and grows by union with each label drawn.
  out.block = out.bar_box;
  // Labels: every graduation's value (the number centred on it, the unit
  // after the last; a label that would crowd its neighbour left out, the
  // length kept), or "0" and "N cm", or "N cm" centred.
  auto place = [&](const std::string& number, const std::string& after, double centre) {
    // The position is centred on the number alone, so a " cm" suffix hangs to the right and does
    // not shift the number off its graduation.
    const Text digits = MakeText(number, cv::FONT_HERSHEY_SIMPLEX, label_h, mm);
    const Text whole = MakeText(number + after, cv::FONT_HERSHEY_SIMPLEX, label_h, mm);
    const cv::Point where(static_cast<int>(std::lround(centre - digits.size.width / 2.0)), top);
    return std::make_pair(whole, where);
  };
  auto put = [&](const std::pair<Text, cv::Point>& label) {
    if (grey) Put(grey, label.first, label.second, antialias);
    out.block |= cv::Rect(label.second, label.first.size);
  };
  const Text zero = MakeText("0", cv::FONT_HERSHEY_SIMPLEX, label_h, mm);
  if (b.tick_labels) {
    // Neighbouring labels must keep a gap of 0.8 label heights.
    const int apart = static_cast<int>(std::lround(0.8 * label_h));
    std::vector<std::pair<Text, cv::Point>> kept;
    auto right_edge = [](const std::pair<Text, cv::Point>& l) {
      return l.second.x + l.first.size.width;
    };
    for (size_t i = 0; i < values.size(); ++i) {
      const bool last = i + 1 == values.size();
      const auto label = place(Number(values[i]), last ? " cm" : "", centres[i]);
      if (last) {
        // The last label, carrying the unit, is always kept. Earlier kept labels that it would
        // crowd are dropped, back to but never including the first.
        while (kept.size() > 1 && label.second.x < right_edge(kept.back()) + apart) {
          kept.pop_back();
        }
      } else if (!kept.empty() && label.second.x < right_edge(kept.back()) + apart) {
        // Any other label that would crowd the previous kept one is skipped.
        continue;
      }
      kept.push_back(label);
    }
    for (const auto& label : kept) put(label);
  } else if (b.zero_label) {
    put(place("0", "", centres.front()));
    // The length's first digit over the end, as a "0" would stand.
    const Text whole = MakeText(Number(b.cm) + " cm", cv::FONT_HERSHEY_SIMPLEX, label_h, mm);
    // Centred by the width of a lone "0" rather than by its own width, so the length's first digit
    // sits over the end graduation and " cm" runs to the right.
    const cv::Point where(static_cast<int>(std::lround(centres.back() - zero.size.width / 2.0)),
                          top);
    if (grey) Put(grey, whole, where, antialias);
    out.block |= cv::Rect(where, whole.size);
  } else {
    const Text whole = MakeText(Number(b.cm) + " cm", cv::FONT_HERSHEY_SIMPLEX, label_h, mm);
    // Centres the whole "N cm" text between the end graduations.
    const cv::Point where(
        static_cast<int>(std::lround((centres.front() + centres.back() - whole.size.width) / 2)),
        top);
    if (grey) Put(grey, whole, where, antialias);
    out.block |= cv::Rect(where, whole.size);
  }
  return out;
}

// Returns a bar's length in cm for drawings at `k` pixels per cm: one of
// 1, 2, 5, 10, 20 whose drawn length lies between `shortest` and
// `longest` mm of paper (the shortest above them, else), chosen by `rng`.
double BarLength(double k, double mm, double shortest, double longest, cv::RNG& rng) {
  std::vector<double> fit;
  for (const double cm : {1.0, 2.0, 5.0, 10.0, 20.0}) {
    // Millimetres of paper the bar spans: 5 cm at k ≈ 59.06 with mm ≈ 11.81 gives 25 mm.
    const double paper = cm * k / mm;
    if (paper >= shortest && paper <= longest) fit.push_back(cm);
  }
  if (fit.empty()) {
    // If nothing fits, the first length reaching `shortest` is used, with 50 cm added. When every
    // candidate is too long, this yields 1 cm; when even 50 cm is too short, 50 is returned.
    for (const double cm : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
      if (cm * k / mm >= shortest) return cm;
    }
    return 50;
  }
  return fit[static_cast<size_t>(rng.uniform(0, static_cast<int>(fit.size())))];
}

// Fixed sentences for the extra caption lines, taken cyclically from a random start.
const char* const kCaptionLines[] = {
    "Sections hatched or black; exterior views beside the axis.",
    "Drawings by A. Mercier and J. Dalle, inked 1994.",
    "Nos. 12-19 from layer 4, nos. 20-27 from the fill of pit 3.",
    "Coarse ware: red fabric with white inclusions of 2 to 3 mm.",
    "Rim diameters estimated from sherds of more than 10 degrees.",
    "Find spots after the excavation diary, pages 41 to 58.",
};

// One vessel carried from the sizing pass to the drawing pass: its drawing, cropped ink, recorded
// values, number text and bar measurements.
struct Placed {
  Drawing drawing;
  cv::Mat ink;  // the drawing cropped to its ink
  PlateVessel vessel;
  Text number;
  bool number_above = true;
  BarSpec bar;  // its own bar, when the plate gives each drawing one
  BarDrawn bar_size;
};

}  // namespace

// Both kAlternating and any value not matched above fall through to "alternating".
std::string BarStyleName(BarStyle style) {
  switch (style) {
    case BarStyle::kPlain:
      return "plain";
    case BarStyle::kTicked:
      return "ticked";
    case BarStyle::kGraduated:
      return "graduated";
    case BarStyle::kAlternating:
      break;
  }
  return "alternating";
}

// Matches against BarStyleName for each style, so the two stay in step; `style` is left untouched
// when no name matches.
bool ParseBarStyle(const std::string& name, BarStyle* style) {
  for (const BarStyle s :
       {BarStyle::kPlain, BarStyle::kTicked, BarStyle::kAlternating, BarStyle::kGraduated}) {
    if (BarStyleName(s) == name) {
      *style = s;
      return true;
    }
  }
  return false;
}

Plate ComposePlate(const PlateOptions& o) {
  // Given drawings override the count, so the range check below also rejects more than 8 of them.
  const int vessels = o.drawings.empty() ? o.vessels : static_cast<int>(o.drawings.size());
  if (vessels < 1 || vessels > 8) throw std::invalid_argument("vessels must be 1 to 8");
  // Written as !(x > 0) so that NaN is rejected as well.
  if (!(o.dpi > 0) || !(o.scale > 0)) throw std::invalid_argument("dpi and scale must be > 0");
  if (!(o.caption_mm > 0) || !(o.number_mm > 0)) {
    throw std::invalid_argument("caption and number sizes must be > 0");
  }
  cv::RNG rng(o.seed * 7919u + 3);
  // The choices the first plates did not make come from their own stream,
  // so that a plate without them stays as it was.
  cv::RNG more(o.seed * 104729u + 17);
  const double mm = o.dpi / 25.4;  // pixels per millimetre of paper
  const std::vector<Shape> shapes = AllShapes();
  const bool own_bars = o.bar && o.bar_per_drawing;

  // The vessels, each drawn alone and cropped to its ink.
  std::vector<Placed> placed;
  for (int i = 0; i < vessels; ++i) {
    Placed p;
    DrawOptions d;
    if (o.drawings.empty()) {
      d.category = rng.uniform(1, 4);
      d.shape = shapes[static_cast<size_t>(rng.uniform(0, static_cast<int>(shapes.size())))];
      // Drawn 30 to 80 mm tall on the paper.
      d.height_cm = rng.uniform(3.0, 8.0) / o.scale;
      d.antialias = o.antialias;
      // Category 3 vessels are never mirrored, never get a handle and keep their default section
      // fill.
      d.mirrored = d.category != 3 && rng.uniform(0, 3) == 0;
      d.filled = rng.uniform(0, 2) == 0;
      d.handle = d.category != 3 && rng.uniform(0, 4) == 0;
      if (d.category != 3) {
        // Black and hatched sections each have a 1-in-6 chance; no fill has 4-in-6.
        const int fill = rng.uniform(0, 6);
        d.section_fill = fill == 0   ? SectionFill::kBlack
                         : fill == 1 ? SectionFill::kHatched
                                     : SectionFill::kNone;
      }
    } else {
      // Given drawings keep all their options except dpi and scale, which are overwritten just
      // below.
      d = o.drawings[static_cast<size_t>(i)];
    }
    d.dpi = o.dpi;
    d.scale = o.scale;
    if (o.mixed_scales && own_bars) {
      const double factors[] = {0.6, 1.0, 1.5};
      const double factor = factors[more.uniform(0, 3)];
      d.scale = o.scale * factor;
      // Dividing the real height by the factor keeps the paper size: at scale 0.5 and factor 1.5,
      // a 6 cm vessel becomes 4 cm drawn at 0.75, still 30 mm on paper.
      if (o.drawings.empty()) d.height_cm /= factor;  // the same size on the paper
    }
    p.drawing = Draw(d);
    cv::Mat grey;
    cv::cvtColor(p.drawing.image, grey, cv::COLOR_BGR2GRAY);
    cv::Mat points;
    // Pixels darker than 250 count as ink. The crop keeps the drawing's greys, so anti-aliased
    // edges survive the min paste.
    cv::findNonZero(grey < 250, points);
    const cv::Rect ink = cv::boundingRect(points);
    p.ink = grey(ink).clone();
    p.vessel.category = d.category;
    p.vessel.mirrored = d.mirrored;
    p.vessel.shape = d.shape;
    p.vessel.height_cm = d.height_cm;
    p.vessel.truth = p.drawing.truth;
    p.vessel.scale = d.scale;
    // Real cm per pixel: at 300 dpi and scale 0.5, 2.54 / 150 ≈ 0.01693.
    p.vessel.pixel_cm = 2.54 / (o.dpi * d.scale);
    if (o.numbers) {
      p.vessel.number = CatalogueNumber(rng);
      p.number = MakeText(p.vessel.number, cv::FONT_HERSHEY_SIMPLEX, o.number_mm * mm, mm);
      p.number_above = rng.uniform(0, 2) == 0;
    }
    if (own_bars) {
      p.bar.style = o.bar_style;
      p.bar.k = d.scale * o.dpi / 2.54;
      // The bar must span at least 20 mm of paper, and at most the larger of 25 mm or 1.2 times
      // the vessel's ink width.
      p.bar.cm = BarLength(p.bar.k, mm, 20, std::max(25.0, 1.2 * p.ink.cols / mm), more);
      p.bar.zero_label = o.zero_label;
      p.bar.tick_labels = o.tick_labels;
      p.bar.label_mm = 2.5;
      // Sizing pass only, with a null image, so the layout can reserve the bar's block below the
      // vessel.
      p.bar_size = DrawBar(nullptr, p.bar, 0, 0, mm, o.antialias);
    }
    placed.push_back(std::move(p));
  }

  // Rows, left to right, on a page 180 mm wide.
  const int margin = static_cast<int>(std::lround(15 * mm));
  const int gap = static_cast<int>(std::lround(12 * mm));
  const int number_gap = static_cast<int>(std::lround(3 * mm));
  // Vertical room for one line of catalogue numbers plus its gap.
  const int number_room = static_cast<int>(std::lround(o.number_mm * mm)) + number_gap;
  const int bar_gap = static_cast<int>(std::lround(4 * mm));
  int widest = 0;
  for (const Placed& p : placed) {
    widest = std::max({widest, p.ink.cols, p.bar_size.block.width});
  }
  // The page is 180 mm plus margins, widened when a single item is wider.
  const int page_w = std::max(static_cast<int>(std::lround(180 * mm)), widest) + 2 * margin;
  std::vector<cv::Point> at(placed.size());
  int x = margin, y = margin + number_room, row_h = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const cv::Size size = placed[i].ink.size();
    const int w =
        std::max({size.width, placed[i].number.size.width, placed[i].bar_size.block.width});
    const int below = own_bars ? bar_gap + placed[i].bar_size.block.height : 0;
    // Wraps when the item would overflow, unless it is the first in its row, so an oversized item
    // still starts a row alone.
    if (x > margin && x + w > page_w - margin) {
      x = margin;
      // Rows are spaced by the tallest item, number room below this row and above the next, and
      // the gap.
      y += row_h + 2 * number_room + gap;
      row_h = 0;
    }
    at[i] = cv::Point(x, y);
    x += w + gap;
    row_h = std::max(row_h, size.height + below);
  }
  int bottom = y + row_h + number_room + gap;

  // The foot of the page: the caption on the left, the page's bar on the right.
  BarSpec page_bar;
  page_bar.k = o.scale * o.dpi / 2.54;
  page_bar.style = o.bar_style;
  page_bar.zero_label = o.zero_label;
  page_bar.tick_labels = o.tick_labels;
  if (o.bar) {
    std::vector<double> lengths;
    for (const double cm : {2.0, 5.0, 10.0, 20.0}) {
      // cm * scale * 10 is the bar's length in mm of paper: 5 cm at scale 0.5 is 25 mm.
      const double paper_mm = cm * o.scale * 10;
      if (paper_mm >= 25 && paper_mm <= 90) lengths.push_back(cm);
    }
    // With no candidate in 25 to 90 mm, the bar is the whole cm count nearest 50 mm of paper, at
    // least 1: at scale 0.01 that is 500 cm.
    if (lengths.empty()) lengths.push_back(std::max(1.0, std::round(5 / o.scale) / 1));
    // This draw from rng happens whenever o.bar is set, even with per-drawing bars, which shifts
    // the caption's later draws.
    page_bar.cm = lengths[static_cast<size_t>(rng.uniform(0, static_cast<int>(lengths.size())))];
  }
  const Text fig =
      MakeText("Fig. " + std::to_string(rng.uniform(1, 40)) + ". Pottery from trench " +
                   std::string(1, "ABCDE"[rng.uniform(0, 5)]),
               cv::FONT_HERSHEY_DUPLEX, o.caption_mm * mm, mm);
  std::vector<Text> caption{fig};
  const int extra = o.caption ? std::max(0, o.caption_lines - 1) : 0;
  for (int i = 0; i < extra; ++i) {
    const int n = static_cast<int>(sizeof kCaptionLines / sizeof kCaptionLines[0]);
    // (start + i) % n walks the sentences cyclically from a random start, so up to n extra lines
    // are all different.
    caption.push_back(MakeText(kCaptionLines[(more.uniform(0, n) + i) % n], cv::FONT_HERSHEY_DUPLEX,
                               o.caption_mm * mm, mm));
  }
  const int caption_top = bottom + static_cast<int>(std::lround(12 * mm));
  const int caption_step = static_cast<int>(std::lround(1.7 * o.caption_mm * mm));
  const int caption_h = o.caption ? static_cast<int>(caption.size()) * caption_step : 0;
  // The foot is at least 20 mm tall, enough for the page's bar when the caption is short or off.
  const int foot_h =
      std::max(static_cast<int>(std::lround(20 * mm)), caption_top - bottom + caption_h);
  // A caption line wider than the layout widens the page, but not the area used to place vessels
  // and the page bar.
  int page_w_needed = page_w;
  for (const Text& line : caption)
    page_w_needed = std::max(page_w_needed, line.size.width + 2 * margin);
  const int page_h = bottom + foot_h + margin;
  cv::Mat grey(page_h, page_w_needed, CV_8UC1, cv::Scalar(255));

  Plate plate;
  plate.dpi = o.dpi;
  plate.scale = o.scale;
  plate.pixel_cm = 2.54 / (o.dpi * o.scale);
  plate.bar_style = o.bar_style;
  for (size_t i = 0; i < placed.size(); ++i) {
    Placed& p = placed[i];
    const cv::Rect box(at[i], p.ink.size());
    cv::Mat target = grey(box);
    // min lays dark ink over white paper without erasing anything already drawn there.
    cv::min(target, p.ink, target);
    p.vessel.box = box;
    int below = box.br().y;
    if (o.numbers) {
      const int ny =
          p.number_above ? box.y - number_gap - p.number.size.height : box.br().y + number_gap;
      const int nx = p.number_above ? box.x : box.x + (box.width - p.number.size.width) / 2;
      p.vessel.number_box = Put(&grey, p.number, cv::Point(nx, ny), o.antialias);
      if (!p.number_above) below = p.vessel.number_box.br().y;
    }
    if (own_bars) {
      // Centres the bar's graduated span under the box, but never left of the vessel's slot.
      const int left = box.x + (box.width - static_cast<int>(std::lround(p.bar_size.bar_px))) / 2;
      const BarDrawn drawn =
          DrawBar(&grey, p.bar, std::max(at[i].x, left), below + bar_gap, mm, o.antialias);
      p.vessel.bar_cm = p.bar.cm;
      p.vessel.bar_px = drawn.bar_px;
      p.vessel.bar_box = drawn.bar_box;
    }
    plate.vessels.push_back(p.vessel);
  }
  if (o.caption) {
    for (size_t i = 0; i < caption.size(); ++i) {
      plate.caption_boxes.push_back(
          Put(&grey, caption[i],
              cv::Point(margin, caption_top + static_cast<int>(i) * caption_step), o.antialias));
    }
  }
  if (o.bar && !own_bars) {
    const int length = static_cast<int>(std::lround(page_bar.cm * page_bar.k));
    const BarDrawn drawn =
        DrawBar(&grey, page_bar, page_w - margin - length, bottom, mm, o.antialias);
    plate.bar_cm = page_bar.cm;
    plate.bar_px = drawn.bar_px;
    plate.bar_box = drawn.bar_box;
  }
  if (o.noise) {
    cv::Mat noise(grey.size(), CV_16SC1);
    cv::RNG noise_rng(o.seed * 31u + 5);
    // Gaussian noise with mean 0 and standard deviation 6 grey levels, seeded separately so the
    // layout is unchanged.
    noise_rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::Mat wide;
    // Greys are compressed to 10..239.5 before the noise, making the paper grey. Converting back
    // to 8 bits saturates to 0..255.
    grey.convertTo(wide, CV_16SC1, 0.9, 10);
    wide += noise;
    wide.convertTo(grey, CV_8UC1);
  }
  cv::cvtColor(grey, plate.image, cv::COLOR_GRAY2BGR);
  return plate;
}

}  // namespace orvello::drawgen
