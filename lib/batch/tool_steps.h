#ifndef ORVELLO_LIB_BATCH_TOOL_STEPS_H_
#define ORVELLO_LIB_BATCH_TOOL_STEPS_H_

// The measurement of one drawing of a batch, by the same steps as its
// category's tool and with the tool's own messages.

#include <opencv2/core.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "batch/manifest.h"
#include "batch/record.h"
#include "common/discs.h"
#include "common/values.h"

namespace orvello::batch {

// What the measurement of one drawing gives.
struct Measurement {
  Status status = Status::kBadRow;
  std::string message;  // empty when measured
  int category = 0;     // 1, 2 or 3 once the category is known
  ResultValues values;  // the results file's values
  DiscProfile profile;  // the measured discs
  cv::Mat water;        // the water image, as the drawing lies
  cv::Mat drawing;      // the drawing as loaded (not mirrored), once it could be read
  double dpi = 0;       // the dpi and scale read from the job, once valid
  double scale = 0;
  bool category_auto = false;   // the row's category is "auto": category stays 0
  bool scale_from_bar = false;  // the row gives no dpi or no scale: dpi and scale stay 0
  std::string no_scale;         // with scale_from_bar: the message when no bar gives them
};

// Returns `message` after the place of the manifest row's `column` ("line
// 5, column dpi: "), when `job` is a manifest row (a folder's drawings have
// no line).
std::string InRow(const Job& job, std::string_view column, const std::string& message);

// Checks `job` as its category's tool checks its arguments, then loads its
// drawing: the category first, then dpi and scale (the tool's validation;
// for a manifest row, these two messages start with the row's line and
// column, "line 5, column dpi: "), then the file is loaded (ReadDrawing,
// its refusals with their reason). Returns the measurement with the drawing
// loaded, or a failure's status and message without a drawing. With `profile` (the profile
// measurement runs too), a category "auto" is taken (category_auto), and so is a row whose dpi or
// scale is empty while the other is empty or valid (scale_from_bar, with the message it would get
// in `no_scale`), whose missing or unreadable file then gets that message, as without a bar.
Measurement Load(const Job& job, bool profile);

// Measures the drawing of `m` (loaded, its category, dpi and scale set) by
// its category's tool, on a copy flipped left to right when `right` (the
// section stands right of the axis, where the tools do not look), the
// water image flipped back; a failure ends it with the tool's message.
// Keeps m.drawing as loaded.
Measurement MeasureTools(Measurement m, bool right);

// Returns MeasureTools(Load(job, false), job.side is the right): the
// measurement of `job` by its tool alone, as the tool measures its
// arguments.
Measurement MeasureWithTool(const Job& job);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_TOOL_STEPS_H_
