#ifndef ORVELLO_LIB_COMMON_WARNINGS_H_
#define ORVELLO_LIB_COMMON_WARNINGS_H_

// The warnings of the profile measurement: each code with its words in
// English and in French, in one table that every program uses (the
// measurement, the batch's files and report, the front end). Free of the
// image library, like the categories.

#include <string_view>

namespace orvello {

// Warning codes of a profile measurement's result.
inline constexpr std::string_view kWarnSkewCorrected = "skew-corrected";
inline constexpr std::string_view kWarnInkIgnored = "ink-ignored";
inline constexpr std::string_view kWarnAsymmetric = "asymmetric";
inline constexpr std::string_view kWarnOpenOutline = "open-outline";
inline constexpr std::string_view kWarnLowResolution = "low-resolution";
inline constexpr std::string_view kWarnFloorUncertain = "floor-uncertain";
inline constexpr std::string_view kWarnRimUncertain = "rim-uncertain";
inline constexpr std::string_view kWarnAxisUncertain = "axis-uncertain";
inline constexpr std::string_view kWarnThickPen = "thick-pen";
inline constexpr std::string_view kWarnDisagreesWithTool = "disagrees-with-tool";
inline constexpr std::string_view kWarnNoInterior = "no-interior-estimate";
// The side given for the section is not the side the drawing shows.
inline constexpr std::string_view kWarnSideContradicts = "side-contradicts-drawing";
// The drawing does not show clearly which side holds the section.
inline constexpr std::string_view kWarnSideUncertain = "side-uncertain";
// The side measured shows a single outline, not a band of wall: an
// exterior view read as a section.
inline constexpr std::string_view kWarnNoSection = "no-section";
// The drawing's own scale bar and the given resolution and scale differ by
// more than 1 %.
inline constexpr std::string_view kWarnScaleDisagrees = "scale-disagrees";
// The category given is not the one the drawing clearly shows.
inline constexpr std::string_view kWarnCategoryContradicts = "category-contradicts-drawing";
// On a plate: the drawing has no bar of its own and the plate's bars
// disagree.
inline constexpr std::string_view kWarnBarsDisagree = "bars-disagree";
// On a plate: the drawing was turned upright by an angle far from the
// page's skew.
inline constexpr std::string_view kWarnSkewApart = "skew-apart-from-page";

// A warning with its words.
struct WarningInfo {
  std::string_view code;
  std::string_view english;
  std::string_view french;
};

// Every warning code, with its words.
inline constexpr WarningInfo kWarnings[] = {
    {kWarnSkewCorrected, "the drawing was turned upright by a small angle",
     "le dessin a été redressé d’un petit angle"},
    {kWarnInkIgnored, "ink away from the vessel (text, scale bar, specks) was left out",
     "de l’encre éloignée du vase (texte, échelle, taches) a été écartée"},
    {kWarnAsymmetric, "the two sides differ (handle, spout or a vessel not round)",
     "les deux côtés diffèrent (anse, bec ou vase non circulaire)"},
    {kWarnOpenOutline, "the outline has gaps that were bridged",
     "le contour a des lacunes qui ont été comblées"},
    {kWarnLowResolution, "the vessel is drawn with few pixels for its size",
     "le vase est dessiné avec peu de pixels pour sa taille"},
    {kWarnFloorUncertain, "the inner floor is not clearly drawn",
     "le fond intérieur n’est pas nettement dessiné"},
    {kWarnRimUncertain, "the rim line is not clearly drawn",
     "la ligne de la lèvre n’est pas nettement dessinée"},
    {kWarnAxisUncertain, "the axis is not clearly drawn", "l’axe n’est pas nettement dessiné"},
    {kWarnThickPen, "the pen is thick against the vessel",
     "le trait est épais par rapport au vase"},
    {kWarnDisagreesWithTool, "the category's tool gives a different capacity",
     "l’outil de la catégorie donne une autre capacité"},
    {kWarnNoInterior, "no wall thickness given: no interior capacity",
     "pas d’épaisseur de paroi donnée : pas de capacité intérieure"},
    {kWarnSideContradicts, "the side given for the section is not the side the drawing shows",
     "le côté indiqué pour la coupe n’est pas celui que montre le dessin"},
    {kWarnSideUncertain, "the drawing does not show clearly which side holds the section",
     "le dessin ne montre pas clairement de quel côté est la coupe"},
    {kWarnNoSection, "the side measured shows a single outline, not a wall section",
     "le côté mesuré ne montre qu’un contour, pas la coupe d’une paroi"},
    {kWarnScaleDisagrees, "the drawing's scale bar and the given resolution and scale differ",
     "la barre d’échelle du dessin et la résolution et l’échelle données diffèrent"},
    {kWarnCategoryContradicts, "the category given is not the one the drawing shows",
     "la catégorie indiquée n’est pas celle que montre le dessin"},
    {kWarnBarsDisagree, "the plate's scale bars disagree and the drawing has none of its own",
     "les barres d’échelle de la planche diffèrent et le dessin n’a pas la sienne"},
    {kWarnSkewApart, "the drawing was turned upright by an angle far from the page's skew",
     "le dessin a été redressé d’un angle éloigné de l’inclinaison de la page"},
};

// Returns the warning of `code`, or nullptr when the code is unknown.
constexpr const WarningInfo* FindWarning(std::string_view code) {
  for (const WarningInfo& w : kWarnings) {
    if (w.code == code) return &w;
  }
  return nullptr;
}

}  // namespace orvello

#endif  // ORVELLO_LIB_COMMON_WARNINGS_H_
