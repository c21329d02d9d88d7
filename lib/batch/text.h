#ifndef ORVELLO_LIB_BATCH_TEXT_H_
#define ORVELLO_LIB_BATCH_TEXT_H_

// The batch's own texts, in English and French: its messages on the
// terminal and the words of its report. Every text of either language
// lives here; the results files' keys and codes are not translated.

#include <initializer_list>
#include <string>
#include <string_view>

#include "batch/lang.h"
#include "batch/record.h"

namespace orvello::batch {

// Returns the language when none is asked for: French when the first of
// `lc_all`, `lc_messages` and `lang` (the environment's LC_ALL,
// LC_MESSAGES and LANG) that is set and not empty starts with "fr", else
// English. Null pointers count as unset.
Lang DefaultLang(const char* lc_all, const char* lc_messages, const char* lang);

// Returns DefaultLang of this process's environment.
Lang EnvironmentLang();

// Sets *lang from "en" or "fr"; returns false for any other name.
bool ParseLang(std::string_view name, Lang* lang);

// Returns "en" or "fr".
std::string_view LangCode(Lang lang);

// The texts. A "{}" in a text stands for an argument of Say, in order.
enum class Text {
  kReportTitle,
  kSummary,       // input, drawings, measured, failed
  kSummaryCheck,  // drawings whose profile measurement says check
  kRangeRule,     // the tools' capacity range
  kRangeScale,    // scale error in percent
  kHeadNumber,
  kHeadImage,
  kHeadDrawing,
  kHeadStatus,
  kHeadCapacity,
  kHeadDimensions,
  kHeadCurve,
  kParams,  // category, dpi, scale
  kMirrored,
  kWaterImage,
  kOverlayOf,     // file
  kWaterImageOf,  // file
  kToolRange,
  kClay,        // body cL, weight g, full weight g
  kCurveLabel,  // height cm
  kCurveTitle,
  kRefused,
  kTool,  // value
  kSolidOfSilhouette,
  kConfidenceOk,
  kConfidenceCheck,
  kPages,
  kPageLink,    // page number, first drawing, last drawing
  kPageCounts,  // measured, failed, to check
  kPageTitle,   // page number, pages
  kPrevious,
  kNext,
  kIndex,
  kHistogramTitle,
  kHistogramAxis,
  kHistogramNone,
  kDone,         // drawings, measured, failed, output folder
  kInterrupted,  // measured, drawings
  kStopping,
  kResumed,     // already measured, drawings
  kNoInput,     // path
  kNotRegular,  // path
  kFolderNeeds,
  kNoDrawing,        // input
  kEarlierBatch,     // folder, names
  kCannotWrite,      // path
  kCannotUseFolder,  // path, reason
  kMerged,           // drawings, shard folders, output folder
  kElapsed,          // clock
  kLeft,             // clock
  kMeasuredBefore,
  kLocked,  // folder
  kNoShards,
  kShardOfOther,   // shard folder, first shard folder
  kShardsMissing,  // missing, drawings, first missing drawing
  kOutIsShard,     // output folder
  kNotAShard,      // reason
  kDoneCheck,      // drawings, measured, to check, failed, output folder
  kSummaryHeadline,
  kRangeRuleProfile,
  kToolValues,
  kOutsideRange,
  kCategoryFound,  // category, reason
  kSectionLeft,
  kSectionRight,
  kSideGiven,
  kSideFound,
  kGivenScale,  // cm per pixel
  kBarScale,    // label as read, cm per pixel
  kPixelUsed,
  kDimLiquidHeight,
  kDimTotalHeight,
  kDimOpening,
  kDimRim,
  kDimMaxDiameter,
  kDimBase,
};

// Returns the text `id` of `lang` with each "{}" replaced by the next of
// `args` (a "{}" without an argument is kept).
std::string Say(Lang lang, Text id, std::initializer_list<std::string_view> args = {});

// Returns the word the report shows for `status`: the status's name in
// English, its French word in French.
std::string_view StatusWord(Lang lang, Status status);

// Returns the report's words for the profile measurement's warning `code`.
std::string_view WarningWords(Lang lang, std::string_view code);

// Returns the report's name of the value `spec` ("Liquid height",
// "Hauteur du liquide").
std::string ValueTitle(Lang lang, const ValueSpec& spec);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_TEXT_H_
