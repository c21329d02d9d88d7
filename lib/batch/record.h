#ifndef ORVELLO_LIB_BATCH_RECORD_H_
#define ORVELLO_LIB_BATCH_RECORD_H_

// What a batch knows about one drawing once it is done with it.

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/capacity.h"
#include "batch/exchange.h"
#include "batch/manifest.h"
#include "batch/profile_record.h"
#include "common/values.h"

namespace orvello::batch {

// How the measurement of one drawing ended.
enum class Status {
  kMeasured,         // measured, values, water image and thumbnail written
  kBadRow,           // the manifest row itself is unusable
  kUnknownCategory,  // the category is not 1, 2 or 3
  kBadArguments,     // dpi or scale not a finite number above 0
  kMissingFile,      // no file at the drawing's path
  kUnreadable,       // the file is not an image the library reads
  kNoReference,      // the tool finds no vessel, median line, edge or opening
  kImageNotWritten,  // measured, but the water image could not be written
  kError,            // the image library or the memory failed
};

// Returns the status as the results files write it: "measured", "bad-row",
// "unknown-category", "bad-arguments", "missing-file", "unreadable",
// "no-reference", "image-not-written" or "error".
std::string_view StatusName(Status status);

// The capacity filled to one level.
struct FillLevel {
  int percent = 100;
  double capacity_cl = 0;
};

// What the batch read from the drawing itself, besides the vessel: the
// category measured and the pixel size. Left empty by --tools-only.
struct Found {
  int category = 0;             // the category measured, given or found; 0: none
  std::string category_source;  // "given", "drawing" (the row said auto), or ""
  std::string category_reason;  // why, for a category found
  // cm per pixel from the given dpi and scale, and from the drawing's own
  // scale bar; NaN when there is none.
  double pixel_cm_given = std::numeric_limits<double>::quiet_NaN();
  double pixel_cm_bar = std::numeric_limits<double>::quiet_NaN();
  std::string pixel_source;  // "given" or "bar": the one measured with; "" when none
  std::string bar_text;      // the bar's label as read
};

// Everything the results files say about one drawing.
struct Record {
  Job job{};
  Status status = Status::kBadRow;
  std::string message{};
  ResultValues values{};                 // the results file's values
  std::vector<FillLevel> fill{};         // categories 1 and 2
  std::optional<CapacityRange> range{};  // when measured
  std::vector<CurvePoint> curve{};       // categories 1 and 2
  std::string water_image{};             // relative to the output folder, "/" separated
  std::string thumbnail{};               // a small water image, like water_image
  ProfileRecord refined{};               // the profile measurement
  Exchanged exchange{};                  // body, weights, exported files, file digest
  Found found{};                         // category and pixel size read from the drawing
};

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_RECORD_H_
