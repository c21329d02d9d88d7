/*
 * Checks that a record survives its JSON form; that the results stream keeps appended lines, drops
 * a cut last line on resume, replaces another batch's stream and never writes through a link; that
 * ParseHeader refuses out-of-range numbers and RecordKey changes with what results depend on; and
 * shard parsing, extra column naming and paged report writing. Records are compared through the
 * text of every results file (Everything) rather than field by field, and FullRecord fills each
 * kind of field with values that are hard to serialize. Each test works in its own TempDir.
 */
#include "batch/stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "batch/batch.h"
#include "batch/record_json.h"
#include "batch/report.h"
#include "batch/results_files.h"
#include "support/tool_runner.h"

namespace orvello::batch {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// NaN never equals itself, so records holding it can be compared only through their text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A record with every kind of field, awkward numbers and texts included.
Record FullRecord() {
  // 0.1 + 0.2 is not exactly 0.3, so a value printed short of full precision would not come back
  // equal; infinity, 1e-300 and 1e308 try the extremes.
  Record r{.job = {7,
                   "plate 2/vase \"b\".png",
                   "/p/plate 2/vase \"b\".png",
                   "2",
                   "300,5",
                   "1:3",
                   std::nullopt,  // the side found from the drawing
                   "",
                   {"A-12", "Troy; trench 4", ""}},
           .status = Status::kMeasured,
           .message = "ligne\nsuivante é",
           .values = {{ValueId::kVolume, 0.1 + 0.2},
                      {ValueId::kOpening, std::numeric_limits<double>::infinity()},
                      {ValueId::kBase, 1e-300}},
           .fill = {{100, 33.5}, {90, kNaN}},
           .range = CapacityRange{1.0 / 3, 2.0 / 3},
           .curve = {{0, 0}, {0.1, 1e308}},
           .water_image = "eau/008-vase.jpg",
           .thumbnail = "eau/thumbs/008-vase.jpg"};
  r.refined.attempted = true;
  r.refined.overlay_image = "overlay/008-vase.png";
  r.refined.overlay_thumbnail = "overlay/thumbs/008-vase.jpg";
  profile::ProfileResult& p = r.refined.result;
  p.measured = true;
  p.capacity_cl = 12.345678901234567;
  // Negative zero compares equal to zero, so its sign is checked on its own with signbit below.
  p.solid_low_cl = -0.0;
  p.confidence = profile::Confidence::kOk;
  p.warnings = {"skew-corrected", "ink-ignored"};
  p.inner = {{0, 1.5}, {2.25, 3.125}};
  p.outer = {{-0.5, 2}};
  p.fill_levels_cl = {{100, 12.3}, {80, 9.1}};
  p.capacity_curve = {{0, 0}, {1, 12.3}};
  p.side = profile::Side::kRight;
  p.side_evidence = "hatched wall band right of the axis";
  r.found = {.category = 2,
             .category_source = "drawing",
             .category_reason = "a vertical axis line; \"quoted\"",
             .pixel_cm_given = 2.54 / 300,
             .pixel_cm_bar = 0.1 / 3,
             .pixel_source = "bar",
             .bar_text = "0 1 5 10 cm"};
  r.exchange = {.body_cl = 4.5,
                .weight_g = kNaN,
                .full_weight_g = 7,
                .export_files = {"overlay/008-vase.csv"},
                .sha256 = std::string(64, 'a')};
  return r;
}

// Every result file's text of `record`, which a round trip must keep.
std::string Everything(const Record& record) {
  // Three extra column names, one for each of the job's three extra fields.
  const BatchSummary summary{.input = "m.csv",
                             .fill_percents = {100, 90},
                             .extra_columns = {"inventory", "site", "status"}};
  return CsvRow(record, summary) + JsonDrawing(record, summary) + HtmlRow(record, 8, summary, "") +
         SerializeRecord(record);
}

// A record of a side given on the left, nothing read from the drawing.
Record GivenLeftRecord() {
  Record r = FullRecord();
  // The side is set both in the job and in the result, marked given, and found is cleared, so the
  // round trip also covers an empty found block.
  r.job.side = profile::Side::kLeft;
  r.refined.result.side = profile::Side::kLeft;
  r.refined.result.side_given = true;
  r.found = {};
  return r;
}

TEST(RecordJsonTest, ARecordComesBackWhole) {
  // Record{} checks that a default record also comes back.
  const Record records[] = {FullRecord(), GivenLeftRecord(), Record{}};
  for (const Record& record : records) {
    const std::string line = SerializeRecord(record);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
    const std::optional<Record> back = ParseRecord(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(Everything(*back), Everything(record));
    EXPECT_EQ(back->job.extra, record.job.extra);
    EXPECT_EQ(back->job.side, record.job.side);
    EXPECT_EQ(back->refined.result.side, record.refined.result.side);
    EXPECT_EQ(back->refined.result.side_given, record.refined.result.side_given);
    EXPECT_EQ(std::signbit(back->refined.result.solid_low_cl),
              std::signbit(record.refined.result.solid_low_cl));
  }
  // Empty text, cut JSON, an array, an object lacking fields and null must all be refused.
  for (const char* bad : {"", "{", "[]", "{\"status\":\"measured\"}", "null"}) {
    EXPECT_FALSE(ParseRecord(bad)) << bad;
  }
}

// The shard stays at its default of 1 of 1; only the count varies between tests, and a different
// count makes a different batch.
StreamHeader Header(size_t count) {
  return StreamHeader{.count = count,
                      .input = "m.csv",
                      .provenance = {.version = "1.0", .parameters = {{"dpi", "300"}}},
                      .fill_percents = {100, 90, 80},
                      .extra_columns = {"inventory"}};
}

TEST(ResultsStreamTest, AppendedLinesSurviveAndACutLineIsDropped) {
  TempDir dir;
  const fs::path path = dir.path() / kStreamName;
  Record a = FullRecord(), b = FullRecord();
  b.status = Status::kNoReference;
  {
    ResultsStream stream;
    ASSERT_EQ(stream.Create(path, Header(3), false), "");
    EXPECT_FALSE(stream.resumed());
    // Three lines for two indexes: size() must then be 2, and Find(0) must give the later key.
    ASSERT_TRUE(stream.Append(2, "k2", a));
    ASSERT_TRUE(stream.Append(0, "k0", b));
    ASSERT_TRUE(stream.Append(0, "k0-again", a));  // a later line replaces an earlier one
  }
  // A kill in the middle of a line leaves it without its line end.
  const std::string whole = ReadFile(path);
  // Rewrites the file with a last line lacking its end, as a kill during a write leaves it.
  WriteFile(path, whole + "{\"index\":1,\"key\":\"k1\",\"rec");
  ResultsStream stream;
  // Same header, so resuming keeps the file and truncates the cut line.
  ASSERT_EQ(stream.Create(path, Header(3), true), "");
  EXPECT_TRUE(stream.resumed());
  EXPECT_EQ(stream.size(), 2u);
  EXPECT_FALSE(stream.Has(1));
  ASSERT_TRUE(stream.Find(0));
  EXPECT_EQ(stream.Find(0)->key, "k0-again");
  EXPECT_EQ(Everything(stream.Find(2)->record), Everything(a));
  // The truncation restores exactly the bytes before the cut line.
  EXPECT_EQ(ReadFile(path), whole) << "the cut line is gone";
  // Written where the cut line began; reading the file afresh then finds three indexes.
  ASSERT_TRUE(stream.Append(1, "k1", b));
  ResultsStream again;
  ASSERT_EQ(again.Read(path), "");
  EXPECT_EQ(again.size(), 3u);
  EXPECT_EQ(again.Find(1)->record.status, Status::kNoReference);
}

TEST(ResultsStreamTest, AStreamOfAnotherBatchIsReplacedAndALinkIsNotFollowed) {
  TempDir dir, outside;
  const fs::path path = dir.path() / kStreamName;
  {
    ResultsStream stream;
    ASSERT_EQ(stream.Create(path, Header(3), false), "");
    ASSERT_TRUE(stream.Append(0, "k", FullRecord()));
  }
  ResultsStream other;
  // A count of 4 against 3 makes the headers differ, so resuming replaces the file: not resumed,
  // no lines.
  ASSERT_EQ(other.Create(path, Header(4), true), "") << "another count: another batch";
  EXPECT_FALSE(other.resumed());
  EXPECT_EQ(other.size(), 0u);

  WriteFile(outside.path() / "target", "keep");
  fs::remove(path);
  // The stream's path is now a link to a file outside the output folder.
  fs::create_symlink(outside.path() / "target", path);
  ResultsStream linked;
  // The resuming open refuses a link, so an error is returned.
  EXPECT_NE(linked.Create(path, Header(3), true), "") << "resuming through a link";
  ResultsStream fresh;
  // A fresh stream unlinks the link itself and creates a regular file, and the link's target keeps
  // its text.
  EXPECT_EQ(fresh.Create(path, Header(3), false), "");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadFile(outside.path() / "target"), "keep");
  ResultsStream not_a_stream;
  // Valid JSON but not a header, so Read refuses it.
  WriteFile(dir.path() / "other.jsonl", "{\"a\":1}\n");
  EXPECT_NE(not_a_stream.Read(dir.path() / "other.jsonl"), "");
}

// A header is a file anyone may edit: numbers out of range or of the wrong
// kind are refused (a float cast to an int was undefined behaviour), and so
// is a count that would take the reader's memory.
TEST(ParseHeaderTest, RefusesNumbersOutOfRangeOrNotWhole) {
  const std::string line = HeaderLine(Header(3));
  ASSERT_TRUE(ParseHeader(line).has_value());
  // Replaces the first occurrence of `from`; a pattern that no longer matches the header text is
  // reported rather than silently testing the unedited line.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string edited = line;
    const size_t at = edited.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? edited : edited.replace(at, from.size(), to);
  };
  static const struct {
    const char* what;
    const char* from;
    const char* to;
  } kCases[] = {
      {"a shard beyond any int", "\"shard\":[1,", "\"shard\":[1e300,"},
      {"a shard of 2^63", "\"shard\":[1,", "\"shard\":[9223372036854775808,"},
      {"a shard not whole", "\"shard\":[1,", "\"shard\":[1.5,"},
      {"a count of 2^63", "\"count\":3", "\"count\":9223372036854775808"},
      {"a count above the most drawings", "\"count\":3", "\"count\":10000001"},
      {"a negative count", "\"count\":3", "\"count\":-3"},
  };
  // Each case edits one number of a valid header; 10000001 is one above kMostStreamDrawings.
  for (const auto& c : kCases) EXPECT_FALSE(ParseHeader(with(c.from, c.to)).has_value()) << c.what;
}

TEST(RecordKeyTest, ChangesWithWhatTheResultsDependOn) {
  const Job job{.line = 2, .file = "a.png", .category = "2", .dpi = "300", .scale = "1"};
  const StreamHeader header = Header(5);
  // The file digest is hashed as given, so "abd" below, one character off, must change the key.
  const std::string key = RecordKey(job, 1, header, "abc");
  StreamHeader shard = header;
  shard.shard_index = 2;
  shard.shard_count = 3;
  // RecordKey resets the shard before hashing, so shard 2 of 3 must give the key of shard 1 of 1.
  EXPECT_EQ(RecordKey(job, 1, shard, "abc"), key) << "the same in any shard";
  Job other_dpi = job;
  other_dpi.dpi = "600";
  StreamHeader other_version = header;
  other_version.provenance.version = "2.0";
  EXPECT_NE(RecordKey(job, 1, header, "abd"), key) << "file content";
  EXPECT_NE(RecordKey(job, 2, header, "abc"), key) << "place";
  EXPECT_NE(RecordKey(other_dpi, 1, header, "abc"), key) << "row";
  EXPECT_NE(RecordKey(job, 1, other_version, "abc"), key) << "version";
}

TEST(ParseShardTest, FromOneToNWithZeroForN) {
  static const struct {
    const char* text;
    bool valid;
    int index, count;
  } kCases[] = {{"1/4", true, 1, 4},   {"4/4", true, 4, 4},   {"0/4", true, 4, 4},
                {"1/1", true, 1, 1},   {"5/4", false, 0, 0},  {"1/0", false, 0, 0},
                {"-1/4", false, 0, 0}, {"1/", false, 0, 0},   {"a/b", false, 0, 0},
                {"2", false, 0, 0},    {" 1/4", false, 0, 0}, {"1/2000000", false, 0, 0}};
  // Per the table, "0/4" names the last shard, 4 of 4; a shard above the count, a count of 0, a
  // negative, missing or non-numeric part, a leading space and a count of 2000000 are refused.
  for (const auto& c : kCases) {
    int index = 0, count = 0;
    EXPECT_EQ(ParseShard(c.text, &index, &count), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(std::pair(index, count), std::pair(c.index, c.count)) << c.text;
    }
  }
  // Indexes count from 0: of 7 drawings in 3 shards, shard 2 gets 1 and 4; of 2 drawings, shard 3
  // gets none.
  EXPECT_EQ(ShardIndexes(7, 2, 3), (std::vector<size_t>{1, 4}));
  EXPECT_EQ(ShardIndexes(2, 3, 3), (std::vector<size_t>{}));
  std::vector<size_t> all;
  // Over all three shards, each of the 10 indexes must come exactly once.
  for (int k = 1; k <= 3; ++k) {
    for (const size_t i : ShardIndexes(10, k, 3)) all.push_back(i);
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "every drawing once";
}

TEST(ExtraColumnNamesTest, NoTwoColumnsShareAName) {
  // Per the expected names, a name clashing with a result column gets "manifest_", an empty name
  // becomes "column_" with its position counted from 1, and "Site" keeps its case.
  EXPECT_EQ(ExtraColumnNames({"inventory", "status", "", "volume_cl", "fill_90_cl", "Site"}),
            (std::vector<std::string>{"inventory", "manifest_status", "column_3",
                                      "manifest_volume_cl", "manifest_fill_90_cl", "Site"}));
  // Of two equal names, only the second gets the prefix.
  EXPECT_EQ(ExtraColumnNames({"a", "a"}), (std::vector<std::string>{"a", "manifest_a"}));
}

// A stream of `count` small records: every third failed (the tool and the
// profile measurement), every fourth of the others to check.
void FillStream(ResultsStream& stream, size_t count) {
  // Index i is not measured when i % 3 == 0; of the measured ones, those with i % 4 == 0 are
  // marked to check.
  for (size_t i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    Record r{.job = {.line = static_cast<int>(i + 2),
                     .file = std::string("d").append(number).append(".png"),
                     .category = "2",
                     .dpi = "300",
                     .scale = "1",
                     .extra = {std::string("n").append(number)}},
             .status = i % 3 ? Status::kMeasured : Status::kNoReference};
    if (r.status == Status::kMeasured) {
      r.values = {{ValueId::kVolume, 1.0 + static_cast<double>(i)}};
    }
    r.refined.attempted = true;
    r.refined.result.measured = r.status == Status::kMeasured;
    r.refined.result.capacity_cl = 2.0 + static_cast<double>(i);
    r.refined.result.confidence = i % 4 ? profile::Confidence::kOk : profile::Confidence::kCheck;
    ASSERT_TRUE(stream.Append(i, "k", r));
  }
}

TEST(WriteResultsFilesTest, PagesBeyondOnePageAndNoneLeftOfALongerReport) {
  TempDir dir;
  ResultsStream stream;
  // Page 3 holding drawings 401 to 450 below means pages of 200, so 450 drawings make three pages,
  // the last with 50.
  const size_t count = 2 * kReportPageSize + 50;
  ASSERT_EQ(stream.Create(dir.path() / kStreamName, Header(count), false), "");
  FillStream(stream, count);
  std::vector<size_t> indexes(count);
  for (size_t i = 0; i < count; ++i) indexes[i] = i;
  const BatchSummary summary{.input = "m.csv", .extra_columns = {"inventory"}};
  Tally tally;
  ASSERT_EQ(WriteResultsFiles(dir.path(), stream, indexes, summary, &tally), "");
  EXPECT_EQ(tally.measured + tally.failed, count);
  // Indexes 0, 3, ..., 447 are not measured: (450 + 2) / 3 = 150 failures.
  EXPECT_EQ(tally.failed, (count + 2) / 3);
  size_t check = 0;
  // Only measured drawings count as to check, so multiples of 3 are left out.
  for (size_t i = 0; i < count; ++i) check += i % 4 == 0 && i % 3 != 0;
  EXPECT_EQ(tally.check, check);
  const std::string index = ReadFile(dir.path() / "report.html");
  // With more than one page, report.html links to the pages instead of holding rows.
  EXPECT_EQ(index.find("<tbody>"), std::string::npos) << "the index lists pages, not drawings";
  EXPECT_NE(index.find("href=\"report/page-003.html\">Page 3: drawings 401 to 450</a>"),
            std::string::npos);
  EXPECT_NE(index.find(std::to_string(tally.check) + " to check"), std::string::npos);
  EXPECT_NE(index.find("class=\"histogram\""), std::string::npos);
  const std::string page2 = ReadFile(dir.path() / "report" / "page-002.html");
  const auto rows = [](const std::string& html) {
    size_t n = 0;
    for (size_t at = html.find("<tr><td"); at != std::string::npos;
         at = html.find("<tr><td", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(rows(page2), kReportPageSize);
  // Drawing numbers on the pages count from 1, so page 2 starts at 201.
  EXPECT_NE(page2.find("<td class=\"num\">201</td>"), std::string::npos);
  EXPECT_NE(page2.find("href=\"page-001.html\""), std::string::npos);
  EXPECT_NE(page2.find("href=\"page-003.html\""), std::string::npos);
  EXPECT_NE(page2.find("href=\"../report.html\""), std::string::npos);
  EXPECT_EQ(rows(ReadFile(dir.path() / "report" / "page-003.html")), 50u);
  // A shorter report afterwards: one page, no folder of pages.
  ASSERT_EQ(WriteResultsFiles(dir.path(), stream, {0, 1, 2}, summary, &tally), "");
  EXPECT_FALSE(fs::exists(dir.path() / "report"));
  EXPECT_EQ(rows(ReadFile(dir.path() / "report.html")), 3u);
  // The CSV holds index 1's row, starting with its file name and carrying its extra value n1 and
  // its status.
  EXPECT_NE(ReadFile(dir.path() / "results.csv").find("\nd1.png,2,300,1,0,n1,measured,"),
            std::string::npos);
}

}  // namespace
}  // namespace orvello::batch
