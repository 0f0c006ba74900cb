/*
 * Answers desktop queries straight from public fields at the moment of the call, so a test can
 * change a reading between two calls. Window lookups scan the stack from the front, and an id that
 * is not in it gives nullopt.
 */
#include "shell/fake_desktop.h"

#include <stdexcept>

namespace bramble::shell {

FakeDesktop::FakeDesktop() {
  monitor_list.push_back(MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, "FAKE-1"});
}

FakeDesktop::Win FakeDesktop::app_window(NativeWindow id, FrameBounds frame, std::uint32_t pid) {
  Win w;
  w.id = id;
  w.info.visible = true;
  w.info.title_length = 5;
  w.info.pid = pid;
  w.frame = frame;
  return w;
}

const FakeDesktop::Win* FakeDesktop::find(NativeWindow id) const {
  for (const Win& w : stack) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

std::vector<NativeWindow> FakeDesktop::window_stack() {
  std::vector<NativeWindow> out;
  out.reserve(stack.size());
  for (const Win& w : stack) out.push_back(w.id);
  return out;
}

std::optional<TopWindowInfo> FakeDesktop::window_info(NativeWindow id) {
  // Counted before the lookup, so a query for an unknown id counts too.
  ++info_queries;
  const Win* w = find(id);
  if (w == nullptr) return std::nullopt;
  return w->info;
}

std::optional<FrameBounds> FakeDesktop::frame_bounds(NativeWindow id) {
  const Win* w = find(id);
  // A known window whose frame is unset gives nullopt as well.
  if (w == nullptr) return std::nullopt;
  return w->frame;
}

std::optional<PointerState> FakeDesktop::pointer() {
  if (pointer_throws) throw std::runtime_error("pointer query failed");
  return pointer_state;
}

std::optional<LastInput> FakeDesktop::last_input() {
  if (!last_input_tick) return std::nullopt;
  // Both ticks go out together, so the caller can take the difference: 100000 - 0 with the
  // defaults.
  return LastInput{*last_input_tick, now_tick};
}

}  // namespace bramble::shell
