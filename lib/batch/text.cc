/*
 * Keeps every batch text in one constant table, with an English and a French pattern for each
 * Text, and picks and fills those patterns at run time. A compile-time check ties each row's
 * position to its enumerator's value, so Say can index the table directly. The language comes
 * either from an explicit name through ParseLang or from the locale variables through DefaultLang
 * and EnvironmentLang. Say, StatusWord, WarningWords and ValueTitle then take that Lang and return
 * its wording. StatusWord and ValueTitle reuse English names kept elsewhere for Lang::kEn, and
 * WarningWords hands back the raw code for a warning it does not know.
 */
#include "batch/text.h"

#include <array>
#include <cstdlib>

#include "common/warnings.h"
#include "profile/profile.h"

namespace orvello::batch {
namespace {

// One row of the table holds the enumerator it belongs to and its two patterns. Say fills their
// "{}" holes in order, and both patterns of a row take the same arguments, which the tests check
// by counting holes.
struct Texts {
  Text id;
  std::string_view en;
  std::string_view fr;
};

// One row per text, in the order of Text.
constexpr Texts kTexts[] = {
    {Text::kReportTitle, "Orvello batch report", "Rapport de mesure Orvello"},
    {Text::kSummary, "{}: {} drawings, {} measured, {} failed",
     "{} : {} dessins, {} mesurés, {} en échec"},
    {Text::kSummaryCheck, ", {} to check", ", {} à vérifier"},
    {Text::kRangeRule, "Capacity range: every radius half a pixel shorter and longer",
     "Fourchette de capacité : chaque rayon plus court et plus long d’un demi-pixel"},
    {Text::kRangeScale, ", scale within {} %", ", échelle à {} % près"},
    {Text::kHeadNumber, "#", "N°"},
    {Text::kHeadImage, "Water image", "Image de l’eau"},
    {Text::kHeadDrawing, "Drawing", "Dessin"},
    {Text::kHeadStatus, "Status", "État"},
    {Text::kHeadCapacity, "Capacity (cL)", "Capacité (cL)"},
    {Text::kHeadDimensions, "Dimensions", "Dimensions"},
    {Text::kHeadCurve, "Capacity against filling height",
     "Capacité selon la hauteur de remplissage"},
    {Text::kParams, "category {} · {} dpi · scale {}", "catégorie {} · {} ppp · échelle {}"},
    {Text::kMirrored, " · mirrored", " · en miroir"},
    {Text::kWaterImage, "water image", "image de l’eau"},
    {Text::kOverlayOf, "overlay of {}", "superposition de {}"},
    {Text::kWaterImageOf, "water image of {}", "image de l’eau de {}"},
    {Text::kToolRange, "tool range ", "fourchette de l’outil "},
    {Text::kClay, "clay {} cL, {} g; full {} g", "argile {} cL, {} g ; plein {} g"},
    {Text::kCurveLabel, "filling height, 0 to {} cm", "hauteur de remplissage, 0 à {} cm"},
    {Text::kCurveTitle, "capacity against filling height",
     "capacité selon la hauteur de remplissage"},
    {Text::kRefused, "refused", "refusé"},
    {Text::kTool, "tool: {}", "outil : {}"},
    {Text::kSolidOfSilhouette, "solid of the silhouette", "solide de la silhouette"},
    {Text::kConfidenceOk, "ok", "ok"},
    {Text::kConfidenceCheck, "check", "à vérifier"},
    {Text::kPages, "Pages", "Pages"},
    {Text::kPageLink, "Page {}: drawings {} to {}", "Page {} : dessins {} à {}"},
    {Text::kPageCounts, "{} measured, {} failed, {} to check",
     "{} mesurés, {} en échec, {} à vérifier"},
    {Text::kPageTitle, "page {} of {}", "page {} sur {}"},
    {Text::kPrevious, "previous page", "page précédente"},
    {Text::kNext, "next page", "page suivante"},
    {Text::kIndex, "summary", "sommaire"},
    {Text::kHistogramTitle, "Capacities of the measured drawings", "Capacités des dessins mesurés"},
    {Text::kHistogramAxis, "capacity in cL (logarithmic scale), drawings per bar",
     "capacité en cL (échelle logarithmique), dessins par barre"},
    {Text::kHistogramNone, "No drawing was measured.", "Aucun dessin n’a été mesuré."},
    {Text::kDone, "{} drawings: {} measured, {} failed. Results in {}",
     "{} dessins : {} mesurés, {} en échec. Résultats dans {}"},
    {Text::kInterrupted, "interrupted: {} of {} measured", "interrompu : {} sur {} mesurés"},
    {Text::kStopping,
     "Stopping: the drawings in progress finish, then the results are written (press Ctrl-C "
     "again to stop at once)",
     "Arrêt : les dessins en cours se terminent, puis les résultats sont écrits (Ctrl-C à "
     "nouveau pour arrêter aussitôt)"},
    {Text::kResumed, "Resuming: {} of {} drawings already measured",
     "Reprise : {} dessins sur {} déjà mesurés"},
    {Text::kNoInput, "No manifest or folder {}", "Aucun manifeste ni dossier {}"},
    {Text::kNotRegular, "The manifest {} is not a regular file",
     "Le manifeste {} n’est pas un fichier ordinaire"},
    {Text::kFolderNeeds, "A folder of drawings needs --category, --dpi and --scale",
     "Un dossier de dessins demande --category, --dpi et --scale"},
    {Text::kNoDrawing, "No drawing to measure in {}", "Aucun dessin à mesurer dans {}"},
    {Text::kEarlierBatch,
     "The output folder {} holds an earlier batch's files ({}): give --resume to go on with "
     "it, --overwrite to replace them, or choose another --out",
     "Le dossier de sortie {} contient les fichiers d’une mesure précédente ({}) : donnez "
     "--resume pour la poursuivre, --overwrite pour les remplacer, ou choisissez un autre --out"},
    {Text::kCannotWrite, "Cannot write {}", "Impossible d’écrire {}"},
    {Text::kCannotUseFolder, "Cannot use the output folder {}: {}",
     "Impossible d’utiliser le dossier de sortie {} : {}"},
    {Text::kMerged, "{} drawings merged from {} shard folders into {}",
     "{} dessins réunis depuis {} dossiers de lots dans {}"},
    {Text::kElapsed, "elapsed {}", "écoulé {}"},
    {Text::kLeft, "left {}", "reste {}"},
    {Text::kMeasuredBefore, "measured before", "déjà mesuré"},
    {Text::kLocked,
     "Another orvello-batch is writing into {}: wait for it to end, or choose "
     "another --out",
     "Un autre orvello-batch écrit dans {} : attendez qu’il finisse, ou choisissez un autre --out"},
    {Text::kNoShards, "No shard folder to merge", "Aucun dossier de lot à réunir"},
    {Text::kShardOfOther,
     "{} is a shard of another batch than {} (its manifest, parameters or version differ)",
     "{} est un lot d’une autre mesure que {} (manifeste, paramètres ou version différents)"},
    {Text::kShardsMissing,
     "{} of {} drawings are in none of the shard folders (the first: drawing {}): measure the "
     "missing shards, or resume the interrupted ones, first",
     "{} dessins sur {} ne sont dans aucun dossier de lot (le premier : dessin {}) : mesurez "
     "d’abord les lots manquants, ou reprenez ceux qui ont été interrompus"},
    {Text::kOutIsShard, "The output folder {} is one of the shard folders",
     "Le dossier de sortie {} est l’un des dossiers de lots"},
    {Text::kNotAShard, "Not a shard folder of orvello-batch: {}",
     "Pas un dossier de lot d’orvello-batch : {}"},
    {Text::kDoneCheck, "{} drawings: {} measured ({} to check), {} failed. Results in {}",
     "{} dessins : {} mesurés ({} à vérifier), {} en échec. Résultats dans {}"},
    {Text::kSummaryHeadline,
     "The values shown are the profile measurement's; each tool's own values stand apart "
     "under \"Tool's values\", marked where they fall outside the range of a profile "
     "measurement that vouches for its result",
     "Les valeurs affichées sont celles de la mesure du profil ; celles de l’outil figurent à "
     "part sous « Valeurs de l'outil », signalées quand elles sortent de la fourchette d’une "
     "mesure du profil sûre"},
    {Text::kRangeRuleProfile,
     "Capacity range: the edges' positions, half the pen width, the axis, the rim and floor "
     "lines",
     "Fourchette de capacité : position des bords, demi-épaisseur du trait, axe, lignes de la "
     "lèvre et du fond"},
    {Text::kToolValues, "Tool's values", "Valeurs de l'outil"},
    {Text::kOutsideRange, "outside the profile's range", "hors de la fourchette du profil"},
    {Text::kCategoryFound, "category found: {} ({})", "catégorie trouvée : {} ({})"},
    {Text::kSectionLeft, "section left of the axis", "coupe à gauche de l’axe"},
    {Text::kSectionRight, "section right of the axis", "coupe à droite de l’axe"},
    {Text::kSideGiven, " (given)", " (indiquée)"},
    {Text::kSideFound, " (found in the drawing)", " (trouvée sur le dessin)"},
    {Text::kGivenScale, "dpi and scale: {} cm per pixel", "ppp et échelle : {} cm par pixel"},
    {Text::kBarScale, "scale bar \"{}\": {} cm per pixel",
     "barre d’échelle « {} » : {} cm par pixel"},
    {Text::kPixelUsed, " · used for the measurement", " · retenue pour la mesure"},
    {Text::kDimLiquidHeight, "Liquid height", "Hauteur du liquide"},
    {Text::kDimTotalHeight, "Total height", "Hauteur totale"},
    {Text::kDimOpening, "Opening diameter", "Diamètre de l’ouverture"},
    {Text::kDimRim, "Rim diameter", "Diamètre du bord"},
    {Text::kDimMaxDiameter, "Largest diameter", "Plus grand diamètre"},
    {Text::kDimBase, "Base diameter", "Diamètre du fond"},
};

// Runs at compile time and fails when any row sits away from its enumerator's value, or when the
// table's length differs from kDimBase + 1. This relies on kDimBase staying the last enumerator,
// and it stops the build instead of letting a missing or misplaced row shift every later text.
constexpr bool InOrder() {
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    if (static_cast<size_t>(kTexts[i].id) != i) return false;
  }
  return std::size(kTexts) == static_cast<size_t>(Text::kDimBase) + 1;
}
static_assert(InOrder(), "one row per text, in the order of Text");

// Only the prefix counts: "fr_FR.UTF-8" and "fr" give French, while "C.UTF-8" or "en_GB" do not.
// The caller passes a non-null value.
bool IsFrench(const char* value) { return std::string_view(value).starts_with("fr"); }

}  // namespace

// The first set variable decides even when it is not French. With LC_ALL "C" and LANG
// "fr_FR.UTF-8" the result is English, as the tests check.
Lang DefaultLang(const char* lc_all, const char* lc_messages, const char* lang) {
  // Null and empty values are both skipped, so an empty LC_ALL lets LC_MESSAGES or LANG decide.
  for (const char* value : {lc_all, lc_messages, lang}) {
    if (value && *value) return IsFrench(value) ? Lang::kFr : Lang::kEn;
  }
  // Reached when all three are null or empty.
  return Lang::kEn;
}

// std::getenv returns null for an unset variable, which DefaultLang counts as unset.
Lang EnvironmentLang() {
  return DefaultLang(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// Matching is exact and case-sensitive, so "FR" and "fr_FR" are refused. On refusal *lang is left
// untouched.
bool ParseLang(std::string_view name, Lang* lang) {
  if (name != "en" && name != "fr") return false;
  *lang = name == "fr" ? Lang::kFr : Lang::kEn;
  return true;
}

std::string_view LangCode(Lang lang) { return lang == Lang::kFr ? "fr" : "en"; }

// Builds the result in one left-to-right pass over the pattern, copying characters and replacing
// each "{}" with the next argument. Arguments are appended to the output and never scanned, so an
// argument that contains "{}" is inserted as is.
std::string Say(Lang lang, Text id, std::initializer_list<std::string_view> args) {
  // Indexing by the enumerator's value holds because of the static_assert above. `id` must be one
  // of Text's enumerators.
  const Texts& texts = kTexts[static_cast<size_t>(id)];
  const std::string_view pattern = lang == Lang::kFr ? texts.fr : texts.en;
  std::string said;
  const std::string_view* arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // At the last character substr yields one character, so a trailing "{" is copied as is. Once
    // the arguments run out, each later "{}" is copied character by character: with {"4"},
    // kInterrupted in English becomes "interrupted: 4 of {} measured".
    if (pattern.substr(i, 2) == "{}" && arg != args.end()) {
      said += *arg++;
      // Steps over the "}" of the hole just filled.
      ++i;
    } else {
      said += pattern[i];
    }
  }
  return said;
}

// The French words are written here, while English reuses StatusName, so the two languages' words
// live in different places.
std::string_view StatusWord(Lang lang, Status status) {
  if (lang == Lang::kEn) return StatusName(status);
  // The return after the switch serves any value outside the listed cases, such as one cast from
  // an integer.
  switch (status) {
    case Status::kMeasured:
      return "mesuré";
    case Status::kBadRow:
      return "ligne inutilisable";
    case Status::kUnknownCategory:
      return "catégorie inconnue";
    case Status::kBadArguments:
      return "paramètres incorrects";
    case Status::kMissingFile:
      return "fichier absent";
    case Status::kUnreadable:
      return "illisible";
    case Status::kNoReference:
      return "pas de référence";
    case Status::kImageNotWritten:
      return "image non écrite";
    case Status::kError:
      return "erreur";
  }
  return "erreur";
}

// An unknown code is returned unchanged in either language. The tests rely on this, since a known
// warning must give words that differ from its code.
std::string_view WarningWords(Lang lang, std::string_view code) {
  const WarningInfo* warning = FindWarning(code);
  if (!warning) return code;
  return lang == Lang::kEn ? warning->english : warning->french;
}

// English uses the spec's title, while French reuses the results file's label, trimmed.
std::string ValueTitle(Lang lang, const ValueSpec& spec) {
  if (lang == Lang::kEn) return std::string(spec.title);
  // The results file's French label, without its " : ".
  std::string_view label = spec.label;
  while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.remove_suffix(1);
  // The loop above strips every trailing space and colon, not just one " : ". "Hauteur du liquide
  // : " becomes "Hauteur du liquide", and a label made only of spaces and colons becomes empty.
  return std::string(label);
}

}  // namespace orvello::batch
