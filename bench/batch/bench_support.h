#ifndef ORVELLO_BENCH_BATCH_BENCH_SUPPORT_H_
#define ORVELLO_BENCH_BATCH_BENCH_SUPPORT_H_

// What the batch benchmarks share: generated drawings, timed program runs.

#include <filesystem>
#include <string>
#include <vector>

namespace orvello::bench {

struct Timing {
  double seconds = 0;
  long peak_kib = 0;  // the program's peak resident memory
  int status = 0;     // its exit status, or -1 when it did not exit
};

// Runs `argv` in `directory` with its standard output and error discarded
// and returns its wall time, peak memory and status.
Timing Run(const std::vector<std::string>& argv, const std::filesystem::path& directory);

// Runs `argv` as Run does; exits the benchmark when it does not end with
// status 0.
Timing RunOrExit(const std::vector<std::string>& argv, const std::filesystem::path& directory);

struct Drawing {
  std::string file;
  int category;
};

// Writes `count` drawings into `dir`, cycling through the categories and
// shapes, 10 to 16 cm tall at 300 dpi, some anti-aliased with scan noise.
std::vector<Drawing> Generate(const std::filesystem::path& dir, int count);

// Returns the 1-minute load average of the machine, or -1.
double LoadAverage();

double Median(std::vector<double> values);

}  // namespace orvello::bench

#endif  // ORVELLO_BENCH_BATCH_BENCH_SUPPORT_H_
