// What the stage loop reads of the desktop besides our own windows: the other
// applications' top-level windows, the active window, pointer and buttons,
// idle time and input activity, monitors with their work areas, dark mode.
// Two backends: X11 (EWMH properties on a connection of its own) and a fake.
//
// One Desktop is used by one thread at a time; no X11 type crosses here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.h"
#include "shell/shell.h"

namespace bramble::shell {

// Another application's top-level window, as the desktop knows it.
using NativeWindow = std::uint64_t;

struct TopWindowInfo {
  bool visible = false;    // mapped
  bool minimized = false;  // hidden by the window manager
  std::size_t title_length = 0;
  bool tool = false;     // a utility, menu, splash or other helper window
  bool shell = false;    // the desktop itself or a dock/panel
  std::uint32_t pid = 0;  // 0 when the window does not say
  bool cloaked = false;   // on another virtual desktop
};

// The frame as the user sees it (decorations in, client-side shadows out),
// physical pixels, y down, right and bottom exclusive.
struct FrameBounds {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FrameBounds&) const = default;
};

// One window's attributes and frame, read together.
struct WindowReading {
  NativeWindow id = 0;
  std::optional<TopWindowInfo> info;
  std::optional<FrameBounds> frame;
};

struct ActiveWindow {
  NativeWindow id = 0;
  std::uint32_t pid = 0;  // 0 when unknown
};

struct PointerState {
  Point at;             // physical pixels
  bool left = false;    // physical buttons, as pressed
  bool right = false;
  bool primary = false;  // left, or right when the buttons are swapped
};

// The 32-bit millisecond tick of the last user input and the current one, on
// one clock.
struct LastInput {
  std::uint32_t last = 0;
  std::uint32_t now = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // Top-level client windows, front to back.
  virtual std::vector<NativeWindow> window_stack() = 0;
  // None when the window is gone or cannot be read.
  virtual std::optional<TopWindowInfo> window_info(NativeWindow id) = 0;
  virtual std::optional<FrameBounds> frame_bounds(NativeWindow id) = 0;
  // Both for each window, in order; a backend may ask for them all at once.
  virtual std::vector<WindowReading> read_windows(const std::vector<NativeWindow>& ids);
  virtual std::optional<ActiveWindow> active_window() = 0;

  virtual std::optional<PointerState> pointer() = 0;
  virtual std::optional<std::uint64_t> idle_ms() = 0;
  virtual std::optional<LastInput> last_input() = 0;

  // Work areas per monitor (without the docks that sit on it).
  virtual std::vector<MonitorInfo> monitors() = 0;
  virtual std::optional<bool> dark_mode() = 0;
  // Whether a compositing manager runs: without one a transparent window is
  // an opaque black cover.
  virtual bool compositing() = 0;
  // Called now and then even while nothing is read: a backend that is told
  // of changes takes note of them here, so that nothing piles up unread.
  virtual void keep_up() {}
};

// The X11 backend: its own connection to $DISPLAY. Dark mode is the desktop
// portal's colour scheme, else what toolkit_prefers_dark says (the toolkit
// theme's prefer-dark, read on the UI thread by the caller's function).
Result<std::unique_ptr<Desktop>> make_x11_desktop(
    std::function<std::optional<bool>()> toolkit_prefers_dark = {});

// A dock's reserved strips (_NET_WM_STRUT_PARTIAL, or the older
// _NET_WM_STRUT as full-length strips) in root coordinates.
struct Strut {
  std::int64_t left = 0, right = 0, top = 0, bottom = 0;
  std::int64_t left_start_y = 0, left_end_y = 0;
  std::int64_t right_start_y = 0, right_end_y = 0;
  std::int64_t top_start_x = 0, top_end_x = 0;
  std::int64_t bottom_start_x = 0, bottom_end_x = 0;
};

// The monitor's area less every strip that reaches it; the root is
// root_width by root_height.
Rect work_area(const Rect& monitor, const std::vector<Strut>& struts, std::int64_t root_width,
               std::int64_t root_height);

// The last-input tick from an idle reading: `now` − idle, kept at `previous`
// while the two differ by no more than `tolerance` ms, so that the jitter of
// two clocks read one after the other never looks like new input.
std::uint32_t steady_last_input(std::optional<std::uint32_t> previous, std::uint32_t now, std::uint64_t idle,
                                std::uint32_t tolerance);

}  // namespace bramble::shell
