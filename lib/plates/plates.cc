// Plates measured: each bar read, each drawing given its pixel size (its
// own bar's, the page's or the given one, held against each other), its
// catalogue number and its profile measurement; and the overview.

#include "plates/plates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <string_view>

#include "plates/plates_internal.h"

namespace orvello::plates {

// Collects every number in the label, with the unit directly after it: mm is divided by 10 and m
// multiplied by 100, and a number with no unit counts as cm. The largest wins. For "0 1 2 3 4 5cm"
// the numbers are 0 to 4 with no unit and then 5 with cm, so the result is 5. For "50 mm" it is 5.
// When every number is 0, the result is NaN rather than 0.
double ParseBarLabel(const std::string& text) {
  static const std::regex number(R"((\d+(?:[.,]\d+)?)\s*(mm|cm|m)?)");
  double best = kNaN;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    std::string digits = (*it)[1].str();
    std::replace(digits.begin(), digits.end(), ',', '.');
    double value = std::stod(digits);
    const std::string unit = (*it)[2].str();
    if (unit == "mm") value /= 10;
    if (unit == "m") value *= 100;
    if (std::isnan(best) || value > best) best = value;
  }
  return best > 0 ? best : kNaN;
}

// Unlike ParseBarLabel, the whole string must match, with whitespace allowed around it, and ".5"
// is accepted. So "0.05m" gives 5 and "5" gives 5 (cm). "0" and any trailing word give NaN.
double ParseLength(const std::string& text) {
  static const std::regex length(R"(\s*(\d+(?:[.,]\d+)?|\.\d+)\s*(mm|cm|m)?\s*)");
  std::smatch match;
  if (!std::regex_match(text, match, length)) return kNaN;
  std::string digits = match[1].str();
  std::replace(digits.begin(), digits.end(), ',', '.');
  double value = std::stod(digits);
  if (match[2] == "mm") value /= 10;
  if (match[2] == "m") value *= 100;
  return value > 0 && std::isfinite(value) ? value : kNaN;
}

// The switch has no default, so the return after it gives "none" for kNone and for any value
// outside the enum.
std::string PixelSourceName(PixelSource source) {
  switch (source) {
    case PixelSource::kBarLabel:
      return "bar-label";
    case PixelSource::kBarGiven:
      return "bar-given";
    case PixelSource::kManifest:
      return "manifest";
    case PixelSource::kNone:
      break;
  }
  return "none";
}

// The text is trimmed first, and then limited to 24 characters. A separator run counts marks in a
// row; a letter, digit or space resets it, so "A--1" is refused but "A - 1" is not. The text must
// also start with a letter or digit, hold a digit, and have at least two letters or digits per
// separator. "Cat. 3" has 4 letters or digits to 1 mark and passes. "1.2.3" has 3 to 2 and fails.
bool LooksLikeCatalogueNumber(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (end == start || end - start > 24) return false;
  int digits = 0, alnum = 0, marks = 0, run = 0;
  for (size_t i = start; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) return false;  // dashes, quotes, symbols the OCR makes of strokes
    if (std::isdigit(c)) ++digits;
    if (std::isalnum(c)) {
      ++alnum;
      run = 0;
    } else if (c == ' ') {
      run = 0;
    } else if (std::string_view(".,-/:()'").find(static_cast<char>(c)) != std::string_view::npos) {
      ++marks;
      if (++run > 1) return false;
    } else {
      return false;
    }
  }
  return digits > 0 && std::isalnum(static_cast<unsigned char>(text[start])) != 0 &&
         alnum >= 2 * marks;
}

bool ScalesAgree(double cm, double reference_cm) {
  return std::abs(cm / reference_cm - 1) <= kMaxScaleDisagreement;
}

std::string PreferName(Prefer prefer) { return prefer == Prefer::kGiven ? "given" : "bar"; }

// On an unknown name, `*prefer` is left untouched.
bool ParsePrefer(const std::string& name, Prefer* prefer) {
  if (name == "bar") {
    *prefer = Prefer::kBar;
  } else if (name == "given") {
    *prefer = Prefer::kGiven;
  } else {
    return false;
  }
  return true;
}

namespace {

using internal::BoxDistance;
using internal::Grow;
using internal::MemberMask;

// The box is grown by `margin` pixels and clipped to the plate, so a line at the page edge still
// gives a valid crop.
cv::Mat GreyCrop(const cv::Mat& plate_bgr, const cv::Rect& box, double margin) {
  const cv::Rect area = Grow(box, static_cast<int>(std::lround(margin))) &
                        cv::Rect(0, 0, plate_bgr.cols, plate_bgr.rows);
  cv::Mat grey;
  cv::cvtColor(plate_bgr(area), grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// Both doubles are always passed; a format using one of them ignores the other. Output is cut at
// 255 characters.
std::string Format(const char* format, double a, double b = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

PlateResult MeasurePlate(const cv::Mat& plate_bgr, const PlateParams& params, TextReader* reader) {
  PlateResult result;
  result.layout = FindLayout(plate_bgr, params.dpi);
  const PlateLayout& layout = result.layout;
  // Catalogue numbers are read only when a reader exists and has its language data. Bars are still
  // passed the reader and decide for themselves.
  const bool reading = reader != nullptr && reader->Available();
  // Real cm per pixel from the scan and the drawing's scale. At 600 dpi and scale 0.5, this is
  // 2.54 / 300 ≈ 0.008467.
  const double given =
      params.dpi > 0 && params.scale > 0 ? 2.54 / (params.dpi * params.scale) : kNaN;
  // A user-given bar length still goes through ReadBar, which uses it in place of the label. Only
  // the recorded source differs.
  const PixelSource bar_source =
      params.bar_cm > 0 ? PixelSource::kBarGiven : PixelSource::kBarLabel;

  // Every bar read on its own.
  std::vector<int> vouched;
  // bar_readings keeps the index order of layout.bars. `vouched` holds the indices whose pixel
  // size is finite. An unvouched bar adds one sentence, carrying only its first warning.
  for (size_t b = 0; b < layout.bars.size(); ++b) {
    result.bar_readings.push_back(ReadBar(plate_bgr, layout.bars[b], reader, params.bar_cm));
    const ScaleReading& r = result.bar_readings.back();
    if (std::isfinite(r.pixel_cm)) {
      vouched.push_back(static_cast<int>(b));
    } else {
      std::string why = reading ? "a scale bar was found but its length could not be vouched for "
                                  "(give it with --bar)"
                                : "a scale bar was found but its label cannot be read without "
                                  "OCR (give its length with --bar)";
      if (reading && !r.warnings.empty()) why += ": " + r.warnings.front();
      result.warnings.push_back(why);
    }
  }
  // The warnings of vouched bars come after all the sentences about unvouched bars.
  for (const int b : vouched) {
    for (const std::string& w : result.bar_readings[static_cast<size_t>(b)].warnings) {
      result.warnings.push_back(w);
    }
  }

  // Which bar each drawing takes: its own (a bar within half its size or
  // 20 mm of paper, the nearest pairs of bar and drawing first, one bar to a
  // drawing, then the bars left to their nearest) when every drawing has
  // one; else the page's, when they agree.
  const size_t n = layout.drawings.size();
  // Pixels per millimetre of paper: 600 dpi gives about 23.6, so 20 mm is about 472 px.
  const double mm = params.dpi / 25.4;
  std::vector<std::vector<int>> own(n);
  struct Near {
    double distance;
    size_t bar, drawing;
  };
  std::vector<Near> near;
  for (size_t b = 0; b < layout.bars.size(); ++b) {
    const cv::Rect& bar = layout.bars[b].box;
    for (size_t i = 0; i < n; ++i) {
      const cv::Rect& box = layout.drawings[i].box;
      const double d = BoxDistance(bar, box);
      // Pairs farther apart than this are never considered. For a 1000 × 800 px drawing at 600
      // dpi, the limit is max(500, 472) = 500 px.
      if (d > std::max(0.5 * std::max(box.width, box.height), 20 * mm)) continue;
      // A drawing's bar stands under, over or within it: one standing
      // beside it counts twice as far.
      const int overlap = std::min(bar.br().x, box.br().x) - std::max(bar.x, box.x);
      near.push_back({overlap >= 0.5 * bar.width ? d : 2 * d, b, i});
    }
  }
  // Shortest pairs come first. std::sort is not stable, so pairs at equal distance fall in no set
  // order.
  std::sort(near.begin(), near.end(),
            [](const Near& a, const Near& b) { return a.distance < b.distance; });
  std::vector<bool> owned(layout.bars.size(), false);
  // The first pass is a greedy one-to-one match: a bar and a drawing each take part in at most one
  // pair.
  for (const Near& p : near) {
    if (owned[p.bar] || !own[p.drawing].empty()) continue;
    owned[p.bar] = true;
    own[p.drawing].push_back(static_cast<int>(p.bar));
  }
  // The second pass gives each bar still free to the drawing of its nearest pair, even when that
  // drawing already has a bar. Bars with no pair at all stay free.
  for (const Near& p : near) {
    if (owned[p.bar]) continue;
    owned[p.bar] = true;
    own[p.drawing].push_back(static_cast<int>(p.bar));
  }
  // With one drawing and one bar, each_own stays false and the page's vouched bars are used, which
  // is the same bar. Any drawing without a bar makes it false.
  bool each_own = n > 1 || layout.bars.size() > 1;
  for (const std::vector<int>& bars : own) each_own = each_own && !bars.empty();
  // Each vouched bar is checked against the first vouched bar only, not against every other. With
  // no vouched bar, the bars count as agreeing.
  bool page_agrees = true;
  for (const int b : vouched) {
    page_agrees = page_agrees &&
                  ScalesAgree(result.bar_readings[static_cast<size_t>(b)].pixel_cm,
                              result.bar_readings[static_cast<size_t>(vouched.front())].pixel_cm);
  }
  if (!page_agrees) {
    std::string values;
    for (const int b : vouched) {
      values += (values.empty() ? "" : ", ") +
                Format("%.5g", result.bar_readings[static_cast<size_t>(b)].pixel_cm);
    }
    result.warnings.push_back("the scale bars disagree: " + values + " cm per pixel" +
                              (each_own ? " (each drawing takes its own bar)" : ""));
  }
  // The page's pixel size comes from the first vouched bar in layout order, whether or not the
  // bars agree. The given size is used only when no bar is vouched.
  if (!vouched.empty()) {
    const ScaleReading& first = result.bar_readings[static_cast<size_t>(vouched.front())];
    result.pixel_cm = first.pixel_cm;
    result.bar_cm = first.bar_cm;
    result.bar_text = first.text;
    result.source = bar_source;
  } else if (std::isfinite(given)) {
    result.pixel_cm = given;
    result.source = PixelSource::kManifest;
  }
  // For example, a bar at 0.0086 against a given 0.008467 prints "1.6 %". The choice per drawing
  // below follows params.prefer.
  if (!vouched.empty() && std::isfinite(given) && !ScalesAgree(result.pixel_cm, given)) {
    result.warnings.push_back("the scale bar and the given resolution and scale differ by " +
                              Format("%.1f %%: the ", 100 * (result.pixel_cm / given - 1)) +
                              (params.prefer == Prefer::kBar ? "bar's" : "given") +
                              " pixel size is measured and the drawings say check");
  }
  // Every drawing then gets the refusal below instead of a measurement.
  if (vouched.empty() && std::isnan(given)) {
    result.warnings.push_back("no scale bar of known length and no scale given: nothing measured");
  }

  for (size_t i = 0; i < n; ++i) {
    const DrawingItem& item = layout.drawings[i];
    DrawingResult d;
    d.index = static_cast<int>(i) + 1;
    d.category = item.category;
    d.category_reason = item.reason;
    // The margin is 5 % of the larger side: 50 px for a 1000 px drawing, clipped to the plate.
    const int margin =
        static_cast<int>(std::lround(0.05 * std::max(item.box.width, item.box.height)));
    d.box = Grow(item.box, margin) & cv::Rect(0, 0, plate_bgr.cols, plate_bgr.rows);
    d.crop = plate_bgr(d.box).clone();
    // This marks ink in the crop that is not among this drawing's components, such as neighbouring
    // drawings, captions or bars. The 3 × 3 dilation also whitens their fringe before they are
    // painted out.
    cv::Mat others =
        (layout.labels(d.box) != 0) & ~MemberMask(layout.labels, d.box, item.components);
    cv::dilate(others, others, cv::Mat());
    d.crop.setTo(cv::Scalar(255, 255, 255), others);
    // Only the three nearest short lines are tried, and the first one that looks like a catalogue
    // number becomes the name. The crop margin is 30 % of the glyph height, so 12 px for 40 px
    // letters.
    if (reading) {
      for (size_t k = 0; k < item.text_lines.size() && k < 3; ++k) {
        const TextLine& line = layout.texts[static_cast<size_t>(item.text_lines[k])];
        const std::string text =
            reader->ReadLine(GreyCrop(plate_bgr, line.box, 0.3 * line.glyph_px), false);
        if (LooksLikeCatalogueNumber(text)) {
          d.name = text;
          break;
        }
      }
    }

    // Its bar: its own, else the page's; the nearest of them, and when they
    // disagree the drawing says check.
    const std::vector<int>& candidates = each_own ? own[i] : vouched;
    int bar = -1;
    double nearest = 0;
    bool bars_disagree = false;
    // The nearest bar is chosen by the plain box distance, not the doubled distance used for
    // assignment. bars_disagree is set when a candidate disagrees with the bar chosen so far at
    // that step.
    for (const int b : candidates) {
      const double pixel = result.bar_readings[static_cast<size_t>(b)].pixel_cm;
      if (!std::isfinite(pixel)) continue;
      const double distance = BoxDistance(layout.bars[static_cast<size_t>(b)].box, item.box);
      if (bar >= 0 && !ScalesAgree(pixel, result.bar_readings[static_cast<size_t>(bar)].pixel_cm)) {
        bars_disagree = true;
      }
      if (bar < 0 || distance < nearest) {
        bar = b;
        nearest = distance;
      }
    }
    // d.bar stays -1 unless some candidate has a finite pixel size.
    if (bar >= 0) {
      const ScaleReading& r = result.bar_readings[static_cast<size_t>(bar)];
      d.bar = bar;
      d.pixel_cm_bar = r.pixel_cm;
      d.bar_cm = r.bar_cm;
    }
    d.pixel_cm_given = given;
    const bool disagree = std::isfinite(d.pixel_cm_bar) && std::isfinite(given) &&
                          !ScalesAgree(d.pixel_cm_bar, given);
    // The bar wins when params.prefer is kBar or no size is given. Otherwise the given size is
    // used, and when neither exists pixel_cm stays NaN. With kGiven and both known, the given size
    // is measured, but `disagree` still marks the drawing check.
    if (std::isfinite(d.pixel_cm_bar) && (params.prefer == Prefer::kBar || std::isnan(given))) {
      d.pixel_cm = d.pixel_cm_bar;
      d.source = bar_source;
    } else if (std::isfinite(given)) {
      d.pixel_cm = given;
      d.source = PixelSource::kManifest;
    }
    if (std::isnan(d.pixel_cm)) {
      d.profile.refusal = "no pixel size: no scale bar of known length and no scale given";
    } else {
      profile::ProfileParams p;
      // Scale 1 with dpi = 2.54 / pixel_cm makes pixels map straight to real size: 0.008467 cm per
      // pixel gives 300 dpi.
      p.dpi = 2.54 / d.pixel_cm;
      p.scale = 1;
      p.category = d.category;
      p.side = std::nullopt;  // the measurement finds the section's side
      p.surface = params.surface;
      p.scale_error = params.scale_error;
      p.fill_percents = params.fill_percents;
      d.profile = profile::MeasureProfile(d.crop, p);
      if (disagree) {
        d.profile.confidence = profile::Confidence::kCheck;
        d.profile.warnings.emplace_back(profile::kWarnScaleDisagrees);
      }
      // A bar disagreement matters only when a bar's size is the one measured.
      if (bars_disagree && d.source != PixelSource::kManifest) {
        d.profile.confidence = profile::Confidence::kCheck;
        d.profile.warnings.emplace_back(profile::kWarnBarsDisagree);
      }
    }
    // When the measurement found no side, mirror is false.
    d.mirror = d.profile.side == profile::Side::kRight;
    // The side found against the layout's clear view of it: one of them is
    // wrong, and the capacity may be the exterior view's.
    if (d.profile.measured && d.profile.side && !d.profile.side_given && item.side_clear &&
        d.mirror != item.mirror) {
      d.profile.confidence = profile::Confidence::kCheck;
      if (!d.profile.HasWarning(profile::kWarnSideUncertain)) {
        d.profile.warnings.emplace_back(profile::kWarnSideUncertain);
      }
    }
    result.drawings.push_back(std::move(d));
  }

  // The page's skew, from a drawing's bar, or from most drawings: a drawing
  // turned upright by an angle far from it was misjudged.
  std::vector<double> skews;
  for (const DrawingResult& d : result.drawings) {
    if (d.profile.measured) skews.push_back(d.profile.geometry.skew_degrees);
  }
  double median_skew = kNaN;
  // A median needs at least three measured drawings. For an even count, nth_element picks the
  // upper middle: of four skews, the third smallest.
  if (skews.size() >= 3) {
    std::nth_element(skews.begin(), skews.begin() + static_cast<long>(skews.size() / 2),
                     skews.end());
    median_skew = skews[skews.size() / 2];
  }
  for (DrawingResult& d : result.drawings) {
    // Precedence is the drawing's own bar's angle, then the first bar on the page, and only on a
    // page with no bars, the median.
    double page_skew = median_skew;
    if (d.bar >= 0) {
      page_skew = layout.bars[static_cast<size_t>(d.bar)].angle_degrees;
    } else if (!layout.bars.empty()) {
      page_skew = layout.bars.front().angle_degrees;
    }
    if (!d.profile.measured || std::isnan(page_skew)) continue;
    const double skew = d.profile.geometry.skew_degrees;
    // A skew equal to the page's with the opposite sign also passes. With the page at 2° and a
    // skew of -2.3°, the smaller difference is 0.3°, so there is no warning.
    if (std::min(std::abs(skew - page_skew), std::abs(skew + page_skew)) > kMaxSkewApartDegrees) {
      d.profile.confidence = profile::Confidence::kCheck;
      d.profile.warnings.emplace_back(profile::kWarnSkewApart);
    }
  }
  return result;
}

cv::Mat DrawOverview(const cv::Mat& plate_bgr, const PlateResult& result) {
  cv::Mat out = plate_bgr.clone();
  // Sizes scale with the plate: a 6000 px side gives unit 4, a line thickness of 8 and a font
  // scale of 3.6.
  const double unit = std::max(plate_bgr.cols, plate_bgr.rows) / 1500.0;
  const int thick = std::max(1, static_cast<int>(std::lround(2 * unit)));
  const double font = 0.9 * unit;
  // Each label is shifted so it stays inside the image width and below the top edge, and it is
  // drawn over a white box to stay legible on ink.
  auto label = [&](const std::string& text, cv::Point at, const cv::Scalar& colour) {
    int base = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, font, thick, &base);
    at.x = std::clamp(at.x, 0, std::max(0, out.cols - size.width - thick));
    at.y = std::max(at.y, size.height + thick);
    cv::rectangle(out,
                  cv::Rect(at.x - thick, at.y - size.height - thick, size.width + 2 * thick,
                           size.height + base + 2 * thick),
                  cv::Scalar(255, 255, 255), cv::FILLED);
    cv::putText(out, text, at, cv::FONT_HERSHEY_SIMPLEX, font, colour, thick, cv::LINE_AA);
  };
  // Layers are drawn in this order, text lines, ink set aside, drawings and then bars, so later
  // ones cover earlier ones. Colours are BGR.
  for (const TextLine& line : result.layout.texts) {
    cv::rectangle(out, line.box, cv::Scalar(160, 160, 160), std::max(1, thick / 2));
  }
  for (const DrawingItem& d : result.layout.set_aside) {
    cv::rectangle(out, d.box, cv::Scalar(150, 150, 150), std::max(1, thick / 2));
    label("set aside", cv::Point(d.box.x + thick, d.box.y + static_cast<int>(25 * unit)),
          cv::Scalar(130, 130, 130));
  }
  for (const DrawingResult& d : result.drawings) {
    const cv::Scalar colour = d.profile.measured ? cv::Scalar(0, 160, 0) : cv::Scalar(0, 0, 220);
    cv::rectangle(out, d.box, colour, thick);
    std::string text = std::to_string(d.index) + ": cat " + std::to_string(d.category);
    if (d.profile.side) text += std::string(" ") + std::string(profile::SideName(*d.profile.side));
    if (!d.name.empty()) text += " \"" + d.name + "\"";
    label(text, cv::Point(d.box.x + thick, d.box.y + static_cast<int>(25 * unit)), colour);
  }
  for (size_t b = 0; b < result.layout.bars.size(); ++b) {
    const ScaleBar& bar = result.layout.bars[b];
    cv::rectangle(out, Grow(bar.box, thick * 2), cv::Scalar(220, 80, 0), thick);
    // Graduation ticks are drawn under the bar, from 2 to 6 line thicknesses below its box.
    for (const double x : bar.graduations) {
      const int gx = static_cast<int>(std::lround(x));
      cv::line(out, cv::Point(gx, bar.box.br().y + 2 * thick),
               cv::Point(gx, bar.box.br().y + 6 * thick), cv::Scalar(220, 80, 0), thick);
    }
    std::string text = Format("%.1f px", bar.length_px);
    // Without a reading for this bar only the pixel length is shown. An unvouched bar shows "?
    // cm".
    if (b < result.bar_readings.size()) {
      const ScaleReading& r = result.bar_readings[b];
      text = (std::isfinite(r.pixel_cm) ? Format("%g cm = ", r.bar_cm) : std::string("? cm = ")) +
             text;
    }
    label(text, cv::Point(bar.box.x, bar.box.br().y + static_cast<int>(30 * unit)),
          cv::Scalar(220, 80, 0));
  }
  return out;
}

}  // namespace orvello::plates
