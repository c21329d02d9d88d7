// The batch led by the profile measurement: its values, counts and exit
// status are the profile's, the tools' values stand apart under their own
// name; the side and the category given or found; the drawing's own scale
// bar against the given scale; --tools-only writes what it always wrote.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/batch.h"
#include "batch/record_json.h"
#include "batch/results_files.h"
#include "drawgen/drawgen.h"
#include "exchange/provenance.h"
#include "support/tool_runner.h"

namespace orvello::batch {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

using Row = std::map<std::string, std::string>;

// The rows of a results.csv by column name.
std::vector<Row> ReadCsv(const fs::path& path) {
  std::string error;
  const std::string text = ReadFile(path);
  // The separator is detected, so results written with --csv-format fr are read as well.
  const std::vector<CsvRecord> records = SplitCsv(text, &error, DetectSeparator(text));
  EXPECT_EQ(error, "");
  std::vector<Row> rows;
  for (size_t r = 1; r < records.size(); ++r) {
    // Every data row must have exactly as many fields as the header.
    EXPECT_EQ(records[r].fields.size(), records[0].fields.size()) << "line " << records[r].line;
    Row row;
    for (size_t i = 0; i < records[r].fields.size() && i < records[0].fields.size(); ++i) {
      row[records[0].fields[i]] = records[r].fields[i];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

double Number(const std::string& text) {
  // An empty cell fails the test here, before std::stod would throw on it.
  EXPECT_FALSE(text.empty());
  return std::stod(text);
}

// Writes the generated drawing of `options` as `path`; returns its truth.
drawgen::Analytic Draw(const drawgen::DrawOptions& options, const fs::path& path) {
  const drawgen::Drawing drawing = drawgen::Draw(options);
  EXPECT_TRUE(cv::imwrite(path.string(), drawing.image)) << path;
  return drawing.truth;
}

// The tables rows of a report, by drawing number.
std::map<int, std::string> ReportRows(const std::string& html) {
  std::map<int, std::string> rows;
  const std::string start = "<tr><td class=\"num\">";
  // Each row runs from one start marker up to the next marker, or to the end of the text for the
  // last one. std::stoi reads the leading digits after the marker, so "<tr><td
  // class=\"num\">3</td>" is keyed 3.
  for (size_t at = html.find(start); at != std::string::npos;) {
    const size_t next = html.find(start, at + 1);
    const std::string row = html.substr(at, next == std::string::npos ? next : next - at);
    rows[std::stoi(row.substr(start.size()))] = row;
    at = next;
  }
  return rows;
}

// --tools-only writes, byte for byte, the files of the batch before the
// profile measurement led it. The digests were taken from the files the
// batch of commit 71cb0a9 wrote for this manifest (its version replaced by
// "VERSION"): to make them again, build that commit and run the two
// commands below in a folder holding this manifest and the samples.
TEST(ToolsOnlyTest, TheFilesOfTheBatchBeforeTheProfileLedIt) {
  const fs::path samples = ORVELLO_SAMPLES;
  TempDir dir;
  for (const char* name : {"vase.tiff", "vase.jpg", "25.bmp"}) {
    // The test is skipped, not failed, when a bundled sample is absent.
    if (!fs::exists(samples / name)) GTEST_SKIP() << "no bundled sample " << name;
    fs::copy_file(samples / name, dir.path() / name);
  }
  // The manifest mixes good rows with a missing file, category 7 and an empty dpi. So every run
  // ends kBatchSomeFailed.
  WriteFile(dir.path() / "m.csv",
            "file,category,dpi,scale,mirror,inventory\n"
            "vase.tiff,3,600,1,,A1\n"
            "vase.jpg,2,300,1,,A2\n"
            "25.bmp,1,300,1,0,A3\n"
            "vase.jpg,2,300,1,1,A4\n"
            "missing.png,2,300,1,,A5\n"
            "vase.jpg,7,300,1,,A6\n"
            "vase.jpg,2,,1,,A7\n");
  static const struct {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> digests;  // by file
  } kRuns[] = {
      {"English",
       {"m.csv", "-o", "en", "-q", "--tools-only", "-j", "1", "--lang", "en"},
       {{"report.html", "fe214d80fc81050c8d973a34874d0cc33e675b4aecd31e4ffb8dcd1101c16675"},
        {"results.csv", "262ff47a446d3fb6101885b2a0f3e0b0fa731e02b4c562ee3bbd66cc93e9b82b"},
        {"results.json", "e43af7cb6f7b76f9bc02b8c1271374a1dc72c3a8398a167dea0bf3b106abd03a"},
        {"results.jsonl", "ee6a04040270c9b96816ed8883c5bb0ab92cf214eac5a7c672447217d831ccc0"}}},
      {"French, other fill levels",
       {"m.csv", "-o", "fr", "-q", "--tools-only", "-j", "1", "--fill", "100,75", "--csv-format",
        "fr", "--lang", "fr"},
       {{"report.html", "68c7e33d742d83f2c86c3ade6057d99912507e2ee69f38802fa48d12af0a6cca"},
        {"results.csv", "db495c896660736d7604ec8082f277c7c3601ef8d7b3ef90e1629f6bd06494cd"},
        {"results.json", "e369dfdf21faab484889efb83090adcf73f2f54edba1d8e4fa47ca57f75df0f7"},
        {"results.jsonl", "376c0bb9da86c0dc76373102c515ebaa7175aa1a4789250dd2d7ae47fcef9244"},
        {"eau/001-vase.jpg", "23a8c920f29c74a19c1c6eeda8b8ce1dac530da1bfe6a6fd1faa448cfcc2628f"},
        {"eau/002-vase.jpg", "b1658585f1e89451b1b6f92cb539e801b4436d9bde896a0f7b344cb12902834f"},
        {"eau/003-25.jpg", "b2be595d23861fe4d8867d6d9e2b085060d2814c1b136ea3a6676aec628d5804"},
        {"eau/004-vase.jpg", "8f6b491553eae789fde11bf476ac62635c3e8fa461c930979662f2b43024c3ab"},
        {"eau/thumbs/001-vase.jpg",
         "e0e82621c52d02f81e4c3e4566c30d542a3b130db113eb068a3918b9c4545022"},
        {"eau/thumbs/002-vase.jpg",
         "3b7f77671a8252fccc801f59d81e7b9570742a1fd7390b479d86f59cfb35729b"},
        {"eau/thumbs/003-25.jpg",
         "4060c45d092defcd15baea0a3b2dc2f507b092bc235cec5b6cd21f2361951689"},
        {"eau/thumbs/004-vase.jpg",
         "0ff1e606c46efbeae71dc37ca7a0f1f83640cf5d1566ded739b6e15bd5afc0fc"}}},
  };
  // Every occurrence of the program's version is replaced by "VERSION" before hashing, so the
  // digests do not change with the version.
  const std::string version(exchange::ProgramVersion());
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.name);
    const auto batch = RunTool(ORVELLO_BATCH, run.args, dir.path());
    EXPECT_EQ(batch.status, kBatchSomeFailed) << batch.err;
    const fs::path out = dir.path() / run.args[2];
    // --tools-only must write no overlay files; the overlay folders may still exist.
    for (const auto& entry : fs::recursive_directory_iterator(out / kOverlayFolder)) {
      EXPECT_FALSE(entry.is_regular_file()) << "no overlay: " << entry.path();
    }
    for (const auto& [name, digest] : run.digests) {
      std::string bytes = ReadFile(out / name);
      for (size_t at = bytes.find(version); at != std::string::npos; at = bytes.find(version, at)) {
        bytes.replace(at, version.size(), "VERSION");
      }
      EXPECT_EQ(exchange::Sha256Hex(bytes), digest) << name << " differs";
    }
  }
}

TEST(ToolsOnlyTest, CategoryAutoNeedsTheProfileMeasurement) {
  TempDir dir;
  drawgen::DrawOptions options;
  options.category = 2;
  Draw(options, dir.path() / "d.png");
  WriteFile(dir.path() / "m.csv", "file,category,dpi,scale\nd.png,auto,300,1\n");
  // Without the profile measurement, "auto" cannot be resolved, so the row is refused with a
  // message that says so.
  const auto run = RunTool(ORVELLO_BATCH, {"m.csv", "-q", "--tools-only"}, dir.path());
  EXPECT_EQ(run.status, kBatchSomeFailed);
  const std::vector<Row> rows = ReadCsv(dir.path() / "orvello-results" / kCsvName);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("status"), "unknown-category");
  EXPECT_EQ(rows[0].at("message"),
            "line 2, column category: Unknown category \"auto\": it must be 1, 2 or 3 (auto "
            "needs the profile measurement: not --tools-only)");
}

// A drawing whose tool goes wrong (a handle on the exterior view: the
// tool's scans stop on it, 0 cL), a clean one, and a line that the tool
// measures and the profile measurement refuses.
TEST(HeadlineTest, ReportAndResultsFromTheProfileWhereTheToolGoesWrong) {
  TempDir dir;
  drawgen::DrawOptions options;
  options.category = 2;
  options.shape = drawgen::Shape::kGlobularJar;
  options.handle = true;
  // The handle drawing's truth is kept. The clean drawing shares every option but the handle.
  const drawgen::Analytic truth = Draw(options, dir.path() / "handle.png");
  options.handle = false;
  Draw(options, dir.path() / "clean.png");
  // A one-pixel-high line, 500 wide, black from column 100 to 399: the tool measures it and the
  // profile measurement refuses it.
  cv::Mat line(1, 500, CV_8UC3, cv::Scalar::all(255));
  line.colRange(100, 400).setTo(cv::Scalar::all(0));
  ASSERT_TRUE(cv::imwrite((dir.path() / "line.png").string(), line));
  WriteFile(dir.path() / "m.csv",
            "file,category,dpi,scale\nhandle.png,2,300,1\nclean.png,2,300,1\nline.png,3,300,1\n");
  for (const char* lang : {"en", "fr"}) {
    SCOPED_TRACE(lang);
    const std::string out = std::string("out-") + lang;
    const auto run = RunTool(ORVELLO_BATCH, {"m.csv", "-o", out, "-q", "--lang", lang}, dir.path());
    // The line, which the tool measured, is a failure: the profile refused it.
    EXPECT_EQ(run.status, kBatchSomeFailed) << run.err;
    // The summary counts only two of the three drawings as measured, because the profile refusal
    // of the line wins over the tool's success.
    EXPECT_NE(run.out.find(lang == std::string("en") ? "3 drawings: 2 measured"
                                                     : "3 dessins : 2 mesurés"),
              std::string::npos)
        << run.out;
    const std::vector<Row> rows = ReadCsv(dir.path() / out / kCsvName);
    ASSERT_EQ(rows.size(), 3u);
    const Row& handle = rows[0];
    // The tools' columns keep the tool's values; the profile's are right.
    EXPECT_EQ(handle.at("status"), "measured");
    // The tool's volume of 0 is kept as is in the tool's columns. The refined columns must come
    // within 2 % of the truth.
    EXPECT_EQ(handle.at("volume_cl"), "0");
    EXPECT_LT(Number(handle.at("liquid_height_cm")), 0.1);
    EXPECT_NEAR(Number(handle.at("refined_capacity_cl")) / truth.capacity_cl, 1, 0.02);
    EXPECT_NEAR(Number(handle.at("refined_liquid_height_cm")) / truth.liquid_height_cm, 1, 0.02);
    const double refined_90 = Number(handle.at("refined_fill_90_cl"));
    // At 90 % fill, the volume must lie between 80 % and 100 % of the true capacity.
    EXPECT_GT(refined_90, 0.8 * truth.capacity_cl);
    EXPECT_LT(refined_90, truth.capacity_cl);
    EXPECT_EQ(handle.at("fill_90_cl"), "0");
    EXPECT_EQ(rows[2].at("status"), "measured");
    EXPECT_EQ(rows[2].at("refined_status"), "refused");

    const std::map<int, std::string> report = ReportRows(ReadFile(dir.path() / out / kReportName));
    ASSERT_EQ(report.size(), 3u);
    // The labels are HTML-escaped because the report escapes the apostrophe in them.
    const std::string tools =
        HtmlEscape(lang == std::string("en") ? "Tool's values" : "Valeurs de l'outil");
    const std::string outside =
        HtmlEscape(lang == std::string("en") ? "outside the profile's range"
                                             : "hors de la fourchette du profil");
    const std::string liquid =
        lang == std::string("en") ? "Liquid height</dt><dd>" : "Hauteur du liquide</dt><dd>";
    const std::string& row = report.at(1);
    const size_t tool_block = row.find(tools);
    ASSERT_NE(tool_block, std::string::npos) << row;
    // The dimensions, before the tool's block, are the profile's; the
    // tool's liquid height stands in its block, its 0 cL marked.
    EXPECT_LT(row.find(liquid + handle.at("refined_liquid_height_cm") + " cm"), tool_block) << row;
    EXPECT_GT(row.find(liquid + handle.at("liquid_height_cm") + " cm"), tool_block) << row;
    EXPECT_GT(row.find(outside), tool_block) << row;
    // The plot climbs to the profile's capacity.
    EXPECT_NE(row.find(">" + handle.at("refined_capacity_cl") + "</text>"), std::string::npos);
    // The clean drawing's tool agrees with the profile, so its row carries no out-of-range mark.
    EXPECT_EQ(report.at(2).find(outside), std::string::npos) << "the tool agrees";
    EXPECT_NE(report.at(3).find(lang == std::string("en") ? ">refused<" : ">refusé<"),
              std::string::npos);
  }
}

// Records that set the tool against the profile measurement, for the counts
// and the histogram.
TEST(HeadlineTest, CountsAndHistogramFromTheProfile) {
  // Builds a record whose tool volume is optional. It is attempted unless it is a bad row, and a
  // measured capacity gets a range of ±1 %.
  const auto record = [](Status status, std::optional<double> tool, bool profiled, double capacity,
                         profile::Confidence confidence) {
    Record r{.job = {.line = 2, .file = "d.png", .category = "2", .dpi = "300", .scale = "1"},
             .status = status};
    if (tool) r.values = {{ValueId::kVolume, *tool}};
    r.refined.attempted = status != Status::kBadRow;
    r.refined.result.measured = profiled;
    if (profiled) {
      r.refined.result.capacity_cl = capacity;
      r.refined.result.capacity_low_cl = 0.99 * capacity;
      r.refined.result.capacity_high_cl = 1.01 * capacity;
    }
    r.refined.result.confidence = confidence;
    return r;
  };
  using profile::Confidence;
  // A silhouette whose tool's volume is its solid's, the profile's
  // capacity an estimate of its interior.
  Record silhouette = record(Status::kMeasured, 100.0, true, 60, Confidence::kOk);
  silhouette.job.category = "3";
  silhouette.refined.result.solid_low_cl = 99;
  silhouette.refined.result.solid_high_cl = 101;
  // The tool's 0 lies outside 33.66 to 34.34. The refused and unreferenced records have no range
  // to set the tool against.
  const Record records[] = {
      record(Status::kMeasured, 0.0, true, 34, Confidence::kOk),        // the tool wrong
      record(Status::kMeasured, 5000.0, false, 0, Confidence::kCheck),  // refused
      record(Status::kNoReference, std::nullopt, true, 500, Confidence::kCheck),
      record(Status::kBadRow, std::nullopt, false, 0, Confidence::kCheck),  // not measured
      silhouette,
  };
  static const struct {
    Headline headline;
    bool tool_outside;
  } kExpected[] = {{Headline::kMeasured, true},
                   {Headline::kRefused, false},
                   {Headline::kCheck, false},
                   {Headline::kFailed, false},
                   {Headline::kMeasured, false}};
  TempDir dir;
  ResultsStream stream;
  const Provenance provenance{.version = "1", .parameters = {{"side", "auto"}}};
  StreamHeader header;
  header.count = std::size(records);
  header.provenance = provenance;
  header.fill_percents = {100};
  // Create returns an empty text on success. Records are appended by index and read back by
  // WriteResultsFiles in the order given.
  ASSERT_EQ(stream.Create(dir.path() / kStreamName, header, false), "");
  for (size_t i = 0; i < std::size(records); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(HeadlineOf(records[i]), kExpected[i].headline);
    EXPECT_EQ(ToolOutsideRange(records[i]), kExpected[i].tool_outside);
    ASSERT_TRUE(stream.Append(i, "k", records[i]));
  }
  const BatchSummary summary{.input = "m.csv", .fill_percents = {100}, .provenance = provenance};
  Tally tally;
  ASSERT_EQ(WriteResultsFiles(dir.path(), stream, {0, 1, 2, 3, 4}, summary, &tally), "");
  // Five headlines give measured 3 (two measured plus the one to check), check 1 and failed 2
  // (refused plus failed).
  EXPECT_EQ(tally.measured, 3u);
  EXPECT_EQ(tally.check, 1u);
  EXPECT_EQ(tally.failed, 2u);
  const std::string report = ReadFile(dir.path() / kReportName);
  EXPECT_NE(report.find("5 drawings, 3 measured, 2 failed, 1 to check"), std::string::npos);
  // The histogram is built from the three profile capacities 34, 500 and 60, never from the tool
  // volumes.
  EXPECT_NE(report.find(CapacityHistogramSvg({34, 500, 60}, Lang::kEn)), std::string::npos)
      << "the profile's capacities, not the tools' 0, 5000 and 100";
  const nlohmann::json json = nlohmann::json::parse(ReadFile(dir.path() / kJsonName));
  EXPECT_EQ(json["measured"], 3);
  EXPECT_EQ(json["failed"], 2);
}

// A reader of categories and scale bars that says what it is told.
class FakeReader : public DrawingReader {
 public:
  // Remembers the resolution it was asked to read at and returns the finding and scale it was
  // given.
  plates::DrawingInspection Inspect(const cv::Mat&, double read_at) override {
    dpi = read_at;
    return {category, scale};
  }

  plates::CategoryFinding category{};
  plates::ScaleReading scale{};
  double dpi = 0;  // the resolution the drawing was read at
};

// Returns a reading of a bar "0 5 cm" of `pixel_cm` cm per pixel.
plates::ScaleReading Bar(double pixel_cm) {
  // The bar's pixel length follows from its 5 cm. At 2.54 / 300 cm per pixel, that is about 590.6
  // px.
  return {.pixel_cm = pixel_cm,
          .bar_cm = 5,
          .bar_px = 5 / pixel_cm,
          .text = "0 5 cm",
          .bars = 1,
          .warnings = {}};
}

// A folder for MeasureJob's images.
fs::path OutputFolder(const fs::path& dir) {
  // The thumbnail folders are created first, because MeasureJob writes into them.
  for (const char* folder : {kThumbnailFolder, kOverlayThumbnailFolder}) {
    fs::create_directories(dir / "out" / folder);
  }
  return dir / "out";
}

TEST(ScaleBarTest, TheBarAgainstTheGivenScaleAndThePixelSizeMeasuredWith) {
  TempDir dir;
  drawgen::DrawOptions options;
  options.category = 2;
  options.shape = drawgen::Shape::kBowl;
  const drawgen::Analytic truth = Draw(options, dir.path() / "d.png");
  const fs::path out = OutputFolder(dir.path());
  // The given pixel size: 300 dpi at scale 1 is 2.54 / 300 cm per pixel.
  const double given = 2.54 / 300;
  const auto measure = [&](const std::string& dpi, const std::string& scale, double bar_factor,
                           Prefer prefer, FakeReader* reader) {
    const Job job{.line = 2,
                  .file = "d.png",
                  .path = dir.path() / "d.png",
                  .category = "2",
                  .dpi = dpi,
                  .scale = scale,
                  .side = profile::Side::kLeft};
    BatchOptions batch;
    batch.prefer = prefer;
    reader->category = {2, "axis", true};
    // A bar factor of 0 gives an empty reading, meaning no bar was found.
    reader->scale = bar_factor > 0 ? Bar(given * bar_factor) : plates::ScaleReading{};
    return MeasureJob(job, "eau/001-d.jpg", out, batch, reader);
  };
  FakeReader plain;
  // This baseline uses no bar and the given scale. Every case's capacity and tool volume is
  // compared with it.
  const Record base = measure("300", "1", 0, Prefer::kBar, &plain);
  ASSERT_EQ(base.status, Status::kMeasured) << base.message;
  ASSERT_TRUE(base.refined.result.measured) << base.refined.result.refusal;
  ASSERT_EQ(base.refined.result.confidence, profile::Confidence::kOk);
  EXPECT_NEAR(base.refined.result.capacity_cl / truth.capacity_cl, 1, 0.02);
  const double base_cl = base.refined.result.capacity_cl;
  const double tool_cl = *base.values.Find(ValueId::kVolume);

  static const struct {
    const char* name;
    const char* dpi;
    const char* scale;
    double bar;  // the bar's pixel size over the given one; 0: no bar
    Prefer prefer;
    Status status;
    const char* source;  // pixel_source
    bool disagrees;      // scale-disagrees, and check
    // The capacity grows with the cube of the pixel size: a bar 5 % long gives 1.05³ ≈ 1.158 times
    // the baseline.
    double capacity;     // over the capacity measured with the given scale
    double letters_dpi;  // the dpi the reader was told
  } kCases[] = {
      {"no bar", "300", "1", 0, Prefer::kBar, Status::kMeasured, "given", false, 1, 300},
      {"a bar within 1 %", "300", "1", 1.005, Prefer::kBar, Status::kMeasured, "bar", false,
       std::pow(1.005, 3), 300},
      {"a bar 5 % off, preferred", "300", "1", 1.05, Prefer::kBar, Status::kMeasured, "bar", true,
       std::pow(1.05, 3), 300},
      {"a bar 5 % off, the given scale preferred", "300", "1", 1.05, Prefer::kGiven,
       Status::kMeasured, "given", true, 1, 300},
      {"a bar 5 % short, preferred", "300", "1", 0.95, Prefer::kBar, Status::kMeasured, "bar", true,
       std::pow(0.95, 3), 300},
      {"no dpi nor scale: the bar alone", "", "", 1, Prefer::kGiven, Status::kMeasured, "bar",
       false, 1, kAssumedDpi},
      {"a dpi, no scale: the bar alone", "300", "", 1, Prefer::kBar, Status::kMeasured, "bar",
       false, 1, 300},
      {"no dpi and no bar", "", "1", 0, Prefer::kBar, Status::kBadArguments, "", false, 0,
       kAssumedDpi},
      {"dpi 0 with a bar", "0", "1", 1, Prefer::kBar, Status::kBadArguments, "", false, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeReader reader;
    const Record r = measure(c.dpi, c.scale, c.bar, c.prefer, &reader);
    ASSERT_EQ(r.status, c.status) << r.message;
    const profile::ProfileResult& p = r.refined.result;
    if (c.status != Status::kMeasured) {
      // Rows refused for their arguments get the dpi column's message, and the profile is not
      // attempted.
      EXPECT_EQ(r.message, "line 2, column dpi: Erreur ! Résolution ou échelle incorrecte !");
      EXPECT_FALSE(r.refined.attempted);
      continue;
    }
    EXPECT_EQ(reader.dpi, c.letters_dpi);
    EXPECT_EQ(r.found.pixel_source, c.source);
    // Each pixel size that was not read stays NaN: the bar's when no bar is found, the given one
    // when the scale is empty.
    EXPECT_EQ(std::isnan(r.found.pixel_cm_bar), c.bar == 0);
    const bool given_scale = c.scale[0] != '\0';
    EXPECT_EQ(std::isnan(r.found.pixel_cm_given), !given_scale);
    if (given_scale) {
      EXPECT_DOUBLE_EQ(r.found.pixel_cm_given, given);
    }
    ASSERT_TRUE(p.measured) << p.refusal;
    EXPECT_EQ(p.HasWarning(profile::kWarnScaleDisagrees), c.disagrees);
    EXPECT_EQ(p.confidence, c.disagrees ? profile::Confidence::kCheck : profile::Confidence::kOk);
    // Capacities must match the expected ratio within 0.3 %.
    EXPECT_NEAR(p.capacity_cl / (base_cl * c.capacity), 1, 0.003);
    // The tools measure with the given dpi and scale whenever the row gives
    // them, with the bar's pixel size only when it gives none.
    EXPECT_NEAR(*r.values.Find(ValueId::kVolume) / tool_cl, 1, given_scale ? 0 : 1e-6);
  }
  // A missing file without dpi gets the message of the missing dpi, as
  // before a bar could stand for it.
  FakeReader reader;
  // This job has no dpi field, so only its missing dpi is reported.
  const Job missing{.line = 3,
                    .file = "none.png",
                    .path = dir.path() / "none.png",
                    .category = "2",
                    .scale = "1"};
  const Record r = MeasureJob(missing, "eau/002-none.jpg", out, BatchOptions{}, &reader);
  EXPECT_EQ(r.status, Status::kBadArguments);
  EXPECT_EQ(r.message, "line 3, column dpi: Erreur ! Résolution ou échelle incorrecte !");
}

TEST(CategoryTest, FoundWhereAskedAndHeldAgainstTheDrawingWhereGiven) {
  TempDir dir;
  drawgen::DrawOptions options;
  options.category = 2;
  const drawgen::Analytic truth = Draw(options, dir.path() / "d.png");
  const fs::path out = OutputFolder(dir.path());
  static const struct {
    const char* name;
    const char* category;
    plates::CategoryFinding finding;
    Status status;
    const char* message;
    int found;
    const char* source;
    const char* reason;
    bool contradicts;
  } kCases[] = {
      {"auto, found 2",
       "auto",
       {2, "an axis line", true},
       Status::kMeasured,
       "",
       2,
       "drawing",
       "an axis line",
       false},
      {"Auto, found 2 without clear evidence",
       " Auto ",
       {2, "an axis line", false},
       Status::kMeasured,
       "",
       2,
       "drawing",
       "an axis line",
       false},
      {"auto, no vessel",
       "auto",
       {0, "no vessel drawing found", false},
       Status::kNoReference,
       "line 2, column category: no vessel drawing found to take its category from (no vessel "
       "drawing found)",
       0,
       "",
       "",
       false},
      {"given 2, clearly 3",
       "2",
       {3, "a silhouette", true},
       Status::kMeasured,
       "",
       2,
       "given",
       "",
       true},
      {"given 2, maybe 3",
       "2",
       {3, "a silhouette", false},
       Status::kMeasured,
       "",
       2,
       "given",
       "",
       false},
      {"given 2, clearly 2",
       "2",
       {2, "an axis line", true},
       Status::kMeasured,
       "",
       2,
       "given",
       "",
       false},
      {"given 2, no vessel",
       "2",
       {0, "no vessel drawing found", true},
       Status::kMeasured,
       "",
       2,
       "given",
       "",
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeReader reader;
    reader.category = c.finding;
    const Job job{.line = 2,
                  .file = "d.png",
                  .path = dir.path() / "d.png",
                  .category = c.category,
                  .dpi = "300",
                  .scale = "1",
                  .side = profile::Side::kLeft};
    const Record r = MeasureJob(job, "eau/001-d.jpg", out, BatchOptions{}, &reader);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.found.category, c.found);
    EXPECT_EQ(r.found.category_source, c.source);
    EXPECT_EQ(r.found.category_reason, c.reason);
    // The reader is told 300 dpi in every case, including the refused one.
    EXPECT_EQ(reader.dpi, 300);
    if (c.status != Status::kMeasured) {
      EXPECT_FALSE(r.refined.attempted);
      continue;
    }
    const profile::ProfileResult& p = r.refined.result;
    ASSERT_TRUE(p.measured) << p.refusal;
    EXPECT_NEAR(p.capacity_cl / truth.capacity_cl, 1, 0.02);
    EXPECT_EQ(p.HasWarning(profile::kWarnCategoryContradicts), c.contradicts);
    EXPECT_EQ(p.confidence, c.contradicts ? profile::Confidence::kCheck : profile::Confidence::kOk);
  }
}

// The category found by the plates library's reader on drawings of each
// category.
TEST(CategoryTest, AutoRowsMeasureTheCategoryTheDrawingShows) {
  TempDir dir;
  std::string manifest = "file,category,dpi,scale\n";
  std::vector<drawgen::Analytic> truths;
  for (int category = 1; category <= 3; ++category) {
    drawgen::DrawOptions options;
    options.category = category;
    // Category 3 is drawn as a bowl silhouette and the others as beakers. For category 3, the
    // solid volume is compared instead of the capacity.
    options.shape = category == 3 ? drawgen::Shape::kBowl : drawgen::Shape::kBeaker;
    const std::string name = std::string("c").append(std::to_string(category)).append(".png");
    truths.push_back(Draw(options, dir.path() / name));
    manifest += name + ",auto,300,1\n";
  }
  WriteFile(dir.path() / "m.csv", manifest);
  const auto run = RunTool(ORVELLO_BATCH, {"m.csv", "-q"}, dir.path());
  EXPECT_EQ(run.status, kBatchAllMeasured) << run.err;
  const std::vector<Row> rows = ReadCsv(dir.path() / "orvello-results" / kCsvName);
  ASSERT_EQ(rows.size(), 3u);
  for (int category = 1; category <= 3; ++category) {
    SCOPED_TRACE(category);
    const Row& row = rows[category - 1];
    EXPECT_EQ(row.at("category"), "auto");
    EXPECT_EQ(row.at("category_found"), std::to_string(category));
    EXPECT_EQ(row.at("category_source"), "drawing");
    EXPECT_FALSE(row.at("category_reason").empty());
    const std::string key = category == 3 ? "refined_solid_cl" : "refined_capacity_cl";
    EXPECT_NEAR(Number(row.at(key)) / truths[category - 1].capacity_cl, 1, 0.03);
    EXPECT_NEAR(Number(row.at("volume_cl")) / truths[category - 1].capacity_cl, 1, 0.03);
  }
}

// Drawings with the section right of the axis, its side given in every way
// a user may give it: measured on the right by the profile measurement and
// by the tools, whose drawing is flipped for them.
TEST(SideTest, AGivenSideIsMeasuredByTheProfileAndTheTools) {
  // Both drawings are mirrored, so their section lies right of the axis.
  TempDir dir;
  std::vector<drawgen::Analytic> truths;
  for (int category = 1; category <= 2; ++category) {
    drawgen::DrawOptions options;
    options.category = category;
    options.shape = drawgen::Shape::kGlobularJar;
    options.mirrored = true;
    truths.push_back(Draw(
        options, dir.path() / std::string("r").append(std::to_string(category)).append(".png")));
  }
  static const struct {
    const char* name;
    const char* header;
    const char* side;  // the field of every row
    std::vector<std::string> args;
  } kCases[] = {
      {"mirror 1", "file,category,dpi,scale,mirror", ",1", {}},
      {"side right", "file,category,dpi,scale,side", ",right", {}},
      {"French côté droite", "fichier;catégorie;ppp;échelle;côté", ";droite", {}},
      {"--side right", "file,category,dpi,scale", "", {"--side", "right"}},
      {"--mirror", "file,category,dpi,scale,mirror", ",", {"--mirror"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A semicolon in the header marks the French manifest, whose fields are joined by semicolons
    // as well.
    const char sep = std::string(c.header).find(';') != std::string::npos ? ';' : ',';
    std::string manifest = std::string(c.header) + "\n";
    for (int category = 1; category <= 2; ++category) {
      const std::string number = std::to_string(category);
      manifest.append("r").append(number).append(".png");
      for (const std::string& field : {number, std::string("300"), std::string("1")}) {
        manifest.append(1, sep).append(field);
      }
      // The side text is appended as is: a separator and a value, a bare separator for an empty
      // field, or nothing when there is no column.
      manifest.append(c.side).append("\n");
    }
    WriteFile(dir.path() / "m.csv", manifest);
    std::vector<std::string> args = {"m.csv", "-q", "-o", "out", "--overwrite"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = RunTool(ORVELLO_BATCH, args, dir.path());
    EXPECT_EQ(run.status, kBatchAllMeasured) << run.err;
    const std::vector<Row> rows = ReadCsv(dir.path() / "out" / kCsvName);
    ASSERT_EQ(rows.size(), 2u);
    for (int category = 1; category <= 2; ++category) {
      SCOPED_TRACE(category);
      const Row& row = rows[category - 1];
      // Every way of giving the side must end with the same record: mirror 1, side right, from the
      // given value, with no warnings.
      EXPECT_EQ(row.at("mirror"), "1");
      EXPECT_EQ(row.at("side"), "right");
      EXPECT_EQ(row.at("side_source"), "given");
      EXPECT_EQ(row.at("confidence"), "ok") << row.at("warnings");
      const double truth = truths[category - 1].capacity_cl;
      EXPECT_NEAR(Number(row.at("refined_capacity_cl")) / truth, 1, 0.02);
      EXPECT_NEAR(Number(row.at("volume_cl")) / truth, 1, 0.02);
    }
  }
  // --mirror and --side left contradict each other, and the run is refused as unusable.
  const auto both = RunTool(ORVELLO_BATCH, {"m.csv", "--mirror", "--side", "left"}, dir.path());
  EXPECT_EQ(both.status, kBatchUnusable);
  EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
}

// A side left to find is found from the drawing, and the tools measure the
// side found.
TEST(SideTest, ASideLeftToFindIsFoundAndTheToolsFollowIt) {
  TempDir dir;
  drawgen::DrawOptions options;
  options.category = 2;
  options.shape = drawgen::Shape::kGlobularJar;
  options.mirrored = true;
  const drawgen::Analytic truth = Draw(options, dir.path() / "r.png");
  // An empty mirror field leaves the side to be found from the drawing.
  WriteFile(dir.path() / "m.csv", "file,category,dpi,scale,mirror\nr.png,2,300,1,\n");
  const auto run = RunTool(ORVELLO_BATCH, {"m.csv", "-q"}, dir.path());
  EXPECT_EQ(run.status, kBatchAllMeasured) << run.err;
  const std::vector<Row> rows = ReadCsv(dir.path() / "orvello-results" / kCsvName);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("mirror"), "1");
  EXPECT_EQ(rows[0].at("side"), "right");
  EXPECT_EQ(rows[0].at("side_source"), "drawing");
  EXPECT_FALSE(rows[0].at("side_evidence").empty());
  EXPECT_NEAR(Number(rows[0].at("refined_capacity_cl")) / truth.capacity_cl, 1, 0.02);
  EXPECT_NEAR(Number(rows[0].at("volume_cl")) / truth.capacity_cl, 1, 0.02);
}

// Every parameter that changes a result is in the run's provenance, and so
// in the key a resumed run keeps a drawing by; a side left to find is not
// the left given.
TEST(ResumeKeyTest, TheSideAndThePixelSizePreferredChangeTheKey) {
  // Returns the provenance parameters of a run that differs only in default side, pixel-size
  // preference and --tools-only.
  const auto parameters = [](std::optional<profile::Side> side, Prefer prefer, bool tools_only) {
    BatchOptions options;
    options.defaults.side = side;
    options.prefer = prefer;
    options.refined.skip = tools_only;
    return ProvenanceOf(options).parameters;
  };
  const std::vector<std::vector<std::pair<std::string, std::string>>> runs = {
      parameters(std::nullopt, Prefer::kBar, false),
      parameters(profile::Side::kLeft, Prefer::kBar, false),
      parameters(profile::Side::kRight, Prefer::kBar, false),
      parameters(std::nullopt, Prefer::kGiven, false),
      parameters(std::nullopt, Prefer::kBar, true),
      parameters(profile::Side::kRight, Prefer::kBar, true),
  };
  // Every pair of the six runs must differ.
  for (size_t a = 0; a < runs.size(); ++a) {
    for (size_t b = a + 1; b < runs.size(); ++b) EXPECT_NE(runs[a], runs[b]) << a << " " << b;
  }
  // --tools-only says nothing of what it does not use.
  for (const auto& [name, value] : runs[4]) {
    // The --tools-only run must not list the side, the preference or the bar labels.
    EXPECT_TRUE(name != "side" && name != "prefer" && name != "bar_labels") << name;
  }
  StreamHeader header;
  header.count = 1;
  header.provenance.parameters = runs[0];
  Job found{.line = 2, .file = "d.png", .category = "2", .dpi = "300", .scale = "1"};
  Job left = found;
  left.side = profile::Side::kLeft;
  // A side left to find and a given left side produce different keys under the same header.
  EXPECT_NE(RecordKey(found, 0, header, "x"), RecordKey(left, 0, header, "x"));
  const std::optional<Record> back = ParseRecord(SerializeRecord(Record{.job = found}));
  ASSERT_TRUE(back);
  // Serialising and parsing a record keeps a side left to find as nullopt rather than turning it
  // into left.
  EXPECT_EQ(back->job.side, std::nullopt);
}

}  // namespace
}  // namespace orvello::batch
