/*
 * Runs programs as child processes and times them, writes the generated drawings the benchmarks
 * feed to those programs, and reads the load average and the median of timings. Run starts the
 * child with posix_spawn in a given working directory with its output discarded, then waits for it
 * with wait4 to get its wall time, peak resident memory and exit status; RunOrExit ends the
 * benchmark when that status is not 0. Generate derives every drawing's options from its index
 * alone and returns each file name with its category, which the callers write into manifests.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <opencv2/imgcodecs.hpp>

#include "drawgen/drawgen.h"

namespace orvello::bench {

namespace fs = std::filesystem;

Timing Run(const std::vector<std::string>& argv, const fs::path& directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The working directory is changed only in the child, so relative arguments resolve against
  // `directory` while the benchmark stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The clock starts before the spawn, so the measured time includes starting the process.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be a path to the program; a failed start
  // ends the benchmark.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::cerr << "cannot start " << argv[0] << "\n";
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the resource usage of this child alone; on Linux ru_maxrss is in KiB.
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  posix_spawn_file_actions_destroy(&actions);
  // A child ended by a signal reports status -1, which RunOrExit treats as a failure.
  return {elapsed.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

Timing RunOrExit(const std::vector<std::string>& argv, const fs::path& directory) {
  const Timing t = Run(argv, directory);
  if (t.status != 0) {
    std::cerr << argv[0] << " failed with status " << t.status << "\n";
    std::exit(1);
  }
  return t;
}

std::vector<Drawing> Generate(const fs::path& dir, int count) {
  const std::vector<drawgen::Shape> shapes = drawgen::AllShapes();
  std::vector<Drawing> drawings;
  for (int i = 0; i < count; ++i) {
    drawgen::DrawOptions options;
    // Each value comes from the index: i = 5 gives category 3, shape 1, 15 cm tall, and
    // anti-aliasing with noise because 5 % 4 == 1.
    options.category = 1 + i % 3;
    options.shape = shapes[(i / 3) % shapes.size()];
    options.height_cm = 10 + i % 7;
    options.antialias = i % 4 == 1;
    options.noise = i % 4 == 1;
    // A seed fixed by the index makes drawing i the same across runs and across the benchmarks.
    options.seed = static_cast<unsigned>(i + 1);
    const std::string file = std::to_string(i) + ".png";
    cv::imwrite((dir / file).string(), drawgen::Draw(options).image);
    drawings.push_back({file, options.category});
  }
  return drawings;
}

double LoadAverage() {
  std::ifstream file("/proc/loadavg");
  double load = -1;
  // When /proc/loadavg cannot be read, the extraction fails and -1 is returned.
  file >> load;
  return load;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // An odd count takes the middle value; an even count averages the two middle values: {3, 1, 2,
  // 4} sorts to {1, 2, 3, 4} and gives 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace orvello::bench
