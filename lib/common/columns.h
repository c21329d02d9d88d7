#ifndef ORVELLO_LIB_COMMON_COLUMNS_H_
#define ORVELLO_LIB_COMMON_COLUMNS_H_

// The keys of the values in the results files of the batch and the plate
// mode (CSV columns, JSON keys, the stream's records), each written once
// here for every program that writes or reads them (the front end reads the
// batch's results.json). The tools' own values and their keys are the table
// of common/values.h. Free of the image library, like the categories.

#include <string_view>

namespace orvello {

// The profile measurement's columns of the batch's results files (results.csv,
// results.json), with the tools' columns (common/values.h) before them.
inline constexpr std::string_view kKeyRefinedStatus = "refined_status";
inline constexpr std::string_view kKeyRefinedCapacityCl = "refined_capacity_cl";
inline constexpr std::string_view kKeyRefinedCapacityLowCl = "refined_capacity_low_cl";
inline constexpr std::string_view kKeyRefinedCapacityHighCl = "refined_capacity_high_cl";
inline constexpr std::string_view kKeyRefinedSolidCl = "refined_solid_cl";
inline constexpr std::string_view kKeyRefinedSolidLowCl = "refined_solid_low_cl";
inline constexpr std::string_view kKeyRefinedSolidHighCl = "refined_solid_high_cl";
inline constexpr std::string_view kKeyRefinedLiquidHeightCm = "refined_liquid_height_cm";
inline constexpr std::string_view kKeyRefinedTotalHeightCm = "refined_total_height_cm";
inline constexpr std::string_view kKeyRefinedOpeningCm = "refined_opening_cm";
inline constexpr std::string_view kKeyRefinedRimCm = "refined_rim_cm";
inline constexpr std::string_view kKeyRefinedMaxDiameterCm = "refined_max_diameter_cm";
inline constexpr std::string_view kKeyRefinedBaseCm = "refined_base_cm";
inline constexpr std::string_view kKeyConfidence = "confidence";
inline constexpr std::string_view kKeyWarnings = "warnings";
inline constexpr std::string_view kKeyOverlayImage = "overlay_image";
inline constexpr std::string_view kKeyRefinedRefusal = "refined_refusal";
inline constexpr std::string_view kKeyRefinedCurve = "refined_curve";
inline constexpr std::string_view kKeyRefinedInnerProfile = "refined_inner_profile";
inline constexpr std::string_view kKeyRefinedOuterProfile = "refined_outer_profile";
inline constexpr std::string_view kKeyRefinedBodyCl = "refined_body_cl";
inline constexpr std::string_view kKeyRefinedWeightG = "refined_weight_g";
inline constexpr std::string_view kKeyRefinedFullWeightG = "refined_full_weight_g";
inline constexpr std::string_view kKeyExportFiles = "export_files";
inline constexpr std::string_view kKeySha256 = "sha256";
// The run's provenance, after them.
inline constexpr std::string_view kKeyProgramVersion = "program_version";
inline constexpr std::string_view kKeyRunParameters = "run_parameters";

// What was read from the drawing besides the vessel, and the side measured: the
// batch's results files and the plate mode's.
inline constexpr std::string_view kKeySide = "side";
inline constexpr std::string_view kKeySideSource = "side_source";
inline constexpr std::string_view kKeySideEvidence = "side_evidence";
inline constexpr std::string_view kKeySideGiven = "side_given";
inline constexpr std::string_view kKeyCategoryFound = "category_found";
inline constexpr std::string_view kKeyCategorySource = "category_source";
inline constexpr std::string_view kKeyCategoryReason = "category_reason";
inline constexpr std::string_view kKeyPixelCmGiven = "pixel_cm_given";
inline constexpr std::string_view kKeyPixelCmBar = "pixel_cm_bar";
inline constexpr std::string_view kKeyPixelSource = "pixel_source";
inline constexpr std::string_view kKeyPixelCm = "pixel_cm";
inline constexpr std::string_view kKeyBarCm = "bar_cm";
inline constexpr std::string_view kKeyBarText = "bar_text";

// Values under their own names: the profile measurement's in the plate
// mode's files and in the batch's results stream (results.jsonl), whose
// stored records keep these keys; capacity_low_cl and capacity_high_cl are
// also the tools' capacity range in the batch's results files.
inline constexpr std::string_view kKeyCapacityCl = "capacity_cl";
inline constexpr std::string_view kKeyCapacityLowCl = "capacity_low_cl";
inline constexpr std::string_view kKeyCapacityHighCl = "capacity_high_cl";
inline constexpr std::string_view kKeySolidCl = "solid_cl";
inline constexpr std::string_view kKeySolidLowCl = "solid_low_cl";
inline constexpr std::string_view kKeySolidHighCl = "solid_high_cl";
inline constexpr std::string_view kKeyLiquidHeightCm = "liquid_height_cm";
inline constexpr std::string_view kKeyTotalHeightCm = "total_height_cm";
inline constexpr std::string_view kKeyOpeningCm = "opening_cm";
inline constexpr std::string_view kKeyRimCm = "rim_cm";
inline constexpr std::string_view kKeyMaxDiameterCm = "max_diameter_cm";
inline constexpr std::string_view kKeyBaseCm = "base_cm";
inline constexpr std::string_view kKeyBodyCl = "body_cl";
inline constexpr std::string_view kKeyWeightG = "weight_g";
inline constexpr std::string_view kKeyFullWeightG = "full_weight_g";
inline constexpr std::string_view kKeyOverlayThumbnail = "overlay_thumbnail";
inline constexpr std::string_view kKeyFillLevelsCl = "fill_levels_cl";

// The batch's own keys: a drawing's water image, and the batch's fill
// levels, scale error and extra manifest columns (its results' header and
// its stream's).
inline constexpr std::string_view kKeyWaterImage = "water_image";
inline constexpr std::string_view kKeyFillLevels = "fill_levels";
inline constexpr std::string_view kKeyScaleError = "scale_error";
inline constexpr std::string_view kKeyExtraColumns = "extra_columns";

// The profile measurement's fill levels in the batch's results files:
// kKeyRefinedFillPrefix, the percent of the liquid height, kKeyRefinedFillSuffix.
inline constexpr std::string_view kKeyRefinedFillPrefix = "refined_fill_";
inline constexpr std::string_view kKeyRefinedFillSuffix = "_cl";

}  // namespace orvello

#endif  // ORVELLO_LIB_COMMON_COLUMNS_H_
