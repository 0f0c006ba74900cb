// GTK3 + WebKitGTK 4.1 backend of the window shell.
//
// Has: the event loop with our exit policy (a code-less request when the last
// window goes is asked of the handler), posting to the UI thread, web windows
// (transparent, frameless, on top, off the taskbar, no focus), click-through
// as an empty input shape (re-applied on every map: set before the first map
// it does not hold), the bramble:// scheme served from the bundle with
// per-label response hooks, one persistent web context, the page bridge as a
// top-frame user script with a reply-capable message handler, script
// evaluation, page-load, title and navigation hooks, monitors, the pointer.
// Lacks: tray (its own file once it exists).
//
// Every entry may be called from any thread: off the UI thread it waits for
// the UI thread to run it.

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/extensions/scrnsaver.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
// Xlib names that collide with ours.
#undef Status
#undef None

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/bridge.h"
#include "shell/desktop.h"
#include "shell/files.h"
#include "shell/gtk/gl_probe.h"
#include "shell/renderer.h"
#include "shell/shell.h"

namespace bramble::shell {
namespace {

// Room the store needs for a write with its journal.
constexpr std::size_t kStoreHeadroom = 1 << 20;

class GtkShell;

// The container of a window's page and its child views. GTK paints a
// container's children in the order it walks them, whatever the stacking
// of their windows, so this one walks them by the stacking the page asked
// for ("bramble-z", the page itself lowest) and so paints them that way.
struct BrambleStack {
  GtkFixed parent;
};
struct BrambleStackClass {
  GtkFixedClass parent_class;
};
G_DEFINE_TYPE(BrambleStack, bramble_stack, GTK_TYPE_FIXED)

int stack_z(GtkWidget* w) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "bramble-z")); }

void bramble_stack_forall(GtkContainer* c, gboolean internals, GtkCallback cb, gpointer data) {
  std::vector<GtkWidget*> kids;
  GTK_CONTAINER_CLASS(bramble_stack_parent_class)
      ->forall(c, internals, +[](GtkWidget* w, gpointer v) { static_cast<std::vector<GtkWidget*>*>(v)->push_back(g_object_ref(w)); },
               &kids);
  std::stable_sort(kids.begin(), kids.end(), [](GtkWidget* a, GtkWidget* b) { return stack_z(a) < stack_z(b); });
  for (GtkWidget* w : kids) {
    // A callback may take a later child out (a destroy walks this way too).
    if (gtk_widget_get_parent(w) == GTK_WIDGET(c)) cb(w, data);
    g_object_unref(w);
  }
}

// It asks for its page's size only. A GtkFixed asks for room for every child,
// and a view reaching past the window's edge (a companion at the floor or at
// the screen's side) grew the window, which the window manager then moved.
GtkWidget* stack_page(GtkWidget* w) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w), "bramble-page")); }
void bramble_stack_width(GtkWidget* w, int* min, int* nat) {
  *min = *nat = 0;
  if (GtkWidget* page = stack_page(w)) gtk_widget_get_preferred_width(page, min, nat);
}
void bramble_stack_height(GtkWidget* w, int* min, int* nat) {
  *min = *nat = 0;
  if (GtkWidget* page = stack_page(w)) gtk_widget_get_preferred_height(page, min, nat);
}

void bramble_stack_class_init(BrambleStackClass* k) {
  GTK_CONTAINER_CLASS(k)->forall = bramble_stack_forall;
  GTK_WIDGET_CLASS(k)->get_preferred_width = bramble_stack_width;
  GTK_WIDGET_CLASS(k)->get_preferred_height = bramble_stack_height;
}
void bramble_stack_init(BrambleStack*) {}

struct GtkWin {
  WindowId id = kNoWindow;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool click_through = false;
  bool fixed_size = false;  // not resizable: its size hints are pinned to its size
  bool minimized = false;
  std::uint64_t xid = 0;  // once realized; under the shell's lock
  Point last_pos{-1, -1};
  int last_w = -1, last_h = -1;
  std::vector<std::function<void(WindowEvent)>> handlers;
  // The hooks the window was opened with: each window keeps its own.
  std::function<void(std::string_view, AssetResponse&)> on_response;
  std::function<void(WindowId, std::string_view)> on_page_load;
  std::function<void(WindowId, std::string_view)> on_title;
  // With child views: the container over the page, the views by the name
  // the page opened them with, and the stacking last set.
  GtkWidget* fixed = nullptr;
  std::map<std::string, WebKitWebView*> children;
  std::map<std::string, bool> child_input;
  std::vector<std::string> stacked;
};

// What a GObject signal needs to find its window again; freed with the signal.
struct WinRef {
  GtkShell* shell;
  WindowId id;
};

void free_ref(gpointer data, GClosure*) { delete static_cast<WinRef*>(data); }

Error no_window(WindowId id) { return fail("no window " + std::to_string(id)); }

// A view composited whole for every small change of its page is the dearest
// part of a picture on software GL; with damage tracking only the changed
// patch is composited again. Left as it is where this WebKit lacks it.
void composite_only_damage(WebKitWebView* view) {
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* f = webkit_feature_list_get(all, i);
    if (g_strcmp0(webkit_feature_get_identifier(f), "UseDamagingInformationForCompositing") == 0) {
      webkit_settings_set_feature_enabled(webkit_web_view_get_settings(view), f, TRUE);
    }
  }
  webkit_feature_list_unref(all);
}

class GtkShell final : public Shell {
 public:
  explicit GtkShell(ShellOptions options)
      : options_(std::move(options)), bridge_(*this, options_), main_thread_(std::this_thread::get_id()) {
    // Software GL spreads each small frame over every core, and the thread
    // handshakes cost more than the drawing; web processes inherit this.
    // A value the user set stands.
    g_setenv("LP_NUM_THREADS", "1", FALSE);
    gl_renderer_ = gl_renderer_name();
    // On software GL, page layers painted through GL are painted by the
    // processor twice over and keep GL's caches; painted on the processor
    // they cost less of both. A graphics card keeps its own painting.
    if (is_software_renderer(gl_renderer_)) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
    WebKitWebsiteDataManager* data = nullptr;
    if (options_.web_view_profile_dir) {
      const std::string base = *options_.web_view_profile_dir;
      const std::string cache = base + "/cache";
      data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                             cache.c_str(), nullptr);
    } else {
      data = webkit_website_data_manager_new_ephemeral();
    }
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context_, std::string(kAppScheme).c_str(), &GtkShell::on_scheme, this,
                                           nullptr);
    WebKitSecurityManager* sec = webkit_web_context_get_security_manager(context_);
    webkit_security_manager_register_uri_scheme_as_secure(sec, std::string(kAppScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, std::string(kAppScheme).c_str());

    if (options_.default_window_icon && options_.default_window_icon->width > 0) {
      const RgbaImage& img = *options_.default_window_icon;
      GBytes* bytes = g_bytes_new(img.pixels.data(), img.pixels.size());
      GdkPixbuf* pix = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, img.width, img.height,
                                                 img.width * 4);
      g_bytes_unref(bytes);
      gtk_window_set_default_icon(pix);
      g_object_unref(pix);
    }
  }

  // ---- Event loop -------------------------------------------------------

  int run_event_loop() override {
    loop_running_ = true;
    g_idle_add(
        [](gpointer self) -> gboolean {
          auto* s = static_cast<GtkShell*>(self);
          if (s->setup_) {
            Status st = s->setup_();
            if (!st) {
              std::fprintf(stderr, "set-up failed: %s\n", st.error().c_str());
              s->exit_code_ = 1;
              gtk_main_quit();
            }
          }
          return G_SOURCE_REMOVE;
        },
        this);
    gtk_main();
    loop_running_ = false;
    return exit_code_;
  }

  void register_setup_hook(std::function<Status()> hook) override { setup_ = std::move(hook); }
  void on_exit_requested(std::function<bool(std::optional<int>)> handler) override {
    exit_handler_ = std::move(handler);
  }

  void exit_app(int code) override {
    run_on_main_thread([this, code] { request_exit(code); });
  }

  void run_on_main_thread(std::function<void()> fn) override {
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  bool call_on_main_thread(std::function<void()> fn, std::chrono::milliseconds limit) override {
    if (is_main_thread()) {
      fn();
      return true;
    }
    struct Wait {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    run_on_main_thread([fn = std::move(fn), wait] {
      fn();
      std::lock_guard lock(wait->mu);
      wait->done = true;
      wait->cv.notify_all();
    });
    std::unique_lock lock(wait->mu);
    return wait->cv.wait_for(lock, limit, [&] { return wait->done; });
  }

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // ---- Own windows ------------------------------------------------------

  Result<WindowId> open_web_window(const WebWindowSpec& spec) override {
    return on_main<Result<WindowId>>([&]() -> Result<WindowId> { return open_now(spec); });
  }

  std::optional<WindowId> find_window(std::string_view label) const override {
    std::lock_guard lock(mu_);
    for (const auto& [id, w] : wins_) {
      if (w->label == label) return id;
    }
    return std::nullopt;
  }

  std::vector<std::pair<WindowId, std::string>> list_windows() const override {
    std::lock_guard lock(mu_);
    std::vector<std::pair<WindowId, std::string>> out;
    for (const auto& [id, w] : wins_) out.emplace_back(id, w->label);
    return out;
  }

  Status show_window(WindowId id) override {
    return with_window(id, [](GtkWin& w) {
      gtk_widget_show_all(w.window);
      return ok_status();
    });
  }
  Status hide_window(WindowId id) override {
    return with_window(id, [](GtkWin& w) {
      gtk_widget_hide(w.window);
      return ok_status();
    });
  }
  Status focus_window(WindowId id) override {
    return with_window(id, [](GtkWin& w) {
      gtk_window_present(GTK_WINDOW(w.window));
      return ok_status();
    });
  }
  Status unminimize_window(WindowId id) override {
    return with_window(id, [](GtkWin& w) {
      gtk_window_deiconify(GTK_WINDOW(w.window));
      return ok_status();
    });
  }
  Status destroy_window(WindowId id) override {
    return with_window(id, [](GtkWin& w) {
      gtk_widget_destroy(w.window);
      return ok_status();
    });
  }
  Status close_window(WindowId id) override {
    return with_window(id, [](GtkWin& w) {
      gtk_window_close(GTK_WINDOW(w.window));
      return ok_status();
    });
  }
  Status set_click_through(WindowId id, bool through) override {
    return with_window(id, [through](GtkWin& w) {
      w.click_through = through;
      return apply_click_through(w);
    });
  }

  Result<Rect> window_frame_rect(WindowId id) const override {
    return with_window_r<Rect>(id, [](GtkWin& w) -> Result<Rect> {
      GdkWindow* gw = gtk_widget_get_window(w.window);
      if (gw == nullptr) return fail("window not realized");
      GdkRectangle r;
      gdk_window_get_frame_extents(gw, &r);
      const int s = gdk_window_get_scale_factor(gw);
      return Rect{r.x * s, r.y * s, r.width * s, r.height * s};
    });
  }
  Result<Rect> window_client_rect(WindowId id) const override {
    return with_window_r<Rect>(id, [](GtkWin& w) -> Result<Rect> {
      GdkWindow* gw = gtk_widget_get_window(w.window);
      if (gw == nullptr) return fail("window not realized");
      int x = 0, y = 0;
      gdk_window_get_origin(gw, &x, &y);
      const int s = gdk_window_get_scale_factor(gw);
      return Rect{x * s, y * s, gdk_window_get_width(gw) * s, gdk_window_get_height(gw) * s};
    });
  }
  Result<double> window_scale_factor(WindowId id) const override {
    return with_window_r<double>(id, [](GtkWin& w) -> Result<double> {
      return static_cast<double>(gtk_widget_get_scale_factor(w.window));
    });
  }
  bool is_window_visible(WindowId id) const override {
    auto r = with_window_r<bool>(id, [](GtkWin& w) -> Result<bool> { return gtk_widget_get_visible(w.window) != 0; });
    return r.ok() && *r;
  }
  bool is_window_minimized(WindowId id) const override {
    auto r = with_window_r<bool>(id, [](GtkWin& w) -> Result<bool> { return w.minimized; });
    return r.ok() && *r;
  }
  std::optional<std::uint64_t> native_handle(WindowId id) const override {
    std::lock_guard lock(mu_);
    auto it = wins_.find(id);
    if (it == wins_.end() || it->second->xid == 0) return std::nullopt;
    return it->second->xid;
  }
  Status set_window_position(WindowId id, Point p) override {
    return with_window(id, [p](GtkWin& w) {
      const int s = std::max(1, gtk_widget_get_scale_factor(w.window));
      gtk_window_move(GTK_WINDOW(w.window), p.x / s, p.y / s);
      return ok_status();
    });
  }
  Status set_window_size(WindowId id, int width, int height) override {
    return with_window(id, [width, height](GtkWin& w) {
      const int s = std::max(1, gtk_widget_get_scale_factor(w.window));
      const int lw = std::max(1, width / s), lh = std::max(1, height / s);
      if (w.fixed_size) pin_size(GTK_WINDOW(w.window), lw, lh);
      gtk_widget_set_size_request(w.view != nullptr ? GTK_WIDGET(w.view) : w.window, lw, lh);
      gtk_window_set_default_size(GTK_WINDOW(w.window), lw, lh);
      gtk_window_resize(GTK_WINDOW(w.window), lw, lh);
      return ok_status();
    });
  }
  void on_window_event(WindowId id, std::function<void(WindowEvent)> handler) override {
    (void)with_window(id, [&handler](GtkWin& w) {
      w.handlers.push_back(std::move(handler));
      return ok_status();
    });
  }

  // ---- Desktop ----------------------------------------------------------

  std::vector<MonitorInfo> query_monitors() const override {
    return on_main<std::vector<MonitorInfo>>([] {
      std::vector<MonitorInfo> out;
      GdkDisplay* d = gdk_display_get_default();
      const int n = gdk_display_get_n_monitors(d);
      for (int i = 0; i < n; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(d, i);
        GdkRectangle g, wa;
        gdk_monitor_get_geometry(m, &g);
        gdk_monitor_get_workarea(m, &wa);
        const int s = gdk_monitor_get_scale_factor(m);
        const char* model = gdk_monitor_get_model(m);
        out.push_back(MonitorInfo{{g.x * s, g.y * s, g.width * s, g.height * s},
                                  {wa.x * s, wa.y * s, wa.width * s, wa.height * s},
                                  static_cast<double>(s), gdk_monitor_is_primary(m) != 0,
                                  model != nullptr ? model : ""});
      }
      return out;
    });
  }

  std::optional<Point> cursor_position() const override {
    return on_main<std::optional<Point>>([]() -> std::optional<Point> {
      GdkDisplay* d = gdk_display_get_default();
      GdkSeat* seat = gdk_display_get_default_seat(d);
      if (seat == nullptr) return std::nullopt;
      GdkDevice* ptr = gdk_seat_get_pointer(seat);
      if (ptr == nullptr) return std::nullopt;
      GdkScreen* screen = nullptr;
      int x = 0, y = 0;
      gdk_device_get_position(ptr, &screen, &x, &y);
      const int s = gdk_monitor_get_scale_factor(gdk_display_get_monitor_at_point(d, x, y));
      return Point{x * s, y * s};
    });
  }

  bool primary_button_down() const override {
    // The X server applies a swapped button map before it reports buttons, so
    // button 1 is the primary one either way.
    return on_main<bool>([] {
      GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
      GdkDevice* ptr = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
      if (ptr == nullptr) return false;
      GdkModifierType mask{};
      gdk_device_get_state(ptr, gdk_get_default_root_window(), nullptr, &mask);
      return (mask & GDK_BUTTON1_MASK) != 0;
    });
  }

  std::optional<std::uint64_t> user_idle_ms() const override {
    // A connection of its own: callers are on any thread, GDK's is the UI's.
    std::lock_guard lock(idle_mu_);
    if (idle_display_ == nullptr) {
      idle_display_ = XOpenDisplay(nullptr);
      if (idle_display_ == nullptr) return std::nullopt;
      int event_base = 0, error_base = 0;
      idle_ok_ = XScreenSaverQueryExtension(idle_display_, &event_base, &error_base) != 0;
    }
    if (!idle_ok_) return std::nullopt;
    XScreenSaverInfo info{};
    if (XScreenSaverQueryInfo(idle_display_, DefaultRootWindow(idle_display_), &info) == 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.idle);
  }

  Result<std::shared_ptr<Desktop>> open_desktop() override {
    auto made = make_x11_desktop([this]() -> std::optional<bool> {
      return on_main<std::optional<bool>>([]() -> std::optional<bool> {
        GtkSettings* s = gtk_settings_get_default();
        if (s == nullptr) return std::nullopt;
        gboolean prefer = FALSE;
        g_object_get(s, "gtk-application-prefer-dark-theme", &prefer, nullptr);
        return prefer != FALSE;
      });
    });
    if (!made) return fail(made.error());
    return std::shared_ptr<Desktop>(std::move(*made));
  }

  // ---- Pages ------------------------------------------------------------

  Status eval_in_window(WindowId id, std::string script) override {
    return with_window(id, [&script](GtkWin& w) {
      webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
      return ok_status();
    });
  }

  void emit_event(std::string_view name, const nlohmann::json& payload,
                  std::optional<std::string> target_label) override {
    const std::string script = event_delivery_script(name, payload);
    for (WindowId id : bridge_.listeners(name, target_label)) (void)eval_in_window(id, script);
  }

  void on_resource_response(std::string label,
                            std::function<void(std::string_view, AssetResponse&)> hook) override {
    std::lock_guard lock(mu_);
    response_hooks_.emplace(std::move(label), std::move(hook));
  }
  void on_page_load(std::string label, std::function<void(WindowId, std::string_view)> hook) override {
    std::lock_guard lock(mu_);
    load_hooks_.emplace(std::move(label), std::move(hook));
  }
  void on_title_changed(std::string label, std::function<void(WindowId, std::string_view)> hook) override {
    std::lock_guard lock(mu_);
    title_hooks_.emplace(std::move(label), std::move(hook));
  }
  void on_navigation(std::string label, std::function<bool(WindowId, std::string_view)> hook) override {
    std::lock_guard lock(mu_);
    nav_hooks_.emplace(std::move(label), std::move(hook));
  }

  void register_command_handler(std::function<CommandReply(const CommandCall&)> handler) override {
    bridge_.set_command_handler(std::move(handler));
  }

 private:
  template <typename R, typename F>
  R on_main(F&& fn) const {
    if (is_main_thread()) return fn();
    std::optional<R> out;
    const_cast<GtkShell*>(this)->call_on_main_thread([&] { out.emplace(fn()); },
                                                     std::chrono::hours(24 * 365));
    return std::move(*out);
  }

  template <typename F>
  Status with_window(WindowId id, F&& fn) {
    return on_main<Status>([&]() -> Status {
      GtkWin* w = lookup(id);
      if (w == nullptr) return no_window(id);
      return fn(*w);
    });
  }
  template <typename T, typename F>
  Result<T> with_window_r(WindowId id, F&& fn) const {
    return on_main<Result<T>>([&]() -> Result<T> {
      GtkWin* w = lookup(id);
      if (w == nullptr) return no_window(id);
      return fn(*w);
    });
  }

  GtkWin* lookup(WindowId id) const {
    std::lock_guard lock(mu_);
    auto it = wins_.find(id);
    return it == wins_.end() ? nullptr : it->second.get();
  }

  void request_exit(std::optional<int> code) {
    if (exit_handler_ && !exit_handler_(code)) return;
    exit_code_ = code.value_or(0);
    gtk_main_quit();
  }

  static Status apply_click_through(GtkWin& w) {
    if (!gtk_widget_get_mapped(w.window)) return ok_status();  // applied on map
    GdkWindow* gw = gtk_widget_get_window(w.window);
    if (gw == nullptr) return fail("window not realized");
    if (w.click_through) {
      cairo_region_t* empty = cairo_region_create();
      gdk_window_input_shape_combine_region(gw, empty, 0, 0);
      cairo_region_destroy(empty);
    } else {
      gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
    }
    return ok_status();
  }

  static void pin_size(GtkWindow* window, int width, int height) {
    GdkGeometry g{};
    g.min_width = g.max_width = width;
    g.min_height = g.max_height = height;
    gtk_window_set_geometry_hints(window, nullptr, &g, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }

  // The shell's scripts for a page: the bridge (top frame only, and only for
  // a window's own page), the test seed and the renderer's name.
  WebKitUserContentManager* page_scripts(bool bridge) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    const char* allow[] = {"bramble://localhost/*", nullptr};
    auto add = [&](const std::string& text, WebKitUserContentInjectedFrames frames) {
      WebKitUserScript* script =
          webkit_user_script_new(text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
      webkit_user_content_manager_add_script(ucm, script);
      webkit_user_script_unref(script);
    };
    if (bridge) add(page_bridge_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    if (const auto seeded = seeded_random_script(std::getenv(kPageSeedVariable)))
      add(*seeded, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    add("window.__glRenderer = " +
            nlohmann::json(gl_renderer_).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ";",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    return ucm;
  }

  // window.open of an app page in a window with child views: a view related
  // to the page's (one web process, so the page scripts it as its opener
  // does), without the bridge (it speaks to the native side only through its
  // opener), over the page at the page's size until the page places it.
  static GtkWidget* on_create(WebKitWebView* parent, WebKitNavigationAction* action, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    GtkShell* self = ref->shell;
    GtkWin* w = self->lookup(ref->id);
    if (w == nullptr || w->fixed == nullptr) return nullptr;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !is_app_url(uri)) return nullptr;
    const std::string name = child_view_name(uri);
    if (name.empty() || w->children.count(name) != 0 || w->children.size() >= kMaxChildViews) return nullptr;
    WebKitUserContentManager* ucm = self->page_scripts(false);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", parent, "user-content-manager",
                                              ucm, "settings", webkit_web_view_get_settings(parent), nullptr));
    g_object_unref(ucm);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    GtkAllocation page{};
    gtk_widget_get_allocation(GTK_WIDGET(parent), &page);
    gtk_widget_set_size_request(GTK_WIDGET(view), std::max(1, page.width), std::max(1, page.height));
    gtk_fixed_put(GTK_FIXED(w->fixed), GTK_WIDGET(view), 0, 0);
    w->children[name] = view;
    w->child_input[name] = false;
    set_input(GTK_WIDGET(view), false);
    auto* child = new ChildRef{self, ref->id, name};
    g_signal_connect(view, "draw", G_CALLBACK(&GtkShell::draw_kept), nullptr);
    g_signal_connect_data(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer) { gtk_widget_show(GTK_WIDGET(v)); }),
                          nullptr, nullptr, GConnectFlags(0));
    g_signal_connect_data(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) { gtk_widget_destroy(GTK_WIDGET(v)); }),
                          nullptr, nullptr, GConnectFlags(0));
    g_signal_connect_data(view, "destroy", G_CALLBACK(&GtkShell::on_child_gone), child, free_child_ref,
                          GConnectFlags(0));
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy), new WinRef{self, ref->id},
                          free_ref, GConnectFlags(0));
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                          WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    return GTK_WIDGET(view);
  }

  // Views over one another are drawn again, in just the changed patch, for
  // every picture one of them shows, and WebKit draws nothing into a clip
  // less than its whole view: what lay there (the page's menu or tag line
  // under a companion, a companion under another) vanished until its own
  // next picture. So each view's whole picture is kept, and a patch is shown
  // from it; its own new pictures come whole, as far as the window shows the
  // view (the menu's reaches past the window's edge under a companion at
  // the floor).
  static gboolean draw_kept(GtkWidget* view, cairo_t* cr, gpointer) {
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return FALSE;
    const int w = gtk_widget_get_allocated_width(view), h = gtk_widget_get_allocated_height(view);
    if (w < 1 || h < 1) return FALSE;
    GtkWidget* top = gtk_widget_get_toplevel(view);
    int vx = 0, vy = 0;
    gtk_widget_translate_coordinates(view, top, 0, 0, &vx, &vy);
    const int tw = gtk_widget_get_allocated_width(top), th = gtk_widget_get_allocated_height(top);
    const int x0 = std::max(0, -vx), y0 = std::max(0, -vy), x1 = std::min(w, tw - vx), y1 = std::min(h, th - vy);
    const bool whole = x1 <= x0 || y1 <= y0 ||
                       (clip.x <= x0 && clip.y <= y0 && clip.x + clip.width >= x1 && clip.y + clip.height >= y1);
    auto* kept = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(view), "bramble-whole"));
    const bool fits = kept != nullptr && cairo_image_surface_get_width(kept) == w && cairo_image_surface_get_height(kept) == h;
    if (!fits) {
      kept = cairo_surface_create_similar_image(cairo_get_target(cr), CAIRO_FORMAT_ARGB32, w, h);
      g_object_set_data_full(G_OBJECT(view), "bramble-whole", kept,
                             reinterpret_cast<GDestroyNotify>(cairo_surface_destroy));
    }
    if (whole || !fits) {
      cairo_t* c = cairo_create(kept);
      cairo_set_operator(c, CAIRO_OPERATOR_CLEAR);
      cairo_paint(c);
      cairo_set_operator(c, CAIRO_OPERATOR_OVER);
      GTK_WIDGET_GET_CLASS(view)->draw(view, c);
      cairo_destroy(c);
    }
    cairo_set_source_surface(cr, kept, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }

  struct ChildRef {
    GtkShell* shell;
    WindowId id;
    std::string name;
  };
  static void free_child_ref(gpointer data, GClosure*) { delete static_cast<ChildRef*>(data); }

  static void on_child_gone(GtkWidget* view, gpointer data) {
    auto* ref = static_cast<ChildRef*>(data);
    GtkWin* w = ref->shell->lookup(ref->id);
    if (w == nullptr) return;
    auto it = w->children.find(ref->name);
    if (it == w->children.end() || GTK_WIDGET(it->second) != view) return;
    w->children.erase(it);
    w->child_input.erase(ref->name);
    std::erase(w->stacked, ref->name);
  }

  // A view that does not take the pointer lets it reach what is under it.
  static void set_input(GtkWidget* view, bool input) {
    if (input) {
      gtk_widget_input_shape_combine_region(view, nullptr);
    } else {
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(view, empty);
      cairo_region_destroy(empty);
    }
  }

 public:
  Status place_child_views(WindowId id, std::vector<ChildView> views) override {
    return with_window(id, [&views](GtkWin& w) -> Status {
      if (w.fixed == nullptr) return fail("no child views in this window");
      std::vector<std::string> order;
      for (const auto& v : views) {
        auto it = w.children.find(v.name);
        if (it == w.children.end()) continue;
        GtkWidget* view = GTK_WIDGET(it->second);
        int x = 0, y = 0;
        gtk_container_child_get(GTK_CONTAINER(w.fixed), view, "x", &x, "y", &y, nullptr);
        if (x != v.box.x || y != v.box.y) gtk_fixed_move(GTK_FIXED(w.fixed), view, v.box.x, v.box.y);
        int rw = 0, rh = 0;
        gtk_widget_get_size_request(view, &rw, &rh);
        if (rw != v.box.width || rh != v.box.height) gtk_widget_set_size_request(view, v.box.width, v.box.height);
        if (w.child_input[v.name] != v.input) {
          w.child_input[v.name] = v.input;
          set_input(view, v.input);
        }
        order.push_back(v.name);
      }
      if (order != w.stacked) {
        // Painted in this order (the container's walk), and the pointer
        // found in it (the windows' stacking).
        int z = 1;
        for (const auto& name : order) {
          GtkWidget* view = GTK_WIDGET(w.children[name]);
          g_object_set_data(G_OBJECT(view), "bramble-z", GINT_TO_POINTER(z++));
          if (GdkWindow* gw = gtk_widget_get_window(view)) gdk_window_raise(gw);
        }
        gtk_widget_queue_draw(w.fixed);
        w.stacked = order;
      }
      // Placed now, not at the next layout: until then the page had drawn for
      // its new place and was shown at the old one, and a view that draws
      // seldom (the capsule's) stayed so until its next move.
      gtk_container_check_resize(GTK_CONTAINER(w.window));
      return ok_status();
    });
  }

 private:
  Result<WindowId> open_now(const WebWindowSpec& spec) {
    if (find_window(spec.label)) return fail("a window labelled " + spec.label + " already exists");
    auto win = std::make_unique<GtkWin>();
    win->id = next_id_++;
    win->label = spec.label;
    win->click_through = spec.click_through;
    win->on_response = spec.on_response;
    win->on_page_load = spec.on_page_load;
    win->on_title = spec.on_title;
    const WindowId id = win->id;

    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    win->window = w;
    gtk_window_set_title(GTK_WINDOW(w), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(w), spec.width, spec.height);
    if (spec.min_width > 0 || spec.min_height > 0) {
      GdkGeometry g{};
      g.min_width = spec.min_width;
      g.min_height = spec.min_height;
      gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(GTK_WINDOW(w), spec.decorations);
    // GTK pins a window it holds not resizable at the largest size it ever had
    // (min = max hints that only grow), so such a window could never shrink:
    // it stays resizable to GTK and its own hints hold it at the size we set.
    win->fixed_size = !spec.resizable;
    if (win->fixed_size) pin_size(GTK_WINDOW(w), spec.width, spec.height);
    gtk_window_set_keep_above(GTK_WINDOW(w), spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), spec.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(w), spec.skip_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(w), spec.focusable);
    gtk_window_set_focus_on_map(GTK_WINDOW(w), spec.focusable);
    if (spec.position) gtk_window_move(GTK_WINDOW(w), spec.position->x, spec.position->y);
    if (spec.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(w);
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w, rgba);
      gtk_widget_set_app_paintable(w, TRUE);
    }

    WebKitUserContentManager* ucm = page_scripts(true);
    g_signal_connect_data(ucm, "script-message-with-reply-received::shell", G_CALLBACK(&GtkShell::on_message),
                          new WinRef{this, id}, free_ref, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "shell", nullptr);

    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", ucm, nullptr));
    g_object_unref(ucm);
    // Not under views: a view drawn over another paints the picture under it
    // again where it lies, and with damage tracking that is only what changed
    // last, so still things there (a branch, a gift on a top, the tag line)
    // went blank.
    if (!spec.child_views) composite_only_damage(view);
    win->view = view;
    if (spec.transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    if (spec.child_views) {
      // The page and its child views are siblings in one container, so each
      // view composites only its own patch and stacks over the page.
      g_object_set(webkit_web_view_get_settings(view), "javascript-can-open-windows-automatically", TRUE, nullptr);
      win->fixed = GTK_WIDGET(g_object_new(bramble_stack_get_type(), nullptr));
      gtk_widget_set_size_request(GTK_WIDGET(view), spec.width, spec.height);
      gtk_fixed_put(GTK_FIXED(win->fixed), GTK_WIDGET(view), 0, 0);
      g_object_set_data(G_OBJECT(win->fixed), "bramble-page", view);
      g_signal_connect(view, "draw", G_CALLBACK(&GtkShell::draw_kept), nullptr);
      gtk_container_add(GTK_CONTAINER(w), win->fixed);
      gtk_widget_show(win->fixed);
      g_signal_connect_data(view, "create", G_CALLBACK(&GtkShell::on_create), new WinRef{this, id}, free_ref,
                            GConnectFlags(0));
    } else {
      gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(view));
    }

    auto connect = [&](gpointer obj, const char* sig, GCallback cb) {
      g_signal_connect_data(obj, sig, cb, new WinRef{this, id}, free_ref, GConnectFlags(0));
    };
    connect(view, "load-changed", G_CALLBACK(&GtkShell::on_load_changed));
    connect(view, "notify::title", G_CALLBACK(&GtkShell::on_title));
    connect(view, "decide-policy", G_CALLBACK(&GtkShell::on_decide_policy));
    connect(view, "web-process-terminated", G_CALLBACK(&GtkShell::on_web_process_gone));
    // WebKit's own menu (Back, Reload, Open Frame...) is no part of any page.
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                          WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    connect(w, "map-event", G_CALLBACK(&GtkShell::on_map));
    connect(w, "delete-event", G_CALLBACK(&GtkShell::on_delete));
    connect(w, "destroy", G_CALLBACK(&GtkShell::on_destroy));
    connect(w, "configure-event", G_CALLBACK(&GtkShell::on_configure));
    connect(w, "window-state-event", G_CALLBACK(&GtkShell::on_state));
    connect(w, "focus-in-event", G_CALLBACK(&GtkShell::on_focus_in));
    connect(w, "focus-out-event", G_CALLBACK(&GtkShell::on_focus_out));

    {
      std::lock_guard lock(mu_);
      wins_.emplace(id, std::move(win));
    }
    const std::string url = std::string(kAppOrigin) + "/" + spec.page;
    webkit_web_view_load_uri(view, url.c_str());
    gtk_widget_show(GTK_WIDGET(view));
    if (spec.visible) gtk_widget_show_all(w);
    return id;
  }

  template <typename Hook>
  std::vector<Hook> hooks_for(const std::multimap<std::string, Hook>& map, const std::string& label) const {
    std::lock_guard lock(mu_);
    std::vector<Hook> out;
    auto range = map.equal_range(label);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
  }

  void fire(GtkWin& w, WindowEvent e) {
    auto handlers = w.handlers;  // a handler may add another
    for (auto& h : handlers) h(e);
  }

  // ---- GObject signals --------------------------------------------------

  static void on_scheme(WebKitURISchemeRequest* req, gpointer self_ptr) {
    auto* self = static_cast<GtkShell*>(self_ptr);
    const char* uri = webkit_uri_scheme_request_get_uri(req);
    std::string label;
    std::function<void(std::string_view, AssetResponse&)> own_hook;
    if (WebKitWebView* v = webkit_uri_scheme_request_get_web_view(req)) {
      std::lock_guard lock(self->mu_);
      for (const auto& [id, w] : self->wins_) {
        bool child = false;
        for (const auto& [name, c] : w->children) child = child || c == v;
        if (w->view == v || child) {
          label = w->label;
          own_hook = w->on_response;
        }
      }
    }
    AssetResponse r;
    if (uri == nullptr || !is_app_url(uri) || !self->options_.serve_app_asset) {
      r = AssetResponse{404, "text/plain", "not found", {}};
    } else {
      const char* path = webkit_uri_scheme_request_get_path(req);
      r = self->options_.serve_app_asset(path != nullptr ? path : "/");
    }
    for (auto& hook : self->hooks_for(self->response_hooks_, label)) hook(path_of(uri), r);
    if (own_hook) own_hook(path_of(uri), r);

    GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(resp, static_cast<guint>(r.status), nullptr);
    if (!r.content_type.empty()) webkit_uri_scheme_response_set_content_type(resp, r.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, headers);
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
  }

  static std::string path_of(const char* uri) {
    if (uri == nullptr || !is_app_url(uri)) return "";
    std::string_view u(uri);
    u.remove_prefix(kAppOrigin.size());
    return std::string(u.substr(0, u.find_first_of("?#")));
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    GtkWin* w = ref->shell->lookup(ref->id);
    CommandReply r = CommandReply::reject("no such window");
    if (w != nullptr) {
      char* text = jsc_value_to_string(value);
      const char* uri = webkit_web_view_get_uri(w->view);
      r = ref->shell->bridge_.handle(w->id, w->label, uri != nullptr ? uri : "", text != nullptr ? text : "");
      g_free(text);
    }
    if (r.ok) {
      JSCValue* out = jsc_value_new_string(jsc_value_get_context(value), r.value.dump().c_str());
      webkit_script_message_reply_return_value(reply, out);
      g_object_unref(out);
    } else {
      webkit_script_message_reply_return_error_message(reply, r.error.c_str());
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    GtkWin* w = ref->shell->lookup(ref->id);
    if (w == nullptr) return;
    if (event == WEBKIT_LOAD_COMMITTED) {
      // A new document starts with no listeners of its own.
      ref->shell->bridge_.forget_window(w->id);
    } else if (event == WEBKIT_LOAD_FINISHED) {
      const char* uri = webkit_web_view_get_uri(view);
      const WindowId id = w->id;
      auto own = w->on_page_load;
      for (auto& hook : ref->shell->hooks_for(ref->shell->load_hooks_, w->label)) {
        hook(id, uri != nullptr ? uri : "");
      }
      if (own) own(id, uri != nullptr ? uri : "");
    }
  }

  static void on_title(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    GtkWin* w = ref->shell->lookup(ref->id);
    if (w == nullptr) return;
    const char* t = webkit_web_view_get_title(view);
    const WindowId id = w->id;
    auto own = w->on_title;
    const std::string title = t != nullptr ? t : "";
    for (auto& hook : ref->shell->hooks_for(ref->shell->title_hooks_, w->label)) hook(id, title);
    if (own) own(id, title);
  }

  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    // Our pages open no windows of their own; a window with child views lets
    // its page open app pages as its views.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      GtkWin* w = ref->shell->lookup(ref->id);
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (w != nullptr && w->fixed != nullptr && view == w->view && uri != nullptr && is_app_url(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Every window keeps to the app's own pages: links, forms, refreshes and
    // scripts that lead elsewhere go nowhere.
    if (uri == nullptr || !is_app_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    GtkWin* w = ref->shell->lookup(ref->id);
    if (w == nullptr) return FALSE;
    for (auto& hook : ref->shell->hooks_for(ref->shell->nav_hooks_, w->label)) {
      if (!hook(w->id, uri != nullptr ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    if (GtkWin* w = ref->shell->lookup(ref->id)) {
      (void)apply_click_through(*w);
      if (GdkWindow* gw = gtk_widget_get_window(w->window)) {
        std::lock_guard lock(ref->shell->mu_);
        w->xid = static_cast<std::uint64_t>(GDK_WINDOW_XID(gw));
      }
    }
    return FALSE;
  }

  // A page whose web process died loads again (and says ready again).
  static void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // Said once per page, so a person or a test can tell a reload from a fault of the page.
    auto* ref = static_cast<WinRef*>(data);
    std::string label = "?";
    if (GtkWin* w = ref->shell->lookup(ref->id)) {
      label = w->label;
      // Its child views died with it, and the page loaded again opens its
      // own under the same names.
      if (view == w->view) {
        std::vector<GtkWidget*> children;
        for (const auto& [name, child] : w->children) children.push_back(GTK_WIDGET(child));
        for (GtkWidget* child : children) gtk_widget_destroy(child);
      }
    }
    std::fprintf(stderr, "shell: the web process of window %s ended (%s); its page is loaded again\n", label.c_str(),
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory limit" : "crashed");
    webkit_web_view_reload(view);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    if (GtkWin* w = ref->shell->lookup(ref->id)) ref->shell->fire(*w, WindowEvent::CloseRequested);
    return FALSE;  // let it go
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    GtkShell* self = ref->shell;
    std::unique_ptr<GtkWin> gone;
    bool last = false;
    {
      std::lock_guard lock(self->mu_);
      auto it = self->wins_.find(ref->id);
      if (it == self->wins_.end()) return;
      gone = std::move(it->second);
      self->wins_.erase(it);
      last = self->wins_.empty();
    }
    self->bridge_.forget_window(ref->id);
    self->fire(*gone, WindowEvent::Destroyed);
    if (last) self->request_exit(std::nullopt);
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    GtkWin* w = ref->shell->lookup(ref->id);
    if (w == nullptr) return FALSE;
    const bool moved = e->x != w->last_pos.x || e->y != w->last_pos.y;
    const bool resized = e->width != w->last_w || e->height != w->last_h;
    w->last_pos = {e->x, e->y};
    w->last_w = e->width;
    w->last_h = e->height;
    if (moved) ref->shell->fire(*w, WindowEvent::Moved);
    if (resized) ref->shell->fire(*w, WindowEvent::Resized);
    return FALSE;
  }

  static gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    if (GtkWin* w = ref->shell->lookup(ref->id)) {
      w->minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    }
    return FALSE;
  }

  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    if (GtkWin* w = ref->shell->lookup(ref->id)) ref->shell->fire(*w, WindowEvent::Focused);
    return FALSE;
  }
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* ref = static_cast<WinRef*>(data);
    if (GtkWin* w = ref->shell->lookup(ref->id)) ref->shell->fire(*w, WindowEvent::Unfocused);
    return FALSE;
  }

  ShellOptions options_;
  Bridge bridge_;
  std::thread::id main_thread_;
  WebKitWebContext* context_ = nullptr;
  std::string gl_renderer_;  // told to every frame: pages choose their drawing by it
  mutable std::mutex mu_;
  std::map<WindowId, std::unique_ptr<GtkWin>> wins_;
  WindowId next_id_ = 1;
  std::function<Status()> setup_;
  std::function<bool(std::optional<int>)> exit_handler_;
  int exit_code_ = 0;
  std::atomic<bool> loop_running_{false};
  mutable std::mutex idle_mu_;
  mutable Display* idle_display_ = nullptr;
  mutable bool idle_ok_ = false;
  std::multimap<std::string, std::function<void(std::string_view, AssetResponse&)>> response_hooks_;
  std::multimap<std::string, std::function<void(WindowId, std::string_view)>> load_hooks_;
  std::multimap<std::string, std::function<void(WindowId, std::string_view)>> title_hooks_;
  std::multimap<std::string, std::function<bool(WindowId, std::string_view)>> nav_hooks_;
};

}  // namespace

Result<std::unique_ptr<Shell>> make_gtk_shell(ShellOptions options) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("no X display (is DISPLAY set?)");
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return fail("not an X11 display");
  // On a folder that cannot take a write the web view shows its pages an
  // empty store and may give up on the stored one for good; so it is not
  // started there, and the store is kept for a start with room again.
  if (options.web_view_profile_dir) {
    if (auto room = check_folder_takes_write(*options.web_view_profile_dir, kStoreHeadroom); !room)
      return fail("the web view's store cannot take a write (" + room.error() +
                  "); free some space and start again, the stored settings are kept");
  }
  return std::unique_ptr<Shell>(new GtkShell(std::move(options)));
}

}  // namespace bramble::shell
