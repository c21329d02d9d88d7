#ifndef ORVELLO_LIB_BATCH_MANIFEST_H_
#define ORVELLO_LIB_BATCH_MANIFEST_H_

// The drawings of a batch: the rows of a CSV manifest, or the drawings of a
// folder measured with one set of parameters.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile.h"

namespace orvello::batch {

// One drawing to measure, with its parameters as they were written. The
// texts are checked when the drawing is measured, in the order its tool
// checks them, so that a bad row gets the tool's own message.
struct Job {
  int line = 0;                  // manifest line of the row; 0 in a folder
  std::string file{};            // as written in the manifest, or the file name
  std::filesystem::path path{};  // `file` resolved against the manifest's folder
  std::string category{};        // "1", "2" or "3" when valid; "auto": found from the drawing
  std::string dpi{};
  std::string scale{};
  // The side of the axis that holds the section, when given (the mirror or
  // side column, --mirror, --side); empty: found from the drawing.
  std::optional<profile::Side> side{};
  std::string row_error{};  // non-empty: the row itself cannot be used
  // The row's fields of the manifest's other columns (JobList::extra_columns),
  // in their order, as written.
  std::vector<std::string> extra{};
};

// Values from the command line: the parameters of a folder's drawings, and
// for a manifest the values of empty fields (an empty text: none).
struct JobDefaults {
  std::string category{};
  std::string dpi{};
  std::string scale{};
  std::optional<profile::Side> side{};  // empty: found from the drawing
};

// The category of a row whose drawing says which it is.
inline constexpr std::string_view kAutoCategory = "auto";

// Returns true when `category` (blanks around and case ignored) is
// kAutoCategory.
bool IsAutoCategory(std::string_view category);

// Reads a side as a manifest or the command line writes it: "left",
// "right" or "auto" in English, "gauche", "droite" or "auto" in French
// (blanks around and case ignored). Sets `*side` (empty for "auto") and
// returns true; returns false for anything else.
bool ParseSideWord(std::string_view text, std::optional<profile::Side>* side);

// Reads a mirror field: 1, yes or true is the right, 0, no or false the
// left, "auto" found from the drawing (blanks around and case ignored).
// Sets `*side` and returns true; returns false for anything else.
bool ParseMirrorWord(std::string_view text, std::optional<profile::Side>* side);

// The drawings of a batch, or why the input cannot be used.
struct JobList {
  std::vector<Job> jobs;
  std::string error;  // non-empty: the manifest or folder cannot be used
  // The manifest's columns other than file, category, dpi, scale, mirror
  // and side (an inventory number, a site, ...), as the header names them, in
  // their order; every job carries its fields of them.
  std::vector<std::string> extra_columns{};
};

// Returns the number that `text` holds, blanks around it allowed: a decimal
// number with "." and an optional exponent, "inf" or "nan" included. Returns
// NaN when `text` is anything else, so that validation rejects it.
double ParseNumber(std::string_view text);

// Returns the scale that `text` holds: a number as ParseNumber reads it, or
// a ratio as plates print it, "1:3" or "1/3" (one third), blanks around the
// parts allowed. Returns NaN for anything else.
double ParseScale(std::string_view text);

// Returns 1, 2 or 3 when `text` (blanks around allowed) is that category,
// else 0.
int ParseCategory(std::string_view text);

// One record of a CSV text and the line it starts on (from 1).
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};

// Reads the one CSV record of `text` that starts at `pos` (blank lines
// before it skipped), as SplitCsv reads records, into `*record`; `*line` is
// the line `pos` is on, and becomes the line after the record. Returns the
// position after the record, or npos when no record is left or a quote is
// not closed (then `*error` says where).
size_t NextCsvRecord(std::string_view text, size_t pos, char separator, int* line,
                     CsvRecord* record, std::string* error);

// Returns the records of the CSV `text`: fields separated by `separator`,
// optionally in double quotes (a doubled quote inside stands for one, and
// separators and line ends inside are kept), records ended by LF or CR LF. A
// leading UTF-8 byte-order mark is dropped, and so are blank lines. On an
// unterminated quote, sets `*error` and returns the records before it.
std::vector<CsvRecord> SplitCsv(std::string_view text, std::string* error, char separator = ',');

// Returns true when `text` is valid UTF-8 (ASCII included).
bool IsUtf8(std::string_view text);

// Returns the Windows-1252 `text` in UTF-8 (the five bytes that code no
// character become U+FFFD).
std::string Utf8FromWindows1252(std::string_view text);

// Returns the field separator of the CSV `text`, read from its first line
// outside quotes: ';' when it holds more semicolons than commas (what a
// spreadsheet set to French writes, with decimal commas), else ','.
char DetectSeparator(std::string_view text);

// Returns the jobs of the manifest `text`, whose relative file names are
// resolved against `folder`. A text that is not UTF-8 is read as
// Windows-1252, what spreadsheets write when not asked for UTF-8. Fields
// are separated by commas, or by semicolons when the header line has more
// of them (DetectSeparator); then a decimal comma in the dpi and scale
// fields reads as a point. The header names the columns in any order,
// without regard to case or surrounding blanks, in English or French
// (fichier, catégorie, ppp or résolution, échelle, miroir, côté): file,
// category, dpi and scale are required, mirror and side are optional, every
// other column is carried through (extra_columns). An empty field takes its
// value from `defaults`. A mirror field holds what ParseMirrorWord reads, a
// side field what ParseSideWord reads; an empty one leaves the side to the
// other, then to the default. Anything else makes a row error, and so do a
// mirror and a side field that name different sides and an empty file
// field; row errors name the line and the column.
JobList ParseManifest(std::string_view text, const std::filesystem::path& folder,
                      const JobDefaults& defaults);

// Returns the jobs of the manifest file `manifest`, or an error when it
// cannot be read or parsed.
JobList ReadManifest(const std::filesystem::path& manifest, const JobDefaults& defaults);

struct ManifestColumns;

// The drawings of a batch, each made into its Job when asked for: a
// manifest's text is kept with where each row starts (a few bytes a row, so
// that a catalogue of any size fits), a folder's file names. The jobs are
// those ParseManifest and ListFolder give.
class JobSource {
 public:
  // Reads the manifest file `manifest` (relative files from its folder).
  // Returns "" or why it cannot be read or parsed.
  std::string ReadManifest(const std::filesystem::path& manifest, const JobDefaults& defaults);

  // Reads the manifest `text` as ParseManifest does. Returns "" or why not.
  std::string ParseManifest(std::string text, const std::filesystem::path& folder,
                            const JobDefaults& defaults);

  // Lists the drawings of `folder` as ListFolder does. Returns "" or why not.
  std::string ListFolder(const std::filesystem::path& folder, const JobDefaults& defaults);

  // Returns the number of drawings.
  size_t size() const;

  // Returns the job of the `index`-th drawing. REQUIRES: index < size().
  Job Get(size_t index) const;

  // The manifest's other columns (JobList::extra_columns).
  const std::vector<std::string>& extra_columns() const { return extra_columns_; }

 private:
  void ListFiles(std::vector<std::filesystem::path> files, const JobDefaults& defaults);

  std::string text_;
  std::filesystem::path folder_;
  JobDefaults defaults_;
  std::shared_ptr<const ManifestColumns> columns_;  // none for a folder
  std::vector<size_t> starts_;                      // per row, where it starts in text_
  std::vector<int> lines_;                          // per row, the line it starts on
  std::vector<std::filesystem::path> files_;
  std::vector<std::string> extra_columns_;
  bool windows1252_ = false;  // the text is not UTF-8
};

// Returns true when `path` has the extension of a raster image format the
// image library reads (case ignored).
bool HasImageExtension(const std::filesystem::path& path);

// Returns one job per regular file with an image extension directly in
// `folder`, sorted by name, with the parameters of `defaults`; an error
// when the folder cannot be listed.
JobList ListFolder(const std::filesystem::path& folder, const JobDefaults& defaults);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_MANIFEST_H_
