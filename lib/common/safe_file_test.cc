/*
 * Tests WriteWhole, SafeFileWriter and IsTempName on real temporary folders. Each case sets up
 * what stands at the name beforehand: a file, a link, a folder or nothing. It then checks the
 * outcome and the content. It also checks that no link is left at the name, that a link target in
 * another folder still reads "keep", and that no temporary file remains.
 */
#include "common/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/tool_runner.h"

namespace orvello {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(WriteWholeTest, ReplacesTheFileOrLeavesItAsItWas) {
  static const struct {
    const char* name;
    const char* setup;  // what stands at the name before: "file", "link", "folder", "none"
    WriteOutcome outcome;
    const char* content;  // of the name afterwards, or "<folder>"
  } kCases[] = {
      {"a file is replaced", "file", WriteOutcome::kWritten, "new"},
      {"nothing there", "none", WriteOutcome::kWritten, "new"},
      {"a link is replaced, its target kept", "link", WriteOutcome::kWritten, "new"},
      {"a folder in the way", "folder", WriteOutcome::kCannotOpen, "<folder>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Fresh folders for every case keep the cases apart. Placing the target outside `dir` means
    // Entries lists only the written name.
    TempDir dir, outside;
    const fs::path target = outside.path() / "target";
    WriteFile(target, "keep");
    const fs::path file = dir.path() / "results.txt";
    const std::string setup = c.setup;
    if (setup == "file") WriteFile(file, "old");
    if (setup == "link") fs::create_symlink(target, file);
    // Unwritable reports any folder, so WriteWhole gives kCannotOpen before creating a temporary
    // file.
    if (setup == "folder") fs::create_directories(file / "inside");
    EXPECT_EQ(WriteWhole(file, "new"), c.outcome);
    EXPECT_EQ(fs::is_directory(file) ? "<folder>" : ReadFile(file), c.content);
    // rename replaces the link itself, so the name is never a link afterwards, whatever stood
    // there before.
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(ReadFile(target), "keep");
    // Exactly one entry proves the temporary file was either renamed into place or unlinked.
    EXPECT_EQ(dir.Entries(), std::set<std::string>{"results.txt"}) << "no temporary file left";
  }
}

TEST(WriteWholeTest, AFolderThatTakesNoFileCannotBeOpened) {
  TempDir dir;
  // With a missing parent, open fails with an error other than EEXIST, so CreateTemp returns at
  // once without retrying.
  EXPECT_EQ(WriteWhole(dir.path() / "none" / "x.csv", "text"), WriteOutcome::kCannotOpen);
  // Root ignores permission bits and could create the file in the read-only folder, so the rest of
  // the test is skipped.
  if (geteuid() == 0) GTEST_SKIP() << "root writes in a read-only folder";
  fs::create_directory(dir.path() / "closed");
  // Read and search permission without write permission: no entry can be created in the folder.
  fs::permissions(dir.path() / "closed", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(WriteWhole(dir.path() / "closed" / "x.csv", "text"), WriteOutcome::kCannotOpen);
  fs::permissions(dir.path() / "closed", fs::perms::owner_all);
}

TEST(SafeFileWriterTest, PutsThePiecesInPlaceWholeOrNotAtAll) {
  TempDir dir, outside;
  const fs::path target = outside.path() / "target";
  WriteFile(target, "keep");
  const fs::path file = dir.path() / "results.csv";
  fs::create_symlink(target, file);
  {
    // Destroyed without Commit, the writer closes and unlinks its temporary file, and the link
    // stays at the name.
    SafeFileWriter unfinished;
    ASSERT_EQ(unfinished.Open(file), WriteOutcome::kWritten);
    EXPECT_TRUE(unfinished.Write("half"));
  }
  EXPECT_TRUE(fs::is_symlink(file)) << "an unfinished file leaves the name as it was";
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"results.csv"}) << "no temporary file left";
  SafeFileWriter writer;
  ASSERT_EQ(writer.Open(file), WriteOutcome::kWritten);
  // 3 << 20 is 3 MiB, more than the 1 MiB buffer. The second Write therefore flushes, and Commit
  // checks the size summed over every flush against fstat.
  const std::string big(3 << 20, 'x');  // more than one buffer
  EXPECT_TRUE(writer.Write("a,"));
  EXPECT_TRUE(writer.Write(big));
  EXPECT_EQ(writer.Commit(), WriteOutcome::kWritten);
  EXPECT_FALSE(fs::is_symlink(file)) << "the link is replaced, not followed";
  EXPECT_EQ(ReadFile(file), "a," + big);
  EXPECT_EQ(ReadFile(target), "keep");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"results.csv"});
  SafeFileWriter blocked;
  fs::create_directory(dir.path() / "folder");
  // Open refuses a folder before it creates any temporary file, so the destructor later finds fd_
  // at -1 and does nothing.
  EXPECT_EQ(blocked.Open(dir.path() / "folder"), WriteOutcome::kCannotOpen);
}

// The name must be longer than the prefix and suffix together, so ".orvello-.tmp" fails. A name
// without the leading dot fails too.
TEST(IsTempNameTest, OnlyTheNamesWriteWholeGives) {
  EXPECT_TRUE(IsTempName(".orvello-0123456789abcdef.tmp"));
  EXPECT_FALSE(IsTempName(".orvello-.tmp"));
  EXPECT_FALSE(IsTempName("results.csv.part"));
  EXPECT_FALSE(IsTempName("orvello-1.tmp"));
}

}  // namespace
}  // namespace orvello
