// The profile readers over arbitrary text: the first byte chooses the form
// (CSV, SVG, DXF), the rest is the file. Whatever the bytes, the reader
// returns (no abort, no hang, no sanitizer report); a profile it reads
// holds only finite coordinates, radii not negative, and says no error; the
// profile's measurement gives no infinite value; the profile written in
// each form reads back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/exchange.h"
#include "fuzz_case.h"

namespace orvello::fuzz {
namespace {

using exchange::Format;

void RequireFinite(const exchange::VesselProfile& profile, std::string_view what) {
  for (const auto* wall : {&profile.inner, &profile.outer}) {
    for (const exchange::ProfilePoint& p : *wall) {
      Require(std::isfinite(p.height_cm) && std::isfinite(p.radius_cm) && p.radius_cm >= 0, what);
    }
  }
}

void NotInfinite(double value, std::string_view what) { Require(!std::isinf(value), what); }

void ReadBytes(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  static constexpr Format kFormats[] = {Format::kCsv, Format::kSvg, Format::kDxf};
  const Format format = kFormats[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const exchange::Imported imported = exchange::Import(text, format);
  Require(imported.ok == imported.error.empty(), "an error exactly when not read");
  if (!imported.ok) return;
  RequireFinite(imported.profile, "a profile read holds finite coordinates, radii >= 0");
  static constexpr int kFills[] = {100, 90, 80};
  const exchange::ProfileMeasure m = exchange::MeasureVesselProfile(imported.profile, kFills);
  for (const double v :
       {m.capacity_cl, m.solid_cl, m.body_cl, m.weight_g, m.full_weight_g, m.liquid_height_cm,
        m.total_height_cm, m.opening_cm, m.rim_cm, m.max_diameter_cm, m.base_cm}) {
    NotInfinite(v, "a measured value is finite or NaN");
  }
  for (const Format out : kFormats) {
    const exchange::Imported again = exchange::Import(exchange::Export(imported.profile, out), out);
    Require(again.ok, "a profile written reads back");
    Require(again.profile.inner.size() == imported.profile.inner.size() &&
                again.profile.outer.size() == imported.profile.outer.size(),
            "a profile written reads back with its points");
  }
}

}  // namespace
}  // namespace orvello::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvello::fuzz::ReadBytes(data, size);
  return 0;
}
