// What the stage page tells the stage loop: body boxes, the open pet menu, a
// held companion, the game-round lease. Each record sits behind its own lock,
// held only to copy, check or replace values and never with the other one.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace bramble::stage {

// [x0, x1, y0, y1] in page points, x0 <= x1 and y0 <= y1.
struct Box {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool operator==(const Box&) const = default;
};

inline constexpr std::size_t kMaxRects = 8;
inline constexpr std::size_t kMaxTagZones = 48;
inline constexpr std::uint64_t kLeaseRenewMs = 900;
inline constexpr std::uint64_t kLeaseGraceMs = 2000;
inline constexpr std::uint64_t kLeaseCapMs = 300000;

struct StageState {
  bool menu_shown = false;
  Box menu_box;
  std::vector<Box> rects;
  std::uint64_t menu_serial = 0;
  bool grab = false;
  bool poll = false;
  bool ready = false;
  // Counts the page's `ready` messages: a page loaded again in the same
  // window says ready once more and needs everything sent again.
  std::uint64_t ready_count = 0;
  bool operator==(const StageState&) const = default;
};

struct TagLease {
  bool active = false;
  std::uint64_t start_ms = 0;
  std::vector<Box> zones;
  bool app_seen = false;
  std::uint32_t app_pid = 0;
  std::uint64_t deadline_ms = 0;
  std::uint64_t last_renew_ms = 0;
  bool over = false;
  bool operator==(const TagLease&) const = default;
};

// A record and its lock.
template <typename T>
class Guarded {
 public:
  T copy() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  template <typename F>
  auto with(F&& fn) {
    std::lock_guard lock(mu_);
    return fn(value_);
  }
  void replace(T v) {
    std::lock_guard lock(mu_);
    value_ = std::move(v);
  }

 private:
  mutable std::mutex mu_;
  T value_{};
};

Guarded<StageState>& stage_state();
Guarded<TagLease>& tag_lease();

// Milliseconds since the first call, on a monotonic clock.
std::uint64_t now_ms();

std::optional<Box> parse_box(const nlohmann::json& v);
// All or nothing: the first bad element fails the whole list.
std::optional<std::vector<Box>> parse_box_list(const nlohmann::json& array);

}  // namespace bramble::stage
