/*
 * Keeps a batch's results stream on disk: a one-line JSON header, then one JSON line per drawing,
 * each appended at a tracked end offset. Create (to write, fresh or resumed) and Read (read-only)
 * both go through Load, which scans the file once and remembers, for each drawing index, the
 * offset and length of its last whole line. Line and Find later read just that line with pread.
 * One mutex guards the offsets, lengths and end offset, so workers may call Append, Has and Find
 * concurrently. RecordKey digests a header line whose shard is reset to 1 of 1, so keys agree
 * across shards.
 */
#include "batch/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "batch/record_json.h"
#include "common/columns.h"
#include "common/safe_file.h"
#include "exchange/provenance.h"

namespace orvello::batch {
namespace {

using Json = nlohmann::ordered_json;

// ParseHeader refuses a header whose format name or version differs, so changing either makes
// every older stream unreadable and replaced on resume.
constexpr char kFormat[] = "orvello-batch results stream";
constexpr int kFormatVersion = 1;

// Loops until `length` bytes are read, since pread may return fewer; EINTR retries, while an error
// or end of file (0) before that returns false.
bool ReadAt(int fd, off_t offset, size_t length, std::string* text) {
  text->resize(length);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, text->data() + done, length - done, offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads errno at the moment of the call, so it must come before any other call that may change it.
std::string Reason() { return std::strerror(errno); }

}  // namespace

// Create uses this to decide whether a stream on disk belongs to this batch; the shard is compared
// too, so a stream of another shard is not resumed.
bool StreamHeader::operator==(const StreamHeader& o) const {
  return count == o.count && shard_index == o.shard_index && shard_count == o.shard_count &&
         input == o.input && provenance.program == o.provenance.program &&
         provenance.version == o.provenance.version &&
         provenance.parameters == o.provenance.parameters && fill_percents == o.fill_percents &&
         scale_error == o.scale_error && extra_columns == o.extra_columns;
}

// dump(-1) gives a single line without indentation, and invalid UTF-8 is replaced instead of
// throwing. RecordKey digests this text, so any change to its keys or their order changes every
// key and stops resumed records from matching.
std::string HeaderLine(const StreamHeader& h) {
  Json parameters = Json::array();
  for (const auto& [name, value] : h.provenance.parameters) {
    parameters.push_back(Json::array({name, value}));
  }
  const Json j = {{"format", kFormat},
                  {"format_version", kFormatVersion},
                  {"count", h.count},
                  {"shard", Json::array({h.shard_index, h.shard_count})},
                  {"input", h.input},
                  {"program", h.provenance.program},
                  {"version", h.provenance.version},
                  {"parameters", std::move(parameters)},
                  {kKeyFillLevels, h.fill_percents},
                  {kKeyScaleError, h.scale_error},
                  {kKeyExtraColumns, h.extra_columns}};
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Any missing key, wrong type or malformed JSON throws inside the try and yields nothing.
std::optional<StreamHeader> ParseHeader(std::string_view line) {
  try {
    const Json j = Json::parse(line);
    if (j.at("format") != kFormat || j.at("format_version") != kFormatVersion) return std::nullopt;
    StreamHeader h;
    h.count = WholeNumberOf<size_t>(j.at("count"));
    h.shard_index = WholeNumberOf<int>(j.at("shard").at(0));
    h.shard_count = WholeNumberOf<int>(j.at("shard").at(1));
    h.input = j.at("input").get<std::string>();
    h.provenance.program = j.at("program").get<std::string>();
    h.provenance.version = j.at("version").get<std::string>();
    for (const Json& pair : j.at("parameters")) {
      h.provenance.parameters.emplace_back(pair.at(0).get<std::string>(),
                                           pair.at(1).get<std::string>());
    }
    for (const Json& percent : j.at(kKeyFillLevels)) {
      h.fill_percents.push_back(WholeNumberOf<int>(percent));
    }
    h.scale_error = j.at(kKeyScaleError).get<double>();
    h.extra_columns = j.at(kKeyExtraColumns).get<std::vector<std::string>>();
    // The cap bounds the per-index vectors that Load allocates from this count; the shard must lie
    // in 1..shard_count, so [2,3] passes while [4,3] or [0,3] fails.
    if (h.count > kMostStreamDrawings || h.shard_count < 1 || h.shard_index < 1 ||
        h.shard_index > h.shard_count) {
      return std::nullopt;
    }
    return h;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string RecordKey(const Job& job, size_t index, const StreamHeader& header,
                      std::string_view file_sha256) {
  // The shard is left out: a drawing measured in any shard is the same
  // measurement.
  StreamHeader batch = header;
  // With index and count both 1, a job in shard 2 of 3 gives the same key as in shard 1 of 1.
  batch.shard_index = batch.shard_count = 1;
  // Only the job is set, so the serialized record covers the manifest row and no result.
  Record row{.job = job};
  return exchange::Sha256Hex(HeaderLine(batch) + '\n' + std::to_string(index) + '\n' +
                             SerializeRecord(row) + '\n' + std::string(file_sha256));
}

ResultsStream::~ResultsStream() {
  if (fd_ >= 0) close(fd_);
}

std::string ResultsStream::Create(const std::filesystem::path& path, const StreamHeader& header,
                                  bool resume) {
  // Set before Load because Load overwrites header_ with the file's header; `wanted` keeps the
  // caller's header for the comparison.
  header_ = header;
  if (resume) {
    fd_ = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0) {
      struct stat status;
      if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        return path.string() + ": not a regular file";
      }
      const StreamHeader wanted = header_;
      // Resumes only when Load read the whole file and the headers match; otherwise the file is
      // replaced below.
      if (Load().empty() && header_ == wanted) {
        // A last line cut short by a kill goes.
        if (ftruncate(fd_, end_) != 0) return path.string() + ": " + Reason();
        resumed_ = true;
        return "";
      }
      // Undoes the file's header that Load put in header_, so the new stream is written with the
      // caller's.
      header_ = wanted;
      close(fd_);
      fd_ = -1;
    } else if (errno != ENOENT) {
      return path.string() + ": " + Reason();
    }
  }
  // A new stream, or one of another batch: replaced, never written through.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return path.string() + ": " + Reason();
  // After the unlink, O_EXCL with O_NOFOLLOW fails rather than opening anything that appeared at
  // the path meanwhile; a link that stood at the path was removed, not followed.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) return path.string() + ": " + Reason();
  const std::string line = HeaderLine(header_) + '\n';
  if (!WriteFully(fd_, line) || fdatasync(fd_) != 0) {
    // Built before unlink so that Reason still sees the errno of the failed write or sync.
    const std::string problem = path.string() + ": " + Reason();
    unlink(path.c_str());  // no stream rather than half a header
    return problem;
  }
  end_ = static_cast<off_t>(line.size());
  // A fresh stream has no lines: -1 marks every index missing.
  offsets_.assign(header_.count, -1);
  lengths_.assign(header_.count, 0);
  return "";
}

std::string ResultsStream::Read(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link; whether the file is a stream is decided by Load.
  fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return path.string() + ": " + Reason();
  struct stat status;
  if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    return path.string() + ": not a regular file";
  }
  const std::string problem = Load();
  return problem.empty() ? "" : path.string() + ": " + problem;
}

// Reads the whole stream once, a block at a time: the header, then the
// place of each drawing's last whole line. A last line without its line
// end was cut short and is dropped (cut off when the stream is written).
std::string ResultsStream::Load() {
  // One pread reads up to 1 MiB; a line may span blocks, and `line` accumulates its bytes across
  // them.
  constexpr size_t kBlock = 1 << 20;
  std::string block(kBlock, '\0');
  std::string line;
  // `offset` is where the current block starts in the file; `line_start` is where the line being
  // built starts.
  off_t offset = 0, line_start = 0;
  bool have_header = false;
  for (;;) {
    const ssize_t n = pread(fd_, block.data(), kBlock, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Reason();
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (block[i] != '\n') {
        line += block[i];
        continue;
      }
      // The file offset just past this newline, where the following line starts.
      const off_t next = offset + i + 1;
      if (!have_header) {
        // The first newline-ended line must be a valid header; its count sizes the per-index
        // vectors.
        const std::optional<StreamHeader> header = ParseHeader(line);
        if (!header) return "not a results stream of orvello-batch";
        header_ = *header;
        offsets_.assign(header_.count, -1);
        lengths_.assign(header_.count, 0);
        have_header = true;
      } else {
        try {
          // Only the index is read here; the record is read when used.
          const Json j = Json::parse(line);
          const size_t index = WholeNumberOf<size_t>(j.at("index"));
          // Lines with an index beyond the count or without a record object are ignored; a later
          // valid line for the same index overwrites the earlier place, so the last one wins.
          if (index < header_.count && j.at("record").is_object()) {
            offsets_[index] = line_start;
            lengths_[index] = line.size();
          }
        } catch (const std::exception&) {
          // A damaged line counts as missing: its drawing is measured again.
        }
      }
      line.clear();
      line_start = next;
    }
    offset += n;
  }
  // An empty file, or one without any newline, has no header and is refused.
  if (!have_header) return "not a results stream of orvello-batch";
  // Bytes after the last newline are left out: a 100-byte header plus newline and one 50-byte line
  // plus newline put end_ at 152, whatever follows.
  end_ = line_start;
  return "";
}

size_t ResultsStream::size() const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  // Counts indexes whose offset is set, so an index with replaced lines counts once.
  for (const off_t offset : offsets_) count += offset >= 0;
  return count;
}

bool ResultsStream::Has(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < offsets_.size() && offsets_[index] >= 0;
}

bool ResultsStream::SyncNow() {
  std::lock_guard lock(mutex_);
  return fd_ >= 0 && fdatasync(fd_) == 0;
}

// Offset and length are copied under the lock and the read is done outside it; pread leaves the
// file position alone, and a later line for the same index is written at the end without touching
// these bytes.
std::string ResultsStream::Line(size_t index) const {
  off_t offset;
  size_t length;
  {
    std::lock_guard lock(mutex_);
    if (index >= offsets_.size() || offsets_[index] < 0) return "";
    offset = offsets_[index];
    length = lengths_[index];
  }
  std::string line;
  // A failed or short read gives "", the same as no line.
  return ReadAt(fd_, offset, length, &line) ? line : "";
}

std::optional<StreamEntry> ResultsStream::Find(size_t index) const {
  const std::string line = Line(index);
  if (line.empty()) return std::nullopt;
  try {
    const Json j = Json::parse(line);
    // Both a valid record and the key must be present, otherwise nothing.
    std::optional<Record> record = RecordFromJson(j.at("record"));
    if (!record) return std::nullopt;
    return StreamEntry{j.at("key").get<std::string>(), std::move(*record)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool ResultsStream::Append(size_t index, std::string_view key, const Record& record) {
  // Written in the layout Load expects: index, then key, then record, with the key placed between
  // quotes as given.
  const std::string line = "{\"index\":" + std::to_string(index) + ",\"key\":\"" +
                           std::string(key) + "\",\"record\":" + SerializeRecord(record) + "}";
  return AppendLine(index, line);
}

bool ResultsStream::AppendLine(size_t index, std::string_view line) {
  std::string text(line);
  text += '\n';
  {
    std::lock_guard lock(mutex_);
    // Before Create or Read has opened a file, or for an index beyond the header's count, nothing
    // is written.
    if (fd_ < 0 || index >= offsets_.size()) return false;
    // Written at the end of the last whole line, so that a line cut short
    // now is overwritten by the next.
    size_t done = 0;
    while (done < text.size()) {
      // Each write continues at end_ plus what is already written, so short writes join up.
      const ssize_t n = pwrite(fd_, text.data() + done, text.size() - done, end_ + done);
      if (n < 0 && errno == EINTR) continue;
      // end_ is not advanced here, so the next append starts at the torn line's first byte.
      if (n <= 0) return false;  // a torn line at the end stays until overwritten
      done += static_cast<size_t>(n);
    }
    // Only after the whole line is written does the index point at it, so Has and Find never see a
    // partial line.
    offsets_[index] = end_;
    lengths_[index] = line.size();
    end_ += static_cast<off_t>(done);
  }
  // Synced outside the lock: workers that append meanwhile share one sync.
  return !sync_each_line_ || fdatasync(fd_) == 0;
}

}  // namespace orvello::batch
