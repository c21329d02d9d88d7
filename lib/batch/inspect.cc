#include "batch/inspect.h"

#include <cmath>
#include <mutex>
#include <string>

#include "plates/ocr.h"

namespace orvello::batch {
namespace {

// The OCR reader made to learn whether labels can be read at all, kept for
// the first worker that needs one: its engine's data takes a tenth of a
// second to load.
std::mutex spare_mutex;
std::unique_ptr<plates::TextReader> spare_ocr;

std::unique_ptr<plates::TextReader> TakeOcrReader() {
  {
    const std::lock_guard lock(spare_mutex);
    if (spare_ocr) return std::move(spare_ocr);
  }
  return plates::MakeOcrReader(nullptr);
}

class PlatesReader : public DrawingReader {
 public:
  plates::DrawingInspection Inspect(const cv::Mat& drawing_bgr, double dpi) override {
    // The engine loads its data once per reader: only a worker that meets
    // a drawing pays for it.
    if (!ocr_) ocr_ = TakeOcrReader();
    return plates::InspectDrawing(drawing_bgr, dpi, ocr_->Available() ? ocr_.get() : nullptr);
  }

 private:
  std::unique_ptr<plates::TextReader> ocr_;
};

}  // namespace

std::unique_ptr<DrawingReader> MakePlatesReader() { return std::make_unique<PlatesReader>(); }

bool BarLabelsReadable() {
  static const bool readable = [] {
    std::unique_ptr<plates::TextReader> ocr = plates::MakeOcrReader(nullptr);
    const bool available = ocr->Available();
    const std::lock_guard lock(spare_mutex);
    if (!spare_ocr) spare_ocr = std::move(ocr);
    return available;
  }();
  return readable;
}

double PixelCm(double dpi, double scale) { return 2.54 / (dpi * scale); }

bool CategoryContradicted(int given, const plates::CategoryFinding& finding) {
  return finding.clear && finding.category >= 1 && finding.category <= 3 &&
         finding.category != given;
}

}  // namespace orvello::batch
