#ifndef ORVELLO_LIB_BATCH_RECORD_JSON_H_
#define ORVELLO_LIB_BATCH_RECORD_JSON_H_

// A drawing's record as one line of text, and back: how the results
// stream keeps every record on the disk as soon as it is measured.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "batch/record.h"

namespace orvello::batch {

// Returns `record` as one line of JSON (no line end), holding every field
// the results files use: ParseRecord gives back a record equal in every
// field, numbers to the last bit (NaN and infinities included). The
// profile measurement's geometry, which serves the overlay only, is left
// out.
std::string SerializeRecord(const Record& record);

// Returns the record of SerializeRecord's text, or nothing when `text` is
// not such a record.
std::optional<Record> ParseRecord(std::string_view text);

// Returns the record of SerializeRecord's text already parsed as `json`
// (as a part of a larger document), or nothing when it is not such a record.
std::optional<Record> RecordFromJson(const nlohmann::ordered_json& json);

// Returns the whole number `json` holds as a T. Throws std::invalid_argument
// when it holds anything else, or a number outside T's range: the JSON
// library's own conversion of, say, 1e300 to an int is undefined, and a
// stream is a file anyone may have edited.
template <typename T>
T WholeNumberOf(const nlohmann::ordered_json& json) {
  if (json.is_number_unsigned()) {
    const auto value = json.get<std::uint64_t>();
    if (std::in_range<T>(value)) return static_cast<T>(value);
  } else if (json.is_number_integer()) {
    const auto value = json.get<std::int64_t>();
    if (std::in_range<T>(value)) return static_cast<T>(value);
  }
  throw std::invalid_argument("not a whole number within range");
}

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_RECORD_JSON_H_
