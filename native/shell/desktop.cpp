/*
 * Holds the desktop arithmetic that needs no window system: a monitor's area less its docks, and a
 * last-input tick that ignores clock jitter. It also has the default window reading, which asks a
 * backend for one window after another.
 */
#include "shell/desktop.h"

#include <algorithm>

namespace bramble::shell {

Rect work_area(const Rect& monitor, const std::vector<Strut>& struts, std::int64_t root_width,
               std::int64_t root_height) {
  std::int64_t x0 = monitor.x, y0 = monitor.y;
  std::int64_t x1 = x0 + monitor.width, y1 = y0 + monitor.height;
  // A strip reaches the monitor when its span overlaps the monitor's side.
  auto spans = [](std::int64_t a0, std::int64_t a1, std::int64_t m0, std::int64_t m1) {
    // The strip's end is inclusive, the monitor's is not: a strip over 0 to 1919 misses a monitor
    // that starts at 1920.
    return a0 < m1 && m0 <= a1;
  };
  for (const Strut& s : struts) {
    if (s.left > 0 && spans(s.left_start_y, s.left_end_y, monitor.y, monitor.y + monitor.height)) {
      x0 = std::max(x0, s.left);
    }
    if (s.right > 0 && spans(s.right_start_y, s.right_end_y, monitor.y, monitor.y + monitor.height)) {
      // Strip widths count from the root's edge, not the monitor's: a root of 3840 and a right
      // strip of 50 give a limit of 3790.
      x1 = std::min(x1, root_width - s.right);
    }
    if (s.top > 0 && spans(s.top_start_x, s.top_end_x, monitor.x, monitor.x + monitor.width)) {
      y0 = std::max(y0, s.top);
    }
    if (s.bottom > 0 && spans(s.bottom_start_x, s.bottom_end_x, monitor.x, monitor.x + monitor.width)) {
      y1 = std::min(y1, root_height - s.bottom);
    }
  }
  // A strip wider than the monitor leaves nothing, never a negative size.
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  return Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

std::uint32_t steady_last_input(std::optional<std::uint32_t> previous, std::uint32_t now, std::uint64_t idle,
                                std::uint32_t tolerance) {
  // Unsigned wrap is intended: now 100 and idle 300 give 4294967096, a tick from before the
  // counter wrapped.
  const auto fresh = static_cast<std::uint32_t>(now - static_cast<std::uint32_t>(idle));
  if (!previous) return fresh;
  const auto diff = static_cast<std::int32_t>(fresh - *previous);
  // With previous 1000 and tolerance 50, a fresh 1030 still gives 1000, while 1060 is taken as new
  // input.
  if (diff >= -static_cast<std::int32_t>(tolerance) && diff <= static_cast<std::int32_t>(tolerance)) return *previous;
  return fresh;
}

}  // namespace bramble::shell

namespace bramble::shell {

std::vector<WindowReading> Desktop::read_windows(const std::vector<NativeWindow>& ids) {
  std::vector<WindowReading> out;
  out.reserve(ids.size());
  for (NativeWindow id : ids) {
    WindowReading r{id, window_info(id), std::nullopt};
    if (r.info) r.frame = frame_bounds(id);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace bramble::shell
