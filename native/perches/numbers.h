// Number writers of the stage's page calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/numbers.h"

namespace bramble::perches {

// Exactly one digit after the point, rounded to the nearest tenth of the
// exact binary value with ties to even (47.25 gives "47.2"); none for NaN or
// an infinity.
std::optional<std::string> format_point(double v);
// The numbers joined by ","; none when any is not finite.
std::optional<std::string> format_points(const std::vector<double>& values);

using shell::saturate_round;

}  // namespace bramble::perches
