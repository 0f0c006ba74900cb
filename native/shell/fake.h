// The in-memory shell for tests. Neutral answers by default (one 1920x1080
// monitor at scale 1 with a 40 px dock at the bottom, pointer at 0,0), plus
// what tests drive: pages posting bridge messages through the real bridge,
// served responses through the real hooks, window closes, and a UI queue that
// the test pumps itself.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "shell/bridge.h"
#include "shell/shell.h"

namespace bramble::shell {

class FakeShell final : public Shell {
 public:
  struct Window {
    WebWindowSpec spec;
    std::string url;  // full app URL of its page
    bool visible = false;
    bool minimized = false;
    bool click_through = false;
    bool focused = false;
    Point position;  // physical
    int width = 0;
    int height = 0;
    std::vector<std::string> evaluated;
    std::vector<ChildView> child_views;  // as last placed
    std::vector<std::function<void(WindowEvent)>> event_handlers;
  };

  explicit FakeShell(ShellOptions options);

  // ---- what tests drive ----
  // The page of `id` posts a bridge message; the reply as the page gets it.
  CommandReply simulate_page_message(WindowId id, std::string_view message);
  // Same, as if the page had navigated to `url` first (an off-origin page).
  CommandReply simulate_page_message_from(WindowId id, std::string_view url, std::string_view message);
  // A request of the window's page for `path`, through the window's hooks.
  AssetResponse simulate_request(WindowId id, std::string_view path);
  // The window's page finished loading again, or set a new title: its label's
  // hooks, then its own.
  void simulate_page_load(WindowId id);
  void simulate_title(WindowId id, std::string_view title);
  // The user closes the window (close request, then gone).
  void simulate_user_close(WindowId id);
  // The window's event handlers get `event`, as from the desktop.
  void simulate_window_event(WindowId id, WindowEvent event);
  struct Emitted {
    std::string name;
    nlohmann::json payload;
    std::optional<std::string> target;
  };
  std::vector<Emitted> emitted() const;
  // Runs queued UI work; returns how many closures ran.
  int pump();
  const Window* window(WindowId id) const;
  std::optional<int> exit_code() const { return exit_code_; }
  int refused_exit_requests() const { return refused_exits_; }
  void set_monitors(std::vector<MonitorInfo> monitors) { monitors_ = std::move(monitors); }
  void set_cursor(std::optional<Point> p) { cursor_ = p; }
  // The desktop minimises the window.
  void simulate_minimize(WindowId id);
  // The next n show_window calls fail.
  void fail_show(int n) { show_failures_ = n; }
  // The next n click-through switches fail.
  void fail_click_through(int n) { click_through_failures_ = n; }
  const ShellOptions& options() const { return options_; }

  // ---- Shell ----
  int run_event_loop() override;
  void register_setup_hook(std::function<Status()> hook) override { setup_ = std::move(hook); }
  void on_exit_requested(std::function<bool(std::optional<int>)> handler) override {
    exit_handler_ = std::move(handler);
  }
  void exit_app(int code) override;
  void run_on_main_thread(std::function<void()> fn) override;
  bool call_on_main_thread(std::function<void()> fn, std::chrono::milliseconds limit) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  Result<WindowId> open_web_window(const WebWindowSpec& spec) override;
  std::optional<WindowId> find_window(std::string_view label) const override;
  std::vector<std::pair<WindowId, std::string>> list_windows() const override;
  Status show_window(WindowId id) override;
  Status hide_window(WindowId id) override;
  Status focus_window(WindowId id) override;
  Status unminimize_window(WindowId id) override;
  Status destroy_window(WindowId id) override;
  Status close_window(WindowId id) override;
  Status set_click_through(WindowId id, bool through) override;
  Result<Rect> window_frame_rect(WindowId id) const override;
  Result<Rect> window_client_rect(WindowId id) const override;
  Result<double> window_scale_factor(WindowId id) const override;
  bool is_window_visible(WindowId id) const override;
  bool is_window_minimized(WindowId id) const override;
  // kNativeBase + the window id while the window exists.
  static constexpr std::uint64_t kNativeBase = 0x5000000;
  std::optional<std::uint64_t> native_handle(WindowId id) const override;
  Status set_window_position(WindowId id, Point logical) override;
  Status set_window_size(WindowId id, int w, int h) override;
  void on_window_event(WindowId id, std::function<void(WindowEvent)> handler) override;

  std::vector<MonitorInfo> query_monitors() const override { return monitors_; }
  std::optional<Point> cursor_position() const override { return cursor_; }
  bool primary_button_down() const override { return button_down_; }
  void set_primary_button(bool down) { button_down_ = down; }
  std::optional<std::uint64_t> user_idle_ms() const override {
    if (!idle_known_) return std::nullopt;
    return idle_ms_.load();
  }
  void set_user_idle_ms(std::optional<std::uint64_t> ms) {
    idle_ms_ = ms.value_or(0);
    idle_known_ = ms.has_value();
  }

  Status eval_in_window(WindowId id, std::string script) override;
  Status place_child_views(WindowId id, std::vector<ChildView> views) override;
  void emit_event(std::string_view name, const nlohmann::json& payload,
                  std::optional<std::string> target_label = std::nullopt) override;
  void on_resource_response(std::string label,
                            std::function<void(std::string_view, AssetResponse&)> hook) override;
  void on_page_load(std::string label, std::function<void(WindowId, std::string_view)> hook) override;
  void on_title_changed(std::string label, std::function<void(WindowId, std::string_view)> hook) override;
  void on_navigation(std::string label, std::function<bool(WindowId, std::string_view)> hook) override;
  void register_command_handler(std::function<CommandReply(const CommandCall&)> handler) override;

 private:
  Window* find(WindowId id);
  const Window* find(WindowId id) const;
  void gone(WindowId id);

  ShellOptions options_;
  Bridge bridge_;
  std::thread::id main_thread_;
  mutable std::recursive_mutex mu_;
  std::map<WindowId, Window> windows_;
  WindowId next_id_ = 1;
  std::function<Status()> setup_;
  std::function<bool(std::optional<int>)> exit_handler_;
  std::optional<int> exit_code_;
  int refused_exits_ = 0;
  std::vector<MonitorInfo> monitors_;
  std::optional<Point> cursor_;
  std::atomic<std::uint64_t> idle_ms_{0};
  std::atomic<bool> button_down_{false};
  std::atomic<bool> idle_known_{true};
  std::atomic<int> click_through_failures_{0};
  std::atomic<int> show_failures_{0};
  std::multimap<std::string, std::function<void(std::string_view, AssetResponse&)>> response_hooks_;
  std::multimap<std::string, std::function<void(WindowId, std::string_view)>> load_hooks_;
  std::multimap<std::string, std::function<void(WindowId, std::string_view)>> title_hooks_;
  std::multimap<std::string, std::function<bool(WindowId, std::string_view)>> nav_hooks_;
  mutable std::mutex queue_mu_;
  std::deque<std::function<void()>> queue_;
  std::vector<Emitted> emitted_;
};

}  // namespace bramble::shell
