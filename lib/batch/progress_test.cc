/*
 * Tests the batch progress display: Clock's time text, ProgressBar's one-line bar, and Progress.
 * Progress writes one plain line per finished drawing, or redraws a bar in place when its second
 * argument is true, or writes nothing when its third is also true.
 */
#include "batch/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace orvello::batch {
namespace {

// Clock rounds to the nearest second (9.4 gives 0:09, 59.6 gives 1:00), switches to h:mm:ss from
// 3600 seconds on, and shows a negative time as 0:00.
TEST(ClockTest, MinutesAndHours) {
  static const struct {
    double seconds;
    const char* text;
  } kCases[] = {{0, "0:00"},       {9.4, "0:09"},     {59.6, "1:00"}, {754, "12:34"},
                {3600, "1:00:00"}, {3725, "1:02:05"}, {-3, "0:00"}};
  for (const auto& c : kCases) EXPECT_EQ(Clock(c.seconds), c.text) << c.seconds;
}

// For 40 of 100 after 12 s, 4 of 10 cells are filled and the time left is 12 × 60 / 40 = 18 s. The
// count is padded to the total's digits. With nothing done there is no "left" part. For 3 of 7,
// 3/7 of 10 cells rounds down to 4.
TEST(ProgressBarTest, BarCountsElapsedAndLeft) {
  static const struct {
    int done, total;
    double elapsed;
    const char* text;
  } kCases[] = {
      {0, 100, 0, "[----------]    0/100  elapsed 0:00"},
      {40, 100, 12, "[####------]   40/100  elapsed 0:12  left 0:18"},
      {3, 7, 6, "[####------]  3/7  elapsed 0:06  left 0:08"},
      {7, 7, 61, "[##########]  7/7  elapsed 1:01  left 0:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProgressBar(c.done, c.total, c.elapsed, 10), c.text);
  }
}

TEST(ProgressTest, PlainLinesFromManyThreads) {
  std::ostringstream out;
  {
    // The last argument is the total of 40 drawings, which every line's count is shown against.
    Progress progress(out, false, false, 40);
    // The threads and the Progress live in this inner scope, so the jthreads join before the
    // output is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i) progress.Done("d.png", "measured", false);
      });
    }
  }
  std::istringstream lines(out.str());
  std::string line;
  // The counts must run from 1 to 40 in order even though four threads call Done at once, so a
  // line's number and its write cannot interleave with another thread's.
  for (int n = 1; n <= 40; ++n) {
    ASSERT_TRUE(std::getline(lines, line)) << n;
    const std::string start = std::to_string(n) + "/40] d.png: measured (elapsed ";
    EXPECT_EQ(line.rfind('[' + start, 0), 0u) << line;
  }
  // Exactly 40 lines are written, one per Done.
  EXPECT_FALSE(std::getline(lines, line));
}

// The same calls go to a bar with a total of 2 and to a quiet bar; only the first may write
// anything.
TEST(ProgressTest, BarRedrawnInPlaceOrNothingWhenQuiet) {
  std::ostringstream bar, quiet;
  Progress on_terminal(bar, true, false, 2);
  Progress silent(quiet, true, true, 2);
  for (Progress* p : {&on_terminal, &silent}) {
    p->Done("a.png", "measured", false);
    p->Done("b.png", "missing-file - Cannot read the image: b.png", true);
    p->Finish();
  }
  EXPECT_EQ(quiet.str(), "");
  // The bar starts at 0/2, and a success only redraws it. A failure gets its own line, padded with
  // 12 blanks to cover the 62-character bar line before it, since its text is 50 characters. The
  // bar is 30 cells wide here, and Finish ends the output with a line end.
  EXPECT_EQ(bar.str(),
            "\r[------------------------------]  0/2  elapsed 0:00"
            "\r[###############---------------]  1/2  elapsed 0:00  left 0:00"
            "\rb.png: missing-file - Cannot read the image: b.png" +
                std::string(12, ' ') +
                "\n"
                "\r[##############################]  2/2  elapsed 0:00  left 0:00\n");
}

}  // namespace
}  // namespace orvello::batch
