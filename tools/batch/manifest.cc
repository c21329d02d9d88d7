/*
 * Turns a batch manifest, a comma- or semicolon-separated table whose first row is a header, into
 * a JobList with one job per data row; ListFolder instead makes one job per image file in a
 * folder, all with the defaults. ReadManifest loads the file's bytes and passes them to
 * ParseManifest. ParseManifest picks the separator from the first line, splits records with
 * SplitCsv, maps English or French header names to columns, and fills each job from trimmed fields
 * or the defaults. A file-level problem leaves only list.error, while a row's problem stays in
 * that job's row_error so the other rows still run. Numbers stay text in the job; ParseNumber,
 * ParseScale and ParseCategory turn them into values for the caller.
 */
#include "batch/manifest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "common/category.h"

namespace orvello::batch {
namespace {

// The columns the manifest reads; any other is carried through.
constexpr std::array<std::string_view, 5> kKnownColumns = {"file", "category", "dpi", "scale",
                                                           "mirror"};

// French names of the columns, as a French catalogue's header may write
// them (in lower case).
constexpr std::pair<std::string_view, std::string_view> kFrenchColumns[] = {
    {"fichier", "file"},  {"catégorie", "category"}, {"categorie", "category"},
    {"ppp", "dpi"},       {"résolution", "dpi"},     {"resolution", "dpi"},
    {"échelle", "scale"}, {"echelle", "scale"},      {"miroir", "mirror"}};

// Strips only spaces and tabs from both ends; a carriage return or other whitespace stays, so "
// 300\t" becomes "300" but "300\r" is unchanged.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Lowers byte by byte, casting to unsigned char first so bytes above 127 are valid arguments to
// std::tolower; ColumnName lowers the two accented capitals itself.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Returns the column a header name stands for: its English name, in lower
// case (the accented capitals of the French names included).
std::string ColumnName(std::string_view header) {
  std::string name = Lower(Trim(header));
  // É and È are two-byte UTF-8 sequences that Lower leaves alone; each is swapped for its small
  // form of the same length, so "ÉCHELLE" becomes "échelle" and then "scale". Searching again from
  // the same offset cannot find the sequence just replaced.
  for (const auto& [upper, small] : {std::pair{"É", "é"}, {"È", "è"}}) {
    for (size_t at = name.find(upper); at != std::string::npos; at = name.find(upper, at)) {
      name.replace(at, 2, small);
    }
  }
  for (const auto& [french, english] : kFrenchColumns) {
    if (name == french) return std::string(english);
  }
  // A name with no French entry is returned as lowered, so "DPI" gives "dpi" and an unknown
  // "Notes" gives "notes".
  return name;
}

// Returns true or false for a mirror field, nothing for an unknown word.
std::optional<bool> ParseMirror(std::string_view text, bool empty_value) {
  // A blank field yields empty_value, the caller's default; " Yes " gives true, and "2" gives
  // nothing.
  const std::string word = Lower(Trim(text));
  if (word.empty()) return empty_value;
  if (word == "1" || word == "yes" || word == "true") return true;
  if (word == "0" || word == "no" || word == "false") return false;
  return std::nullopt;
}

std::string FieldOrDefault(const std::vector<std::string>& fields, int column,
                           const std::string& fallback) {
  // A column of -1 (absent from the header), a row too short to reach the column, or a blank field
  // all give the fallback; otherwise the trimmed text is returned.
  if (column < 0 || column >= static_cast<int>(fields.size())) return fallback;
  const std::string_view field = Trim(fields[column]);
  return field.empty() ? fallback : std::string(field);
}

}  // namespace

double ParseNumber(std::string_view text) {
  text = Trim(text);
  // std::from_chars does not accept a leading plus, so it is dropped first. Empty text, a failed
  // parse or trailing characters give NaN: "300" is 300, while "12px" and "3,5" are NaN.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return value;
}

double ParseScale(std::string_view text) {
  // The separator is looked up in the trimmed text, so the text is trimmed again before it is
  // split at that index. "1:3" gives 1/3, "1/4" gives 0.25, "0.5" is read as a plain number, and a
  // bad side makes the ratio NaN.
  const size_t bar = Trim(text).find_first_of(":/");
  if (bar == std::string_view::npos) return ParseNumber(text);
  text = Trim(text);
  const double drawn = ParseNumber(text.substr(0, bar));
  const double real = ParseNumber(text.substr(bar + 1));
  return drawn / real;
}

int ParseCategory(std::string_view text) {
  text = Trim(text);
  // Only the exact decimal form of a listed category's number matches, so " 2 " gives 2 but "02"
  // or "two" give 0, which stands for no match.
  for (const CategoryInfo& category : kCategories) {
    if (text == std::to_string(category.number)) return category.number;
  }
  return 0;
}

char DetectSeparator(std::string_view text) {
  int commas = 0, semicolons = 0;
  bool quoted = false;
  // Only the first line is counted, and only outside quotes, so a newline inside a quoted header
  // field does not end it. Ties, including a line with neither character, choose the comma:
  // "file;category;dpi;scale" has three semicolons and no comma, so it gives ';'.
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
  }
  return semicolons > commas ? ';' : ',';
}

std::vector<CsvRecord> SplitCsv(std::string_view text, std::string* error, char separator) {
  // A leading UTF-8 byte order mark is dropped so that it does not join the first header name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<CsvRecord> records;
  CsvRecord record{1, {}};
  std::string field;
  bool quoted = false;       // inside a quoted field
  bool had_content = false;  // the record has a character or a quote
  int line = 1;
  // Kept so that an unclosed quote is reported at the line where it opened, not at the end of the
  // text.
  int quote_line = 0;
  const auto end_field = [&] {
    record.fields.push_back(std::move(field));
    field.clear();
  };
  const auto end_record = [&] {
    end_field();
    if (had_content) records.push_back(std::move(record));
    // The next record starts on the current line, already advanced past the newline; a record
    // without content, such as a blank line, is dropped here.
    record = CsvRecord{line, {}};
    had_content = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote; a single quote closes the quoted part,
      // and later characters still join the same field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      quote_line = line;
      had_content = true;
    } else if (c == separator) {
      end_field();
      // A separator counts as content, so a line of bare separators still makes a record of empty
      // fields.
      had_content = true;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      ++line;
      end_record();
    } else {
      field += c;
      // Blanks and stray carriage returns alone do not make a record count.
      if (c != ' ' && c != '\t' && c != '\r') had_content = true;
    }
  }
  if (quoted) {
    *error = "line " + std::to_string(quote_line) + ": a quoted field is not closed";
    // The records read so far are returned with the error set; ParseManifest checks the error
    // before using them.
    return records;
  }
  // Flushes the last record when the text has no final newline; after a final newline the pending
  // record is empty and is dropped.
  end_record();
  return records;
}

JobList ParseManifest(std::string_view text, const std::filesystem::path& folder,
                      const JobDefaults& defaults) {
  JobList list;
  const char separator = DetectSeparator(text);
  std::vector<CsvRecord> records = SplitCsv(text, &list.error, separator);
  if (!list.error.empty()) return list;
  if (records.empty()) {
    list.error =
        "the manifest is empty: its first line must be the header "
        "file,category,dpi,scale";
    return list;
  }
  // emplace keeps the first column of a repeated name, so later columns with that name are not
  // read.
  std::map<std::string, int> columns;
  std::vector<int> extra_columns;
  const std::vector<std::string>& header = records.front().fields;
  for (int i = 0; i < static_cast<int>(header.size()); ++i) {
    const std::string name = ColumnName(header[i]);
    // A column the manifest does not read keeps its index and its header as written, so each job's
    // extra values line up with list.extra_columns.
    if (std::find(kKnownColumns.begin(), kKnownColumns.end(), name) == kKnownColumns.end()) {
      extra_columns.push_back(i);
      list.extra_columns.emplace_back(Trim(header[i]));
    }
    columns.emplace(name, i);
  }
  static constexpr std::array<const char*, 4> kRequired = {"file", "category", "dpi", "scale"};
  for (const char* name : kRequired) {
    if (!columns.contains(name)) {
      list.error = std::string("the header has no column \"") + name +
                   "\": it must name file, category, dpi and scale (mirror is optional)";
      return list;
    }
  }
  // Gives -1 for a column the header lacks, which FieldOrDefault turns into the fallback.
  const auto column = [&](const char* name) {
    const auto found = columns.find(name);
    return found == columns.end() ? -1 : found->second;
  };
  // Record 0 is the header.
  for (size_t r = 1; r < records.size(); ++r) {
    const std::vector<std::string>& fields = records[r].fields;
    Job job;
    job.line = records[r].line;
    job.file = FieldOrDefault(fields, column("file"), "");
    if (!job.file.empty()) {
      const std::filesystem::path file(job.file);
      // A relative file name is taken from the manifest's folder and an absolute one as given; an
      // empty name leaves the path unset.
      job.path = file.is_absolute() ? file : folder / file;
    }
    job.category = FieldOrDefault(fields, column("category"), defaults.category);
    job.dpi = FieldOrDefault(fields, column("dpi"), defaults.dpi);
    job.scale = FieldOrDefault(fields, column("scale"), defaults.scale);
    if (separator == ';') {
      // A spreadsheet that separates fields with semicolons writes decimal
      // commas.
      std::replace(job.dpi.begin(), job.dpi.end(), ',', '.');
      // Only dpi and scale change, defaults included: "1,5" becomes "1.5", while the file name and
      // category keep their commas.
      std::replace(job.scale.begin(), job.scale.end(), ',', '.');
    }
    for (const int extra : extra_columns) {
      // Extra values are kept raw and untrimmed, with an empty one for a short row, so positions
      // stay aligned with the extra headers.
      job.extra.push_back(extra < static_cast<int>(fields.size()) ? fields[extra] : "");
    }
    const int mirror_column = column("mirror");
    // The raw field is passed on so that a blank one takes defaults.mirror inside ParseMirror.
    const std::string mirror = mirror_column >= 0 && mirror_column < static_cast<int>(fields.size())
                                   ? fields[mirror_column]
                                   : "";
    const std::optional<bool> mirrored = ParseMirror(mirror, defaults.mirror);
    // An unknown word leaves the job unmirrored, but it is reported below as the row's error.
    job.mirror = mirrored.value_or(false);
    // Each row gets at most one error: a missing file name is reported before a bad mirror word.
    if (job.file.empty()) {
      job.row_error = "line " + std::to_string(job.line) + ", column file: the row names no file";
    } else if (!mirrored) {
      job.row_error = "line " + std::to_string(job.line) +
                      ", column mirror: must be 1, 0, yes, no, true or false, not \"" +
                      std::string(Trim(mirror)) + "\"";
    }
    list.jobs.push_back(std::move(job));
  }
  return list;
}

JobList ReadManifest(const std::filesystem::path& manifest, const JobDefaults& defaults) {
  // Binary mode keeps carriage returns as bytes; SplitCsv handles CRLF itself.
  std::ifstream file(manifest, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  // A file that cannot be opened or read yields only the error and no jobs.
  if (!file || file.bad()) {
    return {{}, "Cannot read the manifest: " + manifest.string()};
  }
  JobList list = ParseManifest(text.str(), manifest.parent_path(), defaults);
  // File-level errors are prefixed with the manifest's path; row errors stay in the jobs.
  if (!list.error.empty()) list.error = manifest.string() + ": " + list.error;
  return list;
}

bool HasImageExtension(const std::filesystem::path& path) {
  static constexpr std::array<std::string_view, 20> kExtensions = {
      ".bmp", ".dib", ".jpg", ".jpeg", ".jpe", ".jp2", ".png",  ".webp", ".pbm", ".pgm",
      ".ppm", ".pxm", ".pnm", ".sr",   ".ras", ".tif", ".tiff", ".exr",  ".hdr", ".pic"};
  // The extension includes its dot and is lowered, so "A.PNG" matches ".png"; a name without an
  // extension gives an empty string, which is not listed.
  const std::string extension = Lower(path.extension().string());
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

JobList ListFolder(const std::filesystem::path& folder, const JobDefaults& defaults) {
  JobList list;
  std::error_code error;
  // The error_code form reports a missing or unreadable folder in list.error instead of throwing.
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    list.error = "Cannot list the folder " + folder.string() + ": " + error.message();
    return list;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : entries) {
    // With an error code, an entry whose status cannot be read is simply not counted as a regular
    // file.
    if (entry.is_regular_file(error) && HasImageExtension(entry.path())) {
      files.push_back(entry.path());
    }
  }
  // Directory order is unspecified, so the paths are sorted to give a stable job order.
  std::sort(files.begin(), files.end());
  for (const std::filesystem::path& file : files) {
    Job job;
    job.file = file.filename().string();
    job.path = file;
    job.category = defaults.category;
    job.dpi = defaults.dpi;
    job.scale = defaults.scale;
    // Folder jobs take every setting from the defaults and carry no row error.
    job.mirror = defaults.mirror;
    list.jobs.push_back(std::move(job));
  }
  return list;
}

}  // namespace orvello::batch
