// What reading each drawing's category and scale bar costs a batch: the
// same generated drawings measured in one process, in turn, by
// orvello::batch::MeasureJob with a reader that reads nothing and with the
// plates library's reader (plates::InspectDrawing: one layout of the ink for
// the category and the bars, with its OCR reader), and the reader's call
// alone. Prints the wall times and their ratios as a Markdown table.
//
//   orvello_inspect_bench [drawings] [rounds]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "bench_support.h"
#include "drawgen/drawgen.h"
#include "profile/profile.h"

using namespace orvello;

namespace {

namespace fs = std::filesystem;

// A reader that finds nothing, at no cost.
class NoReader : public batch::DrawingReader {
 public:
  plates::DrawingInspection Inspect(const cv::Mat&, double) override { return {}; }
};

// The plates library's reader, timed.
class TimedReader : public batch::DrawingReader {
 public:
  plates::DrawingInspection Inspect(const cv::Mat& drawing, double dpi) override {
    const auto start = std::chrono::steady_clock::now();
    plates::DrawingInspection seen = reader_->Inspect(drawing, dpi);
    inspect_s += Since(start);
    return seen;
  }

  double inspect_s = 0;

 private:
  static double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::unique_ptr<batch::DrawingReader> reader_ = batch::MakePlatesReader();
};

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path dir =
      fs::temp_directory_path() / ("orvello-inspect-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "out" / batch::kThumbnailFolder);
  fs::create_directories(dir / "out" / batch::kOverlayThumbnailFolder);
  // The batch benchmark's drawings, every other one with a caption and a
  // scale bar beside it.
  const std::vector<drawgen::Shape> shapes = drawgen::AllShapes();
  std::vector<batch::Job> jobs;
  for (int i = 0; i < count; ++i) {
    drawgen::DrawOptions options;
    options.category = 1 + i % 3;
    options.shape = shapes[(i / 3) % shapes.size()];
    options.height_cm = 10 + i % 7;
    options.caption = options.scale_bar = i % 2 == 1;
    options.seed = static_cast<unsigned>(i + 1);
    const std::string file = std::to_string(i) + ".png";
    cv::imwrite((dir / file).string(), drawgen::Draw(options).image);
    jobs.push_back({.line = i + 2,
                    .file = file,
                    .path = dir / file,
                    .category = std::to_string(options.category),
                    .dpi = "300",
                    .scale = "1",
                    .side = profile::Side::kLeft});
  }
  const batch::BatchOptions options;
  NoReader none;
  TimedReader plates;
  const double ocr =
      Seconds([&] { plates.Inspect(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(255)), 300); });
  const auto measure = [&](size_t i, batch::DrawingReader* reader) {
    return Seconds([&] {
      batch::MeasureJob(jobs[i], "eau/" + std::to_string(i) + ".jpg", dir / "out", options, reader);
    });
  };
  for (size_t i = 0; i < jobs.size(); ++i) measure(i, &none);  // warm the caches
  plates.inspect_s = 0;
  // Each drawing with either reader in turn, the order alternating, so that
  // a change of the machine's load falls on both alike.
  double without = 0, with = 0;
  for (int r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      if ((i + r) % 2 == 0) {
        without += measure(i, &none);
        with += measure(i, &plates);
      } else {
        with += measure(i, &plates);
        without += measure(i, &none);
      }
    }
  }
  const double n = static_cast<double>(count) * rounds;
  std::printf(
      "%d drawings (categories 1, 2, 3 in turn, 10 to 16 cm at 300 dpi, every other one with a "
      "caption and a scale bar), %d round(s), one thread, load average %.2f\n\n",
      count, rounds, bench::LoadAverage());
  std::printf("| run | per drawing (ms) | ratio |\n|---|---|---|\n");
  std::printf("| MeasureJob, a reader that reads nothing | %.0f | 1.00 |\n", 1000 * without / n);
  std::printf("| MeasureJob, the plates library's reader | %.0f | %.3f |\n", 1000 * with / n,
              with / without);
  std::printf("| of which reading the category and the bars | %.0f | %.3f |\n",
              1000 * plates.inspect_s / n, plates.inspect_s / without);
  std::printf("\nLoading the OCR engine's data, once per worker: %.3f s\n", ocr);
  fs::remove_all(dir);
  return 0;
}
