// The results stream reader (results.jsonl, what --resume and --merge
// read) over arbitrary bytes: whatever the file holds, opening it and
// reading each drawing's line returns (no abort, no hang, no sanitizer
// report), an entry found comes from a line the stream holds, and its
// record, written again, reads back.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "batch/record_json.h"
#include "batch/stream.h"
#include "fuzz_case.h"

namespace orvello::fuzz {
namespace {

// The drawings looked up at most: a header may claim any count.
constexpr size_t kMostLookedUp = 1000;

void ReadStreamBytes(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("orvello-stream-fuzz-" + std::to_string(getpid()) + ".jsonl");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  {
    batch::ResultsStream stream;
    if (stream.Read(path).empty()) {
      const size_t count = std::min(stream.header().count, kMostLookedUp);
      size_t found = 0;
      for (size_t i = 0; i < count; ++i) {
        const bool has = stream.Has(i);
        Require(has == !stream.Line(i).empty(), "a drawing with a line has its text");
        // A line is parsed when used: a damaged record is no entry.
        const std::optional<batch::StreamEntry> entry = stream.Find(i);
        Require(!entry || has, "an entry comes from a line");
        if (entry) {
          Require(batch::ParseRecord(batch::SerializeRecord(entry->record)).has_value(),
                  "a record read is written so that it reads back");
        }
        found += has;
      }
      Require(found <= stream.size(), "no more lines found than the stream holds");
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvello::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvello::fuzz::ReadStreamBytes(data, size);
  return 0;
}
