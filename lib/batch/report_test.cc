/*
 * Checks the CSV, JSON, SVG and HTML outputs and the text results line against three hand-built
 * records. The first is a measured section with a refined profile. The second is a silhouette
 * whose volume is infinite and whose height needs an exponent. The third is a failed row whose
 * file name and message hold quotes, a comma and angle brackets. Each test formats the same
 * SomeRecords() with kSummary, then either looks for exact substrings or parses the output back,
 * so the expected strings pin down column order, six-significant-digit rounding, escaping, and
 * which cells or keys stay empty.
 */
#include "batch/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "common/values.h"

namespace orvello::batch {
namespace {

// A measured section record, a measured silhouette and a bad row whose file
// name and message need quoting.
std::vector<Record> SomeRecords() {
  Record section;
  section.job = {
      2, "plate 1/vase.jpg", "/p/plate 1/vase.jpg", "2", "300", "1", profile::Side::kLeft, ""};
  section.status = Status::kMeasured;
  // The extra digits are there to show rounding: 33.494123456 must print as 33.4941, and
  // 0.000012345678 must print as 1.23457e-05.
  section.values = {{ValueId::kVolume, 33.494123456},    {ValueId::kLiquidHeight, 9.2117333},
                    {ValueId::kTotalHeight, 9.99913},    {ValueId::kOpening, 6.82413},
                    {ValueId::kRatio, 0.682472},         {ValueId::kBase, 7.95867},
                    {ValueId::kRimWidth, 0.000012345678}};
  // Keyed by the same percents as kSummary.fill_percents, so they fill the fill_100_cl, fill_90_cl
  // and fill_80_cl columns.
  section.fill = {{100, 33.494123456}, {90, 30.16634}, {80, 26.8076}};
  section.range = CapacityRange{33.4109, 33.5775};
  // Gives 101 points, p = 0 to 100; the last point is 100 × 0.092 and 100 × 0.33494, which the
  // JSON and SVG tests expect printed as 9.2 and 33.494.
  for (int p = 0; p <= 100; ++p) section.curve.push_back({p * 0.092, p * 0.33494});
  section.water_image = "eau/001-vase.jpg";
  section.thumbnail = "eau/thumbs/001-vase.jpg";
  // The refined result is checked only through the CSV columns after water_image (capacity
  // 33.6123, the solid, the sizes, "ok", the warnings joined by ';' and the overlay path).
  section.refined.attempted = true;
  profile::ProfileResult& r = section.refined.result;
  r.measured = true;
  r.capacity_cl = 33.6123456;
  r.capacity_low_cl = 33.5;
  r.capacity_high_cl = 33.7;
  r.solid_cl = 50.25;
  r.solid_low_cl = 50;
  r.solid_high_cl = 50.5;
  r.liquid_height_cm = 9.25;
  r.total_height_cm = 10;
  r.opening_cm = 6.75;
  r.rim_cm = 7.5;
  r.max_diameter_cm = 8;
  r.base_cm = 5;
  r.confidence = profile::Confidence::kOk;
  r.warnings = {"skew-corrected", "ink-ignored"};
  r.fill_levels_cl = {{100, 33.6123456}, {90, 29.5}, {80, 25.25}};
  r.capacity_curve = {{0, 0}, {4.625, 15}, {9.25, 33.6123456}};
  section.refined.overlay_image = "overlay/001-vase.png";

  Record silhouette;
  silhouette.job = {3, "c3.png", "/p/c3.png", "3", "600", "0.5", profile::Side::kRight, ""};
  silhouette.status = Status::kMeasured;
  // An infinite volume must print as "inf" in CSV and become null in JSON; 123456789 must print as
  // 1.23457e+08.
  silhouette.values = {{ValueId::kVolume, std::numeric_limits<double>::infinity()},
                       {ValueId::kHeight, 123456789.0},
                       {ValueId::kOpening, 7.5184}};
  // With no fill levels set, this record's fill cells stay empty while the capacity range still
  // fills capacity_low_cl and capacity_high_cl.
  silhouette.range = CapacityRange{48.4272, 48.6325};
  silhouette.water_image = "eau/002-c3.jpg";
  // Only solid values are set, and none of them reaches the refined CSV columns checked here.
  silhouette.refined.attempted = true;
  profile::ProfileResult& s = silhouette.refined.result;
  s.measured = true;
  s.solid_cl = 48.5;
  s.solid_low_cl = 48.4;
  s.solid_high_cl = 48.6;
  s.confidence = profile::Confidence::kOk;

  Record bad;
  // The name needs CSV quoting with doubled quotes and HTML escaping. Category "4" and dpi "abc"
  // are copied as given into CSV but become null in JSON.
  bad.job = {4, "<b>\"odd\", name.png", "/p/x", "4", "abc", "1", profile::Side::kLeft, ""};
  bad.status = Status::kUnknownCategory;
  bad.message = "Unknown category \"4\": it must be 1, 2 or 3";
  return {section, silhouette, bad};
}

// The three fill percents make the three fill columns. A scale_error of 0.01 is what the HTML
// shows as "scale within 1 %".
const BatchSummary kSummary{
    .input = "plates.csv", .fill_percents = {100, 90, 80}, .scale_error = 0.01};

TEST(FormatValueTest, AsTheResultsFileWritesIt) {
  // The values cover a plain decimal, rounding, tiny and huge magnitudes, whole numbers of five to
  // seven digits, a sum not exactly 0.3, zero, a negative and infinity.
  static const double kValues[] = {12.5,
                                   33.494123456,
                                   1e-5,
                                   0.000123456789,
                                   123456789.0,
                                   100000,
                                   1234567,
                                   0.1 + 0.2,
                                   0,
                                   -2.5,
                                   std::numeric_limits<double>::infinity()};
  for (const double v : kValues) {
    SCOPED_TRACE(v);
    // FormatResults must print each value exactly as FormatValue does, so the text results and the
    // other files agree digit for digit.
    EXPECT_EQ("Volume : " + FormatValue(v) + " cL\n",
              FormatResults(ResultValues{{ValueId::kVolume, v}}));
  }
}

TEST(FormatCsvTest, OneLinePerRecordWithEveryColumn) {
  const std::string csv = FormatCsv(SomeRecords(), kSummary);
  std::istringstream lines(csv);
  std::string header, section, silhouette, bad, extra;
  std::getline(lines, header);
  std::getline(lines, section);
  std::getline(lines, silhouette);
  std::getline(lines, bad);
  // A fifth getline must fail, so the CSV holds exactly the header and one line per record.
  EXPECT_FALSE(std::getline(lines, extra));
  // The columns of the tools come first, in place; later columns follow.
  auto ExpectColumnsFirst = [](const std::string& line, const std::string& first) {
    // The comma after the prefix proves the listed columns are whole cells followed by more
    // columns, not the start of a longer cell.
    EXPECT_EQ(line.substr(0, first.size() + 1), first + ",");
  };
  ExpectColumnsFirst(header,
                     "file,category,dpi,scale,mirror,status,message,volume_cl,liquid_height_cm,"
                     "total_height_cm,height_cm,opening_cm,ratio,base_cm,rim_width_cm,fill_100_cl,"
                     "fill_90_cl,fill_80_cl,capacity_low_cl,capacity_high_cl,water_image");
  ExpectColumnsFirst(
      section,
      "plate 1/vase.jpg,2,300,1,0,measured,,33.4941,9.21173,9.99913,,6.82413,0.682472,"
      "7.95867,1.23457e-05,33.4941,30.1663,26.8076,33.4109,33.5775,eau/001-vase.jpg");
  ExpectColumnsFirst(silhouette,
                     "c3.png,3,600,0.5,1,measured,,inf,,,1.23457e+08,7.5184,,,,,,,48.4272,48.6325,"
                     "eau/002-c3.jpg");
  // The name is quoted with its inner quotes doubled. Every value column from volume_cl to
  // water_image is empty because a failed record has no values.
  ExpectColumnsFirst(bad,
                     "\"<b>\"\"odd\"\", name.png\",4,abc,1,0,unknown-category,\"Unknown category "
                     "\"\"4\"\": it must be 1, 2 or 3\",,,,,,,,,,,,,,");
  // After water_image come the refined profile's columns, so their place is checked by finding
  // them anywhere in the line.
  EXPECT_NE(section.find(",eau/001-vase.jpg,measured,33.6123,33.5,33.7,50.25,50,50.5,9.25,10,6.75,"
                         "7.5,8,5,ok,skew-corrected;ink-ignored,overlay/001-vase.png,"),
            std::string::npos)
      << section;
}

TEST(FormatJsonTest, PrintedDigitsAsNumbers) {
  const nlohmann::json json = nlohmann::json::parse(FormatJson(SomeRecords(), kSummary));
  EXPECT_EQ(json["input"], "plates.csv");
  EXPECT_EQ(json["fill_levels"], nlohmann::json({100, 90, 80}));
  // Two records are measured and the one with an unknown category counts as failed.
  EXPECT_EQ(json["measured"], 2);
  EXPECT_EQ(json["failed"], 1);
  const nlohmann::json& d = json["drawings"];
  ASSERT_EQ(d.size(), 3u);
  static const struct {
    int drawing;
    const char* key;
    nlohmann::json expected;
  } kCases[] = {
      {0, "file", "plate 1/vase.jpg"},
      {0, "line", 2},
      {0, "category", 2},
      {0, "dpi", 300},
      {0, "mirror", false},
      {0, "status", "measured"},
      {0, "volume_cl", 33.4941},
      {0, "rim_width_cm", 1.23457e-05},
      {0, "fill_90_cl", 30.1663},
      {0, "capacity_low_cl", 33.4109},
      {0, "water_image", "eau/001-vase.jpg"},
      {1, "volume_cl", nullptr},
      {1, "height_cm", 1.23457e+08},
      {1, "scale", 0.5},
      {1, "mirror", true},
      {2, "category", nullptr},
      {2, "dpi", nullptr},
      {2, "status", "unknown-category"},
      {2, "message", "Unknown category \"4\": it must be 1, 2 or 3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.drawing) + " " + c.key);
    // The key must be present even when its expected value is null, so an unprintable value such
    // as an infinite volume is kept as null rather than dropped.
    ASSERT_TRUE(d[c.drawing].contains(c.key));
    EXPECT_EQ(d[c.drawing][c.key], c.expected);
  }
  // A value the record never had leaves no key at all, unlike the null for the infinite volume.
  EXPECT_FALSE(d[1].contains("liquid_height_cm"));
  EXPECT_FALSE(d[1].contains("curve"));
  EXPECT_FALSE(d[2].contains("volume_cl"));
  ASSERT_EQ(d[0]["curve"].size(), 101u);
  // The raw products 100 × 0.092 and 100 × 0.33494 are compared with the short literals, so the
  // JSON must hold the rounded digits as printed.
  EXPECT_EQ(d[0]["curve"][100], nlohmann::json({9.2, 33.494}));
}

TEST(CapacityPlotSvgTest, CurveFromOriginToTheCornerWithFillMarks) {
  const Record r = SomeRecords()[0];
  const std::string svg = CapacityPlotSvg(r.curve, r.fill);
  // rfind from position 0 succeeds only at the start, so this is a starts-with test.
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  // The polyline must begin at the plot origin, 44,84, and end at the top-right corner, 232,8,
  // since the curve runs from empty to the full 9.2 cm and 33.494 cL.
  EXPECT_NE(svg.find("points=\"44.0,84.0 "), std::string::npos) << svg;
  EXPECT_NE(svg.find(" 232.0,8.0\""), std::string::npos) << svg;
  EXPECT_NE(svg.find(">90%</text>"), std::string::npos);
  EXPECT_NE(svg.find(">80%</text>"), std::string::npos);
  // Of the three fill levels, only 90% and 80% get a text label.
  EXPECT_EQ(svg.find(">100%</text>"), std::string::npos);
  EXPECT_NE(svg.find(">filling height, 0 to 9.2 cm</text>"), std::string::npos);
  EXPECT_NE(svg.find(">33.494</text>"), std::string::npos);
}

TEST(FormatHtmlTest, OneRowPerRecordEscapedWithPlotsForSections) {
  const std::string html = FormatHtml(SomeRecords(), kSummary);
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    // The search restarts one byte after each match, so every occurrence is counted.
    for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<tr>"), 4u);   // the header and three records
  EXPECT_EQ(count("<svg "), 2u);  // the capacity histogram and one curve
  // The section has a thumbnail, so its water image is linked through an image; the silhouette has
  // none and gets a text link instead.
  EXPECT_EQ(count("<a href=\"eau/001-vase.jpg\"><img "), 1u);
  EXPECT_EQ(count("src=\"eau/thumbs/001-vase.jpg\""), 1u);
  EXPECT_EQ(count("<a href=\"eau/002-c3.jpg\">water image</a>"), 1u);
  EXPECT_EQ(count("&lt;b&gt;&quot;odd&quot;, name.png"), 1u);
  // The zero count shows the bad record's "<b>" never reaches the page unescaped.
  EXPECT_EQ(count("<b>"), 0u);
  EXPECT_EQ(count("scale within 1 %"), 1u);
}

}  // namespace
}  // namespace orvello::batch
