/*
 * Sets up, guards and clears a batch's output folder. PrepareOutputFolder creates the folder.
 * FolderLock keeps an exclusive flock on a lock file inside it for as long as the object lives, so
 * two batches never write in the same folder. RemoveEarlierBatch clears a previous batch's named
 * outputs and temporary files, while RemoveUnfinished removes only temporary files and anything
 * that stands in the place of one of the batch's folders. SafeFileName turns a drawing name into a
 * stem usable in file names. Each function returns an empty string on success, or a message.
 */
#include "batch/output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/safe_file.h"

namespace orvello::batch {
namespace {

// The names a batch writes in its output folder, besides temporary files.
constexpr std::string_view kBatchNames[] = {
    "results.csv", "results.json", "results.jsonl", "report.html", "eau", "overlay", "report"};
// Those of them that are folders.
constexpr std::string_view kBatchFolders[] = {"eau", "overlay", "report"};

}  // namespace

std::string PrepareOutputFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // An existing path is not enough: the folder is refused when creating fails or when the path is
  // something other than a folder. The message uses the error's text when there is one.
  if (error || !std::filesystem::is_directory(folder, error)) {
    return "Cannot use the output folder " + folder.string() + ": " +
           (error ? error.message() : "it is not a folder");
  }
  return "";
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

std::string FolderLock::Take(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kLockName;
  // O_NOFOLLOW makes open fail when the lock path is a symlink. O_NONBLOCK keeps open from hanging
  // on a FIFO. O_CLOEXEC keeps the descriptor, and so the lock, out of child processes.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  struct stat status;
  // The S_ISREG check refuses FIFOs, devices and folders. In that case the descriptor stays in fd_
  // and the destructor closes it.
  if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    const std::string reason = fd_ < 0 ? std::strerror(errno) : "not a regular file";
    return "Cannot write in the output folder " + folder.string() + ": lock file " + path.string() +
           ": " + reason;
  }
  // LOCK_NB returns at once instead of waiting. On failure the descriptor is closed and fd_ reset
  // to -1, so the destructor does not close it again, and held_by_another_ lets callers tell a
  // busy folder from an unusable one.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    close(fd_);
    fd_ = -1;
    held_by_another_ = true;
    return "Another orvello-batch is writing into " + folder.string() +
           ": wait for it to end, or choose another --out";
  }
  return "";
}

std::vector<std::string> EarlierBatchFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error is ignored: a folder that cannot be read yields an empty iteration, and so an empty
  // list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (std::find(std::begin(kBatchNames), std::end(kBatchNames), name) != std::end(kBatchNames)) {
      names.push_back(name);
    }
  }
  // Sorting makes the list independent of directory order, e.g. "eau" comes before "report.html".
  std::sort(names.begin(), names.end());
  return names;
}

std::string RemoveEarlierBatch(const std::filesystem::path& folder) {
  std::vector<std::string> names = EarlierBatchFiles(folder);
  std::error_code ignored;
  // Temporary files are added after the batch's own names. remove_all on a symlink removes the
  // link, not its target.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (IsTempName(name)) names.push_back(name);
  }
  // Removal stops at the first failure; files already removed stay removed.
  for (const std::string& name : names) {
    std::error_code error;
    std::filesystem::remove_all(folder / name, error);
    if (error) return "Cannot remove " + (folder / name).string() + ": " + error.message();
  }
  return "";
}

std::string RemoveUnfinished(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    const bool batch_folder = std::find(std::begin(kBatchFolders), std::end(kBatchFolders), name) !=
                              std::end(kBatchFolders);
    // is_directory follows links, so a link to a folder passes the second test; the is_symlink
    // test catches it. A plain file named "eau" is caught by the second test.
    if (IsTempName(name) || (batch_folder && !entry.is_directory(ignored)) ||
        (batch_folder && entry.is_symlink(ignored))) {
      names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    std::error_code error;
    std::filesystem::remove_all(folder / name, error);
    if (error) return "Cannot remove " + (folder / name).string() + ": " + error.message();
  }
  names.clear();
  // Temporary files also lie in the batch's folders, at any depth (links
  // are not followed: those in the folders' places are gone).
  for (const std::string_view name : kBatchFolders) {
    for (auto entry = std::filesystem::recursive_directory_iterator(folder / name, ignored);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
      if (IsTempName(entry->path().filename().string())) {
        // Paths are collected relative to `folder` (e.g. "eau/x.tmp") and removed only after the
        // walk, so nothing is removed under the running iterator.
        names.push_back(std::filesystem::relative(entry->path(), folder, ignored).string());
      }
    }
  }
  for (const std::string& name : names) {
    std::error_code error;
    std::filesystem::remove_all(folder / name, error);
    if (error) return "Cannot remove " + (folder / name).string() + ": " + error.message();
  }
  return "";
}

// The cut applies to bytes, before replacement. Each byte of a multibyte character becomes its own
// '_': "dessin é" gives "dessin___", one for the space and two for the two bytes of 'é'.
std::string SafeFileName(std::string_view name) {
  std::string safe;
  for (const char c : name.substr(0, kLongestStem)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    safe += plain ? c : '_';
  }
  return safe.empty() ? "drawing" : safe;
}

}  // namespace orvello::batch
