/*
 * Starts and ends a tool run. StartRun says the version line first, then takes the arguments or
 * the category's defaults, checks them and loads the drawing. It records the failing status in
 * RunStart instead of leaving early by another route. Later, WriteImage, EndStatus and
 * WriteResults turn output failures into messages and statuses. Every message goes through Say,
 * which flushes, so messages appear in the order the run reached them.
 */
#include "common/run.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "common/image_io.h"
#include "common/mask.h"

namespace orvello {

RunArgs TakeArgs(int argc, const char* const* argv, const RunArgs& defaults) {
  // Any other count falls back to all three defaults, never a mix. Text that atof cannot read
  // becomes 0, which ArgsValid then refuses.
  if (argc != 4) return defaults;
  return RunArgs{argv[1], std::atof(argv[2]), std::atof(argv[3])};
}

bool ArgsValid(const RunArgs& args) {
  // The negated test also refuses NaN, since every comparison with NaN is false, and -0.0, since
  // -0.0 > 0 is false.
  if (!(std::isfinite(args.dpi) && args.dpi > 0 && std::isfinite(args.scale) && args.scale > 0)) {
    return false;
  }
  // Finite inputs can still give an extreme quotient: dpi 1e-300 at scale 1 gives 2.54e300 cm,
  // above kLargestPixelSize.
  const double pixel_size = PixelSize(args.dpi, args.scale);
  return pixel_size >= kSmallestPixelSize && pixel_size <= kLargestPixelSize;
}

std::string VersionLine() {
  // CV_VERSION_MAJOR and CV_VERSION_MINOR are header macros, so the line names the OpenCV version
  // used at compile time.
  return "opencv version : " + std::to_string(CV_VERSION_MAJOR) + "." +
         std::to_string(CV_VERSION_MINOR);
}

void Say(std::string_view message) { std::cout << message << std::endl; }

int Fail(std::string_view message, int status) {
  Say(message);
  return status;
}

std::string UnreadableMessage(std::string_view path, std::string_view reason) {
  std::string message(kCannotReadImage);
  message += path;
  if (!reason.empty()) {
    message += " (";
    message += reason;
    message += ')';
  }
  return message;
}

RunStart StartRun(int argc, const char* const* argv, const CategoryInfo& category) {
  const RunArgs defaults{std::string(category.default_input), category.default_dpi,
                         category.default_scale};
  Say(VersionLine());
  // The drawing stays empty until it is loaded, so ended() is already true on the bad-arguments
  // path.
  RunStart start{TakeArgs(argc, argv, defaults), cv::Mat(), kStatusDone};
  if (!ArgsValid(start.args)) {
    start.status = Fail(kBadArgumentsMessage, kStatusBadArguments);
    return start;
  }
  LoadedDrawing loaded = ReadDrawing(start.args.image_path);
  start.drawing = std::move(loaded.drawing);
  // An empty reason gives a message without the parenthesis.
  if (start.drawing.empty()) {
    start.status = Fail(UnreadableMessage(start.args.image_path, loaded.reason), kStatusUnreadable);
  }
  return start;
}

bool WriteImage(const std::string& name, const cv::Mat& image) {
  // Both failure outcomes, kCannotOpen and kIncomplete, give the same message here.
  if (WriteImageFile(name, image) == WriteOutcome::kWritten) return true;
  Say(std::string(kCannotWriteImage) + name);
  return false;
}

int EndStatus(bool images_written) { return images_written ? kStatusDone : kStatusWriteFailed; }

WriteOutcome WriteResults(const ResultValues& values, const std::string& path) {
  const WriteOutcome outcome = WriteWhole(path, FormatResults(values));
  // kWritten says nothing. An incomplete results file reuses the image-write wording, followed by
  // the results path.
  if (outcome == WriteOutcome::kCannotOpen) Say(kCannotOpenResults);
  if (outcome == WriteOutcome::kIncomplete) Say(std::string(kCannotWriteImage) + path);
  return outcome;
}

}  // namespace orvello
