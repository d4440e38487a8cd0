/*
 * Pure arithmetic behind layout.h. Layout scaling multiplies in single precision, truncates toward
 * zero and holds results to the int range. Dialog units are multiplied in 64 bits and rounded half
 * away from zero before the same clamping.
 */
#include "tarvo/windows/ui/layout.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ui {
namespace {

// 1/96 as the single-precision constant the layout has always used.
constexpr float kUnitsPerDpi = 0.010416667f;

// Converting an out-of-range float to int is undefined in C++, so NaN and values beyond the int
// range are settled first. The float form of INT_MAX is 2^31, which the >= test catches.
int truncate_to_int(float value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (value <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// An int times an int always fits in int64_t, so only the final result needs clamping; divisor is
// 4 or 8.
int scale_dialog_units(int units, int base, int divisor) {
  int64_t scaled = static_cast<int64_t>(units) * base;
  // For example, 225 * 6 = 1350 gives (1350 + 2) / 4 = 338, and -1350 gives -338, which mirrors
  // the positive case.
  int64_t rounded = scaled >= 0 ? (scaled + divisor / 2) / divisor : -((-scaled + divisor / 2) / divisor);
  if (rounded > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (rounded < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

}  // namespace

Scale scale_for_dpi(int dpi_x, int dpi_y) {
  Scale scale;
  // For example, 144 dpi gives 144 * 0.010416667 = 1.5; a dpi of 0 or less keeps the default 1.0.
  if (dpi_x > 0) scale.x = static_cast<float>(dpi_x) * kUnitsPerDpi;
  if (dpi_y > 0) scale.y = static_cast<float>(dpi_y) * kUnitsPerDpi;
  return scale;
}

Rect to_pixels(const Rect& units, Scale scale, int ribbon_height) {
  // The ribbon is added before truncation, so only y is offset and the sum is truncated once.
  return {truncate_to_int(scale.x * static_cast<float>(units.x)),
          truncate_to_int(scale.y * static_cast<float>(units.y) + static_cast<float>(ribbon_height)),
          truncate_to_int(scale.x * static_cast<float>(units.width)),
          truncate_to_int(scale.y * static_cast<float>(units.height))};
}

Size dialog_units_to_pixels(Size units, int base_x, int base_y) {
  // A dialog unit is a quarter of the base width across and an eighth of the base height down.
  return {scale_dialog_units(units.width, base_x, 4), scale_dialog_units(units.height, base_y, 8)};
}

Point centred_origin(const Rect& area, Size size) {
  Point origin{area.x, area.y};
  // Integer halving rounds down, so an odd slack leaves the extra pixel on the right or bottom. A
  // size at or above the area size keeps the area's origin.
  if (size.width < area.width) origin.x += (area.width - size.width) / 2;
  if (size.height < area.height) origin.y += (area.height - size.height) / 2;
  return origin;
}

}  // namespace ui
