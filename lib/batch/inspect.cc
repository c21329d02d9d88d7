#include "batch/inspect.h"

#include <cmath>
#include <string>

#include "plates/ocr.h"

namespace orvello::batch {
namespace {

class PlatesReader : public DrawingReader {
 public:
  plates::DrawingInspection Inspect(const cv::Mat& drawing_bgr, double dpi) override {
    // The engine loads its data once per reader: only a worker that meets
    // a drawing pays for it.
    if (!ocr_) ocr_ = plates::MakeOcrReader(nullptr);
    return plates::InspectDrawing(drawing_bgr, dpi, ocr_->Available() ? ocr_.get() : nullptr);
  }

 private:
  std::unique_ptr<plates::TextReader> ocr_;
};

}  // namespace

std::unique_ptr<DrawingReader> MakePlatesReader() { return std::make_unique<PlatesReader>(); }

bool BarLabelsReadable() {
  // The reader is not kept for a worker: the engine's data cache is a
  // static of its own library, gone before a reader kept in a static of
  // ours would release its dictionaries at exit.
  static const bool readable = plates::MakeOcrReader(nullptr)->Available();
  return readable;
}

double PixelCm(double dpi, double scale) { return 2.54 / (dpi * scale); }

bool CategoryContradicted(int given, const plates::CategoryFinding& finding) {
  return finding.clear && finding.category >= 1 && finding.category <= 3 &&
         finding.category != given;
}

}  // namespace orvello::batch
