/*
 * Runs a drawing through its category's algorithm and repacks the result into one
 * CategoryMeasurement. Measure picks a wrapper from a table of function pointers by the category's
 * position in kCategories. Each wrapper runs its tool and returns only the failure when there is
 * one. Otherwise it converts the values, builds the disc profile at PixelSize(dpi, scale) and,
 * when asked, adds the tool's images. The measured rows are moved into the result last.
 */
#include "dispatch/measure.h"

#include "common/mask.h"
#include "leftedge/leftedge.h"
#include "median/median.h"
#include "silhouette/silhouette.h"

namespace orvello {
namespace {

CategoryMeasurement MeasureLeftEdge(const cv::Mat& drawing, double dpi, double scale,
                                    ToolImages images) {
  LeftEdgeMeasurement m = MeasureLeftEdgeDrawing(drawing, dpi, scale);
  // On failure only failure is set; values, discs, rows and images stay empty.
  if (m.failure != Failure::kNone) return {.failure = m.failure};
  // The profile reads m.scan.rows here, before they are moved out below.
  CategoryMeasurement result{
      .values = ToValues(m.values),
      .discs = SectionProfile(m.scan.rows, m.scan.floor_row, m.scan.liquid_count + 1,
                              m.scan.disc_sum, PixelSize(dpi, scale))};
  if (images == ToolImages::kWith) {
    result.images.push_back({"contours.jpg", ContourImage(drawing, m.edge)});
    // The edge mask is moved only after ContourImage has used m.edge on the line above.
    result.images.push_back({"bord.jpg", std::move(m.edge.edge_mask)});
  }
  result.rows = std::move(m.scan.rows);
  return result;
}

// This wrapper adds no images, so the ToolImages argument is ignored.
CategoryMeasurement MeasureMedian(const cv::Mat& drawing, double dpi, double scale, ToolImages) {
  MedianMeasurement m = MeasureMedianDrawing(drawing, dpi, scale);
  if (m.failure != Failure::kNone) return {.failure = m.failure};
  CategoryMeasurement result{
      .values = ToValues(m.values),
      .discs = SectionProfile(m.scan.rows, m.scan.floor_row, m.scan.liquid_height, m.scan.disc_sum,
                              PixelSize(dpi, scale))};
  result.rows = std::move(m.scan.rows);
  return result;
}

CategoryMeasurement MeasureSilhouette(const cv::Mat& drawing, double dpi, double scale,
                                      ToolImages images) {
  SilhouetteMeasurement m = MeasureSilhouetteDrawing(drawing, dpi, scale);
  if (m.failure != Failure::kNone) return {.failure = m.failure};
  CategoryMeasurement result{
      .values = ToValues(m.values),
      .discs = SilhouetteProfile(m.scan.rows, m.scan.first_row, m.scan.last_row, m.scan.disc_sum,
                                 PixelSize(dpi, scale))};
  if (images == ToolImages::kWith) result.images.push_back({"gray.jpg", std::move(m.mask)});
  result.rows = std::move(m.scan.rows);
  return result;
}

using MeasureFunction = CategoryMeasurement (*)(const cv::Mat&, double, double, ToolImages);

// The measurement of each category, in the order of kCategories.
constexpr MeasureFunction kMeasures[] = {MeasureLeftEdge, MeasureMedian, MeasureSilhouette};
// Keeps one wrapper per category, so the index computed in Measure stays inside the table.
static_assert(std::size(kMeasures) == kCategories.size());

}  // namespace

CategoryMeasurement Measure(const CategoryInfo& category, const cv::Mat& drawing, double dpi,
                            double scale, ToolImages images) {
  // The index is a pointer difference, so category must be an element of kCategories itself; a
  // copy would give an index outside the table.
  return kMeasures[&category - kCategories.data()](drawing, dpi, scale, images);
}

}  // namespace orvello
