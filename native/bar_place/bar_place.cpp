/*
 * Keeps the bar window placed in the face of four triggers: a placement command, a hand drag, a
 * move from outside and a changed monitor layout. Their paths meet in place_bar_window, which has
 * nothing to work with until team_place has stored a request. Detached threads do the sleeping and
 * polling and pass the window work to the main thread. Three atomics coordinate them: `dragging`
 * holds other placements off, `drag_running` admits one follow thread, and `drag_generation` lets
 * a newer drag retire an older watcher.
 */
#include "bar_place/bar_place.h"

#include <cmath>
#include <mutex>
#include <thread>

#include "shell/paths.h"
#include "stage/roster.h"

namespace bramble::bar_place {
namespace {

// Set by hand drags and by moves from outside. While it is set, team_place stores its request
// without placing, and the layout check only refreshes its cache.
std::atomic<bool> dragging{false};
std::atomic<bool> drag_running{false};
std::atomic<std::uint64_t> drag_generation{0};
std::atomic<bool> layout_watch_started{false};

// The watcher threads never end and read these until the process is gone,
// so they are never destroyed: static destructors at exit must not free them
// under a thread.
std::mutex& timing_mu = *new std::mutex;
BarTiming& timing_value = *new BarTiming;

// Hands out a copy, so the lock is not held while a caller sleeps or runs the data_dir function. A
// drag under way keeps the copy it took at its start.
BarTiming timing() {
  std::lock_guard lock(timing_mu);
  return timing_value;
}

std::optional<std::filesystem::path> data_dir() {
  auto t = timing();
  return t.data_dir ? t.data_dir() : shell::app_data_dir();
}

// The layout at the last look with the bar visible. An empty list means there is nothing to
// compare with, so the next look fills it without moving the bar.
struct LayoutCache {
  std::mutex mu;
  std::vector<MonitorRect> monitors;
};
LayoutCache& layout_cache = *new LayoutCache;

std::optional<shell::Rect> outer_rect(shell::Shell& shell, shell::WindowId w) {
  auto r = shell.window_frame_rect(w);
  if (!r) return std::nullopt;
  return *r;
}

std::optional<PointF> window_centre(shell::Shell& shell, shell::WindowId w) {
  auto r = outer_rect(shell, w);
  if (!r) return std::nullopt;
  return PointF{r->x + r->width / 2.0, r->y + r->height / 2.0};
}

// std::thread throws when the system can't start a thread. The process then ends at once with code
// 101, without running static destructors.
void spawn(std::function<void()> fn) {
  try {
    std::thread(std::move(fn)).detach();
  } catch (const std::system_error&) {
    std::fprintf(stderr, "failed to spawn thread\n");
    std::_Exit(101);
  }
}

// Compares the generation again on the main thread, because a newer drag can begin after this call
// was queued. A failed placement is ignored so that the flag is still cleared.
void replace_bar_if_current(shell::Shell& shell, std::uint64_t g, bool held) {
  if (drag_generation.load() != g) return;  // a newer drag owns the flag
  if (auto bar = shell.find_window("team")) {
    (void)place_bar_window(shell, *bar, window_centre(shell, *bar), held, data_dir());
  }
  dragging = false;
}

// Lets a burst of moves settle into one placement. With the default 300 ms, moves at 0, 100 and
// 200 ms start generations 1, 2 and 3; the first two watchers wake to find 3 and give up, and the
// third places the bar at about 500 ms. If the button was down at the start or at any poll, `held`
// makes the new centre a saved one.
void team_move_end_watch(shell::Shell& shell, std::uint64_t g, bool held) {
  const BarTiming t = timing();
  std::this_thread::sleep_for(t.move_settle);
  while (shell.primary_button_down() && drag_generation.load() == g) {
    held = true;
    std::this_thread::sleep_for(t.move_poll);
  }
  if (drag_generation.load() == g) shell.run_on_main_thread([&shell, g, held] { replace_bar_if_current(shell, g, held); });
}

void team_window_event(shell::Shell& shell, shell::WindowId bar, shell::WindowEvent e) {
  if (e != shell::WindowEvent::Moved || drag_running.load()) return;
  auto r = outer_rect(shell, bar);
  if (!r) return;
  // Positions are rounded to whole pixels, so an exact match can't be expected. With 100, 40
  // recorded, a move to 101, 42 is taken as our own, while 103, 40 starts a watch.
  if (auto last = bar_records().last_position();
      last && std::abs(r->x - last->x) <= 2.0 && std::abs(r->y - last->y) <= 2.0) {
    return;  // our own move
  }
  dragging = true;
  const std::uint64_t g = ++drag_generation;
  const bool held = shell.primary_button_down();
  spawn([&shell, g, held] { team_move_end_watch(shell, g, held); });
}

void check_display_layout(shell::Shell& shell) {
  auto bar = shell.find_window("team");
  // Returning before the cache is touched means a layout change behind a hidden bar is still
  // noticed at the first look after it is shown.
  if (!bar || !shell.is_window_visible(*bar)) return;
  const auto list = list_monitors(shell.query_monitors()).monitors;
  std::lock_guard lock(layout_cache.mu);
  const bool first = layout_cache.monitors.empty();
  bool same = layout_cache.monitors.size() == list.size();
  for (std::size_t i = 0; same && i < list.size(); ++i) same = same_monitor(layout_cache.monitors[i], list[i]);
  // Stored even during a drag: that change is not acted on here later, as the end of the drag
  // places the bar against the monitors of that moment.
  layout_cache.monitors = list;
  if (first || same) return;
  if (!dragging.load()) (void)place_bar_window(shell, *bar, std::nullopt, false, data_dir());
}

void team_place_tick(shell::Shell& shell) {
  for (;;) {
    std::this_thread::sleep_for(timing().layout_every);
    shell.run_on_main_thread([&shell] { check_display_layout(shell); });
  }
}

void drag_follow_step(shell::Shell& shell, double gx, double gy, bool down) {
  auto bar = shell.find_window("team");
  if (!bar) return;
  if (auto cursor = shell.cursor_position()) {
    auto sf = shell.window_scale_factor(*bar);
    const double s = sf && std::isfinite(*sf) && *sf > 0 ? *sf : 1.0;
    // The grab point is in logical pixels from the window's corner, the cursor in physical ones.
    // With the cursor at x 500, a grab at 20 and scale 1.5, the left edge goes to 470.
    const PointF p{cursor->x - gx * s, cursor->y - gy * s};
    // Recorded before the move, so that the Moved event it causes is compared with the new
    // position.
    bar_records().set_last_position(p);
    (void)shell.set_window_position(*bar, {to_position(p.x), to_position(p.y)});
    if (auto rect = outer_rect(shell, *bar)) {
      if (!down)
        (void)place_bar_window(shell, *bar, PointF{p.x + rect->width / 2.0, p.y + rect->height / 2.0}, true,
                               data_dir());
      return;
    }
  }
  // Reached when the cursor or the window's frame could not be read. On release the bar must still
  // be placed, so its present centre is used, if there is one.
  if (!down) (void)place_bar_window(shell, *bar, window_centre(shell, *bar), true, data_dir());
}

void team_drag_follow(shell::Shell& shell, double gx, double gy) {
  const BarTiming t = timing();
  // One step outstanding at a time, even after a step outlived its limit.
  auto pending = std::make_shared<std::atomic<bool>>(false);
  for (;;) {
    // Read once per round and handed to the step, so the step that sees the button up is also the
    // last one.
    const bool down = shell.primary_button_down();
    if (!pending->exchange(true)) {
      shell.call_on_main_thread(
          [&shell, gx, gy, down, pending] {
            drag_follow_step(shell, gx, gy, down);
            pending->store(false);
          },
          t.drag_step_limit);
    } else if (!down) {
      // The last step must still run: wait for the late one first.
      while (pending->load()) std::this_thread::sleep_for(t.drag_poll);
      // Goes round again with the flag free: the button is read anew and, if still up, the final
      // step is sent.
      continue;
    }
    if (!down) break;
    std::this_thread::sleep_for(t.drag_poll);
  }
  // Cleared before `drag_running`. In the other order a new team_drag could slip in between and
  // have its own `dragging` flag wiped.
  dragging = false;
  drag_running = false;
}

}  // namespace

bool is_known_bar_page(std::string_view page) {
  if (page == "home" || page == "brambles" || page == "settings") return true;
  constexpr std::string_view pet = "pet:";
  if (page.substr(0, pet.size()) != pet) return false;
  const auto id = page.substr(pet.size());
  return stage::find_roster_pet(id).has_value();
}

void set_bar_timing(BarTiming t) {
  std::lock_guard lock(timing_mu);
  timing_value = std::move(t);
}

bool bar_dragging() { return dragging.load(); }
bool drag_thread_running() { return drag_running.load(); }

Status open_team_window(shell::Shell& shell, std::string_view page) {
  // Checked first because the page is joined to the URL below without any escaping.
  if (!is_known_bar_page(page)) return fail("not a bar page");
  if (auto bar = shell.find_window("team")) {
    if (auto st = shell.show_window(*bar); !st) return st;
    (void)shell.focus_window(*bar);
    shell.emit_event("team-open-page", std::string(page), std::string("team"));
    return ok_status();
  }
  shell::WebWindowSpec spec;
  spec.label = "team";
  spec.page = "team.html?page=" + std::string(page);
  spec.title = "Bramble team";
  spec.width = 700;
  spec.height = 82;
  // Stays hidden at a provisional size until team_place has docked it, or until a second call here
  // shows it.
  spec.visible = false;
  spec.transparent = true;
  spec.decorations = false;
  spec.resizable = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  spec.shadow = false;
  auto opened = shell.open_web_window(spec);
  if (!opened) return fail(opened.error());
  const shell::WindowId id = *opened;
  // The handler and the watcher threads keep a reference to the shell, so the shell must outlive
  // them.
  shell.on_window_event(id, [&shell, id](shell::WindowEvent e) { team_window_event(shell, id, e); });
  return ok_status();
}

Status team_place(shell::Shell& shell, std::string_view dock, double length, bool hidden_for_round) {
  auto bar = shell.find_window("team");
  if (!bar) return fail("no bar window");
  // Read before the show below, so that only a bar that was hidden takes the focus and a redraw
  // leaves it where it is.
  const bool was_visible = shell.is_window_visible(*bar);
  // Stored even during a drag, whose final placement then uses the new dock and length.
  bar_records().set_request({std::string(dock), length});
  if (!dragging.load()) {
    if (auto st = place_bar_window(shell, *bar, std::nullopt, false, data_dir()); !st) return st;
  }
  // A redraw during a game round places the bar but leaves it hidden.
  if (!hidden_for_round) {
    if (auto st = shell.show_window(*bar); !st) return st;
    if (!was_visible) (void)shell.focus_window(*bar);
  }
  if (!layout_watch_started.exchange(true)) spawn([&shell] { team_place_tick(shell); });
  return ok_status();
}

void team_drag(shell::Shell& shell, double grab_x, double grab_y) {
  if (!std::isfinite(grab_x) || !std::isfinite(grab_y)) return;
  if (drag_running.exchange(true)) return;
  dragging = true;
  // Retires a watcher still waiting on an earlier outside move, which would otherwise place the
  // bar and clear `dragging` in the middle of this drag.
  ++drag_generation;
  spawn([&shell, grab_x, grab_y] { team_drag_follow(shell, grab_x, grab_y); });
}

}  // namespace bramble::bar_place
