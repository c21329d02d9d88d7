/*
 * Recognises manifest rows that name a profile file, reads and measures such a file into a
 * ProfileRecord, weighs a measured profile's clay body, exports its walls in the chosen formats,
 * and joins the run's parameters into one text. MeasureProfileFile yields the result that Weigh
 * and ExportProfile take afterwards. Both of these give back NaN values or an empty list when the
 * result is not measured. A failure to find or read a file is reported twice: as the caller's
 * error text and as the result's refusal.
 */
#include "batch/exchange.h"

#include <cctype>
#include <cmath>

#include "batch/output.h"
#include "common/safe_file.h"

namespace orvello::batch {

bool IsProfileCategory(std::string_view category) {
  // Blanks are trimmed at both ends before the length check, so " Profile " matches and "profiles"
  // fails on length. The casts keep bytes above 127 from reaching isspace and tolower as negative
  // values, which those functions do not accept.
  while (!category.empty() && std::isspace(static_cast<unsigned char>(category.front()))) {
    category.remove_prefix(1);
  }
  while (!category.empty() && std::isspace(static_cast<unsigned char>(category.back()))) {
    category.remove_suffix(1);
  }
  if (category.size() != kProfileCategory.size()) return false;
  for (size_t i = 0; i < category.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(category[i])) != kProfileCategory[i]) return false;
  }
  return true;
}

std::string ParametersText(const Provenance& provenance) {
  std::string text;
  for (const auto& [name, value] : provenance.parameters) {
    // The separator goes before every entry but the first. Parameters density=2 and export=csv in
    // that order give "density=2; export=csv"; no parameters give an empty text.
    if (!text.empty()) text += "; ";
    text += name + "=" + value;
  }
  return text;
}

Exchanged Weigh(const profile::ProfileResult& result, bool has_section, double density) {
  Exchanged e;
  // Without a measurement or a wall section, all three values keep their NaN defaults.
  if (!result.measured || !has_section) return e;
  e.body_cl = exchange::BodyVolumeCl(result.inner, result.outer);
  // A non-finite body volume leaves both weights NaN rather than carrying it into them.
  if (std::isfinite(e.body_cl)) {
    std::tie(e.weight_g, e.full_weight_g) =
        exchange::Weights(e.body_cl, result.capacity_cl, density);
  }
  return e;
}

std::vector<std::string> ExportProfile(const profile::ProfileResult& result,
                                       const std::filesystem::path& out, const std::string& stem,
                                       const ExchangeOptions& options) {
  std::vector<std::string> written;
  // One wall with at least two points is enough to export.
  if (!result.measured || (result.inner.size() < 2 && result.outer.size() < 2)) return written;
  const exchange::VesselProfile vessel{result.inner, result.outer};
  for (const exchange::Format format : options.export_formats) {
    const std::string name = stem + "." + std::string(exchange::FormatName(format));
    // Only writes reported as kWritten are listed; a failed format is left out and the later
    // formats are still tried.
    if (WriteWhole(out / name, exchange::Export(vessel, format)) == WriteOutcome::kWritten) {
      written.push_back(name);
    }
  }
  return written;
}

ProfileRecord MeasureProfileFile(const Job& job, const std::vector<int>& fill_percents,
                                 std::string* error) {
  ProfileRecord refined;
  refined.attempted = true;
  // The error code is dropped, so an existence check that itself fails is reported as a missing
  // file.
  std::error_code ignored;
  if (!std::filesystem::exists(job.path, ignored)) {
    *error = "No profile file " + job.path.string();
    refined.result.refusal = *error;
    return refined;
  }
  const exchange::Imported imported = exchange::ReadProfileFile(job.path.string());
  // The caller's error gets the path prefix, while the refusal keeps only the library's message.
  if (!imported.ok) {
    *error = "Cannot read the profile " + job.path.string() + ": " + imported.error;
    refined.result.refusal = imported.error;
    return refined;
  }
  const exchange::ProfileMeasure measure =
      exchange::MeasureVesselProfile(imported.profile, fill_percents);
  refined.result = exchange::AsProfileResult(imported.profile, measure);
  return refined;
}

}  // namespace orvello::batch
