/*
 * Turns measured row segments into a DiscProfile, putting each row in its slab counted up from the
 * floor; any slab no row reaches keeps kNoRow.
 */
#include "common/discs.h"

namespace orvello {
namespace {

constexpr double kNoRow = -1;

}  // namespace

DiscProfile SectionProfile(const std::vector<Segment>& rows, int floor_row, int height,
                           double disc_sum, double pixel_size) {
  DiscProfile profile{pixel_size, disc_sum, height, {}};
  for (const Segment& row : rows) {
    // Example: with floor_row 100, a row at y 97 goes to slab 2.
    const size_t slab = static_cast<size_t>(floor_row - row.first.y - 1);
    // Rows may come in any order. The vector grows to one past the highest slab seen, and new
    // slabs are filled with kNoRow, so its size need not match `height`.
    if (profile.radii.size() <= slab) profile.radii.resize(slab + 1, kNoRow);
    profile.radii[slab] = row.length();
  }
  return profile;
}

DiscProfile SilhouetteProfile(const std::vector<Segment>& rows, int first_row, int last_row,
                              double disc_sum, double pixel_size) {
  DiscProfile profile{pixel_size, disc_sum, last_row - first_row + 1, {}};
  // Presetting every slab gives exactly `height` entries, so a row at last_row lands in slab 0.
  profile.radii.assign(static_cast<size_t>(profile.height), kNoRow);
  for (const Segment& row : rows) {
    profile.radii[static_cast<size_t>(last_row - row.first.y)] = row.length() * 0.5;
  }
  return profile;
}

}  // namespace orvello
