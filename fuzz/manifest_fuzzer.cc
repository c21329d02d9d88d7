// The manifest reader over arbitrary text: whatever the bytes, it returns
// (no abort, no hang, no sanitizer report); a manifest it accepts gives
// each row either why the row cannot be used or a file and one field per
// extra column.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "batch/manifest.h"
#include "fuzz_case.h"

namespace orvello::fuzz {
namespace {

void ReadManifestText(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const batch::JobDefaults defaults{"2", "300", "1", {}};
  const batch::JobList list = batch::ParseManifest(text, "/nonexistent/manifests", defaults);
  if (!list.error.empty()) return;
  for (const batch::Job& job : list.jobs) {
    if (!job.row_error.empty()) continue;
    Require(!job.file.empty(), "a usable row names a file");
    Require(job.extra.size() == list.extra_columns.size(),
            "a usable row has one field per extra column");
  }
}

}  // namespace
}  // namespace orvello::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvello::fuzz::ReadManifestText(data, size);
  return 0;
}
