/*
 * A shell held in memory: windows are map entries, operations set their fields, and scripts sent
 * to a page are recorded instead of run. Page messages still pass through the shared bridge, and
 * emitted events come back as recorded scripts. Work for the main thread waits in a queue that
 * run_event_loop, or a direct call of pump, drains. The loop ends once exit_code_ is set, by
 * exit_app or by the last window going, unless the exit handler refuses. mu_ guards the windows
 * and emitted events, queue_mu_ the queue.
 */
#include "shell/fake.h"

#include <condition_variable>

namespace bramble::shell {
namespace {

Error no_window(WindowId id) { return fail("no window " + std::to_string(id)); }

// With neither mark present the position is npos and the whole text stays; "index.html?view=a#top"
// gives "index.html".
std::string page_path(std::string_view page) {
  auto q = page.find_first_of("?#");
  return std::string(page.substr(0, q));
}

}  // namespace

// The bridge keeps a reference to its options, so it gets the member options_; the parameter has
// been moved from and ends with the constructor.
FakeShell::FakeShell(ShellOptions options)
    : options_(std::move(options)), bridge_(*this, options_), main_thread_(std::this_thread::get_id()) {
  monitors_.push_back(MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, "FAKE-1"});
}

// Takes no lock itself, so callers hold mu_. The pointer is good only until the window is erased.
FakeShell::Window* FakeShell::find(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}
const FakeShell::Window* FakeShell::find(WindowId id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}
const FakeShell::Window* FakeShell::window(WindowId id) const {
  std::lock_guard lock(mu_);
  return find(id);
}

int FakeShell::run_event_loop() {
  // The thread that runs the loop becomes the main thread, even if another one built the shell.
  // This comes before setup, so that calls made there count as main-thread calls.
  main_thread_ = std::this_thread::get_id();
  if (setup_) {
    auto st = setup_();
    if (!st) {
      exit_code_ = 1;
      return 1;
    }
  }
  while (!exit_code_) {
    // pump empties the whole queue, so the pause comes only when there was nothing to do and keeps
    // the loop from spinning.
    if (pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return *exit_code_;
}

void FakeShell::exit_app(int code) {
  // The handler may refuse by returning false; that is counted and the loop goes on. From another
  // thread the question is only queued, so exit_app returns before it is answered.
  auto ask = [this, code] {
    if (exit_handler_ && !exit_handler_(code)) {
      ++refused_exits_;
      return;
    }
    exit_code_ = code;
  };
  if (is_main_thread()) {
    ask();
  } else {
    run_on_main_thread(ask);
  }
}

// Only queues, even when called on the main thread: fn runs at a later turn of pump, never inside
// this call.
void FakeShell::run_on_main_thread(std::function<void()> fn) {
  std::lock_guard lock(queue_mu_);
  queue_.push_back(std::move(fn));
}

bool FakeShell::call_on_main_thread(std::function<void()> fn, std::chrono::milliseconds limit) {
  // Waiting here for the queue would block the very thread that drains it, until the limit ran
  // out.
  if (is_main_thread()) {
    fn();
    return true;
  }
  // Shared, because after a timeout this call has returned while the queued task still has to lock
  // and signal.
  auto state = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  auto done = std::make_shared<bool>(false);
  run_on_main_thread([fn = std::move(fn), state, done] {
    fn();
    // The flag changes under the lock, so the waiter cannot miss the signal between its check and
    // its sleep.
    std::lock_guard lock(state->first);
    *done = true;
    state->second.notify_all();
  });
  std::unique_lock lock(state->first);
  // False means that the limit passed, not that fn was dropped: it stays queued and may run later,
  // so it must not rely on the caller's locals.
  return state->second.wait_for(lock, limit, [&] { return *done; });
}

int FakeShell::pump() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      // The lock ends before fn runs, so fn may queue more work. That work runs in the same pump:
      // one task that queues another gives a count of 2.
      std::lock_guard lock(queue_mu_);
      if (queue_.empty()) break;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++ran;
  }
  return ran;
}

Result<WindowId> FakeShell::open_web_window(const WebWindowSpec& spec) {
  std::lock_guard lock(mu_);
  // Labels must be unique, since hooks and find_window go by label and not by id.
  for (const auto& [id, w] : windows_) {
    if (w.spec.label == spec.label) return fail("a window labelled " + spec.label + " already exists");
  }
  const WindowId id = next_id_++;
  Window w;
  w.spec = spec;
  w.url = std::string(kAppOrigin) + "/" + spec.page;
  w.visible = spec.visible;
  w.click_through = spec.click_through;
  w.position = spec.position.value_or(Point{});
  w.width = spec.width;
  w.height = spec.height;
  windows_.emplace(id, std::move(w));
  simulate_page_load(id);
  return id;
}

void FakeShell::simulate_page_load(WindowId id) {
  std::string label, url;
  std::function<void(WindowId, std::string_view)> own;
  {
    std::lock_guard lock(mu_);
    const Window* w = find(id);
    if (w == nullptr) return;
    label = w->spec.label;
    url = w->url;
    own = w->spec.on_page_load;
  }
  // Hooks registered for the label come first, then the one from the window's own spec.
  auto range = load_hooks_.equal_range(label);
  for (auto it = range.first; it != range.second; ++it) it->second(id, url);
  if (own) own(id, url);
}

void FakeShell::simulate_title(WindowId id, std::string_view title) {
  std::string label;
  std::function<void(WindowId, std::string_view)> own;
  {
    std::lock_guard lock(mu_);
    const Window* w = find(id);
    if (w == nullptr) return;
    label = w->spec.label;
    own = w->spec.on_title;
  }
  // The hooks get a copy that lives through all the calls. The title is passed on but not stored
  // in the window.
  const std::string t(title);
  auto range = title_hooks_.equal_range(label);
  for (auto it = range.first; it != range.second; ++it) it->second(id, t);
  if (own) own(id, t);
}

std::optional<WindowId> FakeShell::find_window(std::string_view label) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, w] : windows_) {
    if (w.spec.label == label) return id;
  }
  return std::nullopt;
}

std::vector<std::pair<WindowId, std::string>> FakeShell::list_windows() const {
  std::lock_guard lock(mu_);
  std::vector<std::pair<WindowId, std::string>> out;
  for (const auto& [id, w] : windows_) out.emplace_back(id, w.spec.label);
  return out;
}

// Forms the rest of a method's body: it locks, finds the window, runs expr and returns success, so
// nothing can follow it. expr may hold several statements or return a failure of its own, but a
// comma outside parentheses would split the macro argument.
#define FAKE_WINDOW_OP(expr)                  \
  std::lock_guard lock(mu_);                  \
  Window* w = find(id);                       \
  if (w == nullptr) return no_window(id);     \
  expr;                                       \
  return ok_status();

Status FakeShell::show_window(WindowId id) {
  // A planned failure is used up before the window is looked up, so even a call with an unknown id
  // consumes one.
  if (show_failures_ > 0) {
    --show_failures_;
    return fail("show refused");
  }
  FAKE_WINDOW_OP(w->visible = true)
}
void FakeShell::simulate_minimize(WindowId id) {
  std::lock_guard lock(mu_);
  if (Window* w = find(id)) {
    // Minimizing leaves visible as it was, so a window can be both visible and minimized.
    w->minimized = true;
    w->focused = false;
  }
}
Status FakeShell::hide_window(WindowId id) { FAKE_WINDOW_OP(w->visible = false) }
Status FakeShell::focus_window(WindowId id) { FAKE_WINDOW_OP(w->focused = true) }
Status FakeShell::unminimize_window(WindowId id) { FAKE_WINDOW_OP(w->minimized = false) }
Status FakeShell::set_click_through(WindowId id, bool through) {
  if (click_through_failures_ > 0) {
    --click_through_failures_;
    return fail("click-through refused");
  }
  FAKE_WINDOW_OP(w->click_through = through)
}
Status FakeShell::set_window_position(WindowId id, Point p) { FAKE_WINDOW_OP(w->position = p) }
Status FakeShell::set_window_size(WindowId id, int width, int height) {
  FAKE_WINDOW_OP(w->width = width; w->height = height)
}
Status FakeShell::eval_in_window(WindowId id, std::string script) {
  // Scripts pile up in call order, for a test to read; no page runs them.
  FAKE_WINDOW_OP(w->evaluated.push_back(std::move(script)))
}
Status FakeShell::place_child_views(WindowId id, std::vector<ChildView> views) {
  FAKE_WINDOW_OP(if (!w->spec.child_views) return fail("no child views in this window"); w->child_views = std::move(views))
}
#undef FAKE_WINDOW_OP

// The common end of destroy_window and close_window. An unknown id is ignored, so a window that is
// already gone sends no second Destroyed.
void FakeShell::gone(WindowId id) {
  std::vector<std::function<void(WindowEvent)>> handlers;
  bool last = false;
  {
    std::lock_guard lock(mu_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    // Taken out before the erase, which would destroy them with the window.
    handlers = std::move(it->second.event_handlers);
    windows_.erase(it);
    last = windows_.empty();
  }
  // Comes before the handlers, so that an event emitted by one of them no longer counts this
  // window as a listener.
  bridge_.forget_window(id);
  for (auto& h : handlers) h(WindowEvent::Destroyed);
  // With the last window gone the handler is asked with no code, unlike in exit_app. Without a
  // handler, or with its consent, the app ends with 0.
  if (last && !(exit_handler_ && !exit_handler_(std::nullopt))) {
    exit_code_ = 0;
  } else if (last) {
    ++refused_exits_;
  }
}

Status FakeShell::destroy_window(WindowId id) {
  // gone says nothing about an unknown id, so the failure has to be found here. No CloseRequested
  // is sent on this path.
  if (window(id) == nullptr) return no_window(id);
  gone(id);
  return ok_status();
}

Status FakeShell::close_window(WindowId id) {
  std::vector<std::function<void(WindowEvent)>> handlers;
  {
    std::lock_guard lock(mu_);
    Window* w = find(id);
    if (w == nullptr) return no_window(id);
    // Copied, not moved: gone still needs the window's own list to send Destroyed.
    handlers = w->event_handlers;
  }
  // Handlers return nothing and so cannot stop the close. One may destroy the window itself; gone
  // then finds nothing and the call still succeeds.
  for (auto& h : handlers) h(WindowEvent::CloseRequested);
  gone(id);
  return ok_status();
}

void FakeShell::simulate_user_close(WindowId id) { (void)close_window(id); }

// These windows have no decorations, so frame and client area are the same.
Result<Rect> FakeShell::window_frame_rect(WindowId id) const { return window_client_rect(id); }

Result<Rect> FakeShell::window_client_rect(WindowId id) const {
  std::lock_guard lock(mu_);
  const Window* w = find(id);
  if (w == nullptr) return no_window(id);
  return Rect{w->position.x, w->position.y, w->width, w->height};
}

Result<double> FakeShell::window_scale_factor(WindowId id) const {
  std::lock_guard lock(mu_);
  if (find(id) == nullptr) return no_window(id);
  // The first monitor's scale counts wherever the window is placed; without monitors it is 1.0.
  return monitors_.empty() ? 1.0 : monitors_.front().scale;
}

bool FakeShell::is_window_visible(WindowId id) const {
  std::lock_guard lock(mu_);
  const Window* w = find(id);
  return w != nullptr && w->visible;
}

bool FakeShell::is_window_minimized(WindowId id) const {
  std::lock_guard lock(mu_);
  const Window* w = find(id);
  return w != nullptr && w->minimized;
}

std::optional<std::uint64_t> FakeShell::native_handle(WindowId id) const {
  std::lock_guard lock(mu_);
  if (find(id) == nullptr) return std::nullopt;
  return kNativeBase + static_cast<std::uint64_t>(id);
}

void FakeShell::on_window_event(WindowId id, std::function<void(WindowEvent)> handler) {
  std::lock_guard lock(mu_);
  if (Window* w = find(id)) w->event_handlers.push_back(std::move(handler));
}

void FakeShell::emit_event(std::string_view name, const nlohmann::json& payload,
                           std::optional<std::string> target_label) {
  {
    std::lock_guard lock(mu_);
    // Recorded even when no window listens, so a test sees each event whether or not it is
    // delivered.
    emitted_.push_back({std::string(name), payload, target_label});
  }
  // A listener that closes in the meantime makes the eval fail, which is ignored.
  for (WindowId id : bridge_.listeners(name, target_label)) {
    (void)eval_in_window(id, event_delivery_script(name, payload));
  }
}

// Hooks are kept by label, so they can be registered before a window with that label opens; a
// page-load hook then sees its first load too.
void FakeShell::on_resource_response(std::string label,
                                     std::function<void(std::string_view, AssetResponse&)> hook) {
  response_hooks_.emplace(std::move(label), std::move(hook));
}
void FakeShell::on_page_load(std::string label, std::function<void(WindowId, std::string_view)> hook) {
  load_hooks_.emplace(std::move(label), std::move(hook));
}
void FakeShell::on_title_changed(std::string label, std::function<void(WindowId, std::string_view)> hook) {
  title_hooks_.emplace(std::move(label), std::move(hook));
}
void FakeShell::on_navigation(std::string label, std::function<bool(WindowId, std::string_view)> hook) {
  nav_hooks_.emplace(std::move(label), std::move(hook));
}

void FakeShell::register_command_handler(std::function<CommandReply(const CommandCall&)> handler) {
  bridge_.set_command_handler(std::move(handler));
}

CommandReply FakeShell::simulate_page_message(WindowId id, std::string_view message) {
  std::string url, label;
  {
    std::lock_guard lock(mu_);
    const Window* w = find(id);
    if (w == nullptr) return CommandReply::reject("no such window");
    url = w->url;
    label = w->spec.label;
  }
  // Called after the lock ends, because a command may call back into the shell.
  return bridge_.handle(id, label, url, message);
}

CommandReply FakeShell::simulate_page_message_from(WindowId id, std::string_view url, std::string_view message) {
  std::string label;
  {
    std::lock_guard lock(mu_);
    Window* w = find(id);
    if (w == nullptr) return CommandReply::reject("no such window");
    // The URL stays with the window, so later calls of simulate_page_message also come from it.
    w->url = std::string(url);
    label = w->spec.label;
  }
  return bridge_.handle(id, label, url, message);
}

AssetResponse FakeShell::simulate_request(WindowId id, std::string_view path) {
  std::string label;
  std::function<void(std::string_view, AssetResponse&)> own_hook;
  {
    std::lock_guard lock(mu_);
    if (const Window* w = find(id)) {
      label = w->spec.label;
      own_hook = w->spec.on_response;
    }
  }
  // The asset is looked up without query and fragment, while the hooks below get the full path. An
  // unknown window still gets the asset, with an empty label.
  AssetResponse r = options_.serve_app_asset ? options_.serve_app_asset(page_path(path))
                                             : AssetResponse{404, "text/plain", "not found", {}};
  auto range = response_hooks_.equal_range(label);
  // Each hook changes the same response, so the window's own hook sees what the label's hooks did.
  for (auto it = range.first; it != range.second; ++it) it->second(path, r);
  if (own_hook) own_hook(path, r);
  return r;
}

std::unique_ptr<Shell> make_fake_shell(ShellOptions options) {
  return std::make_unique<FakeShell>(std::move(options));
}

}  // namespace bramble::shell

namespace bramble::shell {

void FakeShell::simulate_window_event(WindowId id, WindowEvent event) {
  std::vector<std::function<void(WindowEvent)>> handlers;
  {
    std::lock_guard lock(mu_);
    // A copy lets a handler register another one or close the window without upsetting the loop.
    // Only the handlers hear of the event: sending Destroyed here removes no window.
    if (const Window* w = find(id)) handlers = w->event_handlers;
  }
  for (auto& h : handlers) h(event);
}

std::vector<FakeShell::Emitted> FakeShell::emitted() const {
  std::lock_guard lock(mu_);
  return emitted_;
}

}  // namespace bramble::shell
