#ifndef ORVELLO_LIB_COMMON_CSV_H_
#define ORVELLO_LIB_COMMON_CSV_H_

// Fields of the CSV files every program writes (the batch's results, the
// plate mode's, the front end's session table), RFC 4180 with a guard
// against spreadsheet formulas. Header only and free of the image library:
// the front end uses it too.

#include <string>
#include <string_view>

namespace orvello {

// Returns `text` as one CSV field: in double quotes, inner quotes doubled,
// when it holds the `separator`, a quote, a line end or a NUL; as it is
// otherwise.
inline std::string CsvField(std::string_view text, char separator = ',') {
  const char specials[] = {separator, '"', '\r', '\n', '\0'};
  if (text.find_first_of(std::string_view(specials, sizeof specials)) == std::string_view::npos) {
    return std::string(text);
  }
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

// Returns `text` as a CSV field (CsvField) of text: a text starting with
// '=', '+', '-', '@', a tab or a carriage return gets a leading "'", so
// that a spreadsheet shows it as text instead of running it as a formula.
inline std::string CsvTextField(std::string_view text, char separator = ',') {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) {
    std::string guarded(1, '\'');
    guarded += text;
    return CsvField(guarded, separator);
  }
  return CsvField(text, separator);
}

}  // namespace orvello

#endif  // ORVELLO_LIB_COMMON_CSV_H_
