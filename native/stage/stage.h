// The stage thread: the transparent stage window over the primary monitor and
// its 50 ms loop. The loop is a steppable object (StageLoop::tick is one tick
// without its sleep) on an injected clock, so that tests step it tick by tick
// on the fake shell and the fake desktop.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/desktop.h"
#include "shell/shell.h"
#include "stage/state.h"

namespace bramble::stage {

// Incremented once per stage window made; a change means a new window.
extern std::atomic<std::uint64_t> stage_generation;
// True while the loop keeps the bar hidden for a Play Tag round.
extern std::atomic<bool> team_hidden_by_stage;

inline constexpr std::string_view kStageLabel = "stage";

// The primary monitor the current stage window was made for.
struct MonitorKey {
  bool set = false;
  std::int64_t x = 0, y = 0;
  std::uint64_t width = 0, height = 0;
  std::int64_t scale_milli = 0;
  bool operator==(const MonitorKey&) const = default;
};
MonitorKey monitor_key_of(const shell::MonitorInfo& m);

// What tells a key press from pointer movement.
struct InputTracker {
  enum State { NeverSampled, Reset, Sampled } state = NeverSampled;
  double last_x = 0, last_y = 0;
  bool key_seen = false;
  std::uint32_t key_tick = 0;
  bool input_seen = false;
  std::uint32_t last_input_tick = 0;
  std::uint32_t start_tick = 0;
  int last_primary = 0;  // 0 or 1; 2 = unknown
  // Left 1, right 2 at the last sample; -1 = unknown. A right press (the pet
  // menu's) leaves the primary as it was, yet is no key.
  int last_buttons = 0;
};

// The stage window and the primary monitor, read together; physical pixels.
struct StageGeometry {
  double win_x = 0, win_y = 0, win_w = 0, win_h = 0;
  double work_x = 0, work_y = 0, work_w = 0, work_h = 0;
  double scale = 1;
  int seam_left = 0, seam_right = 0;
  double s() const { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }
  double w() const { return win_w / s(); }
  double h() const { return win_h / s(); }
};

// "window.stageScreen && stageScreen({...})"; none when it cannot be written.
std::optional<std::string> stage_screen_call(const StageGeometry& g);

// 1 for each side where another monitor that overlaps the primary vertically
// touches it (within one pixel).
std::pair<int, int> monitor_seams(const shell::MonitorInfo& primary, const std::vector<shell::MonitorInfo>& all);

// The loop's memory across ticks.
struct StageLoopState {
  std::uint64_t tick = 0;
  std::optional<std::uint64_t> seen_generation;
  std::optional<StageGeometry> geometry;
  std::optional<std::string> screen_call;  // made with the geometry
  struct Sent {
    std::string cast, screen, windows, dark, arena;
  } sent;
  double last_x = NAN, last_y = NAN;
  int last_primary_sent = -1;  // unknown
  bool click_through = true;
  int let_go_count = 0;
  bool menu_capture = false;
  std::optional<std::uint64_t> last_menu_serial;  // none: no menu shown last tick
  bool candidates_found = false;
  bool round_running = false;
  std::uint64_t seen_ready_count = 0;
};

class StageLoop {
 public:
  // now: the stage clock (now_ms); own_pid: this process.
  StageLoop(shell::Shell& shell, shell::Desktop& desktop, std::function<std::uint64_t()> now, std::uint32_t own_pid);

  // One tick, without the 50 ms sleep in front of it.
  void tick();

  const StageLoopState& memory() const { return m_; }
  const InputTracker& input_tracker() const { return input_; }
  const MonitorKey& monitor_key() const { return key_; }

 private:
  struct Pointer {
    double x = 0, y = 0;
    shell::PointerState raw;
  };

  void create_window();
  void forget_sent();
  // False when the monitor changed and the window is being closed.
  bool read_geometry(shell::WindowId win);
  std::optional<shell::MonitorInfo> primary_monitor();
  void send(shell::WindowId win, const std::string& text);
  void send_cached(shell::WindowId win, std::string& cache, std::string text);
  void sends(shell::WindowId win, const std::vector<std::string>& out, const std::optional<Pointer>& p, bool poll);
  bool arena_in_front();
  void round_changes(bool running);

  shell::Shell& shell_;
  shell::Desktop& desktop_;
  std::function<std::uint64_t()> now_;
  std::uint32_t own_pid_;
  StageLoopState m_;
  MonitorKey key_;
  InputTracker input_;
  bool hook_registered_ = false;
  std::string last_open_error_;
};

// Has the stage window closed on the UI thread and forgets what its page said.
void close_stage(shell::Shell& shell);

// Starts the stage thread on the shell's desktop. Once, from set-up.
void spawn_stage_thread(shell::Shell& shell);

}  // namespace bramble::stage
