// Other applications' top-level windows as perches: the enumeration front to
// back with its filters and its cap, and the conversion of each window into
// the stage's page points (origin bottom-left, y up).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "shell/desktop.h"

namespace bramble::perches {

inline constexpr std::size_t kMaxCandidates = 200;

// Physical desktop pixels, y down.
struct PerchCandidate {
  std::int64_t hwnd = 0;
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PerchCandidate&) const = default;
};

struct PerchContext {
  std::uint32_t own_pid = 0;
  // Our own windows, also when their pid does not say so.
  std::unordered_set<shell::NativeWindow> own_windows;
  std::vector<PerchCandidate> list;
};

// Looks at one window of the enumeration and appends it when a companion can
// use it; false once the list is full and the enumeration should stop.
bool perch_window_filter(const shell::WindowReading& window, PerchContext& ctx);

// The whole enumeration, front to back, at most kMaxCandidates.
std::vector<PerchCandidate> enumerate_perch_candidates(shell::Desktop& desktop, std::uint32_t own_pid,
                                                       std::unordered_set<shell::NativeWindow> own_windows);

// One perch in page points.
struct PerchWindow {
  std::int64_t id = 0;
  double x0 = 0, x1 = 0, top = 0, bottom = 0;
  std::string app;
};

// Where the stage is: its client area's position (physical), its scale and
// its size in page points.
struct StageFrame {
  double win_x = 0, win_y = 0;
  double s = 1;
  double w = 0, h = 0;
};

// Keeps the candidates of at least 120 by 80 points that touch the stage.
std::vector<PerchWindow> to_perch_windows(const std::vector<PerchCandidate>& candidates, const StageFrame& stage);

// {"id":..,"x0":..,"x1":..,"top":..,"bottom":..,"app":""}; none when a
// coordinate is not finite.
std::optional<std::string> perch_window_text(const PerchWindow& w);

struct PerchReading {
  bool any_candidate = false;  // before the size test
  std::vector<PerchWindow> windows;
};

PerchReading read_perch_windows(shell::Desktop& desktop, const StageFrame& stage, std::uint32_t own_pid,
                                std::unordered_set<shell::NativeWindow> own_windows);

// "window.stageWindows && stageWindows([...])" with every writable perch.
std::string stage_windows_call(const std::vector<PerchWindow>& windows);

}  // namespace bramble::perches
