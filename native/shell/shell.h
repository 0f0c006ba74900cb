// The window shell: our own top-level windows, each hosting one app page from
// the embedded bundle under one app origin, the page bridge, the UI event loop
// and the desktop queries the program needs. Two backends implement it:
// "gtk" (GTK3 + WebKitGTK 4.1 + X11) and "fake" (in memory, for tests).
//
// Threading: every operation may be called from any thread. Backends run
// window and page work on the UI thread; a call from another thread waits for
// the UI thread to finish it (after run_event_loop has started).
//
// No GTK, GDK, WebKit or X11 type crosses this interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.h"

namespace bramble::shell {

class Desktop;

// Our own windows; 0 is never a window.
using WindowId = std::int64_t;
inline constexpr WindowId kNoWindow = 0;

// Every page is served from here; the same for every window and every start,
// so that all pages share one local store.
inline constexpr std::string_view kAppOrigin = "bramble://localhost";
inline constexpr std::string_view kAppScheme = "bramble";

// True for bramble://localhost/... and nothing else (userinfo, ports, other
// hosts and look-alike prefixes are refused).
bool is_app_url(std::string_view url);

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
};

// A monitor in physical pixels; work is the area without docks and panels.
struct MonitorInfo {
  Rect bounds;
  Rect work;
  double scale = 1.0;
  bool primary = false;
  std::string name;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, row-major RGBA
};

struct AssetResponse;

// A child view of a window's page as the page places it: the name it was
// opened with, its box in logical pixels of the window, and whether it takes
// the pointer (else the pointer reaches the page under it).
struct ChildView {
  std::string name;
  Rect box;
  bool input = false;
  bool operator==(const ChildView&) const = default;
};

struct WebWindowSpec {
  std::string label;  // `stage`, `team`, `arena`
  std::string page;   // path under the app origin, with an optional query
  std::string title;
  int width = 800;   // logical pixels
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::optional<Point> position;  // logical pixels; none lets the desktop choose
  bool visible = true;
  bool transparent = false;
  bool decorations = true;
  bool resizable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focusable = true;
  bool shadow = true;
  // Lets clicks through from its first map on.
  bool click_through = false;
  // Its page may open child views (window.open of an app page): each one a
  // web view of its own over the page, in the page's web process, that the
  // page places, stacks and lets take the pointer (place_child_views).
  bool child_views = false;
  // Runs on each response of this window's page after its label's hooks;
  // held with the window, so it goes with it.
  std::function<void(std::string_view path, AssetResponse&)> on_response{};
  // Run on each finished page load and each new title of this window, after
  // its label's hooks; held with the window as on_response is.
  std::function<void(WindowId, std::string_view url)> on_page_load{};
  std::function<void(WindowId, std::string_view title)> on_title{};
};

// One response of the app origin. Hooks may change headers and body.
struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  const std::string* header(std::string_view name) const;
  void set_header(std::string_view name, std::string value);
};

// One command call from a page.
struct CommandCall {
  std::string command;
  nlohmann::json args;  // always an object
  std::string label;    // the calling page's window label
  WindowId window = kNoWindow;
};

// A resolved value (JSON, members in the order they were added) or a
// rejection text.
struct CommandReply {
  bool ok = true;
  nlohmann::ordered_json value;
  std::string error;

  static CommandReply resolve(nlohmann::ordered_json v) { return {true, std::move(v), {}}; }
  static CommandReply reject(std::string text) { return {false, nullptr, std::move(text)}; }
};

enum class WindowEvent { Moved, Resized, Focused, Unfocused, CloseRequested, Destroyed };

// What the program hands the shell when it is made.
struct ShellOptions {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Answers every request of a page to the app origin (path without query).
  std::function<AssetResponse(std::string_view path)> serve_app_asset;
  // The grants table: may this window label use this command or built-in
  // service operation? Only asked for pages of the app origin.
  std::function<bool(std::string_view label, std::string_view permission)> check_command_grant;
  std::optional<RgbaImage> default_window_icon;
  // Folder of the one persistent web store; none keeps it in memory.
  std::optional<std::string> web_view_profile_dir;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // ---- Event loop -------------------------------------------------------
  // Runs until an exit request with a code is let through; returns the code.
  virtual int run_event_loop() = 0;
  // Runs once on the UI thread when the loop has started; an error is fatal.
  virtual void register_setup_hook(std::function<Status()> hook) = 0;
  // Asked on the UI thread before the loop ends: with the code of exit_app,
  // or with none when the last open window went away. Return false to refuse.
  virtual void on_exit_requested(std::function<bool(std::optional<int> code)> handler) = 0;
  virtual void exit_app(int code) = 0;
  virtual void run_on_main_thread(std::function<void()> fn) = 0;
  // Runs fn on the UI thread and waits at most `limit`; inline when already
  // there. False when the limit passed first (fn may still run later).
  virtual bool call_on_main_thread(std::function<void()> fn, std::chrono::milliseconds limit) = 0;
  virtual bool is_main_thread() const = 0;

  // ---- Own windows ------------------------------------------------------
  // Opens a window with a web view on the page; fails with a short text.
  virtual Result<WindowId> open_web_window(const WebWindowSpec& spec) = 0;
  virtual std::optional<WindowId> find_window(std::string_view label) const = 0;
  virtual std::vector<std::pair<WindowId, std::string>> list_windows() const = 0;
  virtual Status show_window(WindowId id) = 0;
  virtual Status hide_window(WindowId id) = 0;
  virtual Status focus_window(WindowId id) = 0;
  virtual Status unminimize_window(WindowId id) = 0;
  // destroy: at once, no close request; close: as if the user closed it.
  virtual Status destroy_window(WindowId id) = 0;
  virtual Status close_window(WindowId id) = 0;
  virtual Status set_click_through(WindowId id, bool through) = 0;
  virtual Result<Rect> window_frame_rect(WindowId id) const = 0;   // physical pixels
  virtual Result<Rect> window_client_rect(WindowId id) const = 0;  // physical pixels
  virtual Result<double> window_scale_factor(WindowId id) const = 0;
  virtual bool is_window_visible(WindowId id) const = 0;
  virtual bool is_window_minimized(WindowId id) const = 0;
  // The desktop's handle of the window (an X window id), as Desktop reports
  // windows; none before it is shown.
  virtual std::optional<std::uint64_t> native_handle(WindowId id) const { return std::nullopt; }
  // Outer top-left and inner size in physical pixels, as frame rects and
  // monitors report them.
  virtual Status set_window_position(WindowId id, Point physical) = 0;
  virtual Status set_window_size(WindowId id, int physical_width, int physical_height) = 0;
  virtual void on_window_event(WindowId id, std::function<void(WindowEvent)> handler) = 0;

  // ---- Desktop ----------------------------------------------------------
  virtual std::vector<MonitorInfo> query_monitors() const = 0;
  virtual std::optional<Point> cursor_position() const = 0;  // physical pixels
  // The primary (left, or right when swapped) button is held; any thread.
  virtual bool primary_button_down() const = 0;
  // Milliseconds since the user's last keyboard or mouse input; none when the
  // desktop cannot tell. Any thread.
  virtual std::optional<std::uint64_t> user_idle_ms() const = 0;
  // The desktop queries of this backend, for one thread's use (desktop.h).
  virtual Result<std::shared_ptr<Desktop>> open_desktop() { return fail("no desktop queries in this shell"); }

  // ---- Pages ------------------------------------------------------------
  // Evaluates a script in the window's page; fire and forget.
  virtual Status eval_in_window(WindowId id, std::string script) = 0;
  // The child views of the window's page, bottom first: each one listed is
  // moved, sized, stacked and given or denied the pointer; one not listed
  // stays as it was. Names of views that do not exist are skipped.
  virtual Status place_child_views(WindowId id, std::vector<ChildView> views) {
    return fail("no child views in this shell");
  }
  // Delivers an event to every page listening to it (or to the one label).
  virtual void emit_event(std::string_view name, const nlohmann::json& payload,
                          std::optional<std::string> target_label = std::nullopt) = 0;
  // Per-window hooks, keyed by label so they also hold for windows opened later.
  virtual void on_resource_response(std::string label,
                                    std::function<void(std::string_view path, AssetResponse&)> hook) = 0;
  virtual void on_page_load(std::string label, std::function<void(WindowId, std::string_view url)> hook) = 0;
  virtual void on_title_changed(std::string label, std::function<void(WindowId, std::string_view)> hook) = 0;
  // Return false to stop the navigation. Pages of other origins are refused
  // in every window whatever the hooks say.
  virtual void on_navigation(std::string label, std::function<bool(WindowId, std::string_view url)> hook) = 0;

  // ---- Commands ---------------------------------------------------------
  // The one handler of app commands, called on the UI thread after the grant
  // check passed.
  virtual void register_command_handler(std::function<CommandReply(const CommandCall&)> handler) = 0;
};

// The backends. make_gtk_shell fails with a short text when there is no
// display; make_shell picks one by name ("gtk", "fake").
Result<std::unique_ptr<Shell>> make_gtk_shell(ShellOptions options);
std::unique_ptr<Shell> make_fake_shell(ShellOptions options);

}  // namespace bramble::shell
