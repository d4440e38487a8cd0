// Conversions of computed doubles to int32 that are defined for every input:
// scores, means and percentages come from measured rates and from stored
// documents, so a value may be huge, infinite or not a number.

#ifndef TARVO_SATURATED_CAST_H_
#define TARVO_SATURATED_CAST_H_

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvo {

// `value` truncated toward zero; values beyond the int32 range give its
// nearest end, NaN gives 0.
inline int32_t saturated_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace tarvo

#endif  // TARVO_SATURATED_CAST_H_
