// The one float-to-integer conversion every native caller uses.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace bramble::shell {

// Rounds half away from zero and saturates at the integer type's range; NaN
// gives 0.
template <typename I>
I saturate_round(double v) {
  static_assert(std::is_integral_v<I>);
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // max() may round up when made a double; anything at or above it is max.
  if (r >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
  if (r <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
  return static_cast<I>(r);
}

}  // namespace bramble::shell
