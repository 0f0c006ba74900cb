// Number writers of the stage's page calls and the one float-to-integer
// conversion every native caller uses.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace bramble::perches {

// Exactly one digit after the point, rounded to the nearest tenth of the
// exact binary value with ties to even (47.25 gives "47.2"); none for NaN or
// an infinity.
std::optional<std::string> format_point(double v);
// The numbers joined by ","; none when any is not finite.
std::optional<std::string> format_points(const std::vector<double>& values);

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

}  // namespace bramble::perches
