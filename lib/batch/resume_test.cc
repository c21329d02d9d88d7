// A batch interrupted, killed, resumed, split in shards and merged gives
// the files of one whole run; manifests and results as spreadsheets in
// French write and read them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "batch/batch.h"
#include "batch/output.h"
#include "drawgen/drawgen.h"
#include "support/tool_runner.h"

// Passed to posix_spawn so the child inherits this test's environment.
extern char** environ;

namespace orvello::batch {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::TempDir;
using testing::WriteFile;

// The files a run leaves in an output folder, by name, with their bytes;
// the lock file and the results stream (whose lines come in the order
// the drawings end) aside.
std::map<std::string, std::string> Outputs(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Recursive, so files in subfolders such as overlays are compared too, named by their path
  // relative to the folder.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_regular_file() && name != kLockName && name != kStreamName) {
      files[name] = ReadFile(entry.path());
    }
  }
  return files;
}

void ExpectSameOutputs(const fs::path& got, const fs::path& want) {
  const auto a = Outputs(got), b = Outputs(want);
  std::vector<std::string> names_a, names_b;
  for (const auto& [name, bytes] : a) names_a.push_back(name);
  for (const auto& [name, bytes] : b) names_b.push_back(name);
  // An ASSERT, because at() below would throw for a name present in only one folder.
  ASSERT_EQ(names_a, names_b);
  // A bare boolean check, so a mismatch reports only the file name, not the bytes of both files.
  for (const auto& [name, bytes] : a) EXPECT_TRUE(bytes == b.at(name)) << name << " differs";
}

// A manifest of `count` small drawings of all three categories, with an
// inventory column; every seventh names a missing file.
void MakeCatalogue(const fs::path& dir, int count) {
  std::string manifest = "file,category,dpi,scale,inventory\n";
  // Drawings whose index i has i % 7 == 6 are never written: i = 6, 13 and 20 of 24, or i = 6 of
  // 10. This is why full runs end with kBatchSomeFailed.
  for (int i = 0; i < count; ++i) {
    drawgen::DrawOptions options;
    options.shape = static_cast<drawgen::Shape>(i % 6);
    options.category = 1 + i % 3;
    options.dpi = 150;
    options.height_cm = 6 + i % 4;
    const std::string number = std::to_string(i);
    const std::string name = std::string("d").append(number).append(".png");
    if (i % 7 != 6) {
      ASSERT_TRUE(cv::imwrite((dir / name).string(), drawgen::Draw(options).image));
    }
    // Every drawing, written or not, is listed, with an INV- value so extra manifest columns are
    // carried through.
    manifest += name + "," + std::to_string(options.category) + ",150,1,INV-" + number + "\n";
  }
  WriteFile(dir / "m.csv", manifest);
}

// Starts orvello-batch with `args` in `dir`, its output in files there.
pid_t Start(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {ORVELLO_BATCH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // posix_spawn takes non-const char*, and `all` must outlive the call because argv points into
  // its strings.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr go to files in `dir`, truncated on each start, so each case
  // reads only its own run's messages.
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The child runs inside `dir`, so relative arguments such as m.csv and the output folder resolve
  // there.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  posix_spawn(&pid, ORVELLO_BATCH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits until the results stream in `out` holds at least `lines` drawings.
bool WaitForLines(const fs::path& out, size_t lines) {
  // Polls every 10 ms for up to 6000 tries, about 60 seconds, before giving up.
  for (int tries = 0; tries < 6000; ++tries) {
    std::string stream = fs::exists(out / kStreamName) ? ReadFile(out / kStreamName) : "";
    // Requires lines + 1 newlines, one more than the number of drawings waited for.
    if (static_cast<size_t>(std::count(stream.begin(), stream.end(), '\n')) >= lines + 1) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A normal exit gives its status, and death by a signal gives the negated signal number, which
  // is how SIGKILL is matched as -SIGKILL.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

constexpr int kDrawings = 24;

TEST(ResumeTest, InterruptedOrKilledThenResumedGivesTheFilesOfOneRun) {
  TempDir dir;
  MakeCatalogue(dir.path(), kDrawings);
  // The reference run uses two jobs, while the stopped runs use one, so matching outputs also show
  // the files do not depend on job count.
  const auto whole = RunTool(ORVELLO_BATCH, {"m.csv", "-o", "whole", "-q", "-j", "2"}, dir.path());
  ASSERT_EQ(whole.status, kBatchSomeFailed) << whole.err;

  static const struct {
    const char* name;
    int signal;
    int status;  // of the stopped run
  } kCases[] = {{"Ctrl-C", SIGINT, kBatchInterrupted},
                {"SIGTERM", SIGTERM, kBatchInterrupted},
                {"killed", SIGKILL, -SIGKILL}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string out = std::string("out-") + c.name;
    // Runs in the background without -q, so the interrupted run's messages can be checked in
    // stdout.txt and stderr.txt.
    const pid_t pid = Start(dir.path(), {"m.csv", "-o", out, "-j", "1"});
    // Stopped as soon as one drawing is done: the others, one at a time,
    // leave time enough for the signal to come first.
    ASSERT_TRUE(WaitForLines(dir.path() / out, 1));
    kill(pid, c.signal);
    ASSERT_EQ(Wait(pid), c.status) << ReadFile(dir.path() / "stderr.txt");
    // Only a caught signal writes messages and results files; after SIGKILL, only resuming is
    // checked.
    if (c.status == kBatchInterrupted) {
      const std::string said = ReadFile(dir.path() / "stdout.txt");
      EXPECT_TRUE(said.starts_with("interrupted: ")) << said;
      EXPECT_NE(said.find(" of " + std::to_string(kDrawings) + " measured\n"), std::string::npos)
          << said;
      EXPECT_NE(ReadFile(dir.path() / "stderr.txt").find("Stopping:"), std::string::npos);
      // The drawings done are in the results files already.
      const std::string csv = ReadFile(dir.path() / out / "results.csv");
      // At least the header and one drawing, and fewer lines than a full run's header plus 24
      // rows.
      EXPECT_GE(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
      EXPECT_LT(std::count(csv.begin(), csv.end(), '\n'), kDrawings + 1);
    }
    // A folder left by an earlier batch is refused without --resume.
    const auto refused = RunTool(ORVELLO_BATCH, {"m.csv", "-o", out, "-q"}, dir.path());
    EXPECT_EQ(refused.status, kBatchUnusable) << "an earlier batch's folder needs --resume";
    // Resuming reports the drawings already done as "measured before" and must leave exactly the
    // files of the uninterrupted run.
    const auto resumed = RunTool(ORVELLO_BATCH, {"m.csv", "-o", out, "--resume"}, dir.path());
    ASSERT_EQ(resumed.status, kBatchSomeFailed) << resumed.err;
    EXPECT_NE(resumed.err.find("measured before"), std::string::npos) << resumed.err;
    ExpectSameOutputs(dir.path() / out, dir.path() / "whole");
  }

  // Resuming a finished batch measures again only what changed: here one
  // drawing's file.
  const auto first = ReadFile(dir.path() / "whole" / "results.csv");
  // Overwrites d0.png with d1's image, so only drawing d0 changes on disk.
  fs::copy_file(dir.path() / "d1.png", dir.path() / "d0.png", fs::copy_options::overwrite_existing);
  const auto again = RunTool(ORVELLO_BATCH, {"m.csv", "-o", "whole", "--resume"}, dir.path());
  ASSERT_EQ(again.status, kBatchSomeFailed);
  size_t kept = 0;
  for (size_t at = again.err.find("measured before"); at != std::string::npos;
       at = again.err.find("measured before", at + 1)) {
    ++kept;
  }
  // All 24 drawings but the changed one are reported as kept.
  EXPECT_EQ(kept, kDrawings - 1u) << again.err;
  EXPECT_EQ(again.err.find("d0.png: measured before"), std::string::npos) << again.err;
  EXPECT_NE(ReadFile(dir.path() / "whole" / "results.csv"), first);
}

TEST(ShardTest, ShardsMergedGiveTheFilesOfOneRun) {
  TempDir dir;
  MakeCatalogue(dir.path(), 10);
  ASSERT_EQ(RunTool(ORVELLO_BATCH, {"m.csv", "-o", "whole", "-q"}, dir.path()).status,
            kBatchSomeFailed);
  // Counted from 0 as a scheduler may: 0/3 is shard 3.
  for (const char* shard : {"1/3", "2/3", "0/3"}) {
    // The folder is named after the shard spec's first character, so "0/3" writes into shard-0.
    const std::string out = std::string("shard-") + shard[0];
    const auto run =
        RunTool(ORVELLO_BATCH, {"m.csv", "-o", out, "-q", "--shard", shard}, dir.path());
    EXPECT_TRUE(run.status == kBatchAllMeasured || run.status == kBatchSomeFailed) << run.err;
  }
  const std::string csv1 = ReadFile(dir.path() / "shard-1" / "results.csv");
  // Shard 1 of 3 takes every third drawing from the first: 1, 4, 7 and 10, plus the header line.
  EXPECT_EQ(std::count(csv1.begin(), csv1.end(), '\n'), 1 + 4) << "drawings 1, 4, 7, 10";
  // Files keep the numbering of the whole batch, so drawing d9 is still 010 in a shard.
  EXPECT_NE(csv1.find("overlay/010-d9.png"), std::string::npos) << "names as in the whole batch";

  const auto missing =
      RunTool(ORVELLO_BATCH, {"merge", "merged", "shard-1", "shard-2"}, dir.path());
  EXPECT_EQ(missing.status, kBatchUnusable);
  EXPECT_NE(missing.err.find("3 of 10 drawings are in none of the shard folders"),
            std::string::npos)
      << missing.err;
  const auto other =
      RunTool(ORVELLO_BATCH, {"m.csv", "-o", "other", "-q", "--fill", "50"}, dir.path());
  const auto mixed = RunTool(ORVELLO_BATCH, {"merge", "merged", "shard-1", "other"}, dir.path());
  EXPECT_EQ(mixed.status, kBatchUnusable);
  EXPECT_NE(mixed.err.find("is a shard of another batch"), std::string::npos) << mixed.err;

  {
    // Holding the lock stands for a batch still writing into shard-2; it is released at the
    // closing brace, before the real merge.
    FolderLock running;  // a batch still measuring shard 2
    ASSERT_EQ(running.Take(dir.path() / "shard-2"), "");
    const auto busy =
        RunTool(ORVELLO_BATCH, {"merge", "merged", "shard-1", "shard-2", "shard-0"}, dir.path());
    EXPECT_EQ(busy.status, kBatchUnusable);
    EXPECT_NE(busy.err.find("Another orvello-batch is writing into shard-2"), std::string::npos)
        << busy.err;
  }
  const auto merged =
      RunTool(ORVELLO_BATCH, {"merge", "merged", "shard-1", "shard-2", "shard-0", "--overwrite"},
              dir.path());
  ASSERT_EQ(merged.status, kBatchSomeFailed) << merged.err;
  ExpectSameOutputs(dir.path() / "merged", dir.path() / "whole");
}

TEST(SpreadsheetTest, FrenchManifestAndResultsKeepTheExtraColumns) {
  TempDir dir;
  drawgen::DrawOptions options;
  options.category = 2;
  options.dpi = 150;
  options.scale = 0.5;
  ASSERT_TRUE(cv::imwrite((dir.path() / "a.png").string(), drawgen::Draw(options).image));
  // Column names in French or English, in any case and order.
  WriteFile(dir.path() / "m.csv",
            "\xEF\xBB\xBFN° inventaire;Fichier;Catégorie ;PPP;ÉCHELLE;Site\n"
            "A-1;a.png;2;150;0,5;\"Argos; tombe 3\"\n"
            "A-2;a.png;2;150;1:2;Knossos\n");
  const auto run =
      RunTool(ORVELLO_BATCH, {"m.csv", "-o", "out", "-q", "--csv-format", "fr", "--lang", "fr"},
              dir.path());
  ASSERT_EQ(run.status, kBatchAllMeasured) << run.err;
  EXPECT_EQ(run.out, "2 dessins : 2 mesurés, 0 en échec. Résultats dans out\n");
  const std::string csv = ReadFile(dir.path() / "out" / "results.csv");
  // The tool's columns come first and the manifest's extra columns follow mirror, in manifest
  // order, before status.
  ASSERT_TRUE(
      csv.starts_with("\xEF\xBB\xBF"
                      "file;category;dpi;scale;mirror;N° inventaire;Site;status;"))
      << csv.substr(0, 120);
  EXPECT_NE(csv.find("\na.png;2;150;0,5;0;A-1;\"Argos; tombe 3\";measured;;"), std::string::npos)
      << csv;
  // A scale of "1:2" is copied as written into the results.
  EXPECT_NE(csv.find("\na.png;2;150;1:2;0;A-2;Knossos;measured;;"), std::string::npos);
  // The same drawing at the same scale, written two ways: the same values,
  // with decimal commas.
  const size_t first = csv.find(";measured;;"), second = csv.find(";measured;;", first + 1);
  const std::string values1 = csv.substr(first, csv.find(";eau/", first) - first);
  const std::string values2 = csv.substr(second, csv.find(";eau/", second) - second);
  EXPECT_EQ(values1, values2);
  EXPECT_NE(values1.find(','), std::string::npos) << values1;
  EXPECT_EQ(values1.find('.'), std::string::npos) << values1;
  const std::string json = ReadFile(dir.path() / "out" / "results.json");
  // The JSON keeps the extra columns under their manifest names and in manifest order.
  EXPECT_NE(json.find("\"N° inventaire\": \"A-1\",\n      \"Site\": \"Argos; tombe 3\""),
            std::string::npos);
  const std::string report = ReadFile(dir.path() / "out" / "report.html");
  EXPECT_NE(report.find("<html lang=\"fr\">"), std::string::npos);
  EXPECT_NE(report.find("Rapport de mesure Orvello"), std::string::npos);
  EXPECT_NE(report.find("Site: Argos; tombe 3"), std::string::npos);
  // With --lang fr, no English word such as "Capacity" may remain in the report.
  EXPECT_EQ(report.find("Capacity"), std::string::npos) << "no English left in the report";
}

}  // namespace
}  // namespace orvello::batch

namespace orvello::batch {
namespace {

TEST(ToolsOnlyTest, TheToolsValuesWithTheProfileColumnsEmpty) {
  TempDir dir;
  drawgen::DrawOptions options;
  options.dpi = 150;
  ASSERT_TRUE(cv::imwrite((dir.path() / "a.png").string(), drawgen::Draw(options).image));
  WriteFile(dir.path() / "m.csv", "file,category,dpi,scale\na.png,3,150,1\n");
  // With --tools-only, only the tool measurements are made.
  const auto run = RunTool(ORVELLO_BATCH, {"m.csv", "-o", "out", "-q", "--tools-only"}, dir.path());
  ASSERT_EQ(run.status, kBatchAllMeasured) << run.err;
  const std::string csv = ReadFile(dir.path() / "out" / "results.csv");
  // Every profile column after the water image stays empty.
  EXPECT_NE(csv.find(",eau/001-a.jpg,,,,,,,,,,,,,,,,,"), std::string::npos) << csv;
  // The written record ends with "profile=no", and no overlay image is written.
  EXPECT_NE(csv.find("; profile=no\"\n"), std::string::npos) << csv;
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "overlay" / "001-a.png"));
}

}  // namespace
}  // namespace orvello::batch
