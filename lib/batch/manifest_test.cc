/*
 * Tests the batch manifest code through its free functions: number, scale and category parsing,
 * separator detection, CSV splitting, ParseManifest on English, French, semicolon and Windows-1252
 * manifests, ReadManifest's error texts and ListFolder. Most tests are tables of cases run in a
 * loop, with SCOPED_TRACE naming the failing case. A NaN expectation marks a rejected text and is
 * checked with isnan, since NaN never compares equal. ParseManifest tests resolve files against
 * folder names such as "/m" that are only joined as paths, while ReadManifest and ListFolder tests
 * write real files into a TempDir.
 */
#include "batch/manifest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "support/tool_runner.h"

namespace orvello::batch {
namespace {

// Kept as optionals so that they compare directly with Job::side and JobDefaults::side; kFind, the
// empty optional, means the side is found from the drawing.
constexpr std::optional<profile::Side> kLeft = profile::Side::kLeft;
constexpr std::optional<profile::Side> kRight = profile::Side::kRight;
constexpr std::optional<profile::Side> kFind = std::nullopt;

// The whole text must be the number: trailing "dpi" and a decimal comma are rejected here, since
// only ParseManifest rewrites decimal commas. "-1" and "inf" are accepted, which leaves range
// checks to the validation that comes later.
TEST(ParseNumberTest, WholeDecimalNumbersOnly) {
  static const struct {
    const char* text;
    double expected;  // NaN: rejected
  } kCases[] = {
      {"300", 300},       {" 0.5 ", 0.5}, {"5E-1", 0.5},     {"+2", 2},
      {"1e-300", 1e-300}, {"-1", -1},     {"inf", INFINITY}, {"1,5", NAN},
      {"300dpi", NAN},    {"abc", NAN},   {"", NAN},         {"  ", NAN},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const double value = ParseNumber(c.text);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(value)) << value;
    } else {
      EXPECT_EQ(value, c.expected);
    }
  }
}

// A ratio a:b or a/b reads as a divided by b, so "2:1" gives 2 and "1:0" gives infinity rather
// than NaN. A missing part or a third part is rejected, as is a decimal comma.
TEST(ParseScaleTest, NumbersAndRatiosAsPlatesPrintThem) {
  static const struct {
    const char* text;
    double expected;  // NaN: rejected
  } kCases[] = {
      {"0.5", 0.5},   {"1:3", 1.0 / 3},  {"1/3", 1.0 / 3}, {" 1 : 4 ", 0.25},
      {"2:1", 2},     {"1:0", INFINITY}, {"1:", NAN},      {":3", NAN},
      {"1:3:4", NAN}, {"a/b", NAN},      {"1,5", NAN},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const double value = ParseScale(c.text);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(value)) << value;
    } else {
      // EXPECT_DOUBLE_EQ rather than exact equality, because the parsed ratio and 1.0 / 3 need
      // only agree to within a few units in the last place.
      EXPECT_DOUBLE_EQ(value, c.expected);
    }
  }
}

// Only the first line counts, and only outside quotes. The third case has two semicolons inside
// quotes and three commas outside, so the separator is ','. The fourth case has a semicolon header
// and comma data, so it gives ';'. Empty text defaults to ','.
TEST(DetectSeparatorTest, TheHeaderLineDecides) {
  static const struct {
    const char* text;
    char expected;
  } kCases[] = {
      {"file,category,dpi,scale\n", ','},
      {"file;category;dpi;scale\n", ';'},
      {"\"a;b;c\",category,dpi,scale\n", ','},
      {"file;category;dpi;scale\na,b,c,d,e,f,g\n", ';'},
      {"", ','},
  };
  for (const auto& c : kCases) EXPECT_EQ(DetectSeparator(c.text), c.expected) << c.text;
}

// Only the bare digits 1 to 3 are accepted, after trimming; "3.0", "0" and "4" all give 0.
TEST(ParseCategoryTest, OnlyOneTwoThree) {
  static const struct {
    const char* text;
    int expected;
  } kCases[] = {{"1", 1}, {" 2 ", 2}, {"3", 3}, {"0", 0}, {"4", 0}, {"3.0", 0}, {"", 0}, {"x", 0}};
  for (const auto& c : kCases) EXPECT_EQ(ParseCategory(c.text), c.expected) << c.text;
}

TEST(SplitCsvTest, QuotesLineEndsAndBlankLines) {
  static const struct {
    const char* name;
    std::string text;
    std::vector<CsvRecord> expected;
  } kCases[] = {
      {"plain, LF", "a,b\nc,d\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"CR LF, no final line end", "a,b\r\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "file\nx\n",
       {{1, {"file"}}, {2, {"x"}}}},
      {"blank lines skipped", "a\n\n  \nb\n", {{1, {"a"}}, {4, {"b"}}}},
      {"comma and quote inside quotes",
       "\"a,b\",\"say \"\"hi\"\"\"\n",
       {{1, {"a,b", "say \"hi\""}}}},
      {"line end inside quotes", "\"two\nlines\",x\ny\n", {{1, {"two\nlines", "x"}}, {3, {"y"}}}},
      {"empty fields kept", ",,\n", {{1, {"", "", ""}}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::vector<CsvRecord> records = SplitCsv(c.text, &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(records.size(), c.expected.size());
    for (size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].line, c.expected[i].line) << "record " << i;
      EXPECT_EQ(records[i].fields, c.expected[i].fields) << "record " << i;
    }
  }
}

TEST(SplitCsvTest, UnterminatedQuoteIsAnError) {
  std::string error;
  SplitCsv("file\n\"open,1\n2\n", &error);
  EXPECT_EQ(error, "line 2: a quoted field is not closed");
}

TEST(ParseManifestTest, RowsWithDefaultsMirrorAndPaths) {
  const JobDefaults defaults{"2", "300", "", kRight};
  const JobList list = ParseManifest(
      " Scale ,FILE,dpi,category,Mirror,note\n"
      "0.5,a.png,600,3,no,x\n"
      "1,sub/b.png,,,,\n"
      ",/abs/c.png,300,1,1\n"
      "1,d.png,300,1,maybe\n"
      "1,,300,1\n"
      "2,e.png\n",
      "/data/plates", defaults);
  ASSERT_EQ(list.error, "");
  static const struct {
    int line;
    const char* file;
    const char* path;
    const char* category;
    const char* dpi;
    const char* scale;
    std::optional<profile::Side> side;
    const char* row_error;
  } kExpected[] = {
      {2, "a.png", "/data/plates/a.png", "3", "600", "0.5", kLeft, ""},
      {3, "sub/b.png", "/data/plates/sub/b.png", "2", "300", "1", kRight, ""},
      {4, "/abs/c.png", "/abs/c.png", "1", "300", "", kRight, ""},
      {5, "d.png", "/data/plates/d.png", "1", "300", "1", kFind,
       "line 5, column mirror: must be 1, 0, yes, no, true, false or auto, not \"maybe\""},
      {6, "", "", "1", "300", "1", kRight, "line 6, column file: the row names no file"},
      {7, "e.png", "/data/plates/e.png", "2", "300", "2", kRight, ""},
  };
  // Rows with a row error are still jobs, so all six data rows are counted.
  ASSERT_EQ(list.jobs.size(), std::size(kExpected));
  for (size_t i = 0; i < list.jobs.size(); ++i) {
    const Job& job = list.jobs[i];
    const auto& e = kExpected[i];
    SCOPED_TRACE("row of line " + std::to_string(e.line));
    EXPECT_EQ(job.line, e.line);
    EXPECT_EQ(job.file, e.file);
    EXPECT_EQ(job.path.string(), e.path);
    EXPECT_EQ(job.category, e.category);
    EXPECT_EQ(job.dpi, e.dpi);
    EXPECT_EQ(job.scale, e.scale);
    EXPECT_EQ(job.side, e.side);
    EXPECT_EQ(job.row_error, e.row_error);
  }
}

// The data row is the header's separator joined to a fixed prefix plus the case's tail, and
// fallback plays --side. An explicit mirror or side field beats the default, "auto" overrides the
// default to kFind, and conflicting fields blame the side column.
TEST(ParseManifestTest, TheSideFromTheMirrorAndSideColumnsOrFound) {
  static const struct {
    const char* name;
    const char* header;  // with the separator of the rows
    const char* row;     // after "a.png,2,300,1" (or with ";")
    std::optional<profile::Side> fallback;
    std::optional<profile::Side> side;
    const char* row_error;
  } kCases[] = {
      {"no mirror column: found", "file,category,dpi,scale", "", kFind, kFind, ""},
      {"no mirror column, --side right", "file,category,dpi,scale", "", kRight, kRight, ""},
      {"empty mirror: found", "file,category,dpi,scale,mirror", ",", kFind, kFind, ""},
      {"empty mirror, --side left", "file,category,dpi,scale,mirror", ",", kLeft, kLeft, ""},
      {"mirror 1", "file,category,dpi,scale,mirror", ",1", kFind, kRight, ""},
      {"mirror no", "file,category,dpi,scale,mirror", ",no", kRight, kLeft, ""},
      {"mirror TRUE", "file,category,dpi,scale,mirror", ", TRUE ", kFind, kRight, ""},
      {"mirror auto overrides --side", "file,category,dpi,scale,mirror", ",Auto", kRight, kFind,
       ""},
      {"side left", "file,category,dpi,scale,side", ",left", kRight, kLeft, ""},
      {"side RIGHT", "file,category,dpi,scale,side", ",RIGHT", kFind, kRight, ""},
      {"side auto", "file,category,dpi,scale,side", ",auto", kLeft, kFind, ""},
      {"empty side, mirror 1", "file,category,dpi,scale,side,mirror", ",,1", kFind, kRight, ""},
      {"side and mirror agree", "file,category,dpi,scale,mirror,side", ",0,left", kFind, kLeft, ""},
      {"side and mirror differ", "file,category,dpi,scale,mirror,side", ",1,left", kFind, kLeft,
       "line 2, column side: \"left\" is not the side the mirror column says (\"1\")"},
      {"unknown side", "file,category,dpi,scale,side", ",up", kFind, kFind,
       "line 2, column side: must be left, right or auto (gauche, droite), not \"up\""},
      {"unknown mirror", "file,category,dpi,scale,mirror", ",2", kFind, kFind,
       "line 2, column mirror: must be 1, 0, yes, no, true, false or auto, not \"2\""},
      {"French côté gauche", "fichier;catégorie;ppp;échelle;côté", ";gauche", kRight, kLeft, ""},
      {"French CÔTÉ Droite", "fichier;catégorie;ppp;échelle;CÔTÉ", "; Droite", kFind, kRight, ""},
      {"French cote auto", "fichier;catégorie;ppp;échelle;cote", ";auto", kRight, kFind, ""},
      {"French miroir 1", "fichier;catégorie;ppp;échelle;miroir", ";1", kFind, kRight, ""},
      {"French miroir auto", "Fichier;Catégorie;PPP;Échelle;Miroir", ";auto", kLeft, kFind, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string header = c.header;
    const bool french = header.find(';') != std::string::npos;
    const std::string text =
        header + "\n" + (french ? "a.png;2;300;1" : "a.png,2,300,1") + c.row + "\n";
    const JobList list = ParseManifest(text, "/m", JobDefaults{.side = c.fallback});
    ASSERT_EQ(list.error, "");
    ASSERT_EQ(list.jobs.size(), 1u);
    // Mirror and side, in English or French, are recognised columns, so none of these headers
    // leaves an extra column.
    EXPECT_TRUE(list.extra_columns.empty()) << list.extra_columns.front();
    EXPECT_EQ(list.jobs[0].row_error, c.row_error);
    // The side is compared only for valid rows, since a row error leaves it outside what the test
    // asserts.
    if (std::string(c.row_error).empty()) {
      EXPECT_EQ(list.jobs[0].side, c.side);
    }
  }
}

// "auto" survives as a category in a written field, in blanks and capitals, and as the default for
// an empty field. ParseCategory gives 0 for all three, so only IsAutoCategory tells them apart
// from an invalid category.
TEST(ParseManifestTest, CategoryAutoIsKeptAsWritten) {
  const JobList list =
      ParseManifest("file,category,dpi,scale\na.png,auto,300,1\nb.png, AUTO ,300,1\nc.png,,300,1\n",
                    "/m", JobDefaults{.category = "auto"});
  ASSERT_EQ(list.error, "");
  ASSERT_EQ(list.jobs.size(), 3u);
  for (const Job& job : list.jobs) {
    SCOPED_TRACE(job.file);
    EXPECT_TRUE(IsAutoCategory(job.category)) << job.category;
    EXPECT_EQ(ParseCategory(job.category), 0);
    EXPECT_EQ(job.row_error, "");
  }
}

// The header has five semicolons and no commas, so ';' separates fields and the dpi and scale
// decimal commas become points ("0,5" becomes "0.5", "600,0" becomes "600.0"). The ratio "1:3" is
// left alone. Unknown columns are carried in header order, and the short last row gets defaults
// and empty extras.
TEST(ParseManifestTest, ASpreadsheetsSemicolonsDecimalCommasAndExtraColumns) {
  const JobList list = ParseManifest(
      "Inventaire;FILE;Site;Category;DPI;Scale\r\n"
      "\"Inv. 12; b\";a.png;Delphes;2;300;0,5\r\n"
      "Inv. 13;b.png;;3;600,0;1:3\r\n"
      "Inv. 14;c.png\r\n",
      "/d", JobDefaults{"1", "300", "1", kLeft});
  ASSERT_EQ(list.error, "");
  EXPECT_EQ(list.extra_columns, (std::vector<std::string>{"Inventaire", "Site"}));
  static const struct {
    const char* file;
    const char* category;
    const char* dpi;
    const char* scale;
    std::vector<std::string> extra;
  } kExpected[] = {
      {"a.png", "2", "300", "0.5", {"Inv. 12; b", "Delphes"}},
      {"b.png", "3", "600.0", "1:3", {"Inv. 13", ""}},
      {"c.png", "1", "300", "1", {"Inv. 14", ""}},
  };
  ASSERT_EQ(list.jobs.size(), std::size(kExpected));
  for (size_t i = 0; i < list.jobs.size(); ++i) {
    const Job& job = list.jobs[i];
    const auto& e = kExpected[i];
    SCOPED_TRACE(e.file);
    EXPECT_EQ(job.file, e.file);
    EXPECT_EQ(job.category, e.category);
    EXPECT_EQ(job.dpi, e.dpi);
    EXPECT_EQ(job.scale, e.scale);
    EXPECT_EQ(job.extra, e.extra);
    EXPECT_EQ(job.row_error, "");
  }
}

TEST(ParseManifestTest, AWindows1252SpreadsheetReadsAsItsAuthorMeantIt) {
  // "Catégorie" and "Évreux" with Windows-1252's é (E9) and É (C9), and a
  // quote mark (92) and the euro sign (80) that only Windows-1252 has there.
  const JobList list = ParseManifest(
      "Fichier;Cat\xE9gorie;PPP;\xC9"
      "chelle;Lieu\n"
      "vase \xE9.png;2;300;1:3;\xC9vreux l\x92"
      "abbaye \x80\n",
      "/d", {});
  ASSERT_EQ(list.error, "");
  ASSERT_EQ(list.jobs.size(), 1u);
  EXPECT_EQ(list.jobs[0].file, "vase é.png");
  EXPECT_EQ(list.jobs[0].category, "2");
  EXPECT_EQ(list.jobs[0].extra, (std::vector<std::string>{"Évreux l’abbaye €"}));
  EXPECT_EQ(list.extra_columns, (std::vector<std::string>{"Lieu"}));
  // UTF-8 is left as it is.
  EXPECT_TRUE(IsUtf8("vase é.png, Évreux, €"));
  // A lone E9 byte followed by '.' is not a valid UTF-8 sequence, which is what sends such a text
  // down the Windows-1252 path.
  EXPECT_FALSE(IsUtf8("vase \xE9.png"));
  EXPECT_FALSE(IsUtf8("\xC0\x80"));  // an overlong form
  // A manifest that is already UTF-8 is not converted again, so its é passes through unchanged.
  EXPECT_EQ(ParseManifest("file,category,dpi,scale\né.png,1,300,1\n", "/d", {}).jobs[0].file,
            "é.png");
}

// Each case makes the whole manifest unusable, with list.error set and no jobs, unlike a row
// error. The required columns are reported in the order file, category, dpi, scale, so a header
// made of data rows fails on "file".
TEST(ParseManifestTest, UnusableManifests) {
  static const struct {
    const char* name;
    const char* text;
    const char* error;
  } kCases[] = {
      {"empty", "",
       "the manifest is empty: its first line must be the header "
       "file,category,dpi,scale"},
      {"no scale column", "file,category,dpi\na.png,1,300\n",
       "the header has no column \"scale\": it must name file, category, dpi and scale "
       "(mirror and side are optional)"},
      {"data without header", "a.png,1,300,1\n",
       "the header has no column \"file\": it must name file, category, dpi and scale "
       "(mirror and side are optional)"},
      {"open quote", "file,category,dpi,scale\n\"a.png,1,300,1\n",
       "line 2: a quoted field is not closed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const JobList list = ParseManifest(c.text, "/m", {});
    EXPECT_EQ(list.error, c.error);
    EXPECT_TRUE(list.jobs.empty());
  }
}

// A file that cannot be read gets a "Cannot read" message, while a parse error is prefixed with
// the manifest's path.
TEST(ReadManifestTest, NamesTheFileInItsErrors) {
  testing::TempDir dir;
  EXPECT_EQ(ReadManifest(dir.path() / "none.csv", {}).error,
            "Cannot read the manifest: " + (dir.path() / "none.csv").string());
  testing::WriteFile(dir.path() / "m.csv", "file,dpi\n");
  EXPECT_EQ(ReadManifest(dir.path() / "m.csv", {}).error,
            (dir.path() / "m.csv").string() +
                ": the header has no column \"category\": it must name file, category, dpi "
                "and scale (mirror and side are optional)");
}

// The extension match ignores case (b.PNG), the directory sub.png is skipped despite its image
// extension, and text and CSV files are left out. job.file holds the bare name, sorted by name,
// and a missing folder gives an error.
TEST(ListFolderTest, ImageFilesSortedWithTheDefaults) {
  testing::TempDir dir;
  for (const char* name : {"b.PNG", "a.tif", "notes.txt", "c.jpeg", "results.csv"}) {
    testing::WriteFile(dir.path() / name, "x");
  }
  std::filesystem::create_directory(dir.path() / "sub.png");
  const JobList list = ListFolder(dir.path(), {"3", "600", "0.5", kRight});
  ASSERT_EQ(list.error, "");
  std::vector<std::string> files;
  for (const Job& job : list.jobs) {
    files.push_back(job.file);
    EXPECT_EQ(job.path, dir.path() / job.file);
    EXPECT_EQ(job.category, "3");
    EXPECT_EQ(job.dpi, "600");
    EXPECT_EQ(job.scale, "0.5");
    EXPECT_EQ(job.side, kRight);
  }
  EXPECT_EQ(files, (std::vector<std::string>{"a.tif", "b.PNG", "c.jpeg"}));
  EXPECT_NE(ListFolder(dir.path() / "none", {}).error, "");
}

}  // namespace
}  // namespace orvello::batch
