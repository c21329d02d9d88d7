#ifndef ORVELLO_LIB_BATCH_THUMBNAIL_H_
#define ORVELLO_LIB_BATCH_THUMBNAIL_H_

// The small copies of a batch's images that its report shows.

#include <opencv2/core.hpp>
#include <string>

namespace orvello::batch {

// JPEG qualities of the thumbnails: a water image's blue rows survive 80;
// an overlay's thin coloured walls and range band need 85.
inline constexpr int kWaterThumbnailQuality = 80;
inline constexpr int kOverlayThumbnailQuality = 85;

// Returns the size of the thumbnail of an image of `size`: the longer side
// at most 160 pixels, the proportions kept, each side at least 1 pixel.
cv::Size ThumbnailSize(cv::Size size);

// Returns the JPEG bytes of the thumbnail of `image` at `quality`.
// REQUIRES: `image` is not empty.
std::string ThumbnailJpeg(const cv::Mat& image, int quality);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_THUMBNAIL_H_
