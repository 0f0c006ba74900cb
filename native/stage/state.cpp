/*
 * Holds the process-wide stage and lease records, the stage clock and the parsers that turn JSON
 * into boxes.
 */
#include "stage/state.h"

#include <chrono>
#include <cmath>

namespace bramble::stage {

Guarded<StageState>& stage_state() {
  static Guarded<StageState> s;
  return s;
}

Guarded<TagLease>& tag_lease() {
  static Guarded<TagLease> s;
  return s;
}

std::uint64_t now_ms() {
  static const auto start = std::chrono::steady_clock::now();
  const auto d = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// The order is x0, x1, y0, y1, not corner pairs: [0, 10, 5, 20] spans x 0 to 10 and y 5 to 20,
// while [10, 0, 5, 20] is refused. Equal edges pass.
std::optional<Box> parse_box(const nlohmann::json& v) {
  if (!v.is_array() || v.size() != 4) return std::nullopt;
  double n[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!v[i].is_number()) return std::nullopt;
    n[i] = v[i].get<double>();
    if (!std::isfinite(n[i])) return std::nullopt;
  }
  if (n[0] > n[1] || n[2] > n[3]) return std::nullopt;
  return Box{n[0], n[1], n[2], n[3]};
}

std::optional<std::vector<Box>> parse_box_list(const nlohmann::json& array) {
  // An empty array is valid and gives an empty list, which callers must tell from none.
  if (!array.is_array()) return std::nullopt;
  std::vector<Box> out;
  out.reserve(array.size());
  for (const auto& e : array) {
    auto b = parse_box(e);
    if (!b) return std::nullopt;
    out.push_back(*b);
  }
  return out;
}

}  // namespace bramble::stage
