#include "batch/measure.h"

#include <cmath>
#include <filesystem>

#include "common/image_io.h"
#include "common/mask.h"
#include "common/measure.h"
#include "common/run.h"

namespace orvello::batch {
namespace {

Measurement Failed(Measurement m, Status status, std::string_view message) {
  m.status = status;
  m.message = message;
  return m;
}

// Returns `message` after the place of the manifest row's `column`, when
// the job is a manifest row (a folder's drawings have no line).
std::string InRow(const Job& job, std::string_view column, const std::string& message) {
  if (job.line <= 0) return message;
  return "line " + std::to_string(job.line) + ", column " + std::string(column) + ": " + message;
}

// Returns the column of a row whose dpi and scale the tools refuse.
std::string_view BadColumn(const RunArgs& args) {
  const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
  if (!positive(args.dpi)) return "dpi";
  if (!positive(args.scale)) return "scale";
  return "dpi and scale";  // each fine, their pixel size out of bounds
}

}  // namespace

Measurement Measure(const Job& job) {
  Measurement m;
  if (!job.row_error.empty()) return Failed(std::move(m), Status::kBadRow, job.row_error);
  m.category = ParseCategory(job.category);
  if (m.category == 0) {
    return Failed(
        std::move(m), Status::kUnknownCategory,
        InRow(job, "category", "Unknown category \"" + job.category + "\": it must be 1, 2 or 3"));
  }
  const RunArgs args{job.path.string(), ParseNumber(job.dpi), ParseScale(job.scale)};
  if (!ArgsValid(args)) {
    return Failed(std::move(m), Status::kBadArguments,
                  InRow(job, BadColumn(args), std::string(kBadArgumentsMessage)));
  }
  std::error_code ignored;
  if (!std::filesystem::exists(job.path, ignored)) {
    return Failed(std::move(m), Status::kMissingFile, UnreadableMessage(args.image_path, ""));
  }
  LoadedDrawing loaded = ReadDrawing(args.image_path);
  cv::Mat drawing = std::move(loaded.drawing);
  if (drawing.empty()) {
    return Failed(std::move(m), Status::kUnreadable,
                  UnreadableMessage(args.image_path, loaded.reason));
  }
  // A copy for the profile measurement: the tool draws its water image on
  // the drawing itself.
  m.drawing = drawing.clone();
  m.dpi = args.dpi;
  m.scale = args.scale;
  if (job.mirror) cv::flip(drawing, drawing, 1);
  CategoryMeasurement measured = orvello::Measure(GetCategory(m.category), drawing, args.dpi,
                                                  args.scale, ToolImages::kWithout);
  if (measured.failure != Failure::kNone) {
    return Failed(std::move(m), Status::kNoReference, FailureMessage(measured.failure));
  }
  m.water = WaterImage(std::move(drawing), measured.rows);
  if (job.mirror) cv::flip(m.water, m.water, 1);
  m.values = std::move(measured.values);
  m.profile = std::move(measured.discs);
  m.status = Status::kMeasured;
  return m;
}

}  // namespace orvello::batch
