/*
 * Checks DefaultLang's locale rule against a table of environments. It also checks that each text
 * from the first through kNotAShard is non-empty in both languages with the same number of "{}"
 * holes, how Say fills and keeps holes, and that every listed warning has its own words in both
 * languages.
 */
#include "batch/text.h"

#include <gtest/gtest.h>

#include "profile/profile.h"

namespace orvello::batch {
namespace {

TEST(DefaultLangTest, TheFirstLocaleVariableSetDecides) {
  // Each row gives LC_ALL, LC_MESSAGES and LANG, with null meaning unset, and the language
  // expected.
  static const struct {
    const char *lc_all, *lc_messages, *lang;
    Lang expected;
  } kCases[] = {
      {nullptr, nullptr, nullptr, Lang::kEn},
      {nullptr, nullptr, "fr_FR.UTF-8", Lang::kFr},
      {nullptr, nullptr, "C.UTF-8", Lang::kEn},
      {"", "", "fr_CA.UTF-8", Lang::kFr},  // empty counts as unset
      {"C", nullptr, "fr_FR.UTF-8", Lang::kEn},
      {nullptr, "fr_BE", "en_GB", Lang::kFr},
      {"fr_CH.UTF-8", "en_US", "en_US", Lang::kFr},
  };
  for (const auto& c : kCases) {
    // Labels a failure with the three values, showing an unset one as "-" so it can be told apart
    // from an empty one.
    const std::string row = std::string(c.lc_all ? c.lc_all : "-") + "/" +
                            (c.lc_messages ? c.lc_messages : "-") + "/" + (c.lang ? c.lang : "-");
    EXPECT_EQ(DefaultLang(c.lc_all, c.lc_messages, c.lang), c.expected) << row;
  }
}

TEST(SayTest, EveryTextInBothLanguagesWithTheSameArguments) {
  // Counts non-overlapping "{}" by resuming each search just past the previous match.
  const auto holes = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + 2)) ++n;
    return n;
  };
  for (int id = 0; id <= static_cast<int>(Text::kNotAShard); ++id) {
    // Without arguments Say keeps every "{}", so the hole counts are those of the patterns
    // themselves.
    const std::string en = Say(Lang::kEn, static_cast<Text>(id));
    const std::string fr = Say(Lang::kFr, static_cast<Text>(id));
    EXPECT_FALSE(en.empty()) << id;
    EXPECT_FALSE(fr.empty()) << id;
    EXPECT_EQ(holes(en), holes(fr)) << en << " / " << fr;
  }
  EXPECT_EQ(Say(Lang::kFr, Text::kInterrupted, {"4", "60"}), "interrompu : 4 sur 60 mesurés");
  EXPECT_EQ(Say(Lang::kEn, Text::kInterrupted, {"4", "60"}), "interrupted: 4 of 60 measured");
  EXPECT_EQ(Say(Lang::kEn, Text::kInterrupted, {"{}"}), "interrupted: {} of {} measured")
      << "an argument is not read again, a missing one leaves its place";
}

// Every warning a result may carry has its words in both languages.
TEST(WarningWordsTest, EveryWarningInBothLanguages) {
  for (const WarningInfo& warning : kWarnings) {
    const std::string_view code = warning.code;
    for (Lang lang : {Lang::kEn, Lang::kFr}) {
      EXPECT_NE(WarningWords(lang, code), code) << code << (lang == Lang::kEn ? " en" : " fr");
    }
  }
}

}  // namespace
}  // namespace orvello::batch
