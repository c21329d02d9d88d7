/*
 * Checks the plate pipeline against synthetic plates from drawgen whose truth is known: the
 * bar-label and length parsers, the layout finder (drawings, category, mirror, number line, bars)
 * and MeasurePlate's choice of pixel size between a read bar label, a given bar length and the
 * manifest scale, with the warnings each choice raises. Text comes from scripted readers
 * (FixedReader, NameReader) that return set strings, or from MakeOcrReader, and the OCR tests skip
 * when it is not available. A found drawing is paired with its generated vessel by box overlap.
 * Capacity is checked after measuring again with the vessel's true side through WithTrueSide.
 */
#include "plates/plates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "drawgen/plate.h"
#include "plates/ocr.h"

namespace orvello::plates {
namespace {

using drawgen::BarStyle;
using drawgen::PlateOptions;

// The rows show the rules: the largest number wins ("0 1 2 3 4 5 cm" gives 5), units convert ("50
// mm" gives 5, "0 0.5 m" gives 50), a bare number counts as cm ("0 10" gives 10) and a comma is a
// decimal point; text with no unit's length in it, or only a zero, gives NaN.
TEST(ParseBarLabelTest, ReadsTheLargestNumberInItsUnit) {
  struct Row {
    const char* text;
    double cm;  // NaN: none
  };
  const Row rows[] = {
      {"0 5 cm", 5},      {"5 cm", 5},          {"5cm", 5},          {"0 1 2 3 4 5 cm", 5},
      {"50 mm", 5},       {"0 10", 10},         {"2,5 cm", 2.5},     {"0 0.5 m", 50},
      {"", std::nan("")}, {"cm", std::nan("")}, {"0", std::nan("")},
  };
  for (const Row& row : rows) {
    const double cm = ParseBarLabel(row.text);
    // NaN never equals itself, so an expected "none" is checked with isnan and not with
    // EXPECT_DOUBLE_EQ.
    if (std::isnan(row.cm)) {
      EXPECT_TRUE(std::isnan(cm)) << "\"" << row.text << "\" gave " << cm;
    } else {
      EXPECT_DOUBLE_EQ(cm, row.cm) << "\"" << row.text << "\"";
    }
  }
}

// ParseLength reads one length: mm, cm and m convert to cm, a bare number is cm and a comma is a
// decimal point; a zero length, words, an inch unit and empty text all give NaN.
TEST(ParseLengthTest, ReadsALengthWithItsUnit) {
  struct Row {
    const char* text;
    double cm;
  };
  const Row rows[] = {
      {"5cm", 5},
      {"5 cm", 5},
      {"50mm", 5},
      {"0.05m", 5},
      {"5", 5},
      {"2,5cm", 2.5},
      {"0cm", std::nan("")},
      {"five", std::nan("")},
      {"5 in", std::nan("")},
      {"", std::nan("")},
  };
  for (const Row& row : rows) {
    const double cm = ParseLength(row.text);
    if (std::isnan(row.cm)) {
      EXPECT_TRUE(std::isnan(cm)) << "\"" << row.text << "\" gave " << cm;
    } else {
      EXPECT_DOUBLE_EQ(cm, row.cm) << "\"" << row.text << "\"";
    }
  }
}

// One synthetic plate to lay out; Options copies its fields into PlateOptions, and zero_label
// decides how many bar labels the test expects.
struct LayoutRow {
  const char* name;
  unsigned seed;
  double dpi;
  double scale;
  int vessels;
  BarStyle style;
  bool zero_label;
  bool antialias;
  bool noise;
};

// Each row has its own seed, and the rows cross dpi, drawing scale, vessel count and bar style
// with the degradations (anti-aliasing, noise), so that each bar style is seen at least once with
// noise or smoothing.
const LayoutRow kLayoutRows[] = {
    {"plain 300 dpi 1:2", 1, 300, 0.5, 4, BarStyle::kPlain, true, false, false},
    {"ticked 600 dpi 1:1", 2, 600, 1, 2, BarStyle::kTicked, false, false, false},
    {"alternating 300 dpi 1:3", 3, 300, 1.0 / 3, 6, BarStyle::kAlternating, true, true, false},
    {"plain 300 dpi 1:4 noisy", 4, 300, 0.25, 8, BarStyle::kPlain, false, false, true},
    {"ticked 300 dpi 1:2 anti-aliased", 5, 300, 0.5, 5, BarStyle::kTicked, true, true, false},
    {"alternating 600 dpi 1:2 noisy", 6, 600, 0.5, 3, BarStyle::kAlternating, false, true, true},
};

// Options left unset here keep drawgen's defaults.
PlateOptions Options(const LayoutRow& row) {
  PlateOptions o;
  o.seed = row.seed;
  o.dpi = row.dpi;
  o.scale = row.scale;
  o.vessels = row.vessels;
  o.bar_style = row.style;
  o.zero_label = row.zero_label;
  o.antialias = row.antialias;
  o.noise = row.noise;
  return o;
}

// Returns the index of the drawing that holds `vessel`, or -1.
int Match(const PlateLayout& layout, const cv::Rect& vessel) {
  // Both tests are needed. The box must cover 95 % of the vessel, and the vessel must fill 80 % of
  // the box, so a box that swallowed a neighbour does not match: for a 100×100 vessel inside a
  // 100×130 box the overlap 10000 passes 9500 but fails 0.8 × 13000 = 10400. The first drawing
  // that passes is taken.
  for (size_t i = 0; i < layout.drawings.size(); ++i) {
    const cv::Rect& box = layout.drawings[i].box;
    if ((box & vessel).area() >= 0.95 * vessel.area() &&
        (box & vessel).area() >= 0.8 * box.area()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// For each row: one drawing per vessel, each vessel matched, the same category, the same mirror
// flag, a number line covering at least half the true number box, and one bar whose length is
// within 0.3 % of the generated one.
TEST(FindLayoutTest, FindsEveryVesselItsCategorySideBarAndNumber) {
  for (const LayoutRow& row : kLayoutRows) {
    const drawgen::Plate plate = drawgen::ComposePlate(Options(row));
    const PlateLayout layout = FindLayout(plate.image, row.dpi);
    EXPECT_EQ(layout.drawings.size(), plate.vessels.size()) << row.name;
    for (size_t v = 0; v < plate.vessels.size(); ++v) {
      const drawgen::PlateVessel& vessel = plate.vessels[v];
      const int found = Match(layout, vessel.box);
      ASSERT_GE(found, 0) << row.name << ", vessel " << v;
      const DrawingItem& d = layout.drawings[static_cast<size_t>(found)];
      EXPECT_EQ(d.category, vessel.category) << row.name << ", vessel " << v;
      // The mirror flag is not compared for category 3.
      if (vessel.category != 3) {
        EXPECT_EQ(d.mirror, vessel.mirrored) << row.name << ", vessel " << v;
      }
      ASSERT_GE(d.number_line, 0) << row.name << ", vessel " << v;
      const cv::Rect number = layout.texts[static_cast<size_t>(d.number_line)].box;
      EXPECT_GE((number & vessel.number_box).area(), 0.5 * vessel.number_box.area())
          << row.name << ", vessel " << v;
    }
    ASSERT_EQ(layout.bars.size(), 1u) << row.name;
    // For example, a bar of 600 px may be off by less than 1.8 px.
    EXPECT_NEAR(layout.bars[0].length_px / plate.bar_px, 1, 0.003) << row.name;
    // A zero label adds a second label ("0") to the bar's number.
    EXPECT_EQ(layout.bars[0].labels.size(), row.zero_label ? 2u : 1u) << row.name;
  }
}

// A reader that reads every line as the same text.
class FixedReader : public TextReader {
 public:
  FixedReader(std::string bar, std::string name) : bar_(std::move(bar)), name_(std::move(name)) {}
  bool Available() const override { return true; }
  // The image is ignored: only digits_only chooses which string is returned.
  std::string ReadLine(const cv::Mat&, bool digits_only) override {
    return digits_only ? bar_ : name_;
  }

 private:
  std::string bar_, name_;
};

// One plate with a bar and one without it, from the same seed, give every way of reaching a pixel
// size, each with the number of warnings it must raise.
TEST(MeasurePlateTest, PixelSizeFromTheBarOrTheManifestWithWarnings) {
  PlateOptions o;
  o.seed = 11;
  o.vessels = 2;
  o.scale = 0.5;
  const drawgen::Plate with_bar = drawgen::ComposePlate(o);
  o.bar = false;
  const drawgen::Plate without_bar = drawgen::ComposePlate(o);
  const double truth = with_bar.pixel_cm;
  // The bar length is truncated to a whole number, so a 5 cm bar reads as "5 cm".
  const std::string bar_label = std::to_string(static_cast<int>(with_bar.bar_cm)) + " cm";
  struct Row {
    const char* name;
    const drawgen::Plate* plate;
    const char* bar_read;  // what the reader reads on the bar; nullptr: no reader
    double bar_cm;         // given
    double scale;          // manifest
    PixelSource source;
    double pixel_cm;  // NaN: none
    int warnings;
  };
  // A read label beats the manifest, and a 4 % mismatch (0.48 against 0.5) only warns. An empty
  // read or no reader on a page with a bar falls back to the manifest with one warning, while a
  // plate that has no bar uses the manifest without warning. With nothing at all the source is
  // kNone and the pixel size is NaN.
  const Row rows[] = {
      {"label read", &with_bar, bar_label.c_str(), 0, 0, PixelSource::kBarLabel, truth, 0},
      {"length given", &with_bar, nullptr, with_bar.bar_cm, 0, PixelSource::kBarGiven, truth, 0},
      {"label agrees with manifest", &with_bar, bar_label.c_str(), 0, 0.5, PixelSource::kBarLabel,
       truth, 0},
      {"label differs from manifest", &with_bar, bar_label.c_str(), 0, 0.48, PixelSource::kBarLabel,
       truth, 1},
      {"label unreadable, manifest", &with_bar, "", 0, 0.5, PixelSource::kManifest, truth, 1},
      {"no reader, manifest", &with_bar, nullptr, 0, 0.5, PixelSource::kManifest, truth, 1},
      {"no bar, manifest", &without_bar, nullptr, 0, 0.5, PixelSource::kManifest, truth, 0},
      {"no bar, no scale", &without_bar, nullptr, 0, 0, PixelSource::kNone, std::nan(""), 1},
  };
  for (const Row& row : rows) {
    PlateParams params;
    params.dpi = row.plate->dpi;
    params.scale = row.scale;
    params.bar_cm = row.bar_cm;
    params.surface = profile::Surface::kEdge;
    // The reader is always built but is passed only when the row has a text to read; nullptr
    // stands for no reader at all.
    FixedReader reader(row.bar_read ? row.bar_read : "", "");
    const PlateResult r = MeasurePlate(row.plate->image, params, row.bar_read ? &reader : nullptr);
    EXPECT_EQ(r.source, row.source) << row.name;
    if (std::isnan(row.pixel_cm)) {
      EXPECT_TRUE(std::isnan(r.pixel_cm)) << row.name;
      // Without a pixel size, no drawing's profile may be measured.
      for (const DrawingResult& d : r.drawings) EXPECT_FALSE(d.profile.measured) << row.name;
    } else {
      EXPECT_NEAR(r.pixel_cm / row.pixel_cm, 1, 0.005) << row.name;
    }
    EXPECT_EQ(static_cast<int>(r.warnings.size()), row.warnings) << row.name;
    EXPECT_EQ(r.drawings.size(), row.plate->vessels.size()) << row.name;
  }
}

// Returns the drawing measured again with the vessel's true side given, at
// the plate's pixel size for it: the plate leaves the side to the profile
// measurement, whose finder is tested with the profile; these tests hold the
// plate's own work (crop, category, pixel size) against the truth.
profile::ProfileResult WithTrueSide(const DrawingResult& d, const drawgen::PlateVessel& vessel,
                                    profile::Surface surface) {
  // Category 3 and drawings without a pixel size are returned as the plate measured them.
  if (d.category == 3 || std::isnan(d.pixel_cm)) return d.profile;
  profile::ProfileParams p;
  // The crop is already at the plate's pixel size, so scale 1 and dpi = 2.54 / pixel_cm: a 300 dpi
  // page at 1:2 has pixel_cm = 2.54 / 150, which gives 150 dpi back.
  p.dpi = 2.54 / d.pixel_cm;
  p.scale = 1;
  p.category = d.category;
  // A mirrored vessel has its section on the right.
  p.side = vessel.mirrored ? profile::Side::kRight : profile::Side::kLeft;
  p.surface = surface;
  return profile::MeasureProfile(d.crop, p);
}

// Needs the real OCR; the whole test skips with the reader's warning when it is not available.
TEST(MeasurePlateTest, MeasuresEachDrawingAndReadsItsNumber) {
  std::string warning;
  std::unique_ptr<TextReader> reader = MakeOcrReader(&warning);
  if (!reader->Available()) GTEST_SKIP() << warning;
  struct Row {
    const char* name;
    unsigned seed;
    double dpi;
    double scale;
    BarStyle style;
  };
  const Row rows[] = {
      {"300 dpi 1:2 alternating", 21, 300, 0.5, BarStyle::kAlternating},
      {"600 dpi 1:3 ticked", 22, 600, 1.0 / 3, BarStyle::kTicked},
  };
  for (const Row& row : rows) {
    PlateOptions o;
    o.seed = row.seed;
    o.dpi = row.dpi;
    o.scale = row.scale;
    o.vessels = 3;
    o.bar_style = row.style;
    const drawgen::Plate plate = drawgen::ComposePlate(o);
    PlateParams params;
    params.dpi = row.dpi;
    params.surface = profile::Surface::kEdge;
    const PlateResult r = MeasurePlate(plate.image, params, reader.get());
    // The text read from the bar goes into the message, so a wrong source shows what OCR saw.
    EXPECT_EQ(r.source, PixelSource::kBarLabel) << row.name << ": read '" << r.bar_text << "'";
    EXPECT_NEAR(r.pixel_cm / plate.pixel_cm, 1, 0.005) << row.name;
    ASSERT_EQ(r.drawings.size(), plate.vessels.size()) << row.name;
    for (size_t v = 0; v < plate.vessels.size(); ++v) {
      const drawgen::PlateVessel& vessel = plate.vessels[v];
      const DrawingResult* found = nullptr;
      for (const DrawingResult& d : r.drawings) {
        // The last drawing covering 95 % of the vessel is kept.
        if ((d.box & vessel.box).area() >= 0.95 * vessel.box.area()) found = &d;
      }
      ASSERT_NE(found, nullptr) << row.name << ", vessel " << v;
      EXPECT_EQ(found->name, vessel.number) << row.name << ", vessel " << v;
      // A side measured that is not the section's is never `ok`.
      if (vessel.category != 3 && found->profile.measured && found->mirror != vessel.mirrored) {
        EXPECT_EQ(found->profile.confidence, profile::Confidence::kCheck)
            << row.name << ", vessel " << v << ": the exterior view measured as the section";
      }
      const profile::ProfileResult m = WithTrueSide(*found, vessel, params.surface);
      ASSERT_TRUE(m.measured) << row.name << ", vessel " << v << ": " << m.refusal;
      // A category 3 drawing is checked by its solid volume and the others by capacity, each
      // within 3 %.
      const double measured = vessel.category == 3 ? m.solid_cl : m.capacity_cl;
      EXPECT_NEAR(measured / vessel.truth.capacity_cl, 1, 0.03) << row.name << ", vessel " << v;
    }
    // Only the overview's size is checked: it must match the page.
    const cv::Mat overview = DrawOverview(plate.image, r);
    EXPECT_EQ(overview.size(), plate.image.size()) << row.name;
  }
}

// The bar's length is given and there is no reader, so the bar's pixel size is always known. The
// rows move the given scale away from the truth: 0.496 is 0.8 % off and agrees, while 0.48 is 4 %
// off and disagrees. Prefer decides which pixel size the drawing uses.
TEST(MeasurePlateTest, BarAgainstTheGivenScaleSaysCheckWithBothPixelSizes) {
  PlateOptions o;
  o.seed = 12;
  o.vessels = 2;
  o.scale = 0.5;
  const drawgen::Plate plate = drawgen::ComposePlate(o);
  struct Row {
    const char* name;
    double scale;  // given with the dpi
    Prefer prefer;
    bool disagree;
    bool bar_used;
  };
  const Row rows[] = {
      {"agrees", 0.5, Prefer::kBar, false, true},
      {"0.8 % apart: agrees", 0.496, Prefer::kBar, false, true},
      {"4 % apart, bar preferred", 0.48, Prefer::kBar, true, true},
      {"4 % apart, given preferred", 0.48, Prefer::kGiven, true, false},
      {"agrees, given preferred", 0.5, Prefer::kGiven, false, false},
  };
  for (const Row& row : rows) {
    PlateParams params;
    params.dpi = plate.dpi;
    params.scale = row.scale;
    params.bar_cm = plate.bar_cm;
    params.prefer = row.prefer;
    params.surface = profile::Surface::kEdge;
    const PlateResult r = MeasurePlate(plate.image, params, nullptr);
    // The pixel size the dpi and scale state; for example, 2.54 / (300 × 0.48) ≈ 0.01764 cm
    // against 2.54 / 150 ≈ 0.01693 at 1:2.
    const double given = 2.54 / (plate.dpi * row.scale);
    ASSERT_EQ(r.drawings.size(), plate.vessels.size()) << row.name;
    for (const DrawingResult& d : r.drawings) {
      EXPECT_NEAR(d.pixel_cm_bar / plate.pixel_cm, 1, 0.005) << row.name;
      EXPECT_DOUBLE_EQ(d.pixel_cm_given, given) << row.name;
      // The preferred source is used whether or not the two agree; a bar used with a given length
      // reports kBarGiven.
      EXPECT_DOUBLE_EQ(d.pixel_cm, row.bar_used ? d.pixel_cm_bar : given) << row.name;
      EXPECT_EQ(d.source, row.bar_used ? PixelSource::kBarGiven : PixelSource::kManifest)
          << row.name;
      // The disagreement warning depends only on the gap and not on which source is preferred.
      EXPECT_EQ(d.profile.HasWarning(profile::kWarnScaleDisagrees), row.disagree) << row.name;
      if (row.disagree) {
        EXPECT_EQ(d.profile.confidence, profile::Confidence::kCheck) << row.name;
      }
    }
  }
}

// Returns `plate` with the bar of `other` (its labels too) pasted at the
// foot's left, where the caption would stand.
cv::Mat WithSecondBar(const drawgen::Plate& plate, const drawgen::Plate& other) {
  // up is 7 mm, rounded, of margin above and to the left of the other bar, where its labels stand;
  // right is 15 mm, truncated, past its end. The source rectangle is clipped to the other image,
  // and the target has the same size, so copyTo needs it to fall inside `plate`.
  const double mm = plate.dpi / 25.4;
  const int up = static_cast<int>(std::lround(7 * mm)), right = static_cast<int>(15 * mm);
  const cv::Rect from = cv::Rect(other.bar_box.x - up, other.bar_box.y - up,
                                 other.bar_box.width + up + right, other.bar_box.height + up + 2) &
                        cv::Rect(0, 0, other.image.cols, other.image.rows);
  cv::Mat out = plate.image.clone();
  const cv::Rect to(static_cast<int>(15 * mm), plate.bar_box.y - up, from.width, from.height);
  other.image(from).copyTo(out(to));
  return out;
}

TEST(MeasurePlateTest, TwoBarsOnAPage) {
  PlateOptions o;
  o.seed = 13;
  o.vessels = 2;
  // Without a caption, the foot's left is free for the pasted bar.
  o.caption = false;
  o.bar_style = BarStyle::kAlternating;
  o.scale = 0.5;
  const drawgen::Plate half = drawgen::ComposePlate(o);
  o.scale = 0.4;  // its bar is no 5 or 10 cm bar of the other's length
  const drawgen::Plate other = drawgen::ComposePlate(o);
  PlateParams params;
  params.dpi = half.dpi;
  params.bar_cm = half.bar_cm;
  params.surface = profile::Surface::kEdge;

  // The page's bars disagree and no drawing has one of its own: check.
  const PlateResult r = MeasurePlate(WithSecondBar(half, other), params, nullptr);
  // Both bars must be found as bars.
  EXPECT_EQ(r.layout.bars.size(), 2u);
  ASSERT_EQ(r.drawings.size(), half.vessels.size());
  bool warned = false;
  // Any page warning whose text mentions disagreeing counts.
  for (const std::string& w : r.warnings)
    warned = warned || w.find("disagree") != std::string::npos;
  EXPECT_TRUE(warned);
  for (const DrawingResult& d : r.drawings) {
    EXPECT_TRUE(d.profile.HasWarning(profile::kWarnBarsDisagree)) << "drawing " << d.index;
    EXPECT_EQ(d.profile.confidence, profile::Confidence::kCheck) << "drawing " << d.index;
  }
  // The same bar twice agrees.
  const PlateResult same = MeasurePlate(WithSecondBar(half, half), params, nullptr);
  EXPECT_EQ(same.layout.bars.size(), 2u);
  for (const DrawingResult& d : same.drawings) {
    EXPECT_FALSE(d.profile.HasWarning(profile::kWarnBarsDisagree)) << "drawing " << d.index;
    EXPECT_NEAR(d.pixel_cm / half.pixel_cm, 1, 0.005) << "drawing " << d.index;
  }
}

// Each vessel has its own bar at its own scale, so a drawing that took a neighbour's bar would
// miss its pixel size by more than the 0.5 % allowed.
TEST(MeasurePlateTest, EachDrawingTakesItsOwnBar) {
  std::string warning;
  std::unique_ptr<TextReader> reader = MakeOcrReader(&warning);
  if (!reader->Available()) GTEST_SKIP() << warning;
  struct Row {
    const char* name;
    unsigned seed;
    BarStyle style;
    bool tick_labels;
  };
  const Row rows[] = {
      {"0 1 5 10 cm bars, mixed scales", 14, BarStyle::kGraduated, true},
      {"alternating 0 and N cm, mixed scales", 15, BarStyle::kAlternating, false},
  };
  for (const Row& row : rows) {
    PlateOptions o;
    o.seed = row.seed;
    o.vessels = 4;
    o.bar_per_drawing = true;
    o.mixed_scales = true;
    o.bar_style = row.style;
    o.tick_labels = row.tick_labels;
    const drawgen::Plate plate = drawgen::ComposePlate(o);
    PlateParams params;
    params.dpi = plate.dpi;
    params.surface = profile::Surface::kEdge;
    const PlateResult r = MeasurePlate(plate.image, params, reader.get());
    ASSERT_EQ(r.drawings.size(), plate.vessels.size()) << row.name;
    for (size_t v = 0; v < plate.vessels.size(); ++v) {
      const drawgen::PlateVessel& vessel = plate.vessels[v];
      const DrawingResult* found = nullptr;
      for (const DrawingResult& d : r.drawings) {
        if ((d.box & vessel.box).area() >= 0.95 * vessel.box.area()) found = &d;
      }
      ASSERT_NE(found, nullptr) << row.name << ", vessel " << v;
      EXPECT_NEAR(found->pixel_cm / vessel.pixel_cm, 1, 0.005) << row.name << ", vessel " << v;
      EXPECT_EQ(found->source, PixelSource::kBarLabel) << row.name << ", vessel " << v;
      EXPECT_FALSE(found->profile.HasWarning(profile::kWarnBarsDisagree))
          << row.name << ", vessel " << v;
      const profile::ProfileResult m = WithTrueSide(*found, vessel, params.surface);
      const double measured = vessel.category == 3 ? m.solid_cl : m.capacity_cl;
      EXPECT_NEAR(measured / vessel.truth.capacity_cl, 1, 0.03) << row.name << ", vessel " << v;
    }
  }
}

// A reader that reads every bar label as the plate's and the lines near a
// drawing from a script, nearest first.
class NameReader : public TextReader {
 public:
  NameReader(std::string bar, std::deque<std::string> names)
      : bar_(std::move(bar)), names_(std::move(names)) {}
  bool Available() const override { return true; }
  // Bar reads always return bar_; every other read takes the next scripted line, and once the
  // script runs out it returns empty text.
  std::string ReadLine(const cv::Mat&, bool digits_only) override {
    if (digits_only) return bar_;
    if (names_.empty()) return "";
    std::string name = names_.front();
    names_.pop_front();
    return name;
  }

 private:
  std::string bar_;
  std::deque<std::string> names_;
};

// A single vessel with no caption, plus a handle's cross-section drawn beside it, so that the
// first line read near the drawing is not its number.
TEST(MeasurePlateTest, OnlyCatalogueNumbersBecomeNames) {
  PlateOptions o;
  o.seed = 16;
  o.vessels = 1;
  o.caption = false;
  const drawgen::Plate plate = drawgen::ComposePlate(o);
  const drawgen::PlateVessel& vessel = plate.vessels[0];
  // A handle's cross-section, a hatched disc between dashes, nearer the
  // drawing than its number.
  cv::Mat image = plate.image.clone();
  const double mm = plate.dpi / 25.4;
  // The disc stands 5 mm right of the vessel's box, halfway down it, with a radius of 1.5 mm
  // (about 17 px at 300 dpi).
  const cv::Point c(vessel.box.br().x + static_cast<int>(5 * mm),
                    vessel.box.y + vessel.box.height / 2);
  const int r = static_cast<int>(1.5 * mm);
  cv::circle(image, c, r, cv::Scalar::all(0), 2);
  // Hatching: diagonals r wide, stepped r/2 across the disc (every 8 px when r is 17).
  for (int d = -r; d <= r; d += r / 2) {
    cv::line(image, c + cv::Point(d - r / 2, r / 2), c + cv::Point(d + r / 2, -r / 2),
             cv::Scalar::all(0), 1);
  }
  // A dash on each side, from 2r to 3r off the centre.
  cv::line(image, c - cv::Point(3 * r, 0), c - cv::Point(2 * r, 0), cv::Scalar::all(0), 2);
  cv::line(image, c + cv::Point(2 * r, 0), c + cv::Point(3 * r, 0), cv::Scalar::all(0), 2);
  struct Row {
    const char* name;
    std::deque<std::string> lines;  // as read, nearest first
    std::string expected;
  };
  // Only a line that holds a digit may become the name: garbage before the number is passed over,
  // and garbage or letters alone leave the name empty.
  const Row rows[] = {
      {"the disc read as garbage, then the number",
       {"\xe2\x80\x94 Q-", vessel.number},
       vessel.number},
      {"garbage only", {"\xe2\x80\x94 Q-", "/"}, ""},
      {"letters without a digit", {"Fig", "ab"}, ""},
  };
  PlateParams params;
  params.dpi = plate.dpi;
  params.bar_cm = plate.bar_cm;
  params.surface = profile::Surface::kEdge;
  for (const Row& row : rows) {
    // The bar reads as empty text, so the pixel size comes from the given bar length and the
    // script is spent on the lines near the drawing.
    NameReader reader("", row.lines);
    const PlateResult result = MeasurePlate(image, params, &reader);
    ASSERT_EQ(result.drawings.size(), 1u) << row.name;
    EXPECT_EQ(result.drawings[0].name, row.expected) << row.name;
  }
}

// Returns a page of the real drawings, reduced by `factor`, two to a row,
// each with its catalogue number below it and a caption at the foot; sets
// each one's box in `*boxes`.
cv::Mat RealPlate(const std::vector<cv::Mat>& drawings, double factor,
                  const std::vector<std::string>& numbers, std::vector<cv::Rect>* boxes) {
  // The first pass sizes the page: each row is as tall as its tallest drawing plus 160 px for the
  // number below it, and the page is as wide as its widest row. A further 200 px at the foot holds
  // the caption.
  const int margin = 120, gap = 100;
  std::vector<cv::Mat> small;
  int width = 0, height = margin;
  for (size_t i = 0; i < drawings.size(); i += 2) {
    int row_w = margin, row_h = 0;
    for (size_t j = i; j < std::min(i + 2, drawings.size()); ++j) {
      cv::Mat s;
      cv::resize(drawings[j], s, cv::Size(), factor, factor, cv::INTER_AREA);
      small.push_back(s);
      row_w += s.cols + gap;
      row_h = std::max(row_h, s.rows);
    }
    width = std::max(width, row_w + margin);
    height += row_h + 160;
  }
  cv::Mat page(height + 200, width, CV_8UC3, cv::Scalar::all(255));
  int y = margin;
  for (size_t i = 0; i < small.size(); i += 2) {
    int x = margin, row_h = 0;
    for (size_t j = i; j < std::min(i + 2, small.size()); ++j) {
      const cv::Rect box(x, y, small[j].cols, small[j].rows);
      cv::Mat target = page(box);
      // The darker pixel wins, so the drawing goes down as ink on the white page.
      cv::min(target, small[j], target);
      boxes->push_back(box);
      // The number stands a third of the way into the box and 60 px below it; numbers[j] lines up
      // with the drawing at index j.
      cv::putText(page, numbers[j], cv::Point(x + box.width / 3, box.br().y + 60),
                  cv::FONT_HERSHEY_COMPLEX, 1.2, cv::Scalar::all(0), 2, cv::LINE_AA);
      x += box.width + gap;
      row_h = std::max(row_h, box.height);
    }
    y += row_h + 160;
  }
  cv::putText(page, "Fig. 7. Column-kraters: profiles and handles (drawings T. S.)",
              cv::Point(margin, page.rows - 80), cv::FONT_HERSHEY_COMPLEX, 1.1, cv::Scalar::all(0),
              2, cv::LINE_AA);
  return page;
}

// A page of real kraters, each with its own "0 1 5 10 cm" bar, the views
// of its handle and its number: every krater found as category 2 with its
// own bar's pixel size, and measured within 5 % with its side given.
TEST(MeasurePlateTest, RealKratersOnAPage) {
  // ORVELLO_REAL_DRAWINGS names the folder; without its truth.json the test skips.
  const std::filesystem::path folder = ORVELLO_REAL_DRAWINGS;
  if (!std::filesystem::exists(folder / "truth.json")) {
    GTEST_SKIP() << "no real drawings at " << folder << ": skipped";
  }
  std::string warning;
  std::unique_ptr<TextReader> reader = MakeOcrReader(&warning);
  if (!reader->Available()) GTEST_SKIP() << warning;
  std::ifstream in(folder / "truth.json");
  const nlohmann::json truth = nlohmann::json::parse(in);
  std::vector<cv::Mat> drawings;
  std::vector<std::string> numbers;
  std::vector<const nlohmann::json*> entries;
  for (const auto& d : truth["drawings"]) {
    drawings.push_back(
        cv::imread((folder / "files" / d["file"].get<std::string>()).string(), cv::IMREAD_COLOR));
    // The numbers run "Cat. 3", "Cat. 4" and on, since the size after the push starts at 1.
    numbers.push_back("Cat. " + std::to_string(drawings.size() + 2));
    entries.push_back(&d);
  }
  const double factor = 0.62;
  std::vector<cv::Rect> boxes;
  const cv::Mat page = RealPlate(drawings, factor, numbers, &boxes);
  PlateParams params;
  // Only the dpi is given, so each pixel size must come from a bar read by OCR.
  params.dpi = 300;
  const PlateResult r = MeasurePlate(page, params, reader.get());
  EXPECT_EQ(r.drawings.size(), drawings.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const nlohmann::json& d = *entries[i];
    const std::string file = d["file"].get<std::string>();
    const DrawingResult* found = nullptr;
    for (const DrawingResult& m : r.drawings) {
      if ((m.box & boxes[i]).area() >= 0.5 * boxes[i].area()) found = &m;
    }
    ASSERT_NE(found, nullptr) << file;
    EXPECT_EQ(found->category, d["category"].get<int>()) << file;
    // The page has px_per_cm × factor pixels per cm, so the expected pixel size is its inverse:
    // with 100 px per cm, 62 px per cm gives about 0.01613 cm.
    EXPECT_NEAR(1 / (found->pixel_cm * d["px_per_cm"].get<double>() * factor), 1, 0.005) << file;
    EXPECT_EQ(found->name, numbers[i]) << file;
    // Entries marked as not measurable are checked for layout, scale and name only.
    if (!d["measurable"].get<bool>()) continue;
    profile::ProfileParams p;
    p.dpi = 2.54 / found->pixel_cm;
    p.category = 2;
    p.side = d["mirror"].get<bool>() ? profile::Side::kRight : profile::Side::kLeft;
    const profile::ProfileResult m = profile::MeasureProfile(found->crop, p);
    EXPECT_NEAR(m.capacity_cl / d["capacity_cl"].get<double>(), 1, 0.05) << file;
  }
}

// Whatever side the measurement finds, a drawing measured on the side of
// its exterior view is never `ok`: the layout's clear view of the section's
// side is held against it.
TEST(MeasurePlateTest, TheExteriorViewMeasuredAsTheSectionIsNeverOk) {
  // Each row sets category, shape, mirroring and section fill, so the section's side shows in
  // different ways; every vessel is 12 cm tall.
  struct Row {
    int category;
    drawgen::Shape shape;
    bool mirrored;
    drawgen::SectionFill fill;
  };
  const Row rows[] = {
      {2, drawgen::Shape::kGlobularJar, true, drawgen::SectionFill::kHatched},
      {2, drawgen::Shape::kBowl, false, drawgen::SectionFill::kNone},
      {1, drawgen::Shape::kNeckedJar, true, drawgen::SectionFill::kBlack},
      {2, drawgen::Shape::kBeaker, true, drawgen::SectionFill::kNone},
  };
  PlateOptions o;
  o.seed = 17;
  o.scale = 0.5;
  for (const Row& row : rows) {
    drawgen::DrawOptions d;
    d.category = row.category;
    d.shape = row.shape;
    d.mirrored = row.mirrored;
    d.section_fill = row.fill;
    d.height_cm = 12;
    o.drawings.push_back(d);
  }
  const drawgen::Plate plate = drawgen::ComposePlate(o);
  PlateParams params;
  params.dpi = plate.dpi;
  params.bar_cm = plate.bar_cm;
  params.surface = profile::Surface::kEdge;
  const PlateResult r = MeasurePlate(plate.image, params, nullptr);
  ASSERT_EQ(r.drawings.size(), plate.vessels.size());
  for (size_t v = 0; v < plate.vessels.size(); ++v) {
    const drawgen::PlateVessel& vessel = plate.vessels[v];
    const DrawingResult* found = nullptr;
    for (const DrawingResult& d : r.drawings) {
      if ((d.box & vessel.box).area() >= 0.95 * vessel.box.area()) found = &d;
    }
    ASSERT_NE(found, nullptr) << "vessel " << v;
    ASSERT_TRUE(found->profile.measured) << "vessel " << v << ": " << found->profile.refusal;
    EXPECT_EQ(found->category, vessel.category) << "vessel " << v;
    // The plate never hands the profile a side: it finds the side itself.
    EXPECT_EQ(found->profile.side_given, false) << "vessel " << v;
    // Only when the layout's mirror differs from the truth must the result be kCheck with the
    // side-uncertain warning.
    if (found->mirror != vessel.mirrored) {
      EXPECT_EQ(found->profile.confidence, profile::Confidence::kCheck) << "vessel " << v;
      EXPECT_TRUE(found->profile.HasWarning(profile::kWarnSideUncertain)) << "vessel " << v;
    }
  }
}

}  // namespace
}  // namespace orvello::plates
