// Measures generated drawings of mixed categories once with orvello-batch
// and once with one sequential run of the category's tool per drawing, in
// the same run, and prints drawings per second and their ratio as a
// Markdown table.
//
//   orvello_batch_bench [drawings] [rounds]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "common/category.h"

using namespace orvello::bench;

namespace {

namespace fs = std::filesystem;

// Looks up the category's program name; the tool is then run from `bin`, the folder of this
// benchmark's own executable.
std::string ToolOf(int category) { return std::string(orvello::GetCategory(category).program); }

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  // Resolving /proc/self/exe finds the folder of the running binary, so orvello-batch and the
  // tools are found beside it whatever the working directory.
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path dir =
      fs::temp_directory_path() / ("orvello-batch-bench-" + std::to_string(getpid()));
  // The folder name carries the process id, so two benchmarks running at once write to different
  // folders.
  fs::create_directories(dir / "drawings");
  const std::vector<Drawing> drawings = Generate(dir / "drawings", count);
  std::ofstream manifest(dir / "drawings" / "manifest.csv");
  manifest << "file,category,dpi,scale\n";
  // Every drawing is listed at 300 dpi and scale 1, the same values the per-drawing tool runs
  // receive below, so both ways measure the same work.
  for (const Drawing& d : drawings) manifest << d.file << ',' << d.category << ",300,1\n";
  manifest.close();

  // Only the child processes' wall times are summed; creating each run's folder is not timed. Each
  // drawing runs in its own folder so the tools' outputs do not collide.
  const auto tools = [&] {
    double total = 0;
    for (size_t i = 0; i < drawings.size(); ++i) {
      const fs::path run_dir = dir / "tools" / std::to_string(i);
      fs::create_directories(run_dir);
      total += RunOrExit({(bin / ToolOf(drawings[i].category)).string(),
                          (dir / "drawings" / drawings[i].file).string(), "300", "1"},
                         run_dir)
                   .seconds;
    }
    // Removing the tools' outputs leaves the next round and the batch runs an empty folder.
    fs::remove_all(dir / "tools");
    return total;
  };
  // orvello-batch runs in `dir`, so the relative manifest and `out` paths resolve there; `peak`
  // keeps the largest peak memory in KiB over all rounds.
  const auto batch = [&](const std::string& jobs, long* peak) {
    const Timing t = RunOrExit({(bin / "orvello-batch").string(), "drawings/manifest.csv", "--out",
                                "out", "--quiet", "--tools-only", "--jobs", jobs},
                               dir);
    *peak = std::max(*peak, t.peak_kib);
    // Clearing `out` gives each batch run the same empty starting state.
    fs::remove_all(dir / "out");
    return t.seconds;
  };

  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const double load_before = LoadAverage();
  // The result of this first run is discarded.
  tools();  // warm the page cache and the libraries
  std::vector<double> tool_times, batch_times, single_times;
  long peak = 0, single_peak = 0;
  for (int r = 0; r < rounds; ++r) {
    tool_times.push_back(tools());
    batch_times.push_back(batch(std::to_string(cores), &peak));
    single_times.push_back(batch("1", &single_peak));
  }
  // With an even number of rounds the median is the mean of the two middle times.
  const double tool = Median(tool_times), all = Median(batch_times), one = Median(single_times);
  std::printf(
      "%d drawings (categories 1, 2, 3 in turn, 300 dpi), %u cores, median of %d "
      "round(s), load average %.2f before and %.2f after\n\n",
      count, cores, rounds, load_before, LoadAverage());
  std::printf(
      "| run | wall time (s) | drawings per second | ratio to the tools | peak memory "
      "(MiB) |\n|---|---|---|---|---|\n");
  std::printf("| one tool run per drawing, in sequence | %.2f | %.1f | 1.00 | |\n", tool,
              count / tool);
  // A ratio above 1 means faster than one tool run per drawing; for example, 200 drawings in 40 s
  // give 5.0 per second. Peak memory goes from KiB to MiB by dividing by 1024.
  std::printf("| `orvello-batch --jobs 1` | %.2f | %.1f | %.2f | %.0f |\n", one, count / one,
              tool / one, single_peak / 1024.0);
  std::printf("| `orvello-batch` (%u workers) | %.2f | %.1f | %.2f | %.0f |\n", cores, all,
              count / all, tool / all, peak / 1024.0);
  fs::remove_all(dir);
  return 0;
}
