/*
 * Shrinks an image so its longer side is at most 160 pixels, keeping its proportions, and encodes
 * it as JPEG bytes for the report. ThumbnailJpeg takes its target size from ThumbnailSize.
 */
#include "batch/thumbnail.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace orvello::batch {
namespace {

constexpr int kThumbnailSize = 160;  // pixels, the longer side

}  // namespace

cv::Size ThumbnailSize(cv::Size size) {
  // An 800 × 600 image gets factor 0.2 and becomes 160 × 120. Smaller images keep factor 1, and
  // the 1 in the max avoids dividing by zero on an empty size.
  const double factor =
      std::min(1.0, static_cast<double>(kThumbnailSize) / std::max({size.width, size.height, 1}));
  return {std::max(1, static_cast<int>(std::lround(size.width * factor))),
          std::max(1, static_cast<int>(std::lround(size.height * factor)))};
}

std::string ThumbnailJpeg(const cv::Mat& image, int quality) {
  cv::Mat small;
  cv::resize(image, small, ThumbnailSize(image.size()), 0, 0, cv::INTER_AREA);
  std::vector<uchar> bytes;
  cv::imencode(".jpg", small, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace orvello::batch
