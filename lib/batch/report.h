#ifndef ORVELLO_LIB_BATCH_REPORT_H_
#define ORVELLO_LIB_BATCH_REPORT_H_

// The results files of a batch, one drawing at a time: results.csv,
// results.json and the pages of the report.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/capacity.h"
#include "batch/record.h"
#include "batch/text.h"
#include "common/columns.h"
#include "common/csv.h"

namespace orvello::batch {

// How results.csv writes its fields.
enum class CsvFormat {
  kPlain,   // "," between fields, "." in numbers
  kFrench,  // ";" between fields, "," in numbers, a UTF-8 byte-order mark
            // first: what a spreadsheet set to French reads
};

// Sets *format from "en" (kPlain) or "fr" (kFrench); returns false for any
// other name.
bool ParseCsvFormat(std::string_view name, CsvFormat* format);

// What the results files say about the batch as a whole, and how.
struct BatchSummary {
  std::string input{};               // the manifest or folder, as given
  std::vector<int> fill_percents{};  // the fill levels of every record
  double scale_error = 0;
  Provenance provenance{};                   // version and parameters of the run
  std::vector<std::string> extra_columns{};  // the manifest's other columns, in order
  CsvFormat csv_format = CsvFormat::kPlain;
  Lang lang = Lang::kEn;  // of the report
  // The run measured with the tools alone (--tools-only): the files are
  // those the batch wrote before the profile measurement led them.
  bool tools_only = false;
};

// Returns true when `provenance` is of a --tools-only run.
bool ToolsOnly(const Provenance& provenance);

// The columns (CSV) and keys (JSON) of what the batch read from the drawing
// besides the vessel (Found) and the side the profile measured; after them
// come refined_fill_<percent>_cl per fill level. Written after every other
// column, and not by a --tools-only run.
inline constexpr std::array<std::string_view, 9> kFoundColumns = {
    kKeySide,           kKeySideSource,   kKeySideEvidence, kKeyCategoryFound, kKeyCategorySource,
    kKeyCategoryReason, kKeyPixelCmGiven, kKeyPixelCmBar,   kKeyPixelSource};

// The drawings one report page shows at most.
inline constexpr size_t kReportPageSize = 200;

// The folder of the report's pages, when it has more than one.
inline constexpr char kReportFolder[] = "report";

// Returns the names of the extra columns in the results: the manifest's
// names, except that a name the results use already gets "manifest_" in
// front and an empty one becomes "column_<n>" (n from 1 among the extra
// columns), so that no two columns share a name.
std::vector<std::string> ExtraColumnNames(const std::vector<std::string>& extra_columns);

// Returns the CSV header line (with its LF). Columns: file, category, dpi,
// scale (as written), mirror (1 when the section measured stands right of
// the axis, else 0), the manifest's extra columns (ExtraColumnNames),
// status, message, the keys of every value of the value table,
// fill_<percent>_cl per fill level, capacity_low_cl, capacity_high_cl,
// water_image (status to water_image: the tool's), then the profile
// measurement's, the exchange's and the provenance columns, then (unless
// summary.tools_only) kFoundColumns and refined_fill_<percent>_cl per fill
// level. In CsvFormat::kFrench the header starts with a UTF-8 byte-order
// mark.
std::string CsvHeader(const BatchSummary& summary);

// Returns the CSV line of `record` (with its LF). Values are written as the
// results file writes them (with "," for "." in kFrench, and so are dpi and
// scale when they are numbers); columns a record lacks are empty. The texts
// (file, category, dpi, scale as written, extra fields, message,
// water_image) are CsvTextField.
std::string CsvRow(const Record& record, const BatchSummary& summary);

// Returns CsvHeader and CsvRow of each record.
std::string FormatCsv(const std::vector<Record>& records, const BatchSummary& summary);

// What a drawing's headline says: the profile measurement's outcome, or
// without it (--tools-only) the tool's.
enum class Headline {
  kMeasured,  // measured, and its checks vouch for it
  kCheck,     // measured, but its checks do not vouch for it
  kRefused,   // the profile measurement refused the drawing
  kFailed,    // not measured at all (the row, the file), or its images not written
};

// Returns the headline of `record`.
Headline HeadlineOf(const Record& record);

// Returns true when the tool's capacity of `record` lies outside the range
// of a profile measurement that vouches for its result (Headline::kMeasured):
// its capacity's range, or for a silhouette (category 3) its solid's.
bool ToolOutsideRange(const Record& record);

// Counts of the records of a batch by their headline, for the head of the
// results files and the summary.
struct Tally {
  size_t measured = 0;  // kMeasured and kCheck
  size_t failed = 0;    // kRefused and kFailed
  size_t check = 0;     // kCheck
  void Add(const Record& record);
};

// Returns the JSON text up to the list of drawings: an object with the
// batch's input, fill levels, scale error, counts of measured and failed
// drawings, program, version, parameters and "drawings": [. Then come
// JsonDrawing texts joined by ",", then JsonEnd.
std::string JsonBegin(const BatchSummary& summary, const Tally& tally);

// Returns the object of `record` as FormatJson writes it in its list.
std::string JsonDrawing(const Record& record, const BatchSummary& summary);

// Returns the end of the JSON text after `count` drawings.
std::string JsonEnd(size_t count);

// Returns the JSON text: JsonBegin, then one object per record with the
// keys of the CSV columns (category, dpi and scale as numbers, null when
// they are not numbers; mirror as true or false; the extra columns as
// texts; only the values the record has), "line" (its manifest line, 0 in
// a folder) and "curve", a list of [height_cm, capacity_cl] pairs, and
// kKeyRefinedCurve the profile's (unless summary.tools_only, also
// kFoundColumns, category_found a number, and refined_fill_<percent>_cl).
// Values are the numbers the results file writes, to its six significant
// digits; a value that is not finite is null.
std::string FormatJson(const std::vector<Record>& records, const BatchSummary& summary);

// Returns the SVG plot of `curve`, capacity against filling height, with a
// dashed mark for each fill level below 100 %.
std::string CapacityPlotSvg(const std::vector<CurvePoint>& curve,
                            const std::vector<FillLevel>& fill, Lang lang = Lang::kEn);

// Returns the capacity a report shows first for `record`: the profile
// measurement's capacity (without one, its solid) when it measured; without
// the profile measurement (--tools-only), the tool's volume; nothing when
// not measured.
std::optional<double> HeadlineCapacity(const Record& record);

// Returns the SVG histogram of `capacities` (cL, all above 0) in
// logarithmic bins.
std::string CapacityHistogramSvg(const std::vector<double>& capacities, Lang lang);

// Returns the table row of `record`, the `number`-th drawing of the batch
// (from 1): its thumbnail linking to its image, its parameters and extra
// fields, its headline (HeadlineOf) with the profile measurement's
// capacity, range, fill levels, dimensions and plot, and apart the tool's
// values under their own name, its capacity marked when outside the
// profile's range; with summary.tools_only, the tool's values alone. Links
// to the output folder's files start with `root` ("" from the output
// folder, "../" from the report's folder).
std::string HtmlRow(const Record& record, size_t number, const BatchSummary& summary,
                    std::string_view root);

// Returns the start of a report page titled with `subtitle` (none when
// empty) up to its content, and HtmlTableBegin / HtmlTableEnd what stands
// around the rows; HtmlEnd closes the page.
std::string HtmlBegin(const BatchSummary& summary, std::string_view subtitle);
std::string HtmlTableBegin(const BatchSummary& summary);
std::string HtmlTableEnd();
std::string HtmlEnd();

// Returns the report's summary paragraphs: the counts of `tally` over
// `count` drawings, the range rule and the provenance.
std::string HtmlSummary(const BatchSummary& summary, const Tally& tally, size_t count);

// Returns a report of one page: summary, histogram and a row per record.
std::string FormatHtml(const std::vector<Record>& records, const BatchSummary& summary);

// Returns `text` with &, <, >, " and ' escaped for HTML.
std::string HtmlEscape(std::string_view text);

// Returns the report's cell of the profile measurement: the capacity
// (category 3 without a wall: the solid's volume) as the headline with its
// range, the tool's `tool_cl` beside it, the confidence as a badge and the
// warnings in words (all in `lang`); or the refusal.
std::string ProfileHtml(const ProfileRecord& refined, int category, std::optional<double> tool_cl,
                        Lang lang = Lang::kEn);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_REPORT_H_
