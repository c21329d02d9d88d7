// orvello-batch at catalogue scale: a manifest of `small` and one of
// `large` rows over the same few generated drawings, repeated, measured
// with the tools' values only; the small one also with the profile
// measurement. Prints drawings per second, peak memory and its ratio,
// and the bytes of the report and of the results stream per drawing, as
// a Markdown table.
//
//   orvello_catalogue_bench [small] [large] [distinct drawings]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

using namespace orvello::bench;

namespace {

namespace fs = std::filesystem;

// Returns the bytes of the files under `path` (a file or a folder).
double Bytes(const fs::path& path) {
  if (!fs::exists(path)) return 0;
  if (!fs::is_directory(path)) return static_cast<double>(fs::file_size(path));
  double total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file()) total += static_cast<double>(entry.file_size());
  }
  return total;
}

struct Row {
  std::string what;
  int drawings = 0;
  Timing timing;
  double report_bytes = 0, stream_bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int large = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
  const int distinct = argc > 3 ? std::max(1, std::atoi(argv[3])) : 30;
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir =
      fs::temp_directory_path() / ("orvello-catalogue-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "drawings");
  const std::vector<Drawing> drawings = Generate(dir / "drawings", distinct);
  const auto manifest = [&](int rows) {
    const std::string name = "manifest-" + std::to_string(rows) + ".csv";
    std::ofstream file(dir / "drawings" / name);
    file << "file,category,dpi,scale,inventory\n";
    for (int i = 0; i < rows; ++i) {
      const Drawing& d = drawings[i % drawings.size()];
      file << d.file << ',' << d.category << ",300,1,INV-" << i << '\n';
    }
    return "drawings/" + name;
  };
  const auto batch = [&](const std::string& what, int rows, bool profile) {
    std::vector<std::string> args = {
        (bin / "orvello-batch").string(), manifest(rows), "--out", "out", "--quiet", "--overwrite"};
    if (!profile) args.push_back("--tools-only");
    Row row{what, rows, Run(args, dir), 0, 0};
    if (row.timing.status != 0 && row.timing.status != 1) {
      std::fprintf(stderr, "orvello-batch ended with status %d\n", row.timing.status);
      std::exit(1);
    }
    row.report_bytes = Bytes(dir / "out" / "report.html") + Bytes(dir / "out" / "report");
    row.stream_bytes = Bytes(dir / "out" / "results.jsonl");
    fs::remove_all(dir / "out");
    return row;
  };

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const double load_before = LoadAverage();
  batch("warm-up", std::min(small, 50), false);
  const std::vector<Row> rows = {batch("tools only", small, false),
                                 batch("tools only", large, false),
                                 batch("tools and profile measurement", small, true)};
  std::printf(
      "%d distinct drawings (categories 1, 2, 3 in turn, 10 to 16 cm at 300 dpi) repeated, %u "
      "cores, one worker per core, load average %.2f before and %.2f after\n\n",
      distinct, cores, load_before, LoadAverage());
  std::printf(
      "| run | drawings | wall time (s) | drawings per second | peak memory (MiB) | report "
      "(KiB per drawing) | results stream (KiB per drawing) |\n|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %d | %.1f | %.1f | %.1f | %.2f | %.2f |\n", r.what.c_str(), r.drawings,
                r.timing.seconds, r.drawings / r.timing.seconds, r.timing.peak_kib / 1024.0,
                r.report_bytes / 1024.0 / r.drawings, r.stream_bytes / 1024.0 / r.drawings);
  }
  std::printf("\nPeak memory ratio %d / %d drawings (tools only): %.3f\n", large, small,
              static_cast<double>(rows[1].timing.peak_kib) / rows[0].timing.peak_kib);
  std::printf("The profile measurement costs %.1f times the tools-only time per drawing.\n",
              rows[2].timing.seconds / rows[0].timing.seconds);
  fs::remove_all(dir);
  return 0;
}
