/*
 * Builds a batch's list of jobs, either from a CSV manifest or from the image files of one folder,
 * and hands them out one at a time through JobSource. For a manifest, the separator is guessed
 * from the first line and the header is mapped to column positions, with English or French names.
 * After that, only the byte offset and line of each row are kept, and Get parses a row again each
 * time it is asked for. A manifest that is not valid UTF-8 is treated as Windows-1252 and
 * converted field by field. The free ParseManifest, ReadManifest and ListFolder wrap a JobSource
 * and collect every job through AllJobs.
 */
#include "batch/manifest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "common/category.h"

namespace orvello::batch {
namespace {

// French names of the columns, as a French catalogue's header may write
// them (in lower case).
constexpr std::pair<std::string_view, std::string_view> kFrenchColumns[] = {
    {"fichier", "file"},  {"catégorie", "category"}, {"categorie", "category"},
    {"ppp", "dpi"},       {"résolution", "dpi"},     {"resolution", "dpi"},
    {"échelle", "scale"}, {"echelle", "scale"},      {"miroir", "mirror"},
    {"côté", "side"},     {"cote", "side"}};

// Only spaces and tabs are stripped; a carriage return or newline stays in the text.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F; only single bytes
  // are lowered, so accented capitals are handled apart in ColumnName.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Returns the column a header name stands for: its English name, in lower
// case (the accented capitals of the French names included).
std::string ColumnName(std::string_view header) {
  std::string name = Lower(Trim(header));
  // Each of these capitals and its small form is two bytes in UTF-8, so two bytes are replaced in
  // place. For example "ÉCHELLE" is lowered to "Échelle", becomes "échelle" here, and maps to
  // "scale".
  for (const auto& [upper, small] : {std::pair{"É", "é"}, {"È", "è"}, {"Ô", "ô"}}) {
    for (size_t at = name.find(upper); at != std::string::npos; at = name.find(upper, at)) {
      name.replace(at, 2, small);
    }
  }
  // Names must match exactly after trimming; any other name comes back lower-cased and becomes an
  // extra column.
  for (const auto& [french, english] : kFrenchColumns) {
    if (name == french) return std::string(english);
  }
  return name;
}

std::string FieldOrDefault(const std::vector<std::string>& fields, int column,
                           const std::string& fallback) {
  // A column of -1, meaning absent, or a row too short to reach the column both give the fallback,
  // as does a blank field.
  if (column < 0 || column >= static_cast<int>(fields.size())) return fallback;
  const std::string_view field = Trim(fields[column]);
  return field.empty() ? fallback : std::string(field);
}

}  // namespace

double ParseNumber(std::string_view text) {
  text = Trim(text);
  // std::from_chars rejects a leading '+', so it is dropped here: "+2.5 " gives 2.5, while "2,5"
  // stops at the comma and gives NaN.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Empty text, text that is not a number, or trailing characters all give NaN rather than a
  // partial value.
  if (text.empty() || error != std::errc() || stop != end) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return value;
}

// "1:5" and "1/5" both give 0.2, and "0.2" is read as a plain number. A side that does not parse
// gives NaN, and "1:0" gives infinity.
double ParseScale(std::string_view text) {
  const size_t bar = Trim(text).find_first_of(":/");
  if (bar == std::string_view::npos) return ParseNumber(text);
  // The text is trimmed again so that `bar`, found in the trimmed text, indexes the same
  // characters.
  text = Trim(text);
  const double drawn = ParseNumber(text.substr(0, bar));
  const double real = ParseNumber(text.substr(bar + 1));
  return drawn / real;
}

bool IsAutoCategory(std::string_view category) { return Lower(Trim(category)) == kAutoCategory; }

bool ParseSideWord(std::string_view text, std::optional<profile::Side>* side) {
  const std::string word = Lower(Trim(text));
  if (word == "auto") {
    *side = std::nullopt;
  } else if (word == "left" || word == "gauche") {
    *side = profile::Side::kLeft;
  } else if (word == "right" || word == "droite") {
    *side = profile::Side::kRight;
  } else {
    // On an unknown word `*side` is left untouched.
    return false;
  }
  return true;
}

bool ParseMirrorWord(std::string_view text, std::optional<profile::Side>* side) {
  const std::string word = Lower(Trim(text));
  // A mirrored drawing, "1", "yes" or "true", shows the right side, and "0", "no" or "false" shows
  // the left.
  if (word == "auto") {
    *side = std::nullopt;
  } else if (word == "1" || word == "yes" || word == "true") {
    *side = profile::Side::kRight;
  } else if (word == "0" || word == "no" || word == "false") {
    *side = profile::Side::kLeft;
  } else {
    return false;
  }
  return true;
}

int ParseCategory(std::string_view text) {
  text = Trim(text);
  for (const CategoryInfo& category : kCategories) {
    // Only the exact decimal form of a known category number matches: "2" does, while "02" or
    // "2.0" gives 0.
    if (text == std::to_string(category.number)) return category.number;
  }
  return 0;
}

// Counts separators on the first line only, outside quotes, so a quoted newline does not end that
// line. For example "a;b,c;d" has two semicolons against one comma and gives ';'. A tie, including
// no separator at all, gives ','.
char DetectSeparator(std::string_view text) {
  int commas = 0, semicolons = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n') break;
    commas += c == ',';
    semicolons += c == ';';
  }
  return semicolons > commas ? ';' : ',';
}

// Parses one record from `pos` and returns the offset just after it. It returns npos when only
// blanks remain, or when a quote is left open, in which case `*error` is set. `*line` advances
// over every newline, including those inside quotes, and the record's line is the line it starts
// on.
size_t NextCsvRecord(std::string_view text, size_t pos, char separator, int* line,
                     CsvRecord* record, std::string* error) {
  *record = CsvRecord{*line, {}};
  std::string field;
  bool quoted = false;       // inside a quoted field
  bool had_content = false;  // the record has a character or a quote
  int quote_line = 0;
  const auto end_field = [&] {
    record->fields.push_back(std::move(field));
    field.clear();
  };
  for (size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one literal quote character.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++*line;
        field += c;
      }
      continue;
    }
    // A quote may open in the middle of a field; the text around it joins the field, so a"b"c
    // reads as abc.
    if (c == '"') {
      quoted = true;
      quote_line = *line;
      had_content = true;
    } else if (c == separator) {
      end_field();
      had_content = true;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      ++*line;
      if (had_content) {
        end_field();
        return i + 1;
      }
      // A blank line: the record starts on the next one.
      *record = CsvRecord{*line, {}};
      field.clear();
    } else {
      field += c;
      if (c != ' ' && c != '\t' && c != '\r') had_content = true;
    }
  }
  // The error names the line where the unclosed quote opened, not the last line of the text.
  if (quoted) {
    *error = "line " + std::to_string(quote_line) + ": a quoted field is not closed";
    return std::string_view::npos;
  }
  // Trailing spaces or blank lines give no empty record.
  if (!had_content) return std::string_view::npos;
  // A last record without a final newline still ends here.
  end_field();
  return text.size();
}

std::vector<CsvRecord> SplitCsv(std::string_view text, std::string* error, char separator) {
  // A UTF-8 byte order mark is skipped. On an error, the records read before it are returned along
  // with `*error`.
  size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  std::vector<CsvRecord> records;
  int line = 1;
  CsvRecord record;
  while (pos < text.size()) {
    pos = NextCsvRecord(text, pos, separator, &line, &record, error);
    if (pos == std::string_view::npos) break;
    records.push_back(std::move(record));
  }
  return records;
}

// What a manifest's header says: where each column is, and the separator.
struct ManifestColumns {
  char separator = ',';
  // A column of -1 means the header does not name it.
  int file = -1, category = -1, dpi = -1, scale = -1, mirror = -1, side = -1;
  std::vector<int> extra{};  // the other columns, in order
};

namespace {

// Returns the columns of the header `header`, the names of its other
// columns in `*extra_names`, or sets `*error`.
ManifestColumns ReadHeader(const std::vector<std::string>& header, char separator,
                           std::vector<std::string>* extra_names, std::string* error) {
  ManifestColumns columns{.separator = separator};
  for (int i = 0; i < static_cast<int>(header.size()); ++i) {
    const std::string name = ColumnName(header[i]);
    int* known = name == "file"       ? &columns.file
                 : name == "category" ? &columns.category
                 : name == "dpi"      ? &columns.dpi
                 : name == "scale"    ? &columns.scale
                 : name == "mirror"   ? &columns.mirror
                 : name == "side"     ? &columns.side
                                      : nullptr;
    // When a known name appears twice, only its first column is used and the later ones are
    // dropped, even from the extras.
    if (!known) {
      columns.extra.push_back(i);
      extra_names->emplace_back(Trim(header[i]));
    } else if (*known < 0) {
      *known = i;
    }
  }
  // Only the first missing required column is reported; mirror and side may be absent.
  for (const auto& [name, column] : {std::pair{"file", columns.file},
                                     {"category", columns.category},
                                     {"dpi", columns.dpi},
                                     {"scale", columns.scale}}) {
    if (column < 0) {
      *error = std::string("the header has no column \"") + name +
               "\": it must name file, category, dpi and scale (mirror and side are optional)";
      break;
    }
  }
  return columns;
}

// Returns the job of the manifest row `row`.
Job RowJob(const CsvRecord& row, const ManifestColumns& columns,
           const std::filesystem::path& folder, const JobDefaults& defaults) {
  const std::vector<std::string>& fields = row.fields;
  Job job;
  job.line = row.line;
  job.file = FieldOrDefault(fields, columns.file, "");
  if (!job.file.empty()) {
    const std::filesystem::path file(job.file);
    // A relative file name is taken from the folder of the manifest.
    job.path = file.is_absolute() ? file : folder / file;
  }
  // A blank field or a missing cell takes the default for that column.
  job.category = FieldOrDefault(fields, columns.category, defaults.category);
  job.dpi = FieldOrDefault(fields, columns.dpi, defaults.dpi);
  job.scale = FieldOrDefault(fields, columns.scale, defaults.scale);
  // With ';' as the separator, "2,5" becomes "2.5" before it is parsed.
  if (columns.separator == ';') {
    // A spreadsheet that separates fields with semicolons writes decimal
    // commas.
    std::replace(job.dpi.begin(), job.dpi.end(), ',', '.');
    std::replace(job.scale.begin(), job.scale.end(), ',', '.');
  }
  for (const int extra : columns.extra) {
    // Extra fields are kept untrimmed, and a row too short to reach one gives "".
    job.extra.push_back(extra < static_cast<int>(fields.size()) ? fields[extra] : "");
  }
  const auto field = [&](int column) {
    return column >= 0 && column < static_cast<int>(fields.size())
               ? std::string(Trim(fields[column]))
               : std::string();
  };
  const std::string mirror = field(columns.mirror), side = field(columns.side);
  std::optional<profile::Side> by_mirror, by_side;
  const bool mirror_read = mirror.empty() || ParseMirrorWord(mirror, &by_mirror);
  const bool side_read = side.empty() || ParseSideWord(side, &by_side);
  // The side column wins over the mirror column, and both blank gives the default. For example
  // mirror "yes" with a blank side gives kRight.
  job.side = !side.empty() ? by_side : !mirror.empty() ? by_mirror : defaults.side;
  const std::string place = "line " + std::to_string(job.line) + ", column ";
  // Only the first problem is reported, in this order, and job.side is set even for a row with an
  // error.
  if (job.file.empty()) {
    job.row_error = place + "file: the row names no file";
  } else if (!mirror_read) {
    job.row_error =
        place + "mirror: must be 1, 0, yes, no, true, false or auto, not \"" + mirror + "\"";
  } else if (!side_read) {
    job.row_error =
        place + "side: must be left, right or auto (gauche, droite), not \"" + side + "\"";
  } else if (!mirror.empty() && !side.empty() && by_mirror != by_side) {
    job.row_error = place + "side: \"" + side + "\" is not the side the mirror column says (\"" +
                    mirror + "\")";
  }
  return job;
}

}  // namespace

namespace {

// Returns every job of `source`, or the `error` it was read with.
JobList AllJobs(const JobSource& source, std::string error) {
  JobList list;
  list.error = std::move(error);
  // On an error the list holds no jobs, only the error.
  if (!list.error.empty()) return list;
  list.extra_columns = source.extra_columns();
  // Every row is parsed here, so the whole list is in memory at once.
  for (size_t i = 0; i < source.size(); ++i) list.jobs.push_back(source.Get(i));
  return list;
}

}  // namespace

JobList ParseManifest(std::string_view text, const std::filesystem::path& folder,
                      const JobDefaults& defaults) {
  JobSource source;
  std::string error = source.ParseManifest(std::string(text), folder, defaults);
  return AllJobs(source, std::move(error));
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
    // A lead byte of C0 or C1 is refused, as is a sequence cut off by the end of the text. A
    // Windows-1252 "é", byte E9, followed by an ASCII letter fails because the letter is not a
    // continuation byte.
    if (length == 0 || (length > 1 && c < 0xC2) || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string Utf8FromWindows1252(std::string_view text) {
  // The code points of 0x80 to 0x9F; 0 where Windows-1252 has no character.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string utf8;
  utf8.reserve(text.size() + text.size() / 8);
  for (const char byte : text) {
    const unsigned char c = static_cast<unsigned char>(byte);
    char32_t code = c;
    // Bytes below 0x80 and from 0xA0 keep their value as the code point; the table covers only
    // 0x80 to 0x9F, and a gap there becomes U+FFFD.
    if (c >= 0x80 && c < 0xA0) code = kHigh[c - 0x80] ? kHigh[c - 0x80] : 0xFFFD;
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      // Example: byte E9 has code 0xE9, which gives 0xC0|3 = C3 and then 0x80|0x29 = A9.
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      // Every code point here is below 0x10000, so three bytes are always enough.
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

std::string JobSource::ParseManifest(std::string text, const std::filesystem::path& folder,
                                     const JobDefaults& defaults) {
  // A spreadsheet that does not write UTF-8 writes Windows-1252 (the
  // default of a French one): its names and fields are read as it meant
  // them (Get), the text itself is kept as it is.
  windows1252_ = !IsUtf8(text);
  // The text is owned by the source, because Get parses its rows again later.
  text_ = std::move(text);
  folder_ = folder;
  defaults_ = defaults;
  files_.clear();
  starts_.clear();
  lines_.clear();
  const std::string_view view = text_;
  const char separator = DetectSeparator(view);
  std::string error;
  int line = 1;
  CsvRecord record;
  // The header is the first non-blank record after any byte order mark.
  size_t pos = NextCsvRecord(view, view.starts_with("\xEF\xBB\xBF") ? 3 : 0, separator, &line,
                             &record, &error);
  if (!error.empty()) return error;
  // No error and no record means the text holds only blanks.
  if (pos == std::string_view::npos) {
    return "the manifest is empty: its first line must be the header file,category,dpi,scale";
  }
  extra_columns_.clear();
  if (windows1252_) {
    // The header is converted before ReadHeader so that accented French names match.
    for (std::string& field : record.fields) field = Utf8FromWindows1252(field);
  }
  const ManifestColumns columns = ReadHeader(record.fields, separator, &extra_columns_, &error);
  if (!error.empty()) return error;
  columns_ = std::make_shared<const ManifestColumns>(columns);
  // Only where each row starts is kept: a row is read again when its job is
  // asked for, so that a catalogue of any size costs a few bytes a row.
  while (pos < view.size()) {
    const size_t start = pos;
    const int start_line = line;
    pos = NextCsvRecord(view, pos, separator, &line, &record, &error);
    if (!error.empty()) return error;
    if (pos == std::string_view::npos) break;
    // The offset may point at blank lines before the row; Get skips them again and counts lines
    // from the stored start line.
    starts_.push_back(start);
    lines_.push_back(start_line);
  }
  return "";
}

void JobSource::ListFiles(std::vector<std::filesystem::path> files, const JobDefaults& defaults) {
  text_.clear();
  starts_.clear();
  lines_.clear();
  extra_columns_.clear();
  // Resetting columns_ switches size and Get to the listed files.
  columns_.reset();
  defaults_ = defaults;
  files_ = std::move(files);
}

// Whether columns_ is set decides which mode the source is in, manifest or folder.
size_t JobSource::size() const { return columns_ ? starts_.size() : files_.size(); }

// `index` must be below size(); it is not checked.
Job JobSource::Get(size_t index) const {
  if (!columns_) {
    Job job;
    // Only the file name is shown, while the path is kept in full.
    job.file = files_[index].filename().string();
    job.path = files_[index];
    job.category = defaults_.category;
    job.dpi = defaults_.dpi;
    job.scale = defaults_.scale;
    job.side = defaults_.side;
    return job;
  }
  int line = lines_[index];
  CsvRecord record;
  std::string error;
  // The error is not looked at, since this row already parsed without one in ParseManifest.
  NextCsvRecord(text_, starts_[index], columns_->separator, &line, &record, &error);
  if (!windows1252_) return RowJob(record, *columns_, folder_, defaults_);
  // The unconverted fields are kept to try the name as its bytes were written.
  const CsvRecord raw = record;
  for (std::string& field : record.fields) field = Utf8FromWindows1252(field);
  Job job = RowJob(record, *columns_, folder_, defaults_);
  // The file is the one the name means, in UTF-8 (files copied from the
  // spreadsheet's computer), unless only the name's bytes as written name
  // a file (a file system of another encoding).
  std::error_code missing;
  // With an error_code, a failed check counts as "does not exist" instead of throwing.
  if (!job.path.empty() && !std::filesystem::exists(job.path, missing)) {
    Job as_written = RowJob(raw, *columns_, folder_, defaults_);
    if (std::filesystem::exists(as_written.path, missing)) {
      job.file = std::move(as_written.file);
      job.path = std::move(as_written.path);
    }
  }
  return job;
}

std::string JobSource::ReadManifest(const std::filesystem::path& manifest,
                                    const JobDefaults& defaults) {
  // Binary mode keeps CR bytes and the byte order mark, both of which the parser handles itself.
  std::ifstream file(manifest, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) return "Cannot read the manifest: " + manifest.string();
  const std::string error = ParseManifest(text.str(), manifest.parent_path(), defaults);
  // Errors are prefixed with the manifest's path, and relative files are taken from its folder.
  return error.empty() ? "" : manifest.string() + ": " + error;
}

JobList ReadManifest(const std::filesystem::path& manifest, const JobDefaults& defaults) {
  JobSource source;
  std::string error = source.ReadManifest(manifest, defaults);
  return AllJobs(source, std::move(error));
}

bool HasImageExtension(const std::filesystem::path& path) {
  static constexpr std::array<std::string_view, 20> kExtensions = {
      ".bmp", ".dib", ".jpg", ".jpeg", ".jpe", ".jp2", ".png",  ".webp", ".pbm", ".pgm",
      ".ppm", ".pxm", ".pnm", ".sr",   ".ras", ".tif", ".tiff", ".exr",  ".hdr", ".pic"};
  // The comparison ignores case, so ".PNG" matches; a name with no extension never does.
  const std::string extension = Lower(path.extension().string());
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::string JobSource::ListFolder(const std::filesystem::path& folder,
                                  const JobDefaults& defaults) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return "Cannot list the folder " + folder.string() + ": " + error.message();
  std::vector<std::filesystem::path> files;
  // Only the folder itself is listed, not its subfolders; an entry whose type cannot be read
  // counts as not a regular file.
  for (const auto& entry : entries) {
    if (entry.is_regular_file(error) && HasImageExtension(entry.path())) {
      files.push_back(entry.path());
    }
  }
  // Sorting by path gives the same job order on every run.
  std::sort(files.begin(), files.end());
  ListFiles(std::move(files), defaults);
  return "";
}

JobList ListFolder(const std::filesystem::path& folder, const JobDefaults& defaults) {
  JobSource source;
  std::string error = source.ListFolder(folder, defaults);
  return AllJobs(source, std::move(error));
}

}  // namespace orvello::batch
