#include "perches/numbers.h"

#include <charconv>

namespace bramble::perches {

std::optional<std::string> format_point(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // Rounds the exact binary value, ties to even, and always writes a point:
  // printf would follow the user's locale, which the toolkit sets at start.
  char buf[320];  // the largest double has 309 digits before the point
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  if (r.ec != std::errc{}) return std::nullopt;
  return std::string(buf, r.ptr);
}

std::optional<std::string> format_points(const std::vector<double>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto p = format_point(values[i]);
    if (!p) return std::nullopt;
    if (i > 0) out += ',';
    out += *p;
  }
  return out;
}

}  // namespace bramble::perches
