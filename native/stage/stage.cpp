/*
 * Runs the overlay window that shows the companions, from one background thread that ticks about
 * every 50 ms. A tick opens or closes the window, refreshes its geometry, copies what the page has
 * posted, settles the lease, decides whether clicks land on the window and then sends the page
 * what has changed. Posted state and the lease are shared with the message handler, each behind
 * its own lock, while the memory of what was sent belongs to the loop. A raised stage_generation
 * makes the next tick drop that memory, so a new window is told everything again.
 */
#include "stage/stage.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <unordered_set>

#include "bramble_gen/stage_calls.h"
#include "perches/numbers.h"
#include "perches/perches.h"
#include "stage/roster.h"
#include "stage/stage_csp.h"

namespace bramble::stage {

std::atomic<std::uint64_t> stage_generation{0};
// True while the stage owes the team window a show; exchange lets that debt be taken on or paid
// just once.
std::atomic<bool> team_hidden_by_stage{false};

namespace {

using perches::format_point;
using perches::saturate_round;

const std::string kArenaTrue = calls::stageArena("true");
constexpr std::uint64_t kCapMs = kLeaseCapMs;

double clamp_or_zero(double v, double hi) {
  if (std::isnan(v)) return 0;
  return std::clamp(v, 0.0, hi);
}

bool inside(const Box& b, double x, double y) { return b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1; }

bool in_any(const std::vector<Box>& boxes, double x, double y) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) { return inside(b, x, y); });
}

void print_not_opened(const std::string& why) { std::fprintf(stderr, "stage window not opened: %s\n", why.c_str()); }

// Dropped at the end of every tick that found the window; only an exception
// leaving the tick makes it act.
class PanicGuard {
 public:
  // Remembers the exceptions already in flight, so a guard made during another unwinding does not
  // react to that one.
  PanicGuard(shell::Shell& shell, shell::WindowId win)
      : shell_(shell), win_(win), uncaught_(std::uncaught_exceptions()) {}
  ~PanicGuard() {
    if (std::uncaught_exceptions() <= uncaught_) return;
    // Nothing may escape here: a second exception leaving a destructor during unwinding ends the
    // program.
    try {
      (void)shell_.set_click_through(win_, true);
      if (team_hidden_by_stage.exchange(false)) {
        if (auto team = shell_.find_window("team")) (void)shell_.show_window(*team);
      }
    } catch (...) {
    }
  }
  PanicGuard(const PanicGuard&) = delete;
  PanicGuard& operator=(const PanicGuard&) = delete;

 private:
  shell::Shell& shell_;
  shell::WindowId win_;
  int uncaught_;
};

}  // namespace

// Whole numbers make the key exact to compare: a scale of 1.25 becomes 1250. Negative sizes become
// 0 before the cast, which would turn them huge.
MonitorKey monitor_key_of(const shell::MonitorInfo& m) {
  return MonitorKey{true,
                    m.bounds.x,
                    m.bounds.y,
                    static_cast<std::uint64_t>(std::max(0, m.bounds.width)),
                    static_cast<std::uint64_t>(std::max(0, m.bounds.height)),
                    saturate_round<std::int64_t>(m.scale * 1000.0)};
}

// Reports which side edges of the primary touch another monitor, within one pixel and with some
// shared height. With the primary at x 0 and 1920 wide, a neighbour at x 1920 on the same rows
// gives {0, 1}; one placed wholly below gives {0, 0}.
std::pair<int, int> monitor_seams(const shell::MonitorInfo& primary, const std::vector<shell::MonitorInfo>& all) {
  const double x = primary.bounds.x, y = primary.bounds.y;
  const double W = primary.bounds.width, H = primary.bounds.height;
  int left = 0, right = 0;
  for (const auto& m : all) {
    const double mx = m.bounds.x, my = m.bounds.y, mw = m.bounds.width, mh = m.bounds.height;
    if (!(my < y + H && y < my + mh)) continue;
    if (std::abs(mx + mw - x) <= 1.0) left = 1;
    if (std::abs(mx - (x + W)) <= 1.0) right = 1;
  }
  return {left, right};
}

// Window pixels are divided by s(), and floor and menu are the strips the work area leaves free at
// the bottom and top. With s() 2, a window from y 0 to 1080 and a work area from 30 to 1030, menu
// is 15 and floor 25. Without a usable size there is no call.
std::optional<std::string> stage_screen_call(const StageGeometry& g) {
  const double s = g.s(), w = g.w(), h = g.h();
  if (!std::isfinite(w) || w <= 0 || !std::isfinite(h) || h <= 0) return std::nullopt;
  const double floor = clamp_or_zero(((g.win_y + g.win_h) - (g.work_y + g.work_h)) / s, h);
  const double menu = clamp_or_zero((g.work_y - g.win_y) / s, h);
  const double left = clamp_or_zero((g.work_x - g.win_x) / s, w);
  const double right = clamp_or_zero((g.work_x + g.work_w - g.win_x) / s, w);
  // Formatting all six here first is what lets p dereference its result unchecked.
  auto nums = perches::format_points({w, h, floor, menu, left, right});
  if (!nums) return std::nullopt;
  auto p = [](double v) { return *format_point(v); };
  return calls::stageScreen("{w:" + p(w) + ",h:" + p(h) + ",floor:" + p(floor) + ",menu:" + p(menu) + ",left:" +
                            p(left) + ",right:" + p(right) + ",seamL:" + std::to_string(g.seam_left) +
                            ",seamR:" + std::to_string(g.seam_right) + "}");
}

// What a stage page told us ends with its window, its round included.
void forget_stage_page() {
  stage_state().with([](StageState& s) {
    s.menu_shown = false;
    s.rects.clear();
    s.menu_serial = 0;
    s.grab = false;
    s.poll = false;
    s.ready = false;
  });
  tag_lease().replace(TagLease{});
}

// Destruction is queued for the UI thread while the page's state is forgotten without waiting for
// it, so the window may still be found for a moment after this returns.
void close_stage(shell::Shell& shell) {
  if (auto win = shell.find_window(kStageLabel)) {
    const shell::WindowId id = *win;
    shell.run_on_main_thread([&shell, id] { (void)shell.destroy_window(id); });
  }
  forget_stage_page();
}

StageLoop::StageLoop(shell::Shell& shell, shell::Desktop& desktop, std::function<std::uint64_t()> now,
                     std::uint32_t own_pid)
    : shell_(shell), desktop_(desktop), now_(std::move(now)), own_pid_(own_pid) {}

std::optional<shell::MonitorInfo> StageLoop::primary_monitor() {
  for (auto& m : desktop_.monitors()) {
    if (m.primary) return m;
  }
  return std::nullopt;
}

void StageLoop::send(shell::WindowId win, const std::string& text) { (void)shell_.eval_in_window(win, text); }

// The text is remembered whatever the shell answers, so a call that failed is not repeated until
// the text changes or forget_sent runs.
void StageLoop::send_cached(shell::WindowId win, std::string& cache, std::string text) {
  if (text == cache) return;
  send(win, text);
  cache = std::move(text);
}

void StageLoop::forget_sent() {
  m_.sent = {};
  // NAN and -1 match no real reading, so the next pointer is sent even if it has not moved.
  m_.last_x = m_.last_y = NAN;
  m_.last_primary_sent = -1;
}

void StageLoop::create_window() {
  // Without a compositing manager the transparent window is a black cover.
  std::string why;
  std::optional<shell::MonitorInfo> primary;
  if (!desktop_.compositing()) {
    why = "no compositor";
  } else if (primary = primary_monitor(); !primary) {
    why = "no screen";
  }
  if (why.empty()) {
    // A window that went by itself may have left its page's round behind.
    forget_stage_page();
    if (!hook_registered_) {
      shell_.on_resource_response(std::string(kStageLabel),
                                  [](std::string_view, shell::AssetResponse& r) { stage_csp_hook(r); });
      // The stage's web view stays on the app's own pages.
      shell_.on_navigation(std::string(kStageLabel),
                           [](shell::WindowId, std::string_view url) { return shell::is_app_url(url); });
      hook_registered_ = true;
    }
    // The monitor's bounds are divided by this, so a zero, negative or non-finite scale falls back
    // to 1. At scale 2, 2880 pixels become a width of 1440.
    const double scale = std::isfinite(primary->scale) && primary->scale > 0 ? primary->scale : 1.0;
    shell::WebWindowSpec spec;
    spec.label = std::string(kStageLabel);
    spec.page = "stage.html";
    spec.title = "Bramble stage";
    spec.position = shell::Point{saturate_round<int>(primary->bounds.x / scale),
                                 saturate_round<int>(primary->bounds.y / scale)};
    spec.width = saturate_round<int>(primary->bounds.width / scale);
    spec.height = saturate_round<int>(primary->bounds.height / scale);
    spec.transparent = true;
    spec.decorations = false;
    spec.resizable = false;
    spec.always_on_top = true;
    spec.skip_taskbar = true;
    spec.shadow = false;
    spec.focusable = false;
    spec.click_through = true;
    // Each companion page in a view its own picture's size over the stage page.
    spec.child_views = true;
    auto opened = shell_.open_web_window(spec);
    if (opened) {
      key_ = monitor_key_of(*primary);
      (void)shell_.set_click_through(*opened, true);
      stage_generation.fetch_add(1);
      last_open_error_.clear();
      return;
    }
    why = opened.error();
  }
  // Tried again every tick; the same reason is told once.
  if (why != last_open_error_) print_not_opened(why);
  last_open_error_ = why;
}

// False means the window was closed and the tick must stop. A failed reading still returns true
// and keeps the earlier geometry, if there is one.
bool StageLoop::read_geometry(shell::WindowId win) {
  // One reading of the monitors serves the key, the work area and the seams.
  const auto monitors = desktop_.monitors();
  std::optional<shell::MonitorInfo> primary;
  for (const auto& m : monitors) {
    if (m.primary) {
      primary = m;
      break;
    }
  }
  // A primary monitor that moved, changed size or changed scale closes the window, and a later
  // tick opens one that fits.
  if (primary && key_.set && !(monitor_key_of(*primary) == key_)) {
    close_stage(shell_);
    return false;
  }
  auto scale = shell_.window_scale_factor(win);
  if (!scale) return true;
  auto client = shell_.window_client_rect(win);
  if (!client || !primary) return true;
  auto seams = monitor_seams(*primary, monitors);
  StageGeometry g;
  g.win_x = client->x;
  g.win_y = client->y;
  g.win_w = client->width;
  g.win_h = client->height;
  g.work_x = primary->work.x;
  g.work_y = primary->work.y;
  g.work_w = primary->work.width;
  g.work_h = primary->work.height;
  g.scale = *scale;
  g.seam_left = seams.first;
  g.seam_right = seams.second;
  m_.geometry = g;
  m_.screen_call = stage_screen_call(g);
  return true;
}

bool StageLoop::arena_in_front() {
  auto arena = shell_.find_window("arena");
  if (!arena || !shell_.is_window_visible(*arena) || shell_.is_window_minimized(*arena)) return false;
  auto handle = shell_.native_handle(*arena);
  if (!handle || *handle == 0) return false;
  auto active = desktop_.active_window();
  return active && active->id == *handle;
}

// The bar steps aside while a round runs.
void StageLoop::round_changes(bool running) {
  if (running == m_.round_running) return;
  const auto team = shell_.find_window("team");
  if (running) {
    // Only a visible bar is hidden and flagged, so one that was already hidden is not shown when
    // the round ends.
    const bool visible = team && shell_.is_window_visible(*team);
    // The flag goes up first: a bar redraw in between must already see it.
    if (visible && !team_hidden_by_stage.exchange(true)) (void)shell_.hide_window(*team);
  } else if (team_hidden_by_stage.exchange(false) && team) {
    (void)shell_.show_window(*team);
  }
  m_.round_running = running;
}

// At about 50 ms a tick, 5 ticks are a quarter second, 20 one second and 40 two seconds, plus the
// time the ticks themselves take.
void StageLoop::tick() {
  // 1. The sleep is the thread's; the tick counts here.
  ++m_.tick;
  const std::uint64_t tick = m_.tick;
  if (tick % 20 == 0) desktop_.keep_up();

  // 2-5. Whether the window should exist.
  const std::vector<std::string> out = out_pets();
  const bool wanted = pets_visible.load() && !out.empty();
  const auto found = shell_.find_window(kStageLabel);
  if (!wanted || !found) {
    // No round runs without a stage window, and only its ticks give the bar back.
    round_changes(false);
  }
  if (!wanted) {
    if (found) close_stage(shell_);
    return;
  }
  if (!found) {
    create_window();
    return;
  }
  const shell::WindowId win = *found;

  // 6. A new window forgets everything sent to the old one.
  PanicGuard guard(shell_, win);
  const std::uint64_t generation = stage_generation.load();
  if (m_.seen_generation != generation) {
    m_.seen_generation = generation;
    forget_sent();
    m_.click_through = true;
    m_.let_go_count = 0;
    m_.candidates_found = false;
    m_.geometry.reset();
    m_.screen_call.reset();
    if (!read_geometry(win)) return;
  } else if (!m_.geometry || tick % 40 == 0) {
    if (!read_geometry(win)) return;
  }
  if (!m_.geometry) return;

  // 7. What the page told us.
  StageState st = stage_state().copy();
  bool grab = st.grab;
  if (st.ready && st.ready_count != m_.seen_ready_count) {
    // The page loaded again in this window: it knows nothing we sent.
    forget_sent();
  }
  m_.seen_ready_count = st.ready_count;

  // 8-9.
  const std::uint64_t t = now_();
  std::optional<std::uint32_t> front_pid;
  if (tick % 20 == 0) {
    if (auto active = desktop_.active_window(); active && active->id != 0) {
      if (active->pid >= 1 && active->pid != own_pid_) front_pid = active->pid;
    }
  }

  // 10. The lease.
  std::optional<std::string> end_reason;
  std::vector<Box> zones;
  bool running = false;
  // Tests the cap first, so a lease past both limits ends as cap. The first foreign app seen in
  // front becomes the round's app, and a different one later ends it; front_pid is looked up on
  // every twentieth tick, so that can take about a second.
  tag_lease().with([&](TagLease& lease) {
    if (lease.active) {
      const std::uint64_t elapsed = t >= lease.start_ms ? t - lease.start_ms : 0;
      if (elapsed >= kCapMs) {
        end_reason = "cap";
      } else if (t >= lease.deadline_ms) {
        end_reason = "lapse";
      } else if (front_pid) {
        if (!lease.app_seen) {
          lease.app_seen = true;
          lease.app_pid = *front_pid;
        } else if (*front_pid != lease.app_pid) {
          end_reason = "app";
        }
      }
    }
    if (end_reason) {
      lease = TagLease{};
      // Only a cap leaves over set, which makes apply_tag refuse new starts; after a lapse or an
      // app change a round may start again.
      lease.over = *end_reason == "cap";
    }
    if (lease.active && !lease.over) zones = lease.zones;
    const std::uint64_t elapsed = t >= lease.start_ms ? t - lease.start_ms : 0;
    running = lease.active && !lease.over && t < lease.deadline_ms && elapsed < kCapMs;
  });

  // 11.
  round_changes(running);

  // 12.
  if (end_reason) send(win, calls::stageTagEnd("\"" + *end_reason + "\""));

  // 13.
  std::vector<Box> hits = st.rects;
  hits.insert(hits.end(), zones.begin(), zones.end());
  if (st.menu_shown) hits.push_back(st.menu_box);

  // 14. A held companion lets go six ticks after the button went up.
  const auto raw = desktop_.pointer();
  // Six ticks are about 300 ms. A press in between starts the count again, and a tick with no
  // pointer reading leaves it as it is.
  if (!grab) {
    m_.let_go_count = 0;
  } else if (raw) {
    if (raw->primary) {
      m_.let_go_count = 0;
    } else if (++m_.let_go_count > 5) {
      // Cleared in the shared state too, or the next tick's copy would bring the grab back.
      stage_state().with([](StageState& s) { s.grab = false; });
      send(win, calls::stageLetGo());
      m_.let_go_count = 0;
      grab = false;
    }
  }

  // 15. The pointer in page points.
  const StageGeometry& g = *m_.geometry;
  std::optional<Pointer> p;
  if (raw) {
    // Screen y grows downward and page y upward from the window's bottom edge, hence the flip:
    // with win_y 0, s() 2 and h() 540, a pointer at y 200 is at page y 440.
    p = Pointer{(raw->at.x - g.win_x) / g.s(), g.h() - (raw->at.y - g.win_y) / g.s(), *raw};
  } else if (!st.ready) {
    return;
  }

  if (p) {
    // 16. The open menu and the press that belongs to it.
    const bool any_button = p->raw.left || p->raw.right;
    // A menu that appeared since the last tick may still have its opening press held down, which
    // must not close it.
    const bool new_menu = st.menu_shown && m_.last_menu_serial != st.menu_serial;
    if (!st.menu_shown) {
      m_.menu_capture = false;
    } else if (m_.menu_capture) {
      // The press belongs to the menu until both buttons are up, even if it is dragged outside.
      m_.menu_capture = any_button;
    } else if (any_button) {
      if (new_menu || inside(st.menu_box, p->x, p->y) || (!p->raw.primary && in_any(hits, p->x, p->y))) {
        m_.menu_capture = true;
      } else {
        const Box box = st.menu_box;
        stage_state().with([&](StageState& s) {
          // The page may have opened or moved a menu since the copy was taken; only the one that
          // was judged is closed.
          if (s.menu_shown && s.menu_box == box) s.menu_shown = false;
        });
        hits.pop_back();  // the menu box is the last one
        nlohmann::json arr = {box.x0, box.x1, box.y0, box.y1};
        send(win, calls::stageMenuClose(arr.dump()));
        m_.menu_capture = true;
      }
    }
    // Without a menu nothing is remembered, so the next one counts as new even if its serial
    // repeats after a reset to 0.
    m_.last_menu_serial = st.menu_shown ? std::optional<std::uint64_t>(st.menu_serial) : std::nullopt;

    // 17. Clicks are taken over boxes, or only by a held companion while the
    // arena is in front.
    const bool arena_front = m_.sent.arena == kArenaTrue;
    const bool take = arena_front ? grab : (grab || in_any(hits, p->x, p->y));
    const bool through = !take;
    if (through != m_.click_through) {
      // Remembered only on success, so a refused change is tried again next tick.
      if (shell_.set_click_through(win, through)) m_.click_through = through;
    }

    // 18. A key press: input came, yet the pointer stayed and no button changed.
    if (auto reading = desktop_.last_input()) {
      InputTracker& k = input_;
      const int primary = p->raw.primary ? 1 : 0;
      const int buttons = (p->raw.left ? 1 : 0) | (p->raw.right ? 2 : 0);
      if (k.state == InputTracker::NeverSampled) {
        k.key_seen = false;
        k.start_tick = reading->now;
      } else if (k.input_seen) {
        const bool moved = k.state == InputTracker::Sampled &&
                           (std::abs(p->x - k.last_x) > 0.5 || std::abs(p->y - k.last_y) > 0.5);
        // For example, a changed input stamp with the pointer 0.2 points away and the same buttons
        // counts as a key; 3 points away counts as a move.
        if (reading->last != k.last_input_tick && !moved && primary == k.last_primary && buttons == k.last_buttons) {
          k.key_seen = true;
          k.key_tick = reading->now;
        }
      }
      k.input_seen = true;
      k.last_input_tick = reading->last;
      k.state = InputTracker::Sampled;
      k.last_x = p->x;
      k.last_y = p->y;
      k.last_primary = primary;
      k.last_buttons = buttons;
    }
  }

  // 19-20.
  if (!st.ready) return;
  sends(win, out, p, st.poll);
}

void StageLoop::sends(shell::WindowId win, const std::vector<std::string>& out, const std::optional<Pointer>& p,
                      bool poll) {
  const std::uint64_t tick = m_.tick;
  const StageGeometry& g = *m_.geometry;

  if (p) {
    const int digit = p->raw.primary ? 1 : 0;
    const bool moved = std::isnan(m_.last_x) || std::abs(p->x - m_.last_x) > 0.5 || std::abs(p->y - m_.last_y) > 0.5;
    if (moved || digit != m_.last_primary_sent) {
      auto xs = format_point(p->x), ys = format_point(p->y);
      if (xs && ys) {
        send(win, calls::stagePointer(*xs, *ys, std::to_string(digit)));
      }
    }
    m_.last_x = p->x;
    m_.last_y = p->y;
    m_.last_primary_sent = digit;
  }

  std::string cast;
  for (const std::string& id : out) {
    if (!find_roster_pet(id)) continue;
    if (!cast.empty()) cast += ',';
    cast += '"' + id + '"';
  }
  send_cached(win, m_.sent.cast, calls::stageCast("[" + cast + "]"));

  bool screen_sent = false;
  // Kept apart from send_cached because a new geometry must also force a fresh window list below.
  if (m_.screen_call && *m_.screen_call != m_.sent.screen) {
    send(win, *m_.screen_call);
    m_.sent.screen = *m_.screen_call;
    screen_sent = true;
  }

  // Windows are read about four times a second while the page asks to poll, else once a second;
  // until a candidate has been found, on each tick.
  const std::uint64_t n = poll ? 5 : 20;
  if (screen_sent || !m_.candidates_found || tick % n == 0) {
    std::unordered_set<shell::NativeWindow> own;
    for (const auto& [id, label] : shell_.list_windows()) {
      if (auto h = shell_.native_handle(id)) own.insert(*h);
    }
    auto reading = perches::read_perch_windows(desktop_, {g.win_x, g.win_y, g.s(), g.w(), g.h()}, own_pid_,
                                               std::move(own));
    m_.candidates_found = reading.any_candidate;
    send_cached(win, m_.sent.windows, perches::stage_windows_call(reading.windows));
  }

  if (tick % 20 == 0) {
    if (auto idle = desktop_.idle_ms()) {
      if (auto secs = format_point(static_cast<double>(*idle) / 1000.0)) {
        send(win, calls::stageIdle(*secs));
      }
    }
    if (auto reading = desktop_.last_input()) {
      InputTracker& k = input_;
      // No pointer has been sampled yet, so counting starts now. The 2 and -1 match no real
      // reading, which is 0 or 1 for primary and 0 to 3 for buttons.
      if (k.state == InputTracker::NeverSampled) {
        k.state = InputTracker::Reset;
        k.key_seen = false;
        k.input_seen = false;
        k.start_tick = reading->now;
        k.last_primary = 2;
        k.last_buttons = -1;
      }
      const std::uint32_t base = k.key_seen ? k.key_tick : k.start_tick;
      // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 704 is
      // 1000, sent as 1 second.
      const std::uint32_t since = reading->now - base;
      if (auto secs = format_point(static_cast<double>(since) / 1000.0)) {
        send(win, calls::stageKeys(*secs));
      }
    }
  }

  if (tick % 20 == 0 || m_.sent.dark.empty()) {
    if (auto dark = desktop_.dark_mode()) {
      send_cached(win, m_.sent.dark, calls::stageDark(*dark ? "true" : "false"));
    }
  }

  // Step 17 reads this cached call, so its view of the arena can be about five ticks old. An empty
  // cache asks at once.
  if (tick % 5 == 0 || m_.sent.arena.empty()) {
    send_cached(win, m_.sent.arena, calls::stageArena(arena_in_front() ? "true" : "false"));
  }
}

namespace {

// The shell is borrowed and must outlive the thread; the desktop is kept alive by the shared
// pointer carried along.
struct ThreadStart {
  shell::Shell* shell;
  std::shared_ptr<shell::Desktop> desktop;
};

// An exception from a tick ends the loop for good. If the tick had found the window, its
// PanicGuard has by then tried to let clicks through and give the bar back.
void stage_thread_main(ThreadStart start) {
  StageLoop loop(*start.shell, *start.desktop, now_ms, static_cast<std::uint32_t>(::getpid()));
  try {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      loop.tick();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "stage loop stopped: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "stage loop stopped\n");
  }
}

}  // namespace

void spawn_stage_thread(shell::Shell& shell) {
  // Without a desktop the app runs on with no stage, unlike a failed thread below, which ends it.
  auto desktop = shell.open_desktop();
  if (!desktop) {
    print_not_opened(desktop.error());
    return;
  }
  // Owned by the new thread once pthread_create succeeds; on failure it still belongs here and is
  // deleted below.
  auto* start = new ThreadStart{&shell, std::move(*desktop)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 2u << 20);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        std::unique_ptr<ThreadStart> s(static_cast<ThreadStart*>(p));
        stage_thread_main(std::move(*s));
        return nullptr;
      },
      start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    // Set-up cannot go on without its stage thread.
    std::fprintf(stderr, "set-up failed: failed to spawn thread (%s)\n", std::strerror(rc));
    std::exit(1);
  }
  pthread_detach(thread);
}

}  // namespace bramble::stage
