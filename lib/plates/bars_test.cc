/*
 * Tests how scale bars are read. StateBarLength decides a bar's length in centimetres from the x
 * positions of its graduations and the label words over them. ReadBar and ReadScale turn a bar
 * into centimetres per pixel, using a TextReader for the words. Label words are built from fixed 8
 * px glyphs so their boxes can be placed against the graduations, and ScriptReader hands out
 * scripted words so misreadings can be staged without an OCR engine. Plates and drawings from
 * drawgen carry the true bar length and pixel size, and real drawings with a truth.json are
 * checked when that folder exists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "drawgen/drawgen.h"
#include "drawgen/plate.h"
#include "plates/ocr.h"
#include "plates/plates.h"

namespace orvello::plates {
namespace {

using drawgen::BarStyle;
using drawgen::PlateOptions;

// A number printed centred over the graduation at `x` (a glyph 8 px wide),
// followed by `unit` (the number's first digit over it when `first_digit`).
LabelWord Over(double x, const std::string& text, bool first_digit = false) {
  // Each glyph is 8 px wide. For example, Over(540, "10 cm") gives width 40, digits 2 and left 540
  // - 8 = 532, so the box is 532 to 572.
  const double per = 8;
  const double width = per * static_cast<double>(text.size());
  size_t digits = 0;
  while (digits < text.size() && text[digits] != ' ') ++digits;
  // The number, up to the first space, is centred on x. With first_digit only its first glyph is:
  // Over(395, "5 cm", true) spans 391 to 423, so the unit trails to the right.
  const double left = first_digit ? x - per / 2 : x - per * static_cast<double>(digits) / 2;
  // The box covers the whole text, unit included, from the left edge the number's centring set.
  return {text, left, left + width};
}

// A word of `text` centred at `x`.
LabelWord Centred(double x, const std::string& text) {
  // Centred(247.5, "5 cm") spans 231.5 to 263.5, the middle of the plain bar from 100 to 395.
  const double width = 8.0 * static_cast<double>(text.size());
  return {text, x - width / 2, x + width / 2};
}

// Rows marked recovered must come back with a warning, and refused rows must come back as NaN with
// a warning.
TEST(StateBarLengthTest, HoldsTheLabelsAgainstTheGraduations) {
  // A "0 1 5 10 cm" bar at 44 px per cm, as in published drawings.
  const std::vector<double> graduated = {100, 144, 320, 540};
  // A 0 5 10 bar: 220 px to the middle tick and 440 px to the end, the same 44 px per cm as the
  // graduated bar.
  const std::vector<double> halves = {100, 320, 540};
  // A bar with only its two ends, 295 px apart.
  const std::vector<double> plain = {100, 395};
  std::vector<double> ten_ticks;
  // Eleven ticks 44 px apart, from 100 to 540, so a word centred at 320 sits over the bar's
  // middle.
  for (int i = 0; i <= 10; ++i) ten_ticks.push_back(100 + 44.0 * i);
  struct Row {
    const char* name;
    std::vector<double> graduations;
    std::vector<LabelWord> words;
    // A NaN in this field asks for a refusal; otherwise it is the length in cm the bar must be
    // given.
    double cm;  // NaN: refused
    bool recovered;
  };
  // NaN never compares equal, so the loop below tests it with std::isnan.
  const double refused = std::nan("");
  // The numbers agree with the spacing. For example, in the graduated rows 0 to 1 is 44 px, so 0
  // to 10 at 540 is 440 px, while a read "16" or "20" would break that ratio.
  const Row rows[] = {
      {"0 1 5 10 cm read right",
       graduated,
       {Over(100, "0"), Over(144, "1"), Over(320, "5"), Over(540, "10 cm")},
       10,
       false},
      {"10 misread 18: the ticks of 0, 1 and 5 give 10",
       graduated,
       {Over(100, "0"), Over(144, "1"), Over(320, "5"), Over(540, "18 cm")},
       10,
       true},
      {"1 misread 7: refused, 10 stands",
       graduated,
       {Over(100, "0"), Over(144, "7"), Over(320, "5"), Over(540, "10 cm")},
       10,
       true},
      {"0 misread 8: a bar starts at 0",
       graduated,
       {Over(100, "8"), Over(144, "1"), Over(320, "5"), Over(540, "10 cm")},
       10,
       true},
      {"1 and 5 unread: 0 and 10 fall on round graduations",
       graduated,
       {Over(100, "0"), Over(144, ""), Over(320, ""), Over(540, "10 cm")},
       10,
       false},
      {"only 5 read, at the middle tick of 0 5 10",
       halves,
       {Over(100, ""), Over(320, "5"), Over(540, "")},
       10,
       true},
      {"0 5 and a misread 16: the round length stands",
       halves,
       {Over(100, "0"), Over(320, "5"), Over(540, "16 cm")},
       10,
       true},
      {"0 and a misread 16 over ticks at 1 and 5: refused",
       graduated,
       {Over(100, "0"), Over(144, ""), Over(320, ""), Over(540, "16 cm")},
       refused,
       false},
      {"0 5 and 20 contradict each other: refused",
       halves,
       {Over(100, "0"), Over(320, "5"), Over(540, "20 cm")},
       refused,
       false},
      {"plain bar, 0 and 5 cm", plain, {Over(100, "0"), Over(395, "5 cm", true)}, 5, false},
      {"plain bar, 5 cm centred", plain, {Centred(247.5, "5 cm")}, 5, false},
      {"plain bar, 0 and 50 mm", plain, {Over(100, "0"), Over(395, "50 mm", true)}, 5, false},
      {"10 cm centred over ten ticks is the whole bar",
       ten_ticks,
       {Centred(320, "10 cm")},
       10,
       false},
      {"nothing read", graduated, {Over(100, ""), Over(540, "")}, refused, false},
      {"no label", plain, {}, refused, false},
      {"numbers over no graduation", plain, {Centred(180, "0"), Centred(300, "5")}, refused, false},
  };
  // For a refused row the recovered flag is not checked; for any other row a warning is required
  // only when the length had to be recovered.
  for (const Row& row : rows) {
    const BarStatement s = StateBarLength(row.graduations, row.words);
    if (std::isnan(row.cm)) {
      EXPECT_TRUE(std::isnan(s.cm)) << row.name << ": stated " << s.cm;
      EXPECT_FALSE(s.warnings.empty()) << row.name;
    } else {
      EXPECT_DOUBLE_EQ(s.cm, row.cm) << row.name;
      EXPECT_EQ(s.recovered, row.recovered) << row.name;
      if (row.recovered) {
        EXPECT_FALSE(s.warnings.empty()) << row.name;
      }
    }
  }
}

// A reader that reads the words of a bar's label from a script, in the
// order they are asked for, and catalogue numbers as "".
class ScriptReader : public TextReader {
 public:
  // The script is taken by value and consumed from the front, one word per digit request.
  explicit ScriptReader(std::deque<std::string> words) : words_(std::move(words)) {}
  bool Available() const override { return true; }
  // A request that is not digits-only, or one made after the script runs out, gets an empty string
  // and consumes nothing.
  std::string ReadLine(const cv::Mat&, bool digits_only) override {
    if (!digits_only || words_.empty()) return "";
    std::string word = words_.front();
    words_.pop_front();
    return word;
  }

 private:
  std::deque<std::string> words_;
};

// Returns a plate of one vessel with its own "0 1 5 10 cm" bar.
drawgen::Plate GraduatedPlate(double dpi, double scale) {
  // The asserts below count on this composition: one vessel and one bar with four labelled
  // graduations.
  PlateOptions o;
  o.seed = 5;
  o.dpi = dpi;
  o.scale = scale;
  o.vessels = 1;
  o.bar_style = BarStyle::kGraduated;
  o.bar_per_drawing = true;
  o.tick_labels = true;
  return drawgen::ComposePlate(o);
}

// Uses the plate's own bar and a scripted reader, so each misreading is chosen exactly.
TEST(ReadBarTest, TickLabelsMisreadAreRecoveredOrRefusedByTheTicks) {
  const drawgen::Plate plate = GraduatedPlate(300, 0.5);
  ASSERT_EQ(plate.vessels.size(), 1u);
  const drawgen::PlateVessel& vessel = plate.vessels[0];
  // A length above 1 cm keeps the tick at 1 apart from the ticks at 0 and at half the length.
  ASSERT_GT(vessel.bar_cm, 1);  // graduations at 0, 1, half and the whole length
  const PlateLayout layout = FindLayout(plate.image, plate.dpi);
  ASSERT_EQ(layout.bars.size(), 1u);
  const ScaleBar& bar = layout.bars[0];
  // The graduations are 0, 1, half and the whole length.
  ASSERT_EQ(bar.graduations.size(), 4u);
  // The measured bar must match the drawn one within half a pixel.
  EXPECT_NEAR(bar.length_px, vessel.bar_px, 0.5);
  auto number = [](double v) {
    char text[16];
    // %g prints 10 as "10" and 2.5 as "2.5", the way the labels write them.
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  const std::string one = "1", half = number(vessel.bar_cm / 2), whole = number(vessel.bar_cm);
  // The words as the bar's label splits them: the unit alone when set apart.
  const bool unit_apart = bar.words.size() == 5;
  ASSERT_TRUE(bar.words.size() == 4 || unit_apart) << bar.words.size() << " words";
  // Builds the correct words in reading order, with last as the word over the final graduation.
  auto script = [&](const std::string& last) {
    std::deque<std::string> words = {"0", one, half};
    if (unit_apart) {
      words.push_back(last);
      words.push_back("cm");
    } else {
      words.push_back(last + " cm");
    }
    return words;
  };
  struct Row {
    const char* name;
    std::deque<std::string> words;
    bool vouched;
  };
  const Row rows[] = {
      {"read right", script(whole), true},
      {"last misread: recovered from the other ticks", script(whole + "8"), true},
      {"middle misread", {"0", one, "7", whole, "cm"}, true},
      {"0 and the length only", {"0", "", "", whole, "cm"}, true},
      {"0 and a misread length only: refused",
       {"0", "", "", number(vessel.bar_cm * 1.6), "cm"},
       false},
      {"nothing read", {"", "", "", "", ""}, false},
  };
  for (const Row& row : rows) {
    ScriptReader reader(row.words);
    const ScaleReading r = ReadBar(plate.image, bar, &reader, 0);
    if (row.vouched) {
      // Centimetres per pixel must be within 0.5 % of the truth.
      EXPECT_NEAR(r.pixel_cm / vessel.pixel_cm, 1, 0.005) << row.name << ": " << r.text;
      EXPECT_DOUBLE_EQ(r.bar_cm, vessel.bar_cm) << row.name;
    } else {
      EXPECT_TRUE(std::isnan(r.pixel_cm)) << row.name << ": " << r.pixel_cm;
      EXPECT_FALSE(r.warnings.empty()) << row.name;
    }
  }
  // Without a reader nothing is vouched for; a length given is used.
  EXPECT_TRUE(std::isnan(ReadBar(plate.image, bar, nullptr, 0).pixel_cm));
  // With no reader, a length passed in sets the scale from the measured pixel length alone.
  EXPECT_NEAR(ReadBar(plate.image, bar, nullptr, vessel.bar_cm).pixel_cm / vessel.pixel_cm, 1,
              0.005);
}

// The checks with a null reader run for every style even when the engine is missing; only the
// engine's readings are skipped.
TEST(ReadScaleTest, ReadsTheBarsOfEveryStyleWithTheEngine) {
  std::string warning;
  // MakeOcrReader puts a message in warning, and the skip at the end reports it.
  std::unique_ptr<TextReader> reader = MakeOcrReader(&warning);
  struct Row {
    const char* name;
    BarStyle style;
    double dpi;
    double scale;
    bool tick_labels;
    bool zero_label;
  };
  const Row rows[] = {
      {"graduated 0 1 5 10, 300 dpi 1:2", BarStyle::kGraduated, 300, 0.5, true, true},
      {"graduated 0 1 5 10, 600 dpi 1:4", BarStyle::kGraduated, 600, 0.25, true, true},
      {"ticked, every tick labelled", BarStyle::kTicked, 300, 0.5, true, true},
      {"alternating 0 and N cm", BarStyle::kAlternating, 300, 1.0 / 3, false, true},
      {"plain N cm centred", BarStyle::kPlain, 600, 0.5, false, false},
      {"ticked N cm centred", BarStyle::kTicked, 600, 0.25, false, false},
  };
  for (const Row& row : rows) {
    PlateOptions o;
    o.seed = 9;
    o.dpi = row.dpi;
    o.scale = row.scale;
    o.vessels = 1;
    o.bar_style = row.style;
    o.bar_per_drawing = true;
    o.tick_labels = row.tick_labels;
    o.zero_label = row.zero_label;
    const drawgen::Plate plate = drawgen::ComposePlate(o);
    // Without the engine's data nothing is vouched for.
    const ScaleReading unread = ReadScale(plate.image, row.dpi, nullptr);
    EXPECT_TRUE(std::isnan(unread.pixel_cm)) << row.name;
    EXPECT_EQ(unread.bars, 1) << row.name;
    // Without the engine, each row stops after the null-reader check.
    if (!reader->Available()) continue;
    const ScaleReading r = ReadScale(plate.image, row.dpi, reader.get());
    EXPECT_EQ(r.bars, 1) << row.name;
    EXPECT_NEAR(r.pixel_cm / plate.vessels[0].pixel_cm, 1, 0.005)
        << row.name << ": read \"" << r.text << "\"";
  }
  // The skip comes after the loop, so the null-reader checks above still count.
  if (!reader->Available()) GTEST_SKIP() << warning;
}

// Single drawings as the batch reads them, each with its own bar below it
// (five alternating segments, "0" and "N cm"): a filled silhouette that
// covers most of the picture, a short bar at a small scale.
TEST(ReadScaleTest, SingleDrawingsWithTheirOwnBar) {
  std::string warning;
  std::unique_ptr<TextReader> reader = MakeOcrReader(&warning);
  // Every row needs the engine, so the test skips before drawing anything.
  if (!reader->Available()) GTEST_SKIP() << warning;
  struct Row {
    const char* name;
    int category;
    double dpi;
    double scale;
    bool annotated;  // a caption and a catalogue number too
  };
  const Row rows[] = {
      {"filled silhouette filling the picture, 1:1", 3, 300, 1, false},
      {"section and exterior view, 150 dpi", 1, 150, 0.5, true},
      {"median line, a 12 mm bar at 1:4", 2, 300, 0.25, false},
      {"median line, 600 dpi, annotated", 2, 600, 0.5, true},
  };
  for (const Row& row : rows) {
    drawgen::DrawOptions o;
    o.category = row.category;
    o.dpi = row.dpi;
    o.scale = row.scale;
    // Each vessel is drawn 8 cm tall, and scale sets its size in pixels.
    o.height_cm = 8;
    o.scale_bar = true;
    o.caption = row.annotated;
    const drawgen::Drawing d = drawgen::Draw(o);
    const ScaleReading r = ReadScale(d.image, row.dpi, reader.get());
    // The true centimetres per pixel is the bar's length in cm over its span in pixels.
    const double truth = d.scale_bar_cm / (d.scale_bar_x1 - d.scale_bar_x0);
    // The bar is under the drawing, so ReadScale must find it there and not mistake the
    // silhouette's edges for it.
    EXPECT_NEAR(r.pixel_cm / truth, 1, 0.005) << row.name << ": read \"" << r.text << "\"";
  }
}

TEST(ReadScaleTest, NoBarNoGuess) {
  PlateOptions o;
  o.seed = 3;
  o.vessels = 2;
  o.bar = false;
  const drawgen::Plate plate = drawgen::ComposePlate(o);
  // The script offers a readable "0" and "5 cm", yet with no bar to place them on they must give
  // no scale.
  ScriptReader reader({"0", "5 cm"});
  const ScaleReading r = ReadScale(plate.image, plate.dpi, &reader);
  EXPECT_EQ(r.bars, 0);
  EXPECT_TRUE(std::isnan(r.pixel_cm));
  // An empty image gives NaN too.
  EXPECT_TRUE(std::isnan(ReadScale(cv::Mat(), 300, &reader).pixel_cm));
}

// The real drawings' "0 1 5 10 cm" bars against the hand-traced scale.
TEST(ReadScaleTest, RealDrawingsBars) {
  // The folder comes from a build-time macro; the test skips when it holds no truth.json.
  const std::filesystem::path folder = ORVELLO_REAL_DRAWINGS;
  if (!std::filesystem::exists(folder / "truth.json")) {
    GTEST_SKIP() << "no real drawings at " << folder << ": skipped";
  }
  std::string warning;
  std::unique_ptr<TextReader> reader = MakeOcrReader(&warning);
  if (!reader->Available()) GTEST_SKIP() << warning;
  std::ifstream in(folder / "truth.json");
  const nlohmann::json truth = nlohmann::json::parse(in);
  for (const auto& d : truth["drawings"]) {
    const std::string file = d["file"].get<std::string>();
    const cv::Mat image = cv::imread((folder / "files" / file).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty()) << file;
    // Each file is read as 300 dpi.
    const ScaleReading r = ReadScale(image, 300, reader.get());
    // pixel_cm times the traced px_per_cm is 1 when the reading is right, so its inverse must be
    // within 0.5 % of 1.
    EXPECT_NEAR(1 / (r.pixel_cm * d["px_per_cm"].get<double>()), 1, 0.005)
        << file << ": \"" << r.text << "\"";
  }
}

}  // namespace
}  // namespace orvello::plates
