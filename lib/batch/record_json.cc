/*
 * Turns a Record into one line of JSON and back, for the results stream. Serializing builds nested
 * objects through one helper per part (job, found, profile), and parsing reverses them with the
 * same keys and tables. Any missing key, wrong type, unknown status or bad number makes the parse
 * return nothing rather than a partial record. Non-finite numbers travel as the texts "nan", "inf"
 * and "-inf" through Number and NumberOf, so they come back bit for bit.
 */
#include "batch/record_json.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/columns.h"

namespace orvello::batch {
namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN nor infinity: those travel as text.
Json Number(double value) {
  // Finite values stay JSON numbers. NaN becomes "nan", and an infinity becomes "inf" or "-inf" by
  // its sign.
  if (std::isfinite(value)) return value;
  return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
}

// Accepts a JSON number or exactly one of the three non-finite texts; std::strtod reads each of
// them back. Any other text throws std::invalid_argument, and a value that is neither number nor
// string throws from get, which RecordFromJson's catch turns into a rejected record.
double NumberOf(const Json& json) {
  if (json.is_number()) return json.get<double>();
  const std::string text = json.get<std::string>();
  if (text != "nan" && text != "inf" && text != "-inf") throw std::invalid_argument(text);
  return std::strtod(text.c_str(), nullptr);
}

// Writes each point as a two-element array [first, second], with the two members picked by
// pointers to members. One template thus serves both profile points and curve points.
template <typename Point, typename First, typename Second>
Json Points(const std::vector<Point>& points, First Point::*first, Second Point::*second) {
  Json list = Json::array();
  for (const Point& p : points) list.push_back(Json::array({Number(p.*first), Number(p.*second)}));
  return list;
}

// Reads each pair's first two elements into the chosen members. A pair with fewer than two
// elements throws from at(), and any elements past the second are ignored.
template <typename Point, typename First, typename Second>
std::vector<Point> PointsOf(const Json& list, First Point::*first, Second Point::*second) {
  std::vector<Point> points;
  for (const Json& pair : list) {
    Point p{};
    p.*first = static_cast<First>(NumberOf(pair.at(0)));
    p.*second = static_cast<Second>(NumberOf(pair.at(1)));
    points.push_back(p);
  }
  return points;
}

// The profile result's single numbers, by key.
constexpr std::pair<std::string_view, double profile::ProfileResult::*> kProfileNumbers[] = {
    {kKeyCapacityCl, &profile::ProfileResult::capacity_cl},
    {kKeyCapacityLowCl, &profile::ProfileResult::capacity_low_cl},
    {kKeyCapacityHighCl, &profile::ProfileResult::capacity_high_cl},
    {kKeySolidCl, &profile::ProfileResult::solid_cl},
    {kKeySolidLowCl, &profile::ProfileResult::solid_low_cl},
    {kKeySolidHighCl, &profile::ProfileResult::solid_high_cl},
    {kKeyLiquidHeightCm, &profile::ProfileResult::liquid_height_cm},
    {kKeyTotalHeightCm, &profile::ProfileResult::total_height_cm},
    {kKeyOpeningCm, &profile::ProfileResult::opening_cm},
    {kKeyRimCm, &profile::ProfileResult::rim_cm},
    {kKeyMaxDiameterCm, &profile::ProfileResult::max_diameter_cm},
    {kKeyBaseCm, &profile::ProfileResult::base_cm},
};

// Every Status, so that RecordFromJson can match a written name back by trying each one. A Status
// missing from this list would make its records fail to parse.
constexpr Status kStatuses[] = {
    Status::kMeasured,     Status::kBadRow,          Status::kUnknownCategory,
    Status::kBadArguments, Status::kMissingFile,     Status::kUnreadable,
    Status::kNoReference,  Status::kImageNotWritten, Status::kError};

// Keys added after the first streams are written only when they hold
// something: a record without them (a --tools-only run's) reads and is
// written as before, byte for byte.

Json JobJson(const Job& job) {
  // "mirror" is true only for a side given as right. A side left to be found (an empty optional)
  // is written as mirror false plus the extra side key "auto".
  Json j = {{"line", job.line},
            {"file", job.file},
            {"path", job.path.string()},
            {"category", job.category},
            {"dpi", job.dpi},
            {"scale", job.scale},
            {"mirror", job.side == profile::Side::kRight},
            {"row_error", job.row_error},
            {"extra", job.extra}};
  // "mirror" false is the left given; a side left to find says so.
  if (!job.side) j[kKeySide] = "auto";
  // Line numbers are read through WholeNumberOf, so a fraction or an out-of-range value rejects
  // the record instead of being truncated.
  return j;
}

Job JobOf(const Json& j) {
  Job job{.line = WholeNumberOf<int>(j.at("line")),
          .file = j.at("file").get<std::string>(),
          .path = j.at("path").get<std::string>(),
          .category = j.at("category").get<std::string>(),
          .dpi = j.at("dpi").get<std::string>(),
          .scale = j.at("scale").get<std::string>(),
          .row_error = j.at("row_error").get<std::string>(),
          .extra = j.at("extra").get<std::vector<std::string>>()};
  // The side is first set from "mirror", then cleared when the side key says "auto". A record
  // marked "auto" therefore reads back with no side, whatever "mirror" holds.
  job.side = j.at("mirror").get<bool>() ? profile::Side::kRight : profile::Side::kLeft;
  if (j.value(kKeySide, "") == "auto") job.side.reset();
  return job;
}

// Each field is written only when it differs from Found's default (0, empty text, NaN). A default
// Found gives an empty object, which SerializeRecord then leaves out. An infinite pixel size is
// still written, since only NaN is skipped.
Json FoundJson(const Found& f) {
  Json j = Json::object();
  if (f.category) j["category"] = f.category;
  if (!f.category_source.empty()) j[kKeyCategorySource] = f.category_source;
  if (!f.category_reason.empty()) j[kKeyCategoryReason] = f.category_reason;
  if (!std::isnan(f.pixel_cm_given)) j[kKeyPixelCmGiven] = Number(f.pixel_cm_given);
  if (!std::isnan(f.pixel_cm_bar)) j[kKeyPixelCmBar] = Number(f.pixel_cm_bar);
  if (!f.pixel_source.empty()) j[kKeyPixelSource] = f.pixel_source;
  if (!f.bar_text.empty()) j[kKeyBarText] = f.bar_text;
  return j;
}

// Keys that are absent keep Found's defaults, so a record written without "found", or with only
// some of its keys, reads back the same.
Found FoundOf(const Json& j) {
  Found f;
  f.category = j.contains("category") ? WholeNumberOf<int>(j.at("category")) : 0;
  f.category_source = j.value(kKeyCategorySource, "");
  f.category_reason = j.value(kKeyCategoryReason, "");
  if (j.contains(kKeyPixelCmGiven)) f.pixel_cm_given = NumberOf(j.at(kKeyPixelCmGiven));
  if (j.contains(kKeyPixelCmBar)) f.pixel_cm_bar = NumberOf(j.at(kKeyPixelCmBar));
  f.pixel_source = j.value(kKeyPixelSource, "");
  f.bar_text = j.value(kKeyBarText, "");
  return f;
}

// The fixed keys are always written. The side, "side given" and side evidence are written only
// when set, so profiles without them serialize as before.
Json ProfileJson(const profile::ProfileResult& r) {
  Json j = {{"measured", r.measured}, {"refusal", r.refusal}};
  for (const auto& [key, member] : kProfileNumbers) j[key] = Number(r.*member);
  j[kKeyConfidence] = profile::ConfidenceName(r.confidence);
  j[kKeyWarnings] = r.warnings;
  j["inner"] =
      Points(r.inner, &profile::ProfilePoint::height_cm, &profile::ProfilePoint::radius_cm);
  j["outer"] =
      Points(r.outer, &profile::ProfilePoint::height_cm, &profile::ProfilePoint::radius_cm);
  Json fill = Json::array();
  for (const auto& [percent, capacity] : r.fill_levels_cl) {
    fill.push_back(Json::array({percent, Number(capacity)}));
  }
  j[kKeyFillLevels] = std::move(fill);
  j["curve"] =
      Points(r.capacity_curve, &profile::CurvePoint::height_cm, &profile::CurvePoint::capacity_cl);
  if (r.side) j[kKeySide] = profile::SideName(*r.side);
  if (r.side_given) j[kKeySideGiven] = true;
  if (!r.side_evidence.empty()) j[kKeySideEvidence] = r.side_evidence;
  return j;
}

profile::ProfileResult ProfileOf(const Json& j) {
  profile::ProfileResult r;
  // Unlike the later keys, every number listed in kProfileNumbers must be present; a missing one
  // throws and rejects the record.
  r.measured = j.at("measured").get<bool>();
  r.refusal = j.at("refusal").get<std::string>();
  for (const auto& [key, member] : kProfileNumbers) r.*member = NumberOf(j.at(key));
  // Any confidence text other than the name of kOk reads as kCheck, so an unfamiliar name does not
  // reject the record.
  r.confidence =
      j.at(kKeyConfidence).get<std::string>() == profile::ConfidenceName(profile::Confidence::kOk)
          ? profile::Confidence::kOk
          : profile::Confidence::kCheck;
  r.warnings = j.at(kKeyWarnings).get<std::vector<std::string>>();
  r.inner =
      PointsOf(j.at("inner"), &profile::ProfilePoint::height_cm, &profile::ProfilePoint::radius_cm);
  r.outer =
      PointsOf(j.at("outer"), &profile::ProfilePoint::height_cm, &profile::ProfilePoint::radius_cm);
  // Fill levels are [percent, capacity] pairs, and the percent must be a whole number within int's
  // range.
  for (const Json& pair : j.at(kKeyFillLevels)) {
    r.fill_levels_cl.emplace_back(WholeNumberOf<int>(pair.at(0)), NumberOf(pair.at(1)));
  }
  r.capacity_curve =
      PointsOf(j.at("curve"), &profile::CurvePoint::height_cm, &profile::CurvePoint::capacity_cl);
  if (j.contains(kKeySide)) {
    profile::Side side;
    // A side text that ParseSide does not accept throws, which rejects the whole record rather
    // than dropping the side.
    if (!profile::ParseSide(j.at(kKeySide).get<std::string>(), &side)) {
      throw std::invalid_argument(std::string(kKeySide));
    }
    r.side = side;
  }
  r.side_given = j.value(kKeySideGiven, false);
  r.side_evidence = j.value(kKeySideEvidence, "");
  return r;
}

}  // namespace

// Only the values that ResultValues holds are written, each under its schema key. A value absent
// from the record is absent from the line, not null.
std::string SerializeRecord(const Record& r) {
  Json j;
  j["job"] = JobJson(r.job);
  j["status"] = StatusName(r.status);
  j["message"] = r.message;
  Json values = Json::object();
  for (const ValueSpec& spec : kValueSchema) {
    if (const std::optional<double> value = r.values.Find(spec.id)) {
      values[std::string(spec.key)] = Number(*value);
    }
  }
  j["values"] = std::move(values);
  Json fill = Json::array();
  for (const FillLevel& f : r.fill) fill.push_back(Json::array({f.percent, Number(f.capacity_cl)}));
  j["fill"] = std::move(fill);
  // A record without a range writes null there, and RecordFromJson reads null back as no range.
  j["range"] =
      r.range ? Json::array({Number(r.range->low_cl), Number(r.range->high_cl)}) : Json(nullptr);
  j["curve"] = Points(r.curve, &CurvePoint::height_cm, &CurvePoint::capacity_cl);
  j[kKeyWaterImage] = r.water_image;
  j["thumbnail"] = r.thumbnail;
  j["refined"] = {{"skipped", r.refined.skipped},
                  {"attempted", r.refined.attempted},
                  {"result", ProfileJson(r.refined.result)},
                  {kKeyOverlayImage, r.refined.overlay_image},
                  {kKeyOverlayThumbnail, r.refined.overlay_thumbnail}};
  j["exchange"] = {{kKeyBodyCl, Number(r.exchange.body_cl)},
                   {kKeyWeightG, Number(r.exchange.weight_g)},
                   {kKeyFullWeightG, Number(r.exchange.full_weight_g)},
                   {kKeyExportFiles, r.exchange.export_files},
                   {kKeySha256, r.exchange.sha256}};
  // Writing "found" only when it holds something keeps a --tools-only record's line unchanged.
  if (Json found = FoundJson(r.found); !found.empty()) j["found"] = std::move(found);
  // An indent of -1 gives a single line with no line end. The replace handler writes invalid UTF-8
  // in strings as U+FFFD instead of throwing.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Text that is not valid JSON throws from parse and yields nothing, like a valid document that is
// not a record.
std::optional<Record> ParseRecord(std::string_view text) {
  try {
    return RecordFromJson(Json::parse(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Every at(), get() and NumberOf failure inside throws and lands in the catch below. The result is
// either a complete record or nothing.
std::optional<Record> RecordFromJson(const Json& j) {
  try {
    Record r;
    r.job = JobOf(j.at("job"));
    const std::string status = j.at("status").get<std::string>();
    bool known = false;
    // The status name is matched against each known Status; a name that matches none rejects the
    // record.
    for (const Status s : kStatuses) {
      if (StatusName(s) == status) r.status = s, known = true;
    }
    if (!known) return std::nullopt;
    r.message = j.at("message").get<std::string>();
    const Json& values = j.at("values");
    // Keys in "values" outside the schema are ignored, and schema keys that are absent stay unset.
    for (const ValueSpec& spec : kValueSchema) {
      if (const auto found = values.find(std::string(spec.key)); found != values.end()) {
        r.values.Set(spec.id, NumberOf(*found));
      }
    }
    for (const Json& pair : j.at("fill")) {
      r.fill.push_back({WholeNumberOf<int>(pair.at(0)), NumberOf(pair.at(1))});
    }
    // A non-null range must hold at least two numbers, low then high.
    if (const Json& range = j.at("range"); !range.is_null()) {
      r.range = CapacityRange{NumberOf(range.at(0)), NumberOf(range.at(1))};
    }
    r.curve = PointsOf(j.at("curve"), &CurvePoint::height_cm, &CurvePoint::capacity_cl);
    r.water_image = j.at(kKeyWaterImage).get<std::string>();
    r.thumbnail = j.at("thumbnail").get<std::string>();
    const Json& refined = j.at("refined");
    r.refined.skipped = refined.at("skipped").get<bool>();
    r.refined.attempted = refined.at("attempted").get<bool>();
    r.refined.result = ProfileOf(refined.at("result"));
    r.refined.overlay_image = refined.at(kKeyOverlayImage).get<std::string>();
    r.refined.overlay_thumbnail = refined.at(kKeyOverlayThumbnail).get<std::string>();
    const Json& exchange = j.at("exchange");
    r.exchange.body_cl = NumberOf(exchange.at(kKeyBodyCl));
    r.exchange.weight_g = NumberOf(exchange.at(kKeyWeightG));
    r.exchange.full_weight_g = NumberOf(exchange.at(kKeyFullWeightG));
    r.exchange.export_files = exchange.at(kKeyExportFiles).get<std::vector<std::string>>();
    r.exchange.sha256 = exchange.at(kKeySha256).get<std::string>();
    // "found" is optional; without it the record keeps Found's defaults, as a --tools-only run
    // writes them.
    if (j.contains("found")) r.found = FoundOf(j.at("found"));
    return r;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace orvello::batch
