/*
 * Builds the profile-measurement part of a batch record. MeasureProfileRecord runs the measurement
 * with the batch's options. HoldAgainstTool and AddDoubt add warnings and lower the confidence.
 * WriteOverlay saves the overlay image and thumbnail, then drops the geometry. ProfileFields
 * flattens the record into fields in column order, and OverlayImageName derives an overlay's name
 * from its water image. The record's skipped and attempted flags decide what each step does.
 */
#include "batch/profile_record.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "batch/thumbnail.h"
#include "common/columns.h"
#include "common/safe_file.h"

namespace orvello::batch {
namespace {

// Relative gap beyond which the tool and the measurement disagree. Tool 110 cl against 100 gives
// 0.10, which is not above the limit; 111 gives 0.11, which raises a warning.
constexpr double kToolDisagreement = 0.10;
// Overlays up to this many pixels are written as PNG, larger ones as JPEG.
constexpr double kLargestPngPixels = 16e6;

// Turns NaN and infinities into absent values, so the outputs never carry them.
std::optional<double> Finite(double value) {
  return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

std::vector<ProfileField> ProfileFields(const ProfileRecord& refined) {
  const profile::ProfileResult& r = refined.result;
  if (refined.skipped) {
    // The fields of a drawing not measured, each left empty.
    std::vector<ProfileField> fields = ProfileFields(ProfileRecord{});
    for (ProfileField& field : fields) field.text.clear();
    return fields;
  }
  // Numbers need both an attempted drawing and a measured result; otherwise every number is
  // absent. The status is "refused" in both cases.
  const bool measured = refined.attempted && r.measured;
  auto number = [&](std::string_view key, double value) {
    return ProfileField{key, measured ? Finite(value) : std::nullopt, "", false};
  };
  auto text = [](std::string_view key, std::string value) {
    return ProfileField{key, std::nullopt, std::move(value), true};
  };
  std::string warnings;
  // Warnings are joined with ';', so {"a", "b"} gives "a;b".
  for (const std::string& w : r.warnings) {
    if (!warnings.empty()) warnings += ';';
    warnings += w;
  }
  // The order here must match kProfileColumns.
  return {
      text(kKeyRefinedStatus, measured ? "measured" : "refused"),
      number(kKeyRefinedCapacityCl, r.capacity_cl),
      number(kKeyRefinedCapacityLowCl, r.capacity_low_cl),
      number(kKeyRefinedCapacityHighCl, r.capacity_high_cl),
      number(kKeyRefinedSolidCl, r.solid_cl),
      number(kKeyRefinedSolidLowCl, r.solid_low_cl),
      number(kKeyRefinedSolidHighCl, r.solid_high_cl),
      number(kKeyRefinedLiquidHeightCm, r.liquid_height_cm),
      number(kKeyRefinedTotalHeightCm, r.total_height_cm),
      number(kKeyRefinedOpeningCm, r.opening_cm),
      number(kKeyRefinedRimCm, r.rim_cm),
      number(kKeyRefinedMaxDiameterCm, r.max_diameter_cm),
      number(kKeyRefinedBaseCm, r.base_cm),
      text(kKeyConfidence,
           refined.attempted ? std::string(profile::ConfidenceName(r.confidence)) : "check"),
      text(kKeyWarnings, refined.attempted ? warnings : ""),
      text(kKeyOverlayImage, refined.overlay_image),
  };
}

std::string OverlayImageName(std::string_view water_image) {
  std::string name(water_image);
  // Only the part up to the first '/' and from the last '.' on is removed: "eau/007-vase.jpg"
  // gives "007-vase", then "overlay/007-vase.png". A name with no dot is kept whole.
  const size_t slash = name.find('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return std::string(kOverlayFolder) + "/" + name + ".png";
}

ProfileRecord MeasureProfileRecord(const cv::Mat& drawing, profile::ProfileParams params,
                                   const ProfileOptions& options) {
  ProfileRecord refined;
  // `skipped` is set before the early return, so a skipped record keeps it. An empty drawing
  // returns with attempted still false.
  refined.skipped = options.skip;
  if (drawing.empty() || options.skip) return refined;
  refined.attempted = true;
  // The options override what `params` says; `params` is a copy, so the caller's value stays
  // unchanged.
  params.surface = options.surface;
  params.wall_cm = options.wall_cm;
  params.base_cm = options.base_cm;
  refined.result = profile::MeasureProfile(drawing, params);
  return refined;
}

void AddDoubt(profile::ProfileResult* result, std::string_view code) {
  // The warning is never added twice, but the confidence becomes check even when it was already
  // there.
  if (!result->HasWarning(code)) result->warnings.emplace_back(code);
  result->confidence = profile::Confidence::kCheck;
}

void HoldAgainstTool(ProfileRecord* refined, int category, std::optional<double> tool_cl) {
  profile::ProfileResult& r = refined->result;
  // Returns with nothing changed when there is no measurement or no positive tool value.
  if (!refined->attempted || !r.measured || !tool_cl || *tool_cl <= 0) return;
  // In category 3 the tool's value is compared with the solid volume, otherwise with the capacity.
  const double mine = category == 3 ? r.solid_cl : r.capacity_cl;
  // `mine` must be finite and positive before it is used as a divisor.
  if (std::isfinite(mine) && mine > 0 && std::abs(*tool_cl / mine - 1) > kToolDisagreement) {
    r.warnings.emplace_back(profile::kWarnDisagreesWithTool);
    // The tools' fixed scans go wrong on ink they do not expect; with no
    // such ink seen, a disagreement is a reason for doubt.
    if (!r.HasWarning(profile::kWarnInkIgnored) && !r.HasWarning(profile::kWarnSkewCorrected) &&
        !r.HasWarning(profile::kWarnThickPen)) {
      r.confidence = profile::Confidence::kCheck;
    }
  }
}

void WriteOverlay(ProfileRecord* refined, const cv::Mat& drawing, const std::filesystem::path& out,
                  const std::string& overlay_name) {
  profile::ProfileResult& r = refined->result;
  if (refined->attempted && !overlay_name.empty()) {
    try {
      const cv::Mat overlay = profile::DrawOverlay(drawing, r);
      std::string name = overlay_name;
      // total() is rows times cols. 4000×4000 = 16,000,000 stays PNG; 4000×4001 becomes JPEG.
      const bool png = static_cast<double>(overlay.total()) <= kLargestPngPixels;
      // "overlay/007-vase.png" becomes "overlay/007-vase.jpg".
      if (!png) name = name.substr(0, name.rfind('.')) + ".jpg";
      std::vector<uchar> bytes;
      if (png) {
        cv::imencode(".png", overlay, bytes, {cv::IMWRITE_PNG_COMPRESSION, 3});
      } else {
        cv::imencode(".jpg", overlay, bytes, {cv::IMWRITE_JPEG_QUALITY, 90});
      }
      // The part from the first '/' to the last '.' is kept: "overlay/007-vase.png" gives
      // "/007-vase", then "overlay/thumbs/007-vase.jpg".
      const std::string thumbnail_name =
          std::string(kOverlayThumbnailFolder) +
          name.substr(name.find('/'), name.rfind('.') - name.find('/')) + ".jpg";
      // The record names the images only when both writes succeed. An overlay written without its
      // thumbnail stays on disk unnamed.
      if (WriteWhole(out / name, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                  bytes.size())) == WriteOutcome::kWritten &&
          WriteWhole(out / thumbnail_name, ThumbnailJpeg(overlay, kOverlayThumbnailQuality)) ==
              WriteOutcome::kWritten) {
        refined->overlay_image = name;
        refined->overlay_thumbnail = thumbnail_name;
      }
    } catch (const std::exception&) {
      // No overlay: the values stand without it.
    }
  }
  // The masks of the drawing's size served the overlay only: a batch keeps
  // every record, and must not keep them.
  r.geometry = {};
}

}  // namespace orvello::batch
