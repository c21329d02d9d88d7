#ifndef ORVELLO_LIB_BATCH_STREAM_H_
#define ORVELLO_LIB_BATCH_STREAM_H_

// The results stream of a batch: results.jsonl in the output folder, one
// line per drawing appended and synced to the disk as soon as the drawing
// is measured. Every other results file is built from it, so that an
// interrupted or killed batch loses at most the drawings in progress, and
// a later run can go on with it (--resume) or merge it with other shards.
//
// Its first line describes the batch (StreamHeader); each further line is
// {"index": I, "key": K, "record": R}: the drawing's place in the batch
// (from 0), the key of what was measured (RecordKey) and the record
// (record_json.h). A later line for the same index replaces an earlier one.

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "batch/exchange.h"
#include "batch/record.h"

namespace orvello::batch {

inline constexpr char kStreamName[] = "results.jsonl";

// The batch a stream belongs to.
struct StreamHeader {
  size_t count = 0;     // drawings of the whole batch (every shard)
  int shard_index = 1;  // this stream holds the drawings shard_index, shard_index +
  int shard_count = 1;  // shard_count, ... (numbered from 1)
  std::string input;    // the manifest or folder, as given
  Provenance provenance;
  std::vector<int> fill_percents;
  double scale_error = 0;
  std::vector<std::string> extra_columns;  // the manifest's other columns

  bool operator==(const StreamHeader&) const;
};

// Returns the key of a drawing's measurement: a digest of everything its
// results depend on: its manifest row (job), its place `index` among
// `header.count` drawings, the batch's version and parameters, and the
// SHA-256 `file_sha256` of the drawing's file.
std::string RecordKey(const Job& job, size_t index, const StreamHeader& header,
                      std::string_view file_sha256);

// One drawing's line of a stream.
struct StreamEntry {
  std::string key;
  Record record;
};

class ResultsStream {
 public:
  ResultsStream() = default;
  ~ResultsStream();
  ResultsStream(const ResultsStream&) = delete;
  ResultsStream& operator=(const ResultsStream&) = delete;

  // Opens the stream `path` to write: a new stream that starts with
  // `header`, replacing whatever is there, or, when `resume`, the stream
  // found there when its header equals `header` (its records are kept; a
  // last line cut short by a kill is dropped). A stream of another batch is
  // replaced even when resuming: none of its records would be used.
  // Returns "" or why the stream cannot be used. Never follows a link.
  std::string Create(const std::filesystem::path& path, const StreamHeader& header, bool resume);

  // Opens the stream `path` to read only. Returns "" or why not.
  std::string Read(const std::filesystem::path& path);

  const StreamHeader& header() const { return header_; }

  // Returns true when the stream was found and kept by Create.
  bool resumed() const { return resumed_; }

  // Returns the number of drawings with a line.
  size_t size() const;

  // Returns true when drawing `index` has a line. Thread-safe.
  bool Has(size_t index) const;

  // Whether each appended line is synced to the disk before Append returns
  // (the default). A stream rebuilt from others needs it only once, at
  // the end: SyncNow.
  void set_sync_each_line(bool sync) { sync_each_line_ = sync; }

  // Syncs the stream to the disk. Returns false when it fails.
  bool SyncNow();

  // Returns the last line of drawing `index`, or nothing. Thread-safe.
  std::optional<StreamEntry> Find(size_t index) const;

  // Returns the raw text of the last line of drawing `index` (no line end),
  // or "" when there is none. Thread-safe.
  std::string Line(size_t index) const;

  // Appends the line of drawing `index` and syncs it to the disk. Returns
  // false when it could not be written whole. Thread-safe.
  bool Append(size_t index, std::string_view key, const Record& record);

  // Appends a raw line as Line gives it. Thread-safe.
  bool AppendLine(size_t index, std::string_view line);

 private:
  std::string Load();

  StreamHeader header_;
  int fd_ = -1;
  bool resumed_ = false;
  bool sync_each_line_ = true;
  mutable std::mutex mutex_;
  off_t end_ = 0;
  std::vector<off_t> offsets_;   // per index, -1 when none
  std::vector<size_t> lengths_;  // per index, without the line end
};

// The most drawings a stream read back may claim: its reader keeps a place
// for each (16 bytes), and a header is a file anyone may have edited.
inline constexpr size_t kMostStreamDrawings = 10'000'000;

// Returns the header's line (no line end), and ParseHeader its inverse
// (nothing for a header that claims more than kMostStreamDrawings).
std::string HeaderLine(const StreamHeader& header);
std::optional<StreamHeader> ParseHeader(std::string_view line);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_STREAM_H_
