#include "batch/tool_steps.h"

#include <cmath>
#include <filesystem>

#include "common/image_io.h"
#include "common/mask.h"
#include "common/run.h"
#include "dispatch/measure.h"

namespace orvello::batch {
namespace {

Measurement Failed(Measurement m, Status status, std::string_view message) {
  m.status = status;
  m.message = message;
  m.drawing.release();
  return m;
}

bool Positive(double value) { return std::isfinite(value) && value > 0; }

// Returns the column of a row whose dpi and scale the tools refuse.
std::string_view BadColumn(const RunArgs& args) {
  if (!Positive(args.dpi)) return "dpi";
  if (!Positive(args.scale)) return "scale";
  return "dpi and scale";  // each fine, their pixel size out of bounds
}

bool Blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

std::string InRow(const Job& job, std::string_view column, const std::string& message) {
  if (job.line <= 0) return message;
  return "line " + std::to_string(job.line) + ", column " + std::string(column) + ": " + message;
}

Measurement Load(const Job& job, bool profile) {
  Measurement m;
  if (!job.row_error.empty()) return Failed(std::move(m), Status::kBadRow, job.row_error);
  m.category = ParseCategory(job.category);
  m.category_auto = profile && IsAutoCategory(job.category);
  if (m.category == 0 && !m.category_auto) {
    const std::string allowed = profile ? "1, 2, 3 or auto"
                                : IsAutoCategory(job.category)
                                    ? "1, 2 or 3 (auto needs the profile "
                                      "measurement: not --tools-only)"
                                    : "1, 2 or 3";
    const std::string message =
        InRow(job, "category", "Unknown category \"" + job.category + "\": it must be " + allowed);
    return Failed(std::move(m), Status::kUnknownCategory, message);
  }
  const RunArgs args{job.path.string(), ParseNumber(job.dpi), ParseScale(job.scale)};
  if (!ArgsValid(args)) {
    std::string message = InRow(job, BadColumn(args), std::string(kBadArgumentsMessage));
    // Only a row that leaves dpi or scale empty, the other empty or
    // usable, may take its pixel size from the drawing's bar.
    m.scale_from_bar = profile && (Blank(job.dpi) || Blank(job.scale)) &&
                       (Blank(job.dpi) || Positive(args.dpi)) &&
                       (Blank(job.scale) || Positive(args.scale));
    if (!m.scale_from_bar) return Failed(std::move(m), Status::kBadArguments, message);
    m.no_scale = std::move(message);
    // The dpi alone still tells letters from bars.
    if (Positive(args.dpi)) m.dpi = args.dpi;
  } else {
    m.dpi = args.dpi;
    m.scale = args.scale;
  }
  const auto unusable = [&](Status status, const std::string& message) {
    const std::string said = m.scale_from_bar ? m.no_scale : message;
    return Failed(std::move(m), m.scale_from_bar ? Status::kBadArguments : status, said);
  };
  std::error_code ignored;
  if (!std::filesystem::exists(job.path, ignored)) {
    return unusable(Status::kMissingFile, UnreadableMessage(args.image_path, ""));
  }
  LoadedDrawing loaded = ReadDrawing(args.image_path);
  if (loaded.drawing.empty()) {
    return unusable(Status::kUnreadable, UnreadableMessage(args.image_path, loaded.reason));
  }
  m.drawing = std::move(loaded.drawing);
  return m;
}

Measurement MeasureTools(Measurement m, bool right) {
  const RunArgs args{"", m.dpi, m.scale};
  if (!ArgsValid(args)) {
    // A pixel size from a bar beyond what the tools measure.
    m.status = Status::kBadArguments;
    m.message = std::string(kBadArgumentsMessage);
    return m;
  }
  // The tool draws its water image on the drawing itself: a copy, so that
  // the drawing stays as loaded.
  cv::Mat drawing = m.drawing.clone();
  if (right) cv::flip(drawing, drawing, 1);
  CategoryMeasurement measured =
      orvello::Measure(GetCategory(m.category), drawing, m.dpi, m.scale, ToolImages::kWithout);
  if (measured.failure != Failure::kNone) {
    m.status = Status::kNoReference;
    m.message = FailureMessage(measured.failure);
    return m;
  }
  m.water = WaterImage(std::move(drawing), measured.rows);
  if (right) cv::flip(m.water, m.water, 1);
  m.values = std::move(measured.values);
  m.profile = std::move(measured.discs);
  m.status = Status::kMeasured;
  return m;
}

Measurement MeasureWithTool(const Job& job) {
  Measurement m = Load(job, false);
  if (m.drawing.empty()) return m;
  return MeasureTools(std::move(m), job.side == profile::Side::kRight);
}

}  // namespace orvello::batch
