/*
 * Checks the two field writers of common/csv.h against one table, where each case gives a text,
 * the separator and the expected output of both CsvField and CsvTextField.
 */
#include "common/csv.h"

#include <gtest/gtest.h>

#include <string>

namespace orvello {
namespace {

TEST(CsvFieldTest, QuotedOnlyWhenNeededAndFormulasShownAsText) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    char separator;
    std::string field;
    std::string text_field;
  } kCases[] = {
      {"vase.jpg", ',', "vase.jpg", "vase.jpg"},
      {"a,b", ',', "\"a,b\"", "\"a,b\""},
      {"a,b", ';', "a,b", "a,b"},
      {"a;b", ';', "\"a;b\"", "\"a;b\""},
      {"say \"hi\"", ',', "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", ',', "\"two\nlines\"", "\"two\nlines\""},
      {"cr\rend", ',', "\"cr\rend\"", "\"cr\rend\""},
      {"nul\0x"s, ',', "\"nul\0x\""s, "\"nul\0x\""s},
      {"", ',', "", ""},
      {"=HYPERLINK(\"x\")", ',', "\"=HYPERLINK(\"\"x\"\")\"", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+1", ',', "+1", "'+1"},
      {"-2", ',', "-2", "'-2"},
      {"@sum", ',', "@sum", "'@sum"},
      {"\tx", ',', "\tx", "'\tx"},
  };
  // Each failed expectation prints the case's text, so the bad row of the table can be found.
  for (const auto& c : kCases) {
    EXPECT_EQ(CsvField(c.text, c.separator), c.field) << c.text;
    EXPECT_EQ(CsvTextField(c.text, c.separator), c.text_field) << c.text;
  }
}

}  // namespace
}  // namespace orvello
