#include "perches/numbers.h"

#include <cstdio>

namespace bramble::perches {

std::optional<std::string> format_point(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  // glibc's printf rounds the exact binary value, ties to even.
  char buf[48];
  const int n = std::snprintf(buf, sizeof buf, "%.1f", v);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.1f", v);
    big.resize(static_cast<std::size_t>(n));
    return big;
  }
  return std::string(buf, static_cast<std::size_t>(n));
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
