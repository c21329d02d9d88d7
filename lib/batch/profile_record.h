#ifndef ORVELLO_LIB_BATCH_PROFILE_RECORD_H_
#define ORVELLO_LIB_BATCH_PROFILE_RECORD_H_

// The profile measurement's record of a batch's drawing, beside the tools'
// values: how it is measured, its columns and keys, its overlay image. (Its
// columns and its key in the results stream keep the name "refined", which
// stored files and users' scripts rely on.)

#include <array>
#include <filesystem>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/columns.h"
#include "profile/profile.h"

namespace orvello::batch {

// The folder of the overlay images, beside the water images.
inline constexpr char kOverlayFolder[] = "overlay";
// The folder of their thumbnails, which the report shows.
inline constexpr char kOverlayThumbnailFolder[] = "overlay/thumbs";

// How the profile measurement reads every drawing of a batch.
struct ProfileOptions {
  profile::Surface surface = profile::Surface::kMiddle;
  double wall_cm = 0;  // category 3: wall thickness for an interior estimate, 0 = none
  double base_cm = 0;  // category 3: base thickness (0: the wall thickness)
  bool skip = false;   // no profile measurement at all (the tools' values only)
};

// The profile measurement's record of one drawing.
struct ProfileRecord {
  bool skipped = false;    // not asked for (ProfileOptions::skip): every field empty
  bool attempted = false;  // false when the drawing could not be loaded
  profile::ProfileResult result;
  std::string overlay_image;      // relative to the output folder, "/" separated
  std::string overlay_thumbnail;  // its small copy, relative to the output folder
};

// The columns (CSV) and keys (JSON) of the profile measurement, in order;
// they follow the tools' columns.
inline constexpr std::array<std::string_view, 16> kProfileColumns = {kKeyRefinedStatus,
                                                                     kKeyRefinedCapacityCl,
                                                                     kKeyRefinedCapacityLowCl,
                                                                     kKeyRefinedCapacityHighCl,
                                                                     kKeyRefinedSolidCl,
                                                                     kKeyRefinedSolidLowCl,
                                                                     kKeyRefinedSolidHighCl,
                                                                     kKeyRefinedLiquidHeightCm,
                                                                     kKeyRefinedTotalHeightCm,
                                                                     kKeyRefinedOpeningCm,
                                                                     kKeyRefinedRimCm,
                                                                     kKeyRefinedMaxDiameterCm,
                                                                     kKeyRefinedBaseCm,
                                                                     kKeyConfidence,
                                                                     kKeyWarnings,
                                                                     kKeyOverlayImage};

// One field of the profile measurement: a number (absent when it does not
// apply) or a text.
struct ProfileField {
  std::string_view key;
  std::optional<double> number;
  std::string text;
  bool is_text = false;
};

// Returns the fields of `refined` in the order of kProfileColumns. A
// drawing not attempted is "refused" with every other field absent; one
// skipped has every field absent or empty.
std::vector<ProfileField> ProfileFields(const ProfileRecord& refined);

// Returns the name of the overlay of the drawing whose water image is
// `water_image` ("eau/007-vase.jpg" gives "overlay/007-vase.png").
std::string OverlayImageName(std::string_view water_image);

// Returns the profile measurement of `drawing` (as loaded, not mirrored)
// with `params`, whose surface and category-3 thicknesses are taken from
// `options`; skipped when options.skip, not attempted when `drawing` is
// empty. Never throws.
ProfileRecord MeasureProfileRecord(const cv::Mat& drawing, profile::ProfileParams params,
                                   const ProfileOptions& options);

// Adds the warning `code` to `result` and makes its confidence `check`.
void AddDoubt(profile::ProfileResult* result, std::string_view code);

// Adds the warning kWarnDisagreesWithTool to a measured `refined` when the
// tool's capacity (category 3: volume) `tool_cl` differs from it by more
// than a tenth, and confidence check unless the measurement saw ink the
// tools' scans do not expect.
void HoldAgainstTool(ProfileRecord* refined, int category, std::optional<double> tool_cl);

// Writes the overlay of `refined` on `drawing` as `overlay_name` in `out`,
// and its thumbnail (nothing when the name is empty or the writing fails),
// then drops the result's geometry, which served the overlay only. Never
// throws.
void WriteOverlay(ProfileRecord* refined, const cv::Mat& drawing, const std::filesystem::path& out,
                  const std::string& overlay_name);

}  // namespace orvello::batch

#endif  // ORVELLO_LIB_BATCH_PROFILE_RECORD_H_
