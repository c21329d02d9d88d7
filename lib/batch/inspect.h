#ifndef ORVELLO_LIB_BATCH_INSPECT_H_
#define ORVELLO_LIB_BATCH_INSPECT_H_

// What the batch reads from a drawing besides its vessel: the category the
// drawing shows and the pixel size its own scale bar states; and how a
// given pixel size and a bar's are weighed against each other.

#include <functional>
#include <memory>
#include <opencv2/core.hpp>

#include "plates/plates.h"

namespace orvello::batch {

// Reads a drawing's category and scale bar. Not thread-safe: one per
// worker.
class DrawingReader {
 public:
  virtual ~DrawingReader() = default;

  // Returns the category of the vessel drawn in `drawing_bgr` scanned at
  // `dpi` and what its scale bars state (plates::InspectDrawing).
  virtual plates::DrawingInspection Inspect(const cv::Mat& drawing_bgr, double dpi) = 0;
};

// Makes a reader for one worker.
using DrawingReaderMaker = std::function<std::unique_ptr<DrawingReader>()>;

// Returns the plates library's reader, which reads labels with its own OCR
// reader (made when first needed).
std::unique_ptr<DrawingReader> MakePlatesReader();

// Returns true when this machine's OCR engine can read bar labels (its
// English data loads). Asked once per process.
bool BarLabelsReadable();

// Which pixel size measures a drawing that has both a given dpi and scale
// and a scale bar: the plate mode's choice (plates::PreferName,
// plates::ParsePrefer).
using plates::Prefer;

// The scan resolution assumed, only to tell letters and bars apart by their
// size on the paper, for a drawing whose row gives no dpi.
inline constexpr double kAssumedDpi = 300;

// Returns the real centimetres per pixel of a drawing scanned at `dpi` and
// drawn at `scale`: 2.54 / (dpi * scale).
double PixelCm(double dpi, double scale);

// Returns true when `finding` clearly shows a vessel of a category other
// than `given` (1, 2 or 3).
bool CategoryContradicted(int given, const plates::CategoryFinding& finding);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_INSPECT_H_
