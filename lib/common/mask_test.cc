/*
 * Tests for the helpers of mask.h on small synthetic images and exact numbers. Each result is
 * compared with a value worked out by hand or with the general routine the helper stands in for.
 * DrawWaterRow is compared pixel by pixel with Segment::draw over every span of several small
 * images, including edge rows and one-pixel sizes, so its clipped fast path must keep giving the
 * same pixels.
 */
#include "common/mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace orvello {
namespace {

// 600 dpi at scale 0.5 divides 2.54 by 0.5 (an exact doubling to 5.08) and then by 600, so it
// yields the same double as 2.54 / 300.
TEST(PixelSizeTest, DependsOnDpiTimesScale) {
  EXPECT_EQ(PixelSize(300, 1), 2.54 / 300);
  EXPECT_EQ(PixelSize(600, 0.5), PixelSize(300, 1));
  EXPECT_EQ(PixelSize(600, 1), 2.54 / 600);
  EXPECT_EQ(ResolutionFactor(600), 0.5);
  EXPECT_EQ(ResolutionFactor(150), 2);
}

// VolumeCl(2, 5) is 2 cubed = 8, times 5 = 40, over 10 = 4. Every step is exact in doubles, so
// EXPECT_EQ holds.
TEST(VolumeClTest, IsCubeTimesDiscSumOverTen) {
  const double p = 2.54 / 300;
  EXPECT_DOUBLE_EQ(VolumeCl(p, 1000), std::pow(p, 3.0) * 1000 / 10);
  EXPECT_EQ(VolumeCl(2, 5), 4);
}

// A dark square (20) on light paper (230). Otsu's threshold falls between the two levels, and the
// check on the 1600 pixels proves the mask holds nothing but 0 and 255.
TEST(BinariseTest, InkBecomes255AndPaper0) {
  cv::Mat drawing(40, 40, CV_8UC3, cv::Scalar(230, 230, 230));
  cv::rectangle(drawing, cv::Rect(10, 10, 20, 20), cv::Scalar(20, 20, 20), cv::FILLED);
  for (Smoothing smoothing : {Smoothing::kNone, Smoothing::kGaussian5x5}) {
    const cv::Mat mask = Binarise(drawing, smoothing);
    ASSERT_EQ(mask.type(), CV_8UC1);
    EXPECT_EQ(mask.at<uchar>(20, 20), 255);
    EXPECT_EQ(mask.at<uchar>(2, 2), 0);
    EXPECT_EQ(cv::countNonZero(mask == 0) + cv::countNonZero(mask == 255), 1600);
  }
  // Smoothing rounds the square's corners; without it the corner stays ink.
  EXPECT_EQ(Binarise(drawing, Smoothing::kNone).at<uchar>(10, 10), 255);
  // Only 9 of the 25 pixels in the 5 x 5 window around the corner lie inside the square, so
  // blurring lifts the corner onto the paper side of the threshold.
  EXPECT_EQ(Binarise(drawing, Smoothing::kGaussian5x5).at<uchar>(10, 10), 0);
}

// Every from and to pair is tried, including reversed and single-point spans. The row sits inside,
// on the top or bottom edge, or in an image one row high or one column wide, so each clipping
// branch of DrawWaterRow's span filler runs.
TEST(DrawWaterRowTest, SamePixelsAsTheLineDrawing) {
  static const struct {
    const char* name;
    cv::Size size;
    int y;
  } kImages[] = {{"inside", {40, 9}, 4},
                 {"top row", {40, 9}, 0},
                 {"bottom row", {40, 9}, 8},
                 {"one row", {40, 1}, 0},
                 {"one column", {1, 5}, 2}};
  for (const auto& image : kImages) {
    for (int from = 0; from < image.size.width; ++from) {
      for (int to = 0; to < image.size.width; ++to) {
        cv::Mat expected(image.size, CV_8UC3, cv::Scalar(200, 200, 200));
        cv::Mat drawn = expected.clone();
        const Segment row{{from, image.y}, {to, image.y}};
        row.draw(expected, 2, kWaterBlue);
        DrawWaterRow(drawn, row);
        // NORM_INF is the largest difference of any channel of any pixel, so 0 means the two
        // images are identical.
        ASSERT_EQ(cv::norm(expected, drawn, cv::NORM_INF), 0)
            << image.name << " from " << from << " to " << to;
      }
    }
  }
  // A slanted segment takes the general line drawing.
  cv::Mat expected = cv::Mat::zeros(20, 20, CV_8UC3), drawn = expected.clone();
  // The ends differ in y, so DrawWaterRow must hand this segment to Segment::draw.
  Segment{{2, 3}, {15, 12}}.draw(expected, 2, kWaterBlue);
  DrawWaterRow(drawn, Segment{{2, 3}, {15, 12}});
  EXPECT_EQ(cv::norm(expected, drawn, cv::NORM_INF), 0);
}

// The const overload must leave the caller's drawing white. Row 0 is five rows from the line, well
// outside thickness 2. Vec3b(255, 0, 0) is blue in BGR order.
TEST(WaterImageTest, DrawsRowsInBlueOnADeepCopy) {
  cv::Mat drawing(10, 20, CV_8UC3, cv::Scalar(255, 255, 255));
  const cv::Mat water = WaterImage(drawing, {Segment{{2, 5}, {15, 5}}});
  EXPECT_EQ(drawing.at<cv::Vec3b>(5, 8), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(water.at<cv::Vec3b>(5, 8), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(water.at<cv::Vec3b>(0, 8), cv::Vec3b(255, 255, 255));
}

// Alpha 128 gives coverage 128/255. Blue is then 10 × 128/255 + 255 × 127/255 = 5.02 + 127, which
// convertTo rounds to 132; green and red give 137.04 and 142.06.
TEST(OnWhitePaperTest, TransparentBecomesWhiteOpaqueStays) {
  const cv::Mat colour(1, 3, CV_8UC3, cv::Scalar(10, 20, 30));
  cv::Mat alpha = (cv::Mat_<uchar>(1, 3) << 0, 255, 128);
  const cv::Mat paper = OnWhitePaper(colour, alpha);
  EXPECT_EQ(paper.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(paper.at<cv::Vec3b>(0, 1), cv::Vec3b(10, 20, 30));
  EXPECT_EQ(paper.at<cv::Vec3b>(0, 2), cv::Vec3b(132, 137, 142));
}

// A single paper pixel, or a mask that is all paper, makes AllInk false.
TEST(AllInkTest, OnlyAMaskWithoutPaper) {
  EXPECT_TRUE(AllInk(cv::Mat(3, 3, CV_8UC1, cv::Scalar(255))));
  cv::Mat mask(3, 3, CV_8UC1, cv::Scalar(255));
  mask.at<uchar>(2, 2) = 0;
  EXPECT_FALSE(AllInk(mask));
  EXPECT_FALSE(AllInk(cv::Mat::zeros(3, 3, CV_8UC1)));
}
}  // namespace
}  // namespace orvello
