/*
 * Builds the batch's results files from finished records: a CSV file (plain or French), a JSON
 * document and an HTML report. JSON and HTML are produced in pieces (a beginning, one item or row
 * per record, an end) so they can be written as records arrive, and each Format function runs the
 * whole sequence over a vector. A BatchSummary drives all three. Its tools_only flag chooses
 * between rows of the tool's values alone and rows led by the profile measurement, and it adds the
 * found and refined-fill columns only in the latter. HeadlineOf ranks each record as measured,
 * check, refused or failed; Tally, HeadlineCapacity and the badges all follow it.
 */
#include "batch/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "common/columns.h"
#include "common/values.h"

namespace orvello::batch {
namespace {

using Json = nlohmann::ordered_json;

// For 75 this gives "fill_75_cl".
std::string FillKey(int percent) { return "fill_" + std::to_string(percent) + "_cl"; }

// Returns the first level with that percent. It returns nullptr when the record has none, and the
// caller then leaves the cell empty.
const FillLevel* FindFill(const Record& record, int percent) {
  for (const FillLevel& f : record.fill) {
    if (f.percent == percent) return &f;
  }
  return nullptr;
}

// The number the results file writes for `value`, as a JSON number.
Json JsonValue(double value) {
  // Goes through FormatValue so the JSON holds the same rounded digits as the CSV file. A printed
  // value that is not finite becomes null, since JSON has no NaN.
  const std::string text = FormatValue(value);
  double printed = 0;
  std::from_chars(text.data(), text.data() + text.size(), printed);
  return std::isfinite(printed) ? Json(printed) : Json(nullptr);
}

// dpi and scale are kept as the manifest's text; text that ParseNumber does not read as a finite
// number becomes null.
Json JsonNumber(std::string_view text) {
  const double number = ParseNumber(text);
  return std::isfinite(number) ? Json(number) : Json(nullptr);
}

// printf's %.*f with a fixed number of decimals: Fixed(84, 1) gives "84.0" and Fixed(12.34, 1)
// gives "12.3".
std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The stylesheet embedded in every report page. Its classes are the ones the row builders below
// emit, such as num, thumb, status ok, status bad and check.
constexpr std::string_view kStyle = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 24px; color: #1d2430; background: #fafafa; }
h1 { font-size: 20px; margin: 0 0 4px; }
p.summary { margin: 0 0 16px; color: #4a5568; }
table { border-collapse: collapse; background: #fff; }
th, td { border-bottom: 1px solid #e2e8f0; padding: 6px 10px; vertical-align: top; text-align: left; }
th { background: #edf2f7; font-weight: 600; position: sticky; top: 0; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.thumb img { display: block; border: 1px solid #cbd5e0; background: #fff; }
td.drawing { min-width: 180px; max-width: 240px; }
.file { font-weight: 600; overflow-wrap: anywhere; }
.params, .range, .fill { color: #4a5568; font-size: 12px; }
.volume { font-size: 16px; font-weight: 600; }
.status { display: inline-block; padding: 1px 6px; border-radius: 3px; font-size: 12px; }
.ok { background: #c6f6d5; color: #22543d; }
.bad { background: #fed7d7; color: #822727; }
.message { color: #822727; margin-top: 4px; max-width: 220px; }
.check { background: #feebc8; color: #7b341e; }
.tool, .tools { color: #4a5568; font-size: 12px; }
ul.warnings { margin: 4px 0 0; padding-left: 16px; text-align: left; font-size: 12px; color: #7b341e; max-width: 240px; white-space: normal; }
dl { display: grid; grid-template-columns: auto auto; gap: 0 10px; margin: 0; font-size: 12px; white-space: nowrap; }
dt { color: #4a5568; }
dd { margin: 0; text-align: right; font-variant-numeric: tabular-nums; }
svg text { font: 9px system-ui, sans-serif; fill: #4a5568; }
svg text.mark { font-size: 8px; }
nav { margin: 0 0 12px; }
nav a { margin-right: 12px; }
ul.pages { columns: 3; padding-left: 18px; }
ul.pages .params { margin-left: 6px; }
)";

// The refined-fill column's key: prefix, percent, suffix.
std::string RefinedFillKey(int percent) {
  return std::string(kKeyRefinedFillPrefix) + std::to_string(percent) +
         std::string(kKeyRefinedFillSuffix);
}

// Returns true when the section measured stands right of the axis: the
// side the profile measured, else the side given.
bool MeasuredRight(const Record& r) {
  // The side found by the profile counts only when the profile was attempted; otherwise the side
  // given in the row decides. A side left to be found and never found counts as left.
  const profile::ProfileResult& p = r.refined.result;
  if (r.refined.attempted && p.side) return *p.side == profile::Side::kRight;
  return r.job.side == profile::Side::kRight;
}

// The profile measurement's capacity filled to `percent` of its liquid
// height, when it measured one.
std::optional<double> RefinedFill(const Record& r, int percent) {
  // A stored fill level for this percent is used first. Otherwise the inner profile is integrated
  // up to that share of the liquid height: a liquid height of 12 cm at 50 % gives
  // FilledVolumeCl(inner, 6). Nothing is returned unless the profile measured a finite capacity.
  const profile::ProfileResult& p = r.refined.result;
  if (!r.refined.attempted || !p.measured || !std::isfinite(p.capacity_cl)) return std::nullopt;
  for (const auto& [level, capacity] : p.fill_levels_cl) {
    if (level == percent) return capacity;
  }
  if (p.inner.empty() || !std::isfinite(p.liquid_height_cm)) return std::nullopt;
  return profile::FilledVolumeCl(p.inner, p.liquid_height_cm * percent / 100);
}

// One field of kFoundColumns: a number (absent when none) or a text.
struct FoundField {
  // The kFoundColumns key this field fills.
  std::string_view key;
  std::optional<double> number;
  std::string text;
  // Defaults to text so that brace-built text fields need no flag; the number lambda below sets it
  // to false.
  bool is_text = true;
};

// Returns the fields of kFoundColumns of `r`, in their order.
std::vector<FoundField> FoundFields(const Record& r) {
  // The fields must follow kFoundColumns index by index, because CsvHeader writes those keys in
  // that order and CsvRow writes these fields in this order.
  const profile::ProfileResult& p = r.refined.result;
  // The section's side, its source and the evidence are filled only when the profile was attempted
  // and settled a side; otherwise they stay empty.
  const bool sided = r.refined.attempted && p.side.has_value();
  const Found& f = r.found;
  const auto number = [](std::string_view key, double value) {
    return FoundField{key, std::isfinite(value) ? std::optional<double>(value) : std::nullopt, "",
                      false};
  };
  std::vector<FoundField> fields = {
      {kFoundColumns[0], std::nullopt, sided ? std::string(profile::SideName(*p.side)) : ""},
      {kFoundColumns[1], std::nullopt, sided ? (p.side_given ? "given" : "drawing") : ""},
      {kFoundColumns[2], std::nullopt, r.refined.attempted ? p.side_evidence : ""},
      number(kFoundColumns[3], f.category ? f.category : std::nan("")),
      {kFoundColumns[4], std::nullopt, f.category_source},
      {kFoundColumns[5], std::nullopt, f.category_reason},
      number(kFoundColumns[6], f.pixel_cm_given),
      number(kFoundColumns[7], f.pixel_cm_bar),
      {kFoundColumns[8], std::nullopt, f.pixel_source},
  };
  return fields;
}

// What a report led by the profile measurement adds: the tool's values set
// apart, and marked where they fall outside the profile's range.
constexpr std::string_view kProfileStyle =
    R"(.tools { margin-top: 8px; border-top: 1px dashed #cbd5e0; padding-top: 4px; }
.tools-head { font-weight: 600; }
.outside { color: #822727; font-weight: 600; }
dd.note { grid-column: 1 / span 2; text-align: left; font-weight: 400; white-space: normal; }
)";

}  // namespace

// An unknown name leaves *format untouched and returns false.
bool ParseCsvFormat(std::string_view name, CsvFormat* format) {
  if (name != "en" && name != "fr") return false;
  *format = name == "fr" ? CsvFormat::kFrench : CsvFormat::kPlain;
  return true;
}

// Renames manifest columns so none clashes with a key the results write. For example, {"",
// "status", "fill_note", "site", "site"} becomes column_1, manifest_status, manifest_fill_note,
// site and manifest_site.
std::vector<std::string> ExtraColumnNames(const std::vector<std::string>& extra_columns) {
  // The results' own names, the same for every call: made once.
  static const std::vector<std::string> kOwn = [] {
    // Every key the CSV file or the JSON document writes for a drawing, including "line" and
    // "curve", which only the JSON holds.
    std::vector<std::string> own = {
        "file",   "category", "dpi",  "scale", "mirror",
        "status", "message",  "line", "curve", std::string(kKeyWaterImage)};
    for (const std::string_view key :
         {kKeyCapacityLowCl, kKeyCapacityHighCl, kKeyRefinedRefusal, kKeyRefinedInnerProfile,
          kKeyRefinedOuterProfile, kKeyRefinedCurve}) {
      own.emplace_back(key);
    }
    for (const ValueSpec& spec : kValueSchema) own.emplace_back(spec.key);
    for (const std::string_view key : kProfileColumns) own.emplace_back(key);
    for (const std::string_view key : kExchangeColumns) own.emplace_back(key);
    for (const std::string_view key : kProvenanceColumns) own.emplace_back(key);
    for (const std::string_view key : kFoundColumns) own.emplace_back(key);
    return own;
  }();
  // Each accepted name joins the taken set, so a later duplicate or a later column named like an
  // earlier rename is pushed further.
  std::vector<std::string> taken = kOwn;
  const auto is_taken = [&](const std::string& name) {
    // Any name starting with the fill prefixes is reserved, since the per-percent keys depend on
    // each run's fill percents.
    return std::find(taken.begin(), taken.end(), name) != taken.end() ||
           name.starts_with("fill_") || name.starts_with(kKeyRefinedFillPrefix);
  };
  std::vector<std::string> names;
  for (size_t i = 0; i < extra_columns.size(); ++i) {
    std::string name = extra_columns[i];
    // A blank header takes its 1-based position, so the third blank column gets column_3; that
    // name is checked against the taken set like any other.
    if (name.empty()) name = "column_" + std::to_string(i + 1);
    while (is_taken(name)) name = "manifest_" + name;
    taken.push_back(name);
    names.push_back(name);
  }
  return names;
}

namespace {

// French CSV uses ';' because its numbers use the comma as the decimal mark.
char Separator(const BatchSummary& summary) {
  return summary.csv_format == CsvFormat::kFrench ? ';' : ',';
}

// A number as the results file writes it, with a decimal comma in French.
std::string NumberField(double value, char separator) {
  // 12.5 becomes "12,5" in French; with ',' as separator the point stays.
  std::string text = FormatValue(value);
  if (separator == ';') std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// dpi and scale as written; in French a plain number gets its decimal comma.
std::string WrittenNumberField(const std::string& text, char separator) {
  // Only text that reads as a finite number gets the decimal comma; anything else is written as
  // the manifest had it.
  if (separator == ';' && std::isfinite(ParseNumber(text))) {
    std::string french = text;
    std::replace(french.begin(), french.end(), '.', ',');
    return CsvTextField(french, separator);
  }
  return CsvTextField(text, separator);
}

}  // namespace

std::string CsvHeader(const BatchSummary& summary) {
  const char sep = Separator(summary);
  // French files start with the UTF-8 byte order mark before the first header.
  std::string csv = summary.csv_format == CsvFormat::kFrench ? "\xEF\xBB\xBF" : "";
  bool first = true;
  const auto add = [&](std::string_view key) {
    if (!first) csv += sep;
    first = false;
    csv += CsvField(key, sep);
  };
  // The column order here must match CsvRow's field for field; each change must go into both.
  for (const char* key : {"file", "category", "dpi", "scale", "mirror"}) add(key);
  for (const std::string& name : ExtraColumnNames(summary.extra_columns)) add(name);
  add("status");
  add("message");
  for (const ValueSpec& spec : kValueSchema) add(spec.key);
  for (const int percent : summary.fill_percents) add(FillKey(percent));
  for (const std::string_view key : {kKeyCapacityLowCl, kKeyCapacityHighCl}) add(key);
  add(kKeyWaterImage);
  for (const std::string_view key : kProfileColumns) add(key);
  for (const std::string_view key : kExchangeColumns) add(key);
  for (const std::string_view key : kProvenanceColumns) add(key);
  // The same tools_only test in CsvRow keeps rows as wide as this header.
  if (!summary.tools_only) {
    for (const std::string_view key : kFoundColumns) add(key);
    for (const int percent : summary.fill_percents) add(RefinedFillKey(percent));
  }
  return csv + '\n';
}

std::string CsvRow(const Record& r, const BatchSummary& summary) {
  const char sep = Separator(summary);
  // The first field has no separator before it; the text and number helpers put one before each
  // later field. An absent number leaves an empty field.
  std::string csv = CsvTextField(r.job.file, sep);
  const auto text = [&](std::string_view value) { (csv += sep) += CsvTextField(value, sep); };
  const auto number = [&](std::optional<double> value) {
    csv += sep;
    if (value) csv += NumberField(*value, sep);
  };
  // The mirror column written below comes from MeasuredRight, so it is the side actually measured
  // rather than the one given.
  text(r.job.category);
  (csv += sep) += WrittenNumberField(r.job.dpi, sep);
  (csv += sep) += WrittenNumberField(r.job.scale, sep);
  (csv += sep) += MeasuredRight(r) ? "1" : "0";
  // A row with fewer extra fields than the header fills the rest with empty text; fields past the
  // header's count are not written.
  for (size_t i = 0; i < summary.extra_columns.size(); ++i) {
    text(i < r.job.extra.size() ? r.job.extra[i] : "");
  }
  (csv += sep) += StatusName(r.status);
  text(r.message);
  for (const ValueSpec& spec : kValueSchema) number(r.values.Find(spec.id));
  for (const int percent : summary.fill_percents) {
    const FillLevel* fill = FindFill(r, percent);
    number(fill ? std::optional<double>(fill->capacity_cl) : std::nullopt);
  }
  number(r.range ? std::optional<double>(r.range->low_cl) : std::nullopt);
  number(r.range ? std::optional<double>(r.range->high_cl) : std::nullopt);
  text(r.water_image);
  for (const ProfileField& f : ProfileFields(r.refined)) {
    if (f.is_text) {
      text(f.text);
    } else {
      number(f.number);
    }
  }
  // Non-finite clay figures leave their fields empty.
  for (const double value : {r.exchange.body_cl, r.exchange.weight_g, r.exchange.full_weight_g}) {
    number(std::isfinite(value) ? std::optional<double>(value) : std::nullopt);
  }
  // The exported files are joined with ';' into one text field.
  std::string files;
  for (const std::string& file : r.exchange.export_files) {
    if (!files.empty()) files += ';';
    files += file;
  }
  text(files);
  (csv += sep) += r.exchange.sha256;
  (csv += sep) += CsvField(summary.provenance.version, sep);
  (csv += sep) += CsvField(ParametersText(summary.provenance), sep);
  // The found fields and the refined fill levels close the row, in the header's order.
  if (!summary.tools_only) {
    for (const FoundField& f : FoundFields(r)) {
      if (f.is_text) {
        text(f.text);
      } else {
        number(f.number);
      }
    }
    for (const int percent : summary.fill_percents) number(RefinedFill(r, percent));
  }
  return csv + '\n';
}

// The header, then one row per record, in the records' order.
std::string FormatCsv(const std::vector<Record>& records, const BatchSummary& summary) {
  std::string csv = CsvHeader(summary);
  for (const Record& r : records) csv += CsvRow(r, summary);
  return csv;
}

// True only when the parameters hold "profile" with the value "no"; a missing parameter or any
// other value gives false.
bool ToolsOnly(const Provenance& provenance) {
  for (const auto& [name, value] : provenance.parameters) {
    if (name == "profile" && value == "no") return true;
  }
  return false;
}

// A skipped profile leaves the tool's status alone to decide. Otherwise, a profile not attempted,
// or an image write or library failure, fails the record. A refusal gives kRefused, and a measured
// profile gives kMeasured or kCheck by its confidence.
Headline HeadlineOf(const Record& r) {
  if (r.refined.skipped)
    return r.status == Status::kMeasured ? Headline::kMeasured : Headline::kFailed;
  // A failure that a later run may mend (an image not written) is a failure
  // whatever was measured.
  if (!r.refined.attempted || r.status == Status::kImageNotWritten || r.status == Status::kError) {
    // For example, a record measured as kImageNotWritten stays failed even when the profile itself
    // measured well.
    return Headline::kFailed;
  }
  const profile::ProfileResult& p = r.refined.result;
  if (!p.measured) return Headline::kRefused;
  return p.confidence == profile::Confidence::kOk ? Headline::kMeasured : Headline::kCheck;
}

// Marks a tool volume that falls outside the profile's own range, for example a tool value of 50
// cL against a range of 40 to 48. It applies only to records with a tool volume, status measured,
// a sure (kMeasured) headline and a profile that was not skipped.
bool ToolOutsideRange(const Record& r) {
  const std::optional<double> tool = r.values.Find(ValueId::kVolume);
  if (!tool || r.status != Status::kMeasured || HeadlineOf(r) != Headline::kMeasured ||
      r.refined.skipped) {
    return false;
  }
  const profile::ProfileResult& p = r.refined.result;
  // A silhouette's tool gives the solid's volume, even where the profile
  // measurement estimates the interior from a wall thickness.
  const int category = r.found.category ? r.found.category : ParseCategory(r.job.category);
  // The solid range is compared when the category (found, else given) is 3, or when the profile
  // gave no finite capacity.
  const bool solid = category == 3 || !std::isfinite(p.capacity_cl);
  const double low = solid ? p.solid_low_cl : p.capacity_low_cl;
  const double high = solid ? p.solid_high_cl : p.capacity_high_cl;
  // A range with a NaN or infinite bound never marks the tool.
  return std::isfinite(low) && std::isfinite(high) && (*tool < low || *tool > high);
}

// Records whose headline is check count as measured too, so check is a share of measured; refused
// and failed both count as failed.
void Tally::Add(const Record& r) {
  const Headline headline = HeadlineOf(r);
  ++(headline == Headline::kMeasured || headline == Headline::kCheck ? measured : failed);
  check += headline == Headline::kCheck;
}

// Dumps the header object with an indent of 2 and keeps the insertion order of ordered_json. The
// object's closing is then cut so the "drawings" array can be streamed after it, with JsonDrawing
// items joined by commas and JsonEnd closing both.
std::string JsonBegin(const BatchSummary& summary, const Tally& tally) {
  Json root;
  root["input"] = summary.input;
  root[kKeyFillLevels] = summary.fill_percents;
  root[kKeyScaleError] = summary.scale_error;
  root["measured"] = tally.measured;
  root["failed"] = tally.failed;
  Json parameters = Json::object();
  for (const auto& [name, value] : summary.provenance.parameters) parameters[name] = value;
  root["program"] = summary.provenance.program;
  root["version"] = summary.provenance.version;
  root["parameters"] = std::move(parameters);
  if (!summary.extra_columns.empty()) {
    root[kKeyExtraColumns] = ExtraColumnNames(summary.extra_columns);
  }
  std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
  // The dump of a non-empty object at indent 2 ends in "\n}"; removing those two characters leaves
  // the object open.
  text.resize(text.size() - 2);  // the object's "\n}"
  return text + ",\n  \"drawings\": [";
}

std::string JsonDrawing(const Record& r, const BatchSummary& summary) {
  Json d;
  d["file"] = r.job.file;
  d["line"] = r.job.line;
  // The category is a number when ParseCategory reads one and null otherwise; a profile category
  // then overrides it with kProfileCategory.
  d["category"] =
      ParseCategory(r.job.category) ? Json(ParseCategory(r.job.category)) : Json(nullptr);
  if (IsProfileCategory(r.job.category)) d["category"] = kProfileCategory;
  d["dpi"] = JsonNumber(r.job.dpi);
  d["scale"] = JsonNumber(r.job.scale);
  d["mirror"] = MeasuredRight(r);
  // Extra fields use the renamed keys, so they cannot overwrite the drawing's own keys.
  const std::vector<std::string> extra = ExtraColumnNames(summary.extra_columns);
  for (size_t i = 0; i < extra.size(); ++i) {
    d[extra[i]] = i < r.job.extra.size() ? r.job.extra[i] : "";
  }
  d["status"] = StatusName(r.status);
  d["message"] = r.message;
  // Absent tool values leave their keys out, while the profile fields, clay figures, found fields
  // and refined fills below are written as null when missing.
  for (const ValueSpec& spec : kValueSchema) {
    if (const std::optional<double> value = r.values.Find(spec.id)) {
      d[std::string(spec.key)] = JsonValue(*value);
    }
  }
  for (const FillLevel& f : r.fill) d[FillKey(f.percent)] = JsonValue(f.capacity_cl);
  if (r.range) {
    d[kKeyCapacityLowCl] = JsonValue(r.range->low_cl);
    d[kKeyCapacityHighCl] = JsonValue(r.range->high_cl);
  }
  // The water image, tool curve, inner and outer profiles and refined curve are written only when
  // non-empty.
  if (!r.water_image.empty()) d[kKeyWaterImage] = r.water_image;
  if (!r.curve.empty()) {
    Json curve = Json::array();
    for (const CurvePoint& p : r.curve) {
      curve.push_back(Json::array({JsonValue(p.height_cm), JsonValue(p.capacity_cl)}));
    }
    d["curve"] = std::move(curve);
  }
  for (const ProfileField& f : ProfileFields(r.refined)) {
    if (f.is_text) {
      d[std::string(f.key)] = f.text;
    } else {
      d[std::string(f.key)] = f.number ? JsonValue(*f.number) : Json(nullptr);
    }
  }
  // The refusal text is written only for a profile that was attempted and refused.
  if (r.refined.attempted && !r.refined.result.measured) {
    d[kKeyRefinedRefusal] = r.refined.result.refusal;
  }
  if (!r.refined.result.inner.empty()) {
    Json profile = Json::array();
    for (const profile::ProfilePoint& p : r.refined.result.inner) {
      profile.push_back(Json::array({JsonValue(p.height_cm), JsonValue(p.radius_cm)}));
    }
    d[kKeyRefinedInnerProfile] = std::move(profile);
  }
  if (!r.refined.result.capacity_curve.empty()) {
    Json curve = Json::array();
    for (const profile::CurvePoint& p : r.refined.result.capacity_curve) {
      curve.push_back(Json::array({JsonValue(p.height_cm), JsonValue(p.capacity_cl)}));
    }
    d[kKeyRefinedCurve] = std::move(curve);
  }
  const std::pair<std::string_view, double> weights[] = {
      {kExchangeColumns[0], r.exchange.body_cl},
      {kExchangeColumns[1], r.exchange.weight_g},
      {kExchangeColumns[2], r.exchange.full_weight_g}};
  for (const auto& [key, value] : weights) {
    d[std::string(key)] = std::isfinite(value) ? JsonValue(value) : Json(nullptr);
  }
  if (!r.refined.result.outer.empty()) {
    Json profile = Json::array();
    for (const profile::ProfilePoint& p : r.refined.result.outer) {
      profile.push_back(Json::array({JsonValue(p.height_cm), JsonValue(p.radius_cm)}));
    }
    d[kKeyRefinedOuterProfile] = std::move(profile);
  }
  d[kKeyExportFiles] = r.exchange.export_files;
  d[kKeySha256] = r.exchange.sha256;
  // Found fields and refined fill levels come only when the profile leads, matching the CSV
  // columns.
  if (!summary.tools_only) {
    for (const FoundField& f : FoundFields(r)) {
      if (f.is_text) {
        d[std::string(f.key)] = f.text;
      } else {
        d[std::string(f.key)] = f.number ? JsonValue(*f.number) : Json(nullptr);
      }
    }
    for (const int percent : summary.fill_percents) {
      const std::optional<double> fill = RefinedFill(r, percent);
      d[RefinedFillKey(percent)] = fill ? JsonValue(*fill) : Json(nullptr);
    }
  }
  // Indented as the list's items of the whole text.
  const std::string object = d.dump(2, ' ', false, Json::error_handler_t::replace);
  // dump indents for the top level, so four blanks go after each line end to seat the object as an
  // item of "drawings". For example, "{\n  \"file\"" becomes "\n    {\n      \"file\"".
  std::string text = "\n    ";
  for (const char c : object) {
    text += c;
    if (c == '\n') text += "    ";
  }
  return text;
}

// With no drawings the array is closed right after its "[", giving "drawings": []; otherwise "]"
// goes on its own line under the items.
std::string JsonEnd(size_t count) { return count ? "\n  ]\n}\n" : "]\n}\n"; }

// The tally runs first because the header holds the measured and failed counts before any drawing.
std::string FormatJson(const std::vector<Record>& records, const BatchSummary& summary) {
  Tally tally;
  for (const Record& r : records) tally.Add(r);
  std::string json = JsonBegin(summary, tally);
  for (size_t i = 0; i < records.size(); ++i) {
    if (i) json += ',';
    json += JsonDrawing(records[i], summary);
  }
  return json + JsonEnd(records.size());
}

// Draws the capacity curve in a 240 × 116 box whose plot runs from x 44 to 232 and from y 84 up to
// 8. Both axes scale to the curve's last point, taken as the full height and capacity. For a curve
// ending at 20 cm and 100 cL, the point (10, 50) lands at x = 44 + 10/20 × 188 = 138 and y = 84 −
// 0.5 × 76 = 46.
std::string CapacityPlotSvg(const std::vector<CurvePoint>& curve,
                            const std::vector<FillLevel>& fill, Lang lang) {
  constexpr double kLeft = 44, kRight = 232, kTop = 8, kBottom = 84;
  const double height = curve.empty() ? 0 : curve.back().height_cm;
  const double capacity = curve.empty() ? 0 : curve.back().capacity_cl;
  // A zero or negative span becomes 1 so that the scaling never divides by zero; an empty curve
  // draws only the axes and labels.
  const double x_span = height > 0 ? height : 1;
  const double y_span = capacity > 0 ? capacity : 1;
  const auto x = [&](double h) { return kLeft + h / x_span * (kRight - kLeft); };
  const auto y = [&](double c) { return kBottom - c / y_span * (kBottom - kTop); };
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"116\" "
      "viewBox=\"0 0 240 116\" role=\"img\" aria-label=\"" +
      HtmlEscape(Say(lang, Text::kCurveTitle)) +
      "\">"
      "<path d=\"M44 8V84H232\" fill=\"none\" stroke=\"#718096\"/>";
  std::vector<FillLevel> marks;
  for (const FillLevel& f : fill) {
    // The 100 % level is not marked, since the curve's end is already that point. The other levels
    // are sorted by percent so labels are placed left to right.
    if (f.percent < 100) marks.push_back(f);
  }
  std::sort(marks.begin(), marks.end(),
            [](const FillLevel& a, const FillLevel& b) { return a.percent < b.percent; });
  double last_label = -100;
  bool lowered = false;
  for (const FillLevel& f : marks) {
    // Labels less than 22 units apart alternate between the lines y 93 and 101: the first close
    // label drops, the next close one goes back up, and so on.
    const double mark_x = x(height * f.percent / 100);
    // A label too close to the one before it goes one line lower.
    lowered = mark_x - last_label < 22 && !lowered;
    last_label = mark_x;
    const std::string fx = Fixed(mark_x, 1);
    // Each mark is a dashed line from the x axis up to the level's capacity, then left to the y
    // axis, with the percent under it.
    svg += "<path d=\"M" + fx + " 84V" + Fixed(y(f.capacity_cl), 1) +
           "H44\" fill=\"none\" stroke=\"#a0aec0\" stroke-dasharray=\"3 2\"/>"
           "<text class=\"mark\" x=\"" +
           fx + "\" y=\"" + (lowered ? "101" : "93") + "\" text-anchor=\"middle\">" +
           std::to_string(f.percent) + "%</text>";
  }
  svg += "<polyline fill=\"none\" stroke=\"#2b6cb0\" stroke-width=\"1.5\" points=\"";
  for (size_t i = 0; i < curve.size(); ++i) {
    if (i) svg += ' ';
    svg += Fixed(x(curve[i].height_cm), 1) + ',' + Fixed(y(curve[i].capacity_cl), 1);
  }
  // The top of the y axis shows the full capacity, the bottom 0, and the height goes under the x
  // axis.
  svg += "\"/><text x=\"40\" y=\"14\" text-anchor=\"end\">" + HtmlEscape(FormatValue(capacity)) +
         "</text><text x=\"40\" y=\"25\" text-anchor=\"end\">cL</text>"
         "<text x=\"40\" y=\"87\" text-anchor=\"end\">0</text>"
         "<text x=\"138\" y=\"112\" text-anchor=\"middle\">" +
         HtmlEscape(Say(lang, Text::kCurveLabel, {FormatValue(height)})) + "</text></svg>";
  return svg;
}

// With the profile skipped, the tool's volume counts for a measured record. Otherwise only
// measured or check headlines count, using the profile's capacity, else its solid volume, when
// finite.
std::optional<double> HeadlineCapacity(const Record& r) {
  if (r.refined.skipped) {
    if (r.status == Status::kMeasured) return r.values.Find(ValueId::kVolume);
    return std::nullopt;
  }
  const Headline headline = HeadlineOf(r);
  if (headline != Headline::kMeasured && headline != Headline::kCheck) return std::nullopt;
  const profile::ProfileResult& p = r.refined.result;
  const double value = std::isfinite(p.capacity_cl) ? p.capacity_cl : p.solid_cl;
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

std::string CapacityHistogramSvg(const std::vector<double>& capacities, Lang lang) {
  std::vector<double> logs;
  // Only finite, positive capacities can go on the log scale; the others are dropped.
  for (const double c : capacities) {
    if (std::isfinite(c) && c > 0) logs.push_back(std::log10(c));
  }
  if (logs.empty()) return "<p>" + Say(lang, Text::kHistogramNone) + "</p>";
  const auto [low_it, high_it] = std::minmax_element(logs.begin(), logs.end());
  // Bins of a quarter decade, from the decade below the smallest capacity.
  constexpr double kBin = 0.25;
  // For capacities of 3 and 250 cL, the logs 0.48 and 2.40 give low 0 and high 3, which makes 12
  // bins, and 250 falls in bin 9. The 1e-9 lifts a whole-number log to the next decade, so a top
  // value such as 100 gets its own bin instead of being clamped into the last one. The max() keeps
  // at least one decade.
  const double low = std::floor(*low_it), high = std::max(low + 1, std::ceil(*high_it + 1e-9));
  const int bins = static_cast<int>(std::lround((high - low) / kBin));
  std::vector<size_t> counts(bins, 0);
  // The clamp keeps rounding at the edges inside the bins.
  for (const double l : logs) ++counts[std::clamp(static_cast<int>((l - low) / kBin), 0, bins - 1)];
  // Since the logs are not empty, at least one bin counts 1 or more. The fullest bin reaches the
  // top, and the others scale to it.
  const size_t most = *std::max_element(counts.begin(), counts.end());
  // The width grows by 22 per bin past the last bar, but never drops below 420.
  constexpr double kLeft = 40, kBottom = 150, kTop = 10, kBarWidth = 22;
  // Wide enough for the last label and the axis title.
  const double width = std::max(kLeft + bins * kBarWidth + 30, 420.0);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"histogram\" width=\"" +
                    Fixed(width, 0) + "\" height=\"190\" role=\"img\" aria-label=\"" +
                    HtmlEscape(Say(lang, Text::kHistogramTitle)) + "\"><path d=\"M" +
                    Fixed(kLeft, 0) + " " + Fixed(kTop, 0) + "V" + Fixed(kBottom, 0) + "H" +
                    Fixed(width - 5, 0) + "\" fill=\"none\" stroke=\"#718096\"/>";
  for (int b = 0; b < bins; ++b) {
    const double x = kLeft + b * kBarWidth;
    const double h = most ? (kBottom - kTop) * counts[b] / most : 0;
    if (counts[b]) {
      svg += "<rect x=\"" + Fixed(x + 2, 1) + "\" y=\"" + Fixed(kBottom - h, 1) + "\" width=\"" +
             Fixed(kBarWidth - 4, 1) + "\" height=\"" + Fixed(h, 1) +
             "\" fill=\"#2b6cb0\"><title>" + std::to_string(counts[b]) + "</title></rect>" +
             "<text x=\"" + Fixed(x + kBarWidth / 2, 1) + "\" y=\"" + Fixed(kBottom - h - 2, 1) +
             "\" text-anchor=\"middle\">" + std::to_string(counts[b]) + "</text>";
    }
    const double edge = low + b * kBin;
    // Only bin edges on a whole decade get a label (10 to the edge, such as 1, 10 or 100): every
    // fourth edge from low.
    if (std::abs(edge - std::round(edge)) < 1e-9) {
      svg += "<text x=\"" + Fixed(x, 1) + "\" y=\"164\" text-anchor=\"middle\">" +
             HtmlEscape(FormatValue(std::pow(10.0, std::round(edge)))) + "</text>";
    }
  }
  // The last label marks the top edge, 10 to the power of high.
  svg += "<text x=\"" + Fixed(kLeft + bins * kBarWidth, 1) +
         "\" y=\"164\" text-anchor=\"middle\">" + HtmlEscape(FormatValue(std::pow(10.0, high))) +
         "</text><text x=\"" + Fixed(kLeft, 0) + "\" y=\"182\">" +
         HtmlEscape(Say(lang, Text::kHistogramAxis)) + "</text></svg>";
  return svg;
}

namespace {

// The thumbnail cell's content: the overlay, else the water image.
std::string ThumbnailCell(const Record& r, Lang lang, const std::string& to) {
  // The overlay thumbnail is preferred, linking to the full overlay with a text link to the water
  // image. Next come the water thumbnail, then a bare link to the water image, else nothing. `to`
  // is put before each relative path so pages in other folders link correctly.
  std::string html;
  if (!r.refined.overlay_thumbnail.empty()) {
    html += "<a href=\"" + HtmlEscape(to + r.refined.overlay_image) + "\"><img alt=\"" +
            HtmlEscape(Say(lang, Text::kOverlayOf, {r.job.file})) + "\" src=\"" +
            HtmlEscape(to + r.refined.overlay_thumbnail) + "\" loading=\"lazy\"></a>";
    if (!r.water_image.empty()) {
      html += "<a class=\"params\" href=\"" + HtmlEscape(to + r.water_image) + "\">" +
              Say(lang, Text::kWaterImage) + "</a>";
    }
  } else if (!r.thumbnail.empty()) {
    html += "<a href=\"" + HtmlEscape(to + r.water_image) + "\"><img alt=\"" +
            HtmlEscape(Say(lang, Text::kWaterImageOf, {r.job.file})) + "\" src=\"" +
            HtmlEscape(to + r.thumbnail) + "\" loading=\"lazy\"></a>";
  } else if (!r.water_image.empty()) {
    html += "<a href=\"" + HtmlEscape(to + r.water_image) + "\">" + Say(lang, Text::kWaterImage) +
            "</a>";
  }
  return html;
}

// The row of a --tools-only run: the tool's values alone, as the report
// showed them before the profile measurement led it.
std::string ToolsOnlyRow(const Record& r, size_t number, const BatchSummary& summary,
                         std::string_view root) {
  const Lang lang = summary.lang;
  const std::string to(root);
  // This row's status badge follows the tool's status alone, not HeadlineOf.
  const bool ok = r.status == Status::kMeasured;
  std::string html = "<tr><td class=\"num\">" + std::to_string(number) +
                     "</td><td class=\"thumb\">" + ThumbnailCell(r, lang, to);
  html += "</td><td class=\"drawing\"><div class=\"file\">" + HtmlEscape(r.job.file) +
          "</div><div class=\"params\">" +
          HtmlEscape(Say(lang, Text::kParams, {r.job.category, r.job.dpi, r.job.scale})) +
          (r.job.side == profile::Side::kRight ? Say(lang, Text::kMirrored) : "") + "</div>";
  const std::vector<std::string> extra = ExtraColumnNames(summary.extra_columns);
  // Extra fields show the manifest's own header names, not the renamed keys, and empty values are
  // skipped.
  for (size_t i = 0; i < extra.size() && i < r.job.extra.size(); ++i) {
    if (r.job.extra[i].empty()) continue;
    html += "<div class=\"params\">" + HtmlEscape(summary.extra_columns[i]) + ": " +
            HtmlEscape(r.job.extra[i]) + "</div>";
  }
  html += "</td><td><span class=\"status " + std::string(ok ? "ok" : "bad") + "\">" +
          HtmlEscape(StatusWord(lang, r.status)) + "</span>";
  if (!r.message.empty()) html += "<div class=\"message\">" + HtmlEscape(r.message) + "</div>";
  html += "</td><td class=\"num\">";
  const std::optional<double> tool_volume = r.values.Find(ValueId::kVolume);
  // ProfileHtml gives nothing when the profile was not attempted, so this adds only what a run
  // with profiles measured.
  html += ProfileHtml(r.refined, ParseCategory(r.job.category), tool_volume, lang);
  if (std::isfinite(r.exchange.body_cl)) {
    html += "<div class=\"range\">" +
            HtmlEscape(Say(lang, Text::kClay,
                           {FormatValue(r.exchange.body_cl), FormatValue(r.exchange.weight_g),
                            FormatValue(r.exchange.full_weight_g)})) +
            "</div>";
  }
  // The wrapper that sets the tool's figures apart is opened and closed on the same condition.
  if (r.refined.attempted) html += "<div class=\"tools\">";
  // The tool's volume is the main figure only when no profile was attempted; otherwise ProfileHtml
  // shows it as the tool's value.
  if (tool_volume && !r.refined.attempted) {
    html += "<div class=\"volume\">" + FormatValue(*tool_volume) + "</div>";
  }
  if (r.range) {
    html += "<div class=\"range\">" + (r.refined.attempted ? Say(lang, Text::kToolRange) : "") +
            FormatValue(r.range->low_cl) + " – " + FormatValue(r.range->high_cl) + "</div>";
  }
  for (const FillLevel& f : r.fill) {
    if (f.percent == 100) continue;
    html += "<div class=\"fill\">" + std::to_string(f.percent) +
            " %: " + FormatValue(f.capacity_cl) + "</div>";
  }
  if (r.refined.attempted) html += "</div>";
  html += "</td><td>";
  if (!r.values.empty()) {
    html += "<dl>";
    for (const ValueSpec& spec : kValueSchema) {
      const std::optional<double> v = r.values.Find(spec.id);
      // The volume is left out of the list because the capacity cell already shows it.
      if (!v || spec.id == ValueId::kVolume) continue;
      // The results file's unit, after its blank.
      html += "<dt>" + HtmlEscape(ValueTitle(lang, spec)) + "</dt><dd>" + FormatValue(*v) +
              std::string(spec.unit) + "</dd>";
    }
    html += "</dl>";
  }
  html += "</td><td>";
  // The curve is plotted with the record's fill levels as marks.
  if (!r.curve.empty()) html += CapacityPlotSvg(r.curve, r.fill, lang);
  html += "</td></tr>\n";
  return html;
}

// A line of the drawing's cell.
std::string ParamsLine(const std::string& text) {
  // The text is escaped here, so callers pass it unescaped.
  return "<div class=\"params\">" + HtmlEscape(text) + "</div>";
}

// The drawing's cell: its file, parameters as written, what was read from
// the drawing (category, side, pixel sizes) and its extra fields.
std::string DrawingCell(const Record& r, const BatchSummary& summary) {
  // Builds the drawing cell from the file, the parameters as written and what was read from the
  // drawing. A category line appears only when the drawing supplied the category, and a side line
  // only when the profile settled one. There is a line for each pixel size that is not NaN, with
  // the one measured with marked.
  const Lang lang = summary.lang;
  std::string html = "<div class=\"file\">" + HtmlEscape(r.job.file) + "</div>" +
                     ParamsLine(Say(lang, Text::kParams, {r.job.category, r.job.dpi, r.job.scale}));
  const Found& f = r.found;
  if (f.category_source == "drawing") {
    html += ParamsLine(
        Say(lang, Text::kCategoryFound, {std::to_string(f.category), f.category_reason}));
  }
  const profile::ProfileResult& p = r.refined.result;
  if (r.refined.attempted && p.side) {
    html += ParamsLine(
        Say(lang, *p.side == profile::Side::kRight ? Text::kSectionRight : Text::kSectionLeft) +
        Say(lang, p.side_given ? Text::kSideGiven : Text::kSideFound));
  }
  const auto pixel = [&](double cm, Text what, std::string_view source,
                         std::initializer_list<std::string_view> args) {
    if (std::isnan(cm)) return;
    html += ParamsLine(Say(lang, what, args) +
                       (f.pixel_source == source ? Say(lang, Text::kPixelUsed) : ""));
  };
  // Both sizes are formatted before the lambda uses them as arguments.
  const std::string given = FormatValue(f.pixel_cm_given), bar = FormatValue(f.pixel_cm_bar);
  pixel(f.pixel_cm_given, Text::kGivenScale, "given", {given});
  pixel(f.pixel_cm_bar, Text::kBarScale, "bar", {f.bar_text, bar});
  const std::vector<std::string> extra = ExtraColumnNames(summary.extra_columns);
  for (size_t i = 0; i < extra.size() && i < r.job.extra.size(); ++i) {
    if (r.job.extra[i].empty()) continue;
    html += ParamsLine(summary.extra_columns[i] + ": " + r.job.extra[i]);
  }
  return html;
}

// The headline's badge: measured, check, refused or the failure.
std::string HeadlineBadge(const Record& r, Lang lang) {
  // Only a failed headline falls through to show the record's own status and message.
  switch (HeadlineOf(r)) {
    case Headline::kMeasured:
      return "<span class=\"status ok\">" + HtmlEscape(StatusWord(lang, Status::kMeasured)) +
             "</span>";
    case Headline::kCheck:
      return "<span class=\"status check\">" + HtmlEscape(Say(lang, Text::kConfidenceCheck)) +
             "</span>";
    case Headline::kRefused:
      return "<span class=\"status bad\">" + HtmlEscape(Say(lang, Text::kRefused)) + "</span>";
    case Headline::kFailed:
      break;
  }
  std::string html =
      "<span class=\"status bad\">" + HtmlEscape(StatusWord(lang, r.status)) + "</span>";
  if (!r.message.empty()) html += "<div class=\"message\">" + HtmlEscape(r.message) + "</div>";
  return html;
}

// The profile measurement's dimensions, as a list.
std::string ProfileDimensions(const profile::ProfileResult& p, Lang lang) {
  // Dimensions that are not finite are skipped; when none is left, no empty list is written.
  const std::pair<Text, double> dimensions[] = {{Text::kDimLiquidHeight, p.liquid_height_cm},
                                                {Text::kDimTotalHeight, p.total_height_cm},
                                                {Text::kDimOpening, p.opening_cm},
                                                {Text::kDimRim, p.rim_cm},
                                                {Text::kDimMaxDiameter, p.max_diameter_cm},
                                                {Text::kDimBase, p.base_cm}};
  std::string html;
  for (const auto& [name, value] : dimensions) {
    if (!std::isfinite(value)) continue;
    html += "<dt>" + HtmlEscape(Say(lang, name)) + "</dt><dd>" + FormatValue(value) + " cm</dd>";
  }
  return html.empty() ? "" : "<dl>" + html + "</dl>";
}

// The tool's values under their own name: its outcome when it failed, else
// its capacity (marked when outside a sure profile's range), range, fill
// levels and dimensions.
std::string ToolBlock(const Record& r, Lang lang) {
  // A tool measurement with no values has nothing to show.
  if (r.values.empty() && r.status == Status::kMeasured) return "";
  if (!r.refined.attempted) return "";  // the row's failure is the headline's
  std::string html = "<div class=\"tools\"><div class=\"tools-head\">" +
                     HtmlEscape(Say(lang, Text::kToolValues)) + "</div>";
  // When the tool did not succeed, its outcome and message come first.
  if (r.status != Status::kMeasured) {
    html += "<div>" + HtmlEscape(StatusWord(lang, r.status));
    if (!r.message.empty()) html += ": " + HtmlEscape(r.message);
    html += "</div>";
  }
  if (!r.values.empty()) {
    html += "<dl>";
    for (const ValueSpec& spec : kValueSchema) {
      const std::optional<double> v = r.values.Find(spec.id);
      if (!v) continue;
      // Only the volume is ever marked outside the range, and a note spanning both grid columns
      // follows it.
      const bool marked = spec.id == ValueId::kVolume && ToolOutsideRange(r);
      html += std::string(marked ? "<dt class=\"outside\">" : "<dt>") +
              HtmlEscape(ValueTitle(lang, spec)) + "</dt><dd" +
              (marked ? " class=\"outside\"" : "") + ">" + FormatValue(*v) +
              std::string(spec.unit) + "</dd>";
      if (marked) {
        html +=
            "<dd class=\"outside note\">" + HtmlEscape(Say(lang, Text::kOutsideRange)) + "</dd>";
      }
    }
    if (r.range) {
      html += "<dt>" + HtmlEscape(Say(lang, Text::kToolRange)) + "</dt><dd>" +
              FormatValue(r.range->low_cl) + " – " + FormatValue(r.range->high_cl) + " cL</dd>";
    }
    for (const FillLevel& f : r.fill) {
      if (f.percent == 100) continue;
      html += "<dt>" + std::to_string(f.percent) + " %</dt><dd>" + FormatValue(f.capacity_cl) +
              " cL</dd>";
    }
    html += "</dl>";
  }
  return html + "</div>";
}

// The row of a run led by the profile measurement.
std::string ProfileRow(const Record& r, size_t number, const BatchSummary& summary,
                       std::string_view root) {
  const Lang lang = summary.lang;
  const profile::ProfileResult& p = r.refined.result;
  // The category found in the drawing takes precedence over the one the row gave.
  const int category = r.found.category ? r.found.category : ParseCategory(r.job.category);
  std::string html = "<tr><td class=\"num\">" + std::to_string(number) +
                     "</td><td class=\"thumb\">" + ThumbnailCell(r, lang, std::string(root)) +
                     "</td><td class=\"drawing\">" + DrawingCell(r, summary) + "</td><td>" +
                     HeadlineBadge(r, lang) + "</td><td class=\"num\">" +
                     ProfileHtml(r.refined, category, std::nullopt, lang);
  // The fill levels follow the run's percents rather than the record's, computed from the profile;
  // 100 % is skipped as the capacity itself.
  for (const int percent : summary.fill_percents) {
    if (percent == 100) continue;
    if (const std::optional<double> fill = RefinedFill(r, percent)) {
      html +=
          "<div class=\"fill\">" + std::to_string(percent) + " %: " + FormatValue(*fill) + "</div>";
    }
  }
  if (std::isfinite(r.exchange.body_cl)) {
    html += "<div class=\"range\">" +
            HtmlEscape(Say(lang, Text::kClay,
                           {FormatValue(r.exchange.body_cl), FormatValue(r.exchange.weight_g),
                            FormatValue(r.exchange.full_weight_g)})) +
            "</div>";
  }
  html += "</td><td>";
  // Dimensions appear only for a profile that measured; refusals show theirs in the capacity cell.
  if (r.refined.attempted && p.measured) html += ProfileDimensions(p, lang);
  html += ToolBlock(r, lang) + "</td><td>";
  const Headline headline = HeadlineOf(r);
  // Only a measured or check headline with a profile curve is plotted, with that curve copied into
  // the tool's point type and the refined fills as marks.
  if ((headline == Headline::kMeasured || headline == Headline::kCheck) &&
      !p.capacity_curve.empty()) {
    std::vector<CurvePoint> curve;
    for (const profile::CurvePoint& c : p.capacity_curve)
      curve.push_back({c.height_cm, c.capacity_cl});
    std::vector<FillLevel> fill;
    for (const int percent : summary.fill_percents) {
      if (const std::optional<double> f = RefinedFill(r, percent)) fill.push_back({percent, *f});
    }
    html += CapacityPlotSvg(curve, fill, lang);
  }
  return html + "</td></tr>\n";
}

}  // namespace

// `root` is put before the row's image paths, for pages stored away from the images.
std::string HtmlRow(const Record& r, size_t number, const BatchSummary& summary,
                    std::string_view root) {
  return summary.tools_only ? ToolsOnlyRow(r, number, summary, root)
                            : ProfileRow(r, number, summary, root);
}

std::string HtmlBegin(const BatchSummary& summary, std::string_view subtitle) {
  std::string title = Say(summary.lang, Text::kReportTitle);
  // A subtitle adds to both the page title and the heading.
  if (!subtitle.empty()) title += " – " + std::string(subtitle);
  return "<!DOCTYPE html>\n<html lang=\"" + std::string(LangCode(summary.lang)) +
         "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(title) +
         "</title>\n<style>" + std::string(kStyle) +
         std::string(summary.tools_only ? "" : kProfileStyle) + "</style>\n</head>\n<body>\n<h1>" +
         HtmlEscape(title) + "</h1>\n";
}

// Joins the summary sentences with ". ". The check count, the headline note and the scale error
// are added only when present; a scale error of 0.05 is shown as 5.
std::string HtmlSummary(const BatchSummary& summary, const Tally& tally, size_t count) {
  const Lang lang = summary.lang;
  std::string html = "<p class=\"summary\">" + HtmlEscape(Say(lang, Text::kSummary,
                                                              {summary.input, std::to_string(count),
                                                               std::to_string(tally.measured),
                                                               std::to_string(tally.failed)}));
  if (tally.check)
    html += HtmlEscape(Say(lang, Text::kSummaryCheck, {std::to_string(tally.check)}));
  if (!summary.tools_only) html += ". " + HtmlEscape(Say(lang, Text::kSummaryHeadline));
  html +=
      ". " + HtmlEscape(Say(lang, summary.tools_only ? Text::kRangeRule : Text::kRangeRuleProfile));
  if (summary.scale_error > 0) {
    html += HtmlEscape(Say(lang, Text::kRangeScale, {FormatValue(summary.scale_error * 100)}));
  }
  html += ".</p>\n<p class=\"summary\">" + HtmlEscape(summary.provenance.program) + " " +
          HtmlEscape(summary.provenance.version) + "; " +
          HtmlEscape(ParametersText(summary.provenance)) + "</p>\n";
  return html;
}

// Writes seven headings, matching the seven cells that each row builder writes.
std::string HtmlTableBegin(const BatchSummary& summary) {
  const Lang lang = summary.lang;
  std::string html = "<table>\n<thead><tr>";
  for (const Text head :
       {Text::kHeadNumber, Text::kHeadImage, Text::kHeadDrawing, Text::kHeadStatus,
        Text::kHeadCapacity, Text::kHeadDimensions, Text::kHeadCurve}) {
    html += "<th>" + HtmlEscape(Say(lang, head)) + "</th>";
  }
  return html + "</tr></thead>\n<tbody>\n";
}

std::string HtmlTableEnd() { return "</tbody>\n</table>\n"; }

std::string HtmlEnd() { return "</body>\n</html>\n"; }

// One pass both tallies the records and gathers their headline capacities for the histogram; an
// empty root links images relative to the report.
std::string FormatHtml(const std::vector<Record>& records, const BatchSummary& summary) {
  Tally tally;
  std::vector<double> capacities;
  for (const Record& r : records) {
    tally.Add(r);
    if (const std::optional<double> c = HeadlineCapacity(r)) capacities.push_back(*c);
  }
  std::string html = HtmlBegin(summary, "") + HtmlSummary(summary, tally, records.size()) +
                     CapacityHistogramSvg(capacities, summary.lang) + HtmlTableBegin(summary);
  for (size_t i = 0; i < records.size(); ++i) html += HtmlRow(records[i], i + 1, summary, "");
  return html + HtmlTableEnd() + HtmlEnd();
}

// Replaces the five characters that HTML gives meaning to, so that text can sit in element content
// and in quoted attributes. All other bytes, UTF-8 included, pass through unchanged.
std::string HtmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string ProfileHtml(const ProfileRecord& refined, int category, std::optional<double> tool_cl,
                        Lang lang) {
  const profile::ProfileResult& r = refined.result;
  // Not attempted gives nothing; refused gives the refusal with the tool's value; measured gives
  // the capacity, or else the solid volume, with its confidence, range, silhouette note, tool
  // value and warnings.
  if (!refined.attempted) return "";
  // The tool's div is left open here, and each branch below closes it.
  const std::string tool =
      tool_cl ? "<div class=\"tool\">" + HtmlEscape(Say(lang, Text::kTool, {FormatValue(*tool_cl)}))
              : "";
  if (!r.measured) {
    return "<div class=\"status bad\">" + Say(lang, Text::kRefused) +
           "</div><div class=\"message\">" + HtmlEscape(r.refusal) + "</div>" +
           (tool_cl ? tool + " cL</div>" : "");
  }
  // With no finite capacity, the value and the range come from the solid volume instead.
  const bool capacity = std::isfinite(r.capacity_cl);
  const double value = capacity ? r.capacity_cl : r.solid_cl;
  const double low = capacity ? r.capacity_low_cl : r.solid_low_cl;
  const double high = capacity ? r.capacity_high_cl : r.solid_high_cl;
  const bool ok = r.confidence == profile::Confidence::kOk;
  std::string html = "<div class=\"volume\">" + FormatValue(value) + " <span class=\"status " +
                     std::string(ok ? "ok" : "check") + "\">" +
                     HtmlEscape(Say(lang, ok ? Text::kConfidenceOk : Text::kConfidenceCheck)) +
                     "</span></div>";
  html += "<div class=\"range\">" + FormatValue(low) + " – " + FormatValue(high) + "</div>";
  // The silhouette note appears only for category 3 when the solid volume is shown.
  if (!capacity && category == 3) {
    html += "<div class=\"fill\">" + Say(lang, Text::kSolidOfSilhouette) + "</div>";
  }
  if (tool_cl) html += tool + "</div>";
  // Each warning key is shown in the report's language through WarningWords.
  if (!r.warnings.empty()) {
    html += "<ul class=\"warnings\">";
    for (const std::string& w : r.warnings) {
      html += "<li>" + HtmlEscape(WarningWords(lang, w)) + "</li>";
    }
    html += "</ul>";
  }
  return html;
}

}  // namespace orvello::batch
