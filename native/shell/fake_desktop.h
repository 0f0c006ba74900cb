// The in-memory desktop for tests: a window stack, pointer, idle and input
// readings, monitors and theme that the test sets; every query can be made to
// fail. Counts the window queries so that tests see what was looked at.
#pragma once

#include <map>

#include "shell/desktop.h"

namespace bramble::shell {

class FakeDesktop final : public Desktop {
 public:
  struct Win {
    NativeWindow id = 0;
    TopWindowInfo info;
    std::optional<FrameBounds> frame;
  };

  FakeDesktop();

  // ---- what tests set ----
  std::vector<Win> stack;  // front to back
  std::optional<ActiveWindow> active;
  std::optional<PointerState> pointer_state = PointerState{};
  std::optional<std::uint64_t> idle = 0;
  // The last-input reading; none makes last_input fail.
  std::optional<std::uint32_t> last_input_tick = 0;
  std::uint32_t now_tick = 100000;
  std::vector<MonitorInfo> monitor_list;
  std::optional<bool> dark = false;
  bool composited = true;
  // The pointer query throws (a failing tick).
  bool pointer_throws = false;

  // A plain application window of another process, visible, titled.
  static Win app_window(NativeWindow id, FrameBounds frame, std::uint32_t pid = 4242);
  int info_queries = 0;

  // ---- Desktop ----
  std::vector<NativeWindow> window_stack() override;
  std::optional<TopWindowInfo> window_info(NativeWindow id) override;
  std::optional<FrameBounds> frame_bounds(NativeWindow id) override;
  std::optional<ActiveWindow> active_window() override { return active; }
  std::optional<PointerState> pointer() override;
  std::optional<std::uint64_t> idle_ms() override { return idle; }
  std::optional<LastInput> last_input() override;
  std::vector<MonitorInfo> monitors() override { return monitor_list; }
  std::optional<bool> dark_mode() override { return dark; }
  bool compositing() override { return composited; }

 private:
  const Win* find(NativeWindow id) const;
};

}  // namespace bramble::shell
