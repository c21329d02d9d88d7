/*
 * Checks the plates command from three sides: table-driven rows for reading a plate manifest, flag
 * detection for --plates, and a full run on a generated plate whose given scale disagrees with its
 * scale bar, read back from the plates.csv and plates.json that the run writes. ReadPlatesCsv
 * turns the CSV output into maps keyed by the header, so each assertion names a column rather than
 * a position.
 */
#include "plates_cli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "batch/manifest.h"
#include "drawgen/plate.h"
#include "support/tool_runner.h"

namespace orvello::batch {
namespace {

TEST(ReadPlateManifestTest, ReadsFilesResolutionsScalesAndBars) {
  // Each row is one manifest text, whether it must fail, how many jobs it yields, and the expected
  // fields of its first job only.
  struct Row {
    const char* name;
    const char* text;
    bool error;
    size_t jobs;
    double dpi, scale, bar_cm;  // of the first job
    const char* file;
  };
  // Shows the parsing rules by example: "1:3" gives the scale 1/3, "5cm" gives 5, "50mm" gives 5
  // cm, decimal commas ("0,5", "2,5 cm") and semicolon separators are read, the header's case does
  // not matter, and an absolute file stays as written while a relative one goes under "/plates".
  const Row rows[] = {
      {"file only", "file\nplate.png\n", false, 1, 300, 0, 0, "/plates/plate.png"},
      {"all columns", "file,dpi,scale,bar\na.tif,600,1:3,5cm\nb.tif,,,\n", false, 2, 600, 1.0 / 3,
       5, "/plates/a.tif"},
      {"semicolons and decimal commas", "File;DPI;Scale;Bar\n/abs/a.png;400;0,5;2,5 cm\n", false, 1,
       400, 0.5, 2.5, "/abs/a.png"},
      {"bar in millimetres", "file,bar\na.png,50mm\n", false, 1, 300, 0, 5, "/plates/a.png"},
      {"no file column", "image,dpi\na.png,300\n", true, 0, 0, 0, 0, ""},
      {"bad dpi", "file,dpi\na.png,high\n", true, 0, 0, 0, 0, ""},
      {"bad bar", "file,bar\na.png,long\n", true, 0, 0, 0, 0, ""},
  };
  // Only dpi gets a default, so a row without a dpi column reads 300 while scale and bar stay 0.
  PlateJob defaults;
  defaults.dpi = 300;
  for (const Row& row : rows) {
    std::string error;
    const std::vector<PlateJob> jobs = ReadPlateManifest(row.text, "/plates", defaults, &error);
    // A non-empty error string is the only failure signal the function has, and each failing row
    // must also yield zero jobs.
    EXPECT_EQ(!error.empty(), row.error) << row.name << ": " << error;
    ASSERT_EQ(jobs.size(), row.jobs) << row.name;
    // Failing rows have no first job to inspect.
    if (jobs.empty()) continue;
    EXPECT_EQ(jobs[0].file.string(), row.file) << row.name;
    EXPECT_DOUBLE_EQ(jobs[0].dpi, row.dpi) << row.name;
    EXPECT_DOUBLE_EQ(jobs[0].scale, row.scale) << row.name;
    EXPECT_DOUBLE_EQ(jobs[0].bar_cm, row.bar_cm) << row.name;
  }
}

TEST(WantsPlatesTest, OnlyWithThePlatesFlag) {
  struct Row {
    std::vector<const char*> argv;
    bool plates;
  };
  // The flag may stand anywhere in argv, but "--plates-x" must not count, so the match is on the
  // whole argument and not on a prefix.
  const Row rows[] = {
      {{"orvello-batch", "--plates", "a.png"}, true},
      {{"orvello-batch", "a.png", "--plates"}, true},
      {{"orvello-batch", "catalogue.csv"}, false},
      {{"orvello-batch", "--plates-x"}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(WantsPlates(static_cast<int>(row.argv.size()), row.argv.data()), row.plates)
        << row.argv.back();
  }
}

// Returns the records of plates.csv as maps from the header's names.
std::vector<std::map<std::string, std::string>> ReadPlatesCsv(const std::filesystem::path& file) {
  // A parse error is not checked here; a malformed file shows up as missing columns, and the map
  // lookups below then fail the test.
  std::string error;
  const std::vector<CsvRecord> records = SplitCsv(orvello::testing::ReadFile(file), &error);
  std::vector<std::map<std::string, std::string>> out;
  // Record 0 is the header; it supplies the keys of every later row.
  for (size_t r = 1; r < records.size(); ++r) {
    std::map<std::string, std::string> row;
    // Stops at the shorter of header and row, so a short row leaves its last columns absent and
    // `at` throws rather than returning an empty value.
    for (size_t c = 0; c < records[0].fields.size() && c < records[r].fields.size(); ++c) {
      row[records[0].fields[c]] = records[r].fields[c];
    }
    out.push_back(row);
  }
  return out;
}

TEST(RunPlatesCommandLineTest, ABarThatDisagreesWithTheGivenScaleSaysCheckWithBoth) {
  orvello::testing::TempDir dir;
  drawgen::PlateOptions o;
  o.seed = 21;
  o.vessels = 2;
  o.scale = 0.5;
  const drawgen::Plate plate = drawgen::ComposePlate(o);
  const std::string image = (dir.path() / "plate.png").string();
  ASSERT_TRUE(cv::imwrite(image, plate.image));
  // The bar label is the plate's bar length truncated to whole centimetres, passed to --bar so the
  // length is not read from the image.
  const std::string bar = std::to_string(static_cast<int>(plate.bar_cm)) + "cm";
  // Centimetres per pixel implied by --dpi 300 and --scale 0.48: 2.54 / 300 cm per pixel on paper,
  // divided by 0.48, about 0.01764. The plate was composed at scale 0.5, so this differs from the
  // bar's value by roughly 0.5 / 0.48, about 4 %.
  const double given = 2.54 / (300 * 0.48);
  struct Row {
    const char* name;
    const char* prefer;  // nullptr: the default
    bool bar_used;
  };
  const Row rows[] = {
      {"bar by default", nullptr, true},
      {"given preferred", "given", false},
      {"bar preferred", "bar", true},
  };
  for (const Row& row : rows) {
    const std::string out =
        (dir.path() / (std::string("out-") + (row.prefer ? row.prefer : "default"))).string();
    std::vector<const char*> argv = {
        "orvello-batch", "--plates",  image.c_str(), "--dpi", "300", "--scale",  "0.48",
        "--bar",         bar.c_str(), "--surface",   "edge",  "-o",  out.c_str()};
    if (row.prefer) {
      argv.push_back("--prefer");
      argv.push_back(row.prefer);
    }
    // Exit 0 is expected even though the scales disagree: a disagreement lowers confidence and
    // adds a warning but refuses no drawing.
    EXPECT_EQ(RunPlatesCommandLine(static_cast<int>(argv.size()), argv.data()), 0) << row.name;
    const auto records = ReadPlatesCsv(std::filesystem::path(out) / "plates.csv");
    ASSERT_EQ(records.size(), plate.vessels.size()) << row.name;
    for (const auto& r : records) {
      const double bar_pixel = std::stod(r.at("pixel_cm_bar"));
      // The bar must recover the generator's true pixel size to within 0.5 %, whichever source is
      // finally used.
      EXPECT_NEAR(bar_pixel / plate.pixel_cm, 1, 0.005) << row.name;
      EXPECT_NEAR(std::stod(r.at("pixel_cm_given")) / given, 1, 1e-5) << row.name;
      // pixel_cm is the chosen value: the bar's unless --prefer given.
      EXPECT_NEAR(std::stod(r.at("pixel_cm")) / (row.bar_used ? bar_pixel : given), 1, 1e-5)
          << row.name;
      EXPECT_EQ(r.at("pixel_source"), row.bar_used ? "bar-given" : "manifest") << row.name;
      EXPECT_EQ(r.at("confidence"), "check") << row.name;
      EXPECT_NE(r.at("warnings").find("scale-disagrees"), std::string::npos) << row.name;
      EXPECT_FALSE(r.at("category_reason").empty()) << row.name;
      // Category-3 silhouettes carry no side, so the side checks apply only to the section
      // categories.
      if (r.at("category") != "3") {
        EXPECT_EQ(r.at("side_source"), "drawing") << row.name;
        EXPECT_TRUE(r.at("side") == "left" || r.at("side") == "right") << row.name;
      }
    }
    std::ifstream json_file(std::filesystem::path(out) / "plates.json");
    const nlohmann::json json = nlohmann::json::parse(json_file);
    // Without --prefer the JSON records "bar" as the preference, matching the first row's
    // behaviour.
    EXPECT_EQ(json[0]["prefer"], row.prefer ? row.prefer : "bar") << row.name;
    EXPECT_EQ(json[0]["drawings"][0]["pixel_cm_given"].get<double>(), given) << row.name;
  }
}

}  // namespace
}  // namespace orvello::batch
