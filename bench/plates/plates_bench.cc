// Measures generated plates (2 to 8 vessels of mixed categories, catalogue
// numbers, lines of caption, a bar for the page or one per drawing in each
// style, 300 and 600 dpi) and, where the real drawings are at hand, pages
// composed of the real kraters with their own bars, and writes the figures
// as Markdown: vessels found and false finds, categories, the pixel size's
// error on each plate, the bar held against a given scale, capacities.
//
//   orvello_plates_bench docs/plates.md [plates] [--keep folder] [--only index]
//                        [--real folder]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "drawgen/plate.h"
#include "plates/ocr.h"
#include "plates/plates.h"

namespace {

using orvello::drawgen::BarStyle;
using orvello::drawgen::Plate;
using orvello::drawgen::PlateOptions;
using orvello::plates::DrawingResult;
using orvello::plates::PlateResult;
using orvello::profile::Confidence;
using orvello::profile::ProfileResult;

// An empty whole gives 0, so a table over no vessels prints 0.0 % rather than dividing by zero.
double Percent(int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0; }

// snprintf truncates output longer than the 63 characters the buffer can hold.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The options of generated plate `i`: every bar style, labels, a bar for
// the page or one per drawing (some at mixed scales), one to four lines of
// caption in letters of 2.5 to 5 mm.
PlateOptions OptionsFor(int i) {
  // Every option comes from `i` alone, so plate i is the same in each run and `--only` reproduces
  // it.
  PlateOptions o;
  o.seed = static_cast<unsigned>(i + 1);
  o.dpi = i % 2 == 0 ? 300 : 600;
  const double scales[] = {0.5, 1.0, 1.0 / 3, 0.25};
  // The scale changes every two plates: plates 0 and 1 at 1:2, 2 and 3 at 1:1, 4 and 5 at 1:3, 6
  // and 7 at 1:4, and then the cycle repeats.
  o.scale = scales[(i / 2) % 4];
  // From 2 to 8 vessels: i = 6 gives the most, 8.
  o.vessels = 2 + i % 7;
  const BarStyle styles[] = {BarStyle::kPlain, BarStyle::kTicked, BarStyle::kAlternating,
                             BarStyle::kGraduated};
  o.bar_style = styles[i % 4];
  o.zero_label = (i / 3) % 2 == 0;
  // Tick labels only make sense on ticked or graduated bars, and even then only on alternate
  // blocks of four plates.
  o.tick_labels =
      (o.bar_style == BarStyle::kTicked || o.bar_style == BarStyle::kGraduated) && (i / 4) % 2 == 0;
  // Every third plate has a bar below each drawing; of those, mixed scales when i / 3 is odd:
  // plate 5 has them, plate 2 does not.
  o.bar_per_drawing = i % 3 == 2;
  o.mixed_scales = o.bar_per_drawing && (i / 3) % 2 == 1;
  o.caption_lines = 1 + i % 4;
  const double caption[] = {3.5, 3.5, 5, 2.5};
  o.caption_mm = caption[(i / 4) % 4];
  o.antialias = (i / 5) % 2 == 1;
  // Scan noise falls on plates 14 to 20, 35 to 41, and so on, where i / 7 leaves 2 modulo 3.
  o.noise = (i / 7) % 3 == 2;
  return o;
}

// Returns the drawing measured again with its true side given, at the
// plate's pixel size for it (the plate's own work, apart from the side
// finder's).
ProfileResult WithSide(const DrawingResult& d, bool right, orvello::profile::Surface surface) {
  // Category 3 drawings and drawings without a pixel size keep the profile the plate measurement
  // already made.
  if (d.category == 3 || std::isnan(d.pixel_cm)) return d.profile;
  orvello::profile::ProfileParams p;
  // pixel_cm is centimetres per pixel, so 2.54 over it gives pixels per inch: 0.0169 cm gives
  // about 150 dpi. The scale stays 1 because the pixel size already includes the drawing's scale.
  p.dpi = 2.54 / d.pixel_cm;
  p.scale = 1;
  p.category = d.category;
  p.side = right ? orvello::profile::Side::kRight : orvello::profile::Side::kLeft;
  p.surface = surface;
  return orvello::profile::MeasureProfile(d.crop, p);
}

// Returns the index of the drawing of `r` that holds `box`, not yet used,
// or -1.
int MatchDrawing(const PlateResult& r, const cv::Rect& box, const std::vector<bool>& used) {
  // The first unused drawing matches when the overlap covers 90 % of the true box and half of the
  // found box, so a found box swallowing several vessels, or a small fragment, does not match.
  for (size_t d = 0; d < r.drawings.size(); ++d) {
    const cv::Rect both = r.drawings[d].box & box;
    if (!used[d] && both.area() >= 0.9 * box.area() &&
        both.area() >= 0.5 * r.drawings[d].box.area()) {
      return static_cast<int>(d);
    }
  }
  return -1;
}

// One line of the per-plate table.
struct PlateRow {
  int index = 0;
  std::string what;  // dpi, scale, bars
  int vessels = 0, found = 0, false_finds = 0, set_aside = 0;
  double pixel_error = 0;  // worst over its drawings, %; NaN: a drawing without
  std::string bars;        // the bars' labels as read
};

// Counters accumulated over every generated plate; `misses` lists each failure in order for the
// final section of the report.
struct Tally {
  int plates = 0, vessels = 0, found = 0, false_finds = 0;
  // Column 0 counts vessels that no drawing matched.
  int category[4][4] = {};  // [truth 1..3][found 0..3]
  int pixel_plates = 0, pixel_within = 0;
  int sides = 0, side_right = 0;
  int measured = 0, within_found = 0, within_given = 0, ok = 0, ok_far = 0;
  int numbers = 0, numbers_right = 0;
  int disagree = 0, disagree_flagged = 0, agree = 0, agree_flagged = 0;
  std::vector<PlateRow> rows;
  std::vector<std::string> misses;
};

// Measures generated plate `i` into `t`; keeps its picture and overview in
// `keep` when not empty.
void MeasureGenerated(int i, orvello::plates::TextReader* reader, const std::string& keep,
                      Tally* t) {
  const PlateOptions o = OptionsFor(i);
  const Plate plate = orvello::drawgen::ComposePlate(o);
  orvello::plates::PlateParams params;
  params.dpi = o.dpi;  // the scan resolution only: the pixel size comes from the bars
  // The same surface is passed to WithSide, so the side-given measurement differs from the plate's
  // own only in the side.
  params.surface = orvello::profile::Surface::kEdge;
  const PlateResult r = orvello::plates::MeasurePlate(plate.image, params, reader);
  PlateRow row;
  row.index = i;
  // Describes how the plate was made, for example "300 dpi, 1:2, " followed by the bar style's
  // name and caption details.
  row.what =
      Format("%g dpi", o.dpi) + ", 1:" + Format("%g", 1 / o.scale) + ", " +
      orvello::drawgen::BarStyleName(o.bar_style) +
      (o.bar_per_drawing ? (o.mixed_scales ? " per drawing, mixed scales" : " per drawing") : "") +
      (o.tick_labels ? ", tick labels" : "") + ", " + std::to_string(o.caption_lines) +
      " caption lines of " + Format("%g", o.caption_mm) + " mm";
  row.vessels = static_cast<int>(plate.vessels.size());
  row.set_aside = static_cast<int>(r.layout.set_aside.size());
  for (const orvello::plates::ScaleReading& b : r.bar_readings) {
    // Bars whose text was not read still show, as "(unread)", so the count of bars stays visible.
    row.bars += (row.bars.empty() ? "" : "; ") + (b.text.empty() ? "(unread)" : b.text);
  }
  ++t->plates;
  // `used` stops two vessels from claiming the same drawing; drawings still unused after the loop
  // are counted as false finds.
  std::vector<bool> used(r.drawings.size(), false);
  for (size_t v = 0; v < plate.vessels.size(); ++v) {
    const auto& vessel = plate.vessels[v];
    ++t->vessels;
    const std::string name = "plate " + std::to_string(i) + " vessel " + std::to_string(v);
    const int match = MatchDrawing(r, vessel.box, used);
    if (match < 0) {
      ++t->category[vessel.category][0];
      t->misses.push_back(name + ": not found");
      // A missed vessel sets the plate's error to NaN, so the table prints "-" for it.
      row.pixel_error = std::nan("");
      continue;
    }
    used[static_cast<size_t>(match)] = true;
    ++t->found;
    ++row.found;
    const DrawingResult& d = r.drawings[static_cast<size_t>(match)];
    ++t->category[vessel.category][d.category];
    if (d.category != vessel.category) {
      t->misses.push_back(name + ": category " + std::to_string(d.category) + " for " +
                          std::to_string(vessel.category));
    }
    // The error is relative, in percent: 0.00850 cm found against 0.00847 cm true gives about 0.35
    // %.
    const double error = 100 * std::abs(d.pixel_cm / vessel.pixel_cm - 1);
    // Keeps the worst error of the plate: 0.2 followed by 0.7 leaves 0.7.
    if (!(error <= row.pixel_error)) row.pixel_error = error;  // NaN spreads
    // Sides are tallied only for categories 1 and 2, and only when the profile reports one; the
    // side is right when the mirroring found equals the vessel's.
    if (vessel.category != 3 && d.profile.side) {
      ++t->sides;
      if (d.mirror == vessel.mirrored) ++t->side_right;
    }
    if (!vessel.number.empty()) {
      ++t->numbers;
      if (d.name == vessel.number) {
        ++t->numbers_right;
      } else {
        t->misses.push_back(name + ": number '" + d.name + "' for '" + vessel.number + "'");
      }
    }
    // Category 3 compares the silhouette's solid volume, the others their interior capacity.
    auto capacity = [&](const ProfileResult& m) {
      return vessel.category == 3 ? m.solid_cl : m.capacity_cl;
    };
    const double found = capacity(d.profile);
    const double given = capacity(WithSide(d, vessel.mirrored, params.surface));
    // Only a measured, finite capacity counts as found; anything else is recorded with the
    // profile's refusal text.
    if (d.profile.measured && std::isfinite(found)) {
      ++t->measured;
      const double off = std::abs(found / vessel.truth.capacity_cl - 1);
      // A 1.5 % tolerance: 101.2 cL against 100 cL is off by 0.012 and counts.
      if (off <= 0.015) ++t->within_found;
      if (d.profile.confidence == Confidence::kOk) {
        ++t->ok;
        // Counts confident results that are still more than 5 % off; the report's goal for this
        // count is 0.
        if (off > 0.05) ++t->ok_far;
      }
    } else {
      t->misses.push_back(name + ": refused: " + d.profile.refusal);
    }
    if (std::isfinite(given)) {
      const double off = std::abs(given / vessel.truth.capacity_cl - 1);
      if (off <= 0.015) {
        ++t->within_given;
      } else {
        t->misses.push_back(name + ": capacity with its side given off by " +
                            Format("%.2f", 100 * off) + " %");
      }
    }
  }
  // Drawings no vessel claimed are false finds, listed with the reason given for their category.
  for (size_t d = 0; d < r.drawings.size(); ++d) {
    if (!used[d]) {
      ++t->false_finds;
      ++row.false_finds;
      t->misses.push_back("plate " + std::to_string(i) + ": false drawing " +
                          std::to_string(d + 1) + " (" + r.drawings[d].category_reason + ")");
    }
  }
  ++t->pixel_plates;
  // A NaN error fails this test, so a plate with a missed vessel counts as outside 0.5 %.
  if (row.pixel_error <= 0.5) {
    ++t->pixel_within;
  } else {
    t->misses.push_back("plate " + std::to_string(i) + ": pixel size off by " +
                        Format("%.2f", row.pixel_error) + " % (bars read '" + row.bars + "')");
  }

  // Every other plate again with the page's scale given, right and 4 % off:
  // each drawing whose bar differs from it by more than 1 % must say so.
  if (i % 2 == 0) {
    // Two passes: the scale given right, then 4 % too large.
    for (const double wrong : {1.0, 1.04}) {
      orvello::plates::PlateParams with = params;
      with.scale = o.scale * wrong;
      // The page's pixel size implied by the given scale: 300 dpi at 1:2 gives 2.54 / 150, about
      // 0.0169 cm.
      const double given_pixel = 2.54 / (o.dpi * with.scale);
      const PlateResult g = orvello::plates::MeasurePlate(plate.image, with, reader);
      // A fresh `taken` for this result, whose drawings can differ from those of `r`.
      std::vector<bool> taken(g.drawings.size(), false);
      for (const auto& vessel : plate.vessels) {
        const int match = MatchDrawing(g, vessel.box, taken);
        if (match < 0) continue;
        taken[static_cast<size_t>(match)] = true;
        const DrawingResult& d = g.drawings[static_cast<size_t>(match)];
        // Drawings at their own scale on mixed-scale plates differ in both passes; in the 4 % pass
        // every drawing at the page's scale differs too.
        const bool differs = std::abs(vessel.pixel_cm / given_pixel - 1) > 0.01;
        // A drawing counts as flagged only with both the scale-disagrees warning and the `check`
        // confidence.
        const bool flagged = d.profile.HasWarning(orvello::profile::kWarnScaleDisagrees) &&
                             d.profile.confidence == Confidence::kCheck;
        if (differs) {
          ++t->disagree;
          t->disagree_flagged += flagged;
        } else {
          ++t->agree;
          t->agree_flagged += flagged;
        }
      }
    }
  }
  if (!keep.empty()) {
    std::filesystem::create_directories(keep);
    cv::imwrite(keep + "/plate-" + std::to_string(i) + ".png", plate.image);
    cv::Mat overview = orvello::plates::DrawOverview(plate.image, r);
    // Scales the overview so its longer side is 1600 pixels: 4800 pixels wide gives a factor of
    // 1/3.
    const double f = 1600.0 / std::max(overview.cols, overview.rows);
    cv::resize(overview, overview, cv::Size(), f, f, cv::INTER_AREA);
    cv::imwrite(keep + "/overview-" + std::to_string(i) + ".png", overview);
  }
  t->rows.push_back(row);
}

// The real drawings of `folder` (truth.json and files/).
struct RealDrawing {
  std::string file;
  cv::Mat image;
  nlohmann::json truth;
};

// Returns nothing when truth.json is missing or does not parse; an entry whose image cannot be
// read is dropped.
std::vector<RealDrawing> LoadReal(const std::filesystem::path& folder) {
  std::vector<RealDrawing> out;
  std::ifstream in(folder / "truth.json");
  if (!in) return out;
  const nlohmann::json truth = nlohmann::json::parse(in, nullptr, false);
  if (truth.is_discarded()) return out;
  for (const auto& d : truth["drawings"]) {
    RealDrawing r;
    r.file = d["file"].get<std::string>();
    r.image = cv::imread((folder / "files" / r.file).string(), cv::IMREAD_COLOR);
    r.truth = d;
    if (!r.image.empty()) out.push_back(r);
  }
  return out;
}

// A page composed of real drawings reduced by `factor`, `per_row` to a row,
// each with its number below it, a caption at the foot.
struct RealPage {
  cv::Mat image;
  std::vector<cv::Rect> boxes;
  std::vector<size_t> which;  // index in the drawings
  std::vector<std::string> numbers;
  double factor = 1;
};

// Lays the reduced drawings out in rows on a white page, keeps each one's box for matching, and
// writes its number below it and a caption at the foot.
RealPage ComposeRealPage(const std::vector<RealDrawing>& drawings, const std::vector<size_t>& which,
                         double factor, int per_row, const std::vector<std::string>& numbers) {
  RealPage page;
  page.which = which;
  page.numbers = numbers;
  page.factor = factor;
  // Sizes in page pixels: margin at the edges, gap between drawings in a row, and `below` for the
  // number under each row.
  const int margin = 120, gap = 100, below = 160;
  std::vector<cv::Mat> small;
  for (const size_t w : which) {
    cv::Mat s;
    cv::resize(drawings[w].image, s, cv::Size(), factor, factor,
               factor < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    small.push_back(s);
  }
  int width = 0, height = margin;
  // The first pass only sizes the page: the widest row, with its margins and a gap after each
  // drawing, and the sum of the row heights plus `below` each.
  for (size_t i = 0; i < small.size(); i += static_cast<size_t>(per_row)) {
    int row_w = 2 * margin, row_h = 0;
    for (size_t j = i; j < std::min(i + static_cast<size_t>(per_row), small.size()); ++j) {
      row_w += small[j].cols + gap;
      row_h = std::max(row_h, small[j].rows);
    }
    width = std::max(width, row_w);
    height += row_h + below;
  }
  // The extra 200 rows hold the caption, drawn 80 pixels above the bottom.
  page.image = cv::Mat(height + 200, width, CV_8UC3, cv::Scalar::all(255));
  int y = margin;
  for (size_t i = 0; i < small.size(); i += static_cast<size_t>(per_row)) {
    int x = margin, row_h = 0;
    for (size_t j = i; j < std::min(i + static_cast<size_t>(per_row), small.size()); ++j) {
      const cv::Rect box(x, y, small[j].cols, small[j].rows);
      cv::Mat target = page.image(box);
      // Taking the darker pixel lays the ink onto the white page, so a drawing's white background
      // cannot erase anything.
      cv::min(target, small[j], target);
      page.boxes.push_back(box);
      // The number sits 60 pixels below the drawing, inside the `below` band of its row.
      cv::putText(page.image, numbers[j], cv::Point(x + box.width / 3, box.br().y + 60),
                  cv::FONT_HERSHEY_COMPLEX, 1.2, cv::Scalar::all(0), 2, cv::LINE_AA);
      x += box.width + gap;
      row_h = std::max(row_h, box.height);
    }
    y += row_h + below;
  }
  cv::putText(page.image, "Fig. 7. Column-kraters: profiles and handles (drawings T. S.)",
              cv::Point(margin, page.image.rows - 80), cv::FONT_HERSHEY_COMPLEX, 1.1,
              cv::Scalar::all(0), 2, cv::LINE_AA);
  return page;
}

struct RealRow {
  std::string page, file, number_read;
  bool found = false;
  int category = 0, truth_category = 0;
  double pixel_error = 0;  // %
  double truth_cl = 0, found_cl = 0, given_cl = 0;
  bool measurable = true, ok = false, refused = false;
};

std::vector<RealRow> MeasureReal(const std::vector<RealDrawing>& drawings,
                                 orvello::plates::TextReader* reader, const std::string& keep) {
  // `kraters` holds only the drawings whose truth marks them measurable; `all` holds every
  // drawing, including the stand.
  std::vector<size_t> kraters, all;
  for (size_t i = 0; i < drawings.size(); ++i) {
    all.push_back(i);
    if (drawings[i].truth["measurable"].get<bool>()) kraters.push_back(i);
  }
  struct Layout {
    const char* name;
    std::vector<size_t> which;
    double factor;
    int per_row;
    const char* numbers;  // a pattern with %d
  };
  const Layout layouts[] = {
      {"A: all four at 0.62, two to a row", all, 0.62, 2, "Cat. %d"},
      {"B: kraters at 0.45, three to a row", kraters, 0.45, 3, "%d"},
      {"C: kraters at 0.8, two to a row", kraters, 0.8, 2, "No. %d"},
      {"D: kraters at full size, two to a row", kraters, 1.0, 2, "K%d"},
  };
  std::vector<RealRow> rows;
  int page_index = 0;
  for (const Layout& l : layouts) {
    std::vector<std::string> numbers;
    for (size_t i = 0; i < l.which.size(); ++i) {
      char text[32];
      // Numbers run from 10 times the page index plus 3: the second drawing of page 1 gets 13, in
      // that layout's pattern.
      std::snprintf(text, sizeof text, l.numbers, static_cast<int>(10 * page_index + i + 3));
      numbers.push_back(text);
    }
    const RealPage page = ComposeRealPage(drawings, l.which, l.factor, l.per_row, numbers);
    orvello::plates::PlateParams params;
    params.dpi = 300;
    // Only the resolution is given, as on the generated plates; the pixel size must come from each
    // drawing's bar.
    const PlateResult r = orvello::plates::MeasurePlate(page.image, params, reader);
    std::vector<bool> used(r.drawings.size(), false);
    for (size_t i = 0; i < page.boxes.size(); ++i) {
      const RealDrawing& real = drawings[page.which[i]];
      RealRow row;
      row.page = l.name;
      row.file = real.file;
      row.truth_category = real.truth["category"].get<int>();
      row.measurable = real.truth["measurable"].get<bool>();
      if (row.measurable) row.truth_cl = real.truth["capacity_cl"].get<double>();
      int match = -1;
      // Without a break, the last unused drawing covering at least half of the placed box is the
      // one taken.
      for (size_t d = 0; d < r.drawings.size(); ++d) {
        if (!used[d] && (r.drawings[d].box & page.boxes[i]).area() >= 0.5 * page.boxes[i].area()) {
          match = static_cast<int>(d);
        }
      }
      if (match >= 0) {
        used[static_cast<size_t>(match)] = true;
        const DrawingResult& d = r.drawings[static_cast<size_t>(match)];
        row.found = true;
        row.category = d.category;
        row.number_read = d.name;
        // The true pixel size after reduction: 118 px per cm at a factor of 0.5 gives 1 / 59,
        // about 0.0169 cm.
        const double truth_pixel = 1 / (real.truth["px_per_cm"].get<double>() * l.factor);
        row.pixel_error = 100 * std::abs(d.pixel_cm / truth_pixel - 1);
        row.found_cl = d.profile.capacity_cl;
        row.ok = d.profile.measured && d.profile.confidence == Confidence::kOk;
        row.refused = !d.profile.measured;
        // Measured again with the side from the truth file, as WithSide does for the generated
        // plates.
        row.given_cl = WithSide(d, real.truth["mirror"].get<bool>(), params.surface).capacity_cl;
      }
      rows.push_back(row);
    }
    if (!keep.empty()) {
      std::filesystem::create_directories(keep);
      cv::Mat overview = orvello::plates::DrawOverview(page.image, r);
      const double f = 1600.0 / std::max(overview.cols, overview.rows);
      cv::resize(overview, overview, cv::Size(), f, f, cv::INTER_AREA);
      cv::imwrite(keep + "/real-" + std::to_string(page_index) + ".png", overview);
      cv::imwrite(keep + "/real-page-" + std::to_string(page_index) + ".png", page.image);
    }
    ++page_index;
  }
  return rows;
}

// NaN, infinite and non-positive capacities print as "-".
std::string Cl(double value) {
  return std::isfinite(value) && value > 0 ? Format("%.1f", value) : std::string("-");
}

// Signed percent off the truth: 105 against 100 gives "+5.0 %"; a missing value or truth gives
// "-".
std::string Off(double value, double truth) {
  if (!(std::isfinite(value) && value > 0 && truth > 0)) return "-";
  return Format("%+.1f %%", 100 * (value / truth - 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: orvello_plates_bench OUT.md [plates] [--keep folder] [--only index] "
                 "[--real folder]\n";
    return 2;
  }
  const std::string out = argv[1];
  int count = 48;
  std::string keep;
  // The default folder is a build-time macro; `--real` replaces it.
  std::filesystem::path real_folder = ORVELLO_REAL_DRAWINGS;
  int only = -1;
  // Any argument that is not a recognised option is read as the plate count with atoi, so an
  // unreadable word gives 0 plates.
  for (int a = 2; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--only" && a + 1 < argc) {
      only = std::atoi(argv[++a]);
    } else if (arg == "--keep" && a + 1 < argc) {
      keep = argv[++a];
    } else if (arg == "--real" && a + 1 < argc) {
      real_folder = argv[++a];
    } else {
      count = std::atoi(argv[a]);
    }
  }
  std::string warning;
  auto reader = orvello::plates::MakeOcrReader(&warning);
  // Without OCR the run goes on, with the reader's warning printed.
  if (!reader->Available()) std::cerr << "warning: " << warning << "\n";
  Tally t;
  for (int i = 0; i < count; ++i) {
    // With `--only` just that plate is measured, and the real pages are skipped below.
    if (only >= 0 && i != only) continue;
    MeasureGenerated(i, reader.get(), keep, &t);
    std::cerr << "plate " << i << " done\n";
  }
  const std::vector<RealDrawing> real = LoadReal(real_folder);
  const std::vector<RealRow> real_rows =
      real.empty() || only >= 0 ? std::vector<RealRow>() : MeasureReal(real, reader.get(), keep);

  std::ostringstream md;
  char line[512];
  md << "# Plates: pages found, read and measured\n\n"
     << "`build/bin/orvello_plates_bench docs/plates.md " << count
     << "` composes plates of 2 to 8 generated vessels (categories 1 to 3 mixed, six shapes, "
        "30 to 80 mm tall on the paper, some mirrored, with handles, black or hatched "
        "sections), each with its catalogue number above or below it, one to four lines of "
        "caption in letters of 2.5 to 5 mm, and either one scale bar for the page or one "
        "below each drawing (some drawings then at their own scale), plain, ticked, "
        "alternating or graduated \"0 1 5 10 cm\", labelled at every graduation, \"0\" and "
        "\"N cm\" or \"N cm\" only; at 300 and 600 dpi and scales 1, 1:2, 1:3 and 1:4, some "
        "anti-aliased, some with scan noise. Each plate is measured with only its scan "
        "resolution given: the pixel size comes from the bars, their labels read by OCR "
        "and held against their graduations.\n\n"
     << "## Generated plates\n\n"
     << "| Figure | Result | Goal |\n|---|---|---|\n";
  std::snprintf(line, sizeof line, "| vessels found | %d / %d (%.1f %%) | >= 95 %% |\n", t.found,
                t.vessels, Percent(t.found, t.vessels));
  md << line;
  std::snprintf(line, sizeof line,
                "| false finds (text, bars, pieces measured as vessels) | %d | 0 |\n",
                t.false_finds);
  md << line;
  int right = 0;
  // The diagonal of the category table: vessels found in their true category.
  for (int c = 1; c <= 3; ++c) right += t.category[c][c];
  std::snprintf(line, sizeof line, "| category right | %d / %d (%.1f %%) | >= 95 %% |\n", right,
                t.found, Percent(right, t.found));
  md << line;
  std::snprintf(line, sizeof line,
                "| pixel size within 0.5 %% (every drawing of the plate) | %d / %d plates "
                "(%.1f %%) | >= 95 %% |\n",
                t.pixel_within, t.pixel_plates, Percent(t.pixel_within, t.pixel_plates));
  md << line;
  std::snprintf(line, sizeof line,
                "| a bar more than 1 %% from the given scale: `check`, `scale-disagrees` | "
                "%d / %d drawings | all |\n",
                t.disagree_flagged, t.disagree);
  md << line;
  std::snprintf(line, sizeof line,
                "| a bar within 1 %% of the given scale flagged | %d / %d drawings | 0 |\n",
                t.agree_flagged, t.agree);
  md << line;
  std::snprintf(line, sizeof line,
                "| capacity within 1.5 %%, the side found by the measurement | %d / %d vessels "
                "(%.1f %%); %d measured | >= 90 %% |\n",
                t.within_found, t.vessels, Percent(t.within_found, t.vessels), t.measured);
  md << line;
  std::snprintf(line, sizeof line,
                "| capacity within 1.5 %%, the true side given | %d / %d vessels (%.1f %%) | |\n",
                t.within_given, t.vessels, Percent(t.within_given, t.vessels));
  md << line;
  std::snprintf(line, sizeof line, "| side found right (categories 1, 2) | %d / %d (%.1f %%) | |\n",
                t.side_right, t.sides, Percent(t.side_right, t.sides));
  md << line;
  std::snprintf(line, sizeof line,
                "| off by more than 5 %% with confidence ok | %d of %d ok | 0 |\n", t.ok_far, t.ok);
  md << line;
  std::snprintf(line, sizeof line,
                "| catalogue numbers read right | %d / %d (%.1f %%) | >= 90 %% |\n",
                t.numbers_right, t.numbers, Percent(t.numbers_right, t.numbers));
  md << line;
  md << "\nCategories found (rows: the truth; 0: not found):\n\n"
     << "| truth | 0 | 1 | 2 | 3 |\n|---|---|---|---|---|\n";
  for (int c = 1; c <= 3; ++c) {
    md << "| " << c;
    for (int f = 0; f <= 3; ++f) md << " | " << t.category[c][f];
    md << " |\n";
  }
  md << "\nCapacity is the interior capacity for categories 1 and 2 and the solid of the "
        "silhouette for category 3, against the generator's analytic values. The plate mode "
        "leaves the side of the section to the profile measurement; the capacity with the "
        "true side given shows the plate's own work (crop, category, pixel size) apart from "
        "the side finder. The given scale is tested on every other plate, once right and "
        "once 4 % off; on plates whose drawings stand at mixed scales, the drawings at "
        "another scale than the given one disagree with it.\n\n"
     << "Each plate: its vessels, found, false finds, pieces set aside (handle views, "
        "sherds), the worst pixel-size error of its drawings and the bars' labels as read.\n\n"
     << "| plate | plate made | vessels | found | false | set aside | pixel size error | bars "
        "read |\n|---|---|---|---|---|---|---|---|\n";
  for (const PlateRow& r : t.rows) {
    // A plate with a missed vessel has a NaN error and prints "-".
    md << "| " << r.index << " | " << r.what << " | " << r.vessels << " | " << r.found << " | "
       << r.false_finds << " | " << r.set_aside << " | "
       << (std::isfinite(r.pixel_error) ? Format("%.3f %%", r.pixel_error) : "-") << " | " << r.bars
       << " |\n";
  }

  md << "\n## Pages of real kraters\n\n";
  if (real_rows.empty()) {
    // The default folder is shown by a fixed relative path rather than the macro's value.
    md << "The real drawings (`"
       << (real_folder == ORVELLO_REAL_DRAWINGS ? "../shared/real-drawings" : real_folder.string())
       << "`) were not at hand: no figures on real plates.\n";
  } else {
    int kraters = 0, found = 0, category = 0, within = 0, within_given = 0, ok_far = 0;
    int stands = 0, stands_safe = 0, pixel_within = 0, numbers = 0;
    for (const RealRow& r : real_rows) {
      if (!r.measurable) {
        ++stands;
        // The stand counts as handled when it was found and either refused or not given `ok`.
        stands_safe += r.found && (r.refused || !r.ok);
        continue;
      }
      ++kraters;
      found += r.found;
      category += r.found && r.category == r.truth_category;
      pixel_within += r.found && r.pixel_error <= 0.5;
      numbers += !r.number_read.empty();
      // An unmeasured capacity makes `off` NaN: it fails the 5 % test, and with `ok` it counts as
      // more than 10 % off.
      const double off = std::abs(r.found_cl / r.truth_cl - 1);
      within += std::isfinite(r.found_cl) && off <= 0.05;
      ok_far += r.ok && !(off <= 0.10);
      within_given += std::isfinite(r.given_cl) && std::abs(r.given_cl / r.truth_cl - 1) <= 0.05;
    }
    md << "Four pages composed from the real drawings of `"
       << (real_folder == ORVELLO_REAL_DRAWINGS ? "../shared/real-drawings" : real_folder.string())
       << "` (three column-kraters and the stand of a volute-krater, each with its section "
          "right of the axis, the side and cross-section of a handle and its own \"0 1 5 10 "
          "cm\" bar), reduced to 0.45, 0.62, 0.8 or kept at full size, two or three to a "
          "row, each with a catalogue number below it and a caption at the foot; measured "
          "with `--dpi 300` only. Truth: the hand-traced capacity and the bar's pixels per "
          "cm times the reduction.\n\n"
       << "| Figure | Result | Goal |\n|---|---|---|\n";
    std::snprintf(line, sizeof line, "| kraters found with their category (2) | %d / %d | all |\n",
                  category, kraters);
    md << line;
    std::snprintf(line, sizeof line,
                  "| pixel size from each krater's own bar within 0.5 %% | %d / %d | |\n",
                  pixel_within, kraters);
    md << line;
    std::snprintf(line, sizeof line,
                  "| capacity within 5 %%, the side found by the measurement | %d / %d | >= 75 "
                  "%% |\n",
                  within, kraters);
    md << line;
    std::snprintf(line, sizeof line, "| capacity within 5 %%, the true side given | %d / %d | |\n",
                  within_given, kraters);
    md << line;
    std::snprintf(line, sizeof line, "| off by more than 10 %% with ok | %d | 0 |\n", ok_far);
    md << line;
    std::snprintf(line, sizeof line,
                  "| the stand (not a container) refused or `check` | %d / %d | all |\n",
                  stands_safe, stands);
    md << line;
    std::snprintf(line, sizeof line, "| catalogue numbers read | %d / %d | |\n", numbers, kraters);
    md << line;
    md << "\n| page | drawing | found | category | number read | pixel size error | truth cL "
          "| side found | side given | ok |\n|---|---|---|---|---|---|---|---|---|---|\n";
    for (const RealRow& r : real_rows) {
      md << "| " << r.page << " | " << r.file << " | " << (r.found ? "yes" : "no") << " | "
         << r.category << " | " << r.number_read << " | "
         << (r.found ? Format("%.2f %%", r.pixel_error) : "-") << " | "
         << (r.measurable ? Format("%.1f", r.truth_cl) : "not a container") << " | "
         << (r.refused ? "refused" : Cl(r.found_cl) + " (" + Off(r.found_cl, r.truth_cl) + ")")
         << " | " << Cl(r.given_cl) << " (" << Off(r.given_cl, r.truth_cl) << ") | "
         << (r.ok ? "ok" : "check") << " |\n";
    }
  }
  if (!t.misses.empty()) {
    md << "\n## Every miss on generated plates\n\n";
    for (const std::string& miss : t.misses) md << "- " << miss << "\n";
  }
  {
    // The report is written to a `.part` file first and then renamed, so `out` only ever holds a
    // complete report.
    std::ofstream file(out + ".part");
    file << md.str();
  }
  std::filesystem::rename(out + ".part", out);
  // The same Markdown is also printed to standard output.
  std::cout << md.str();
  return 0;
}
