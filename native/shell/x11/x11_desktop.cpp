// The desktop queries on X11: EWMH properties, XQueryPointer, XScreenSaver
// and RandR on a connection of our own (the caller's thread, not the UI's).
//
// Errors of this connection (a window that went away between two requests)
// are swallowed by a handler chained in front of the toolkit's, which still
// gets every error of its own connection; the calls report them as failures.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>
#include <time.h>
// Xlib names that collide with ours.
#undef Status
#undef None

#include <algorithm>
#include <array>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "shell/desktop.h"

namespace bramble::shell {
namespace {

constexpr unsigned long kNoWindow = 0;
constexpr std::uint32_t kInputJitterMs = 20;

std::mutex g_err_mu;
std::set<Display*> g_ours;
XErrorHandler g_previous = nullptr;

int on_x_error(Display* d, XErrorEvent* e) {
  {
    std::lock_guard lock(g_err_mu);
    if (g_ours.count(d) != 0) return 0;
  }
  return g_previous != nullptr ? g_previous(d, e) : 0;
}

std::uint32_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

class X11Desktop final : public Desktop {
 public:
  X11Desktop(std::function<std::optional<bool>()> toolkit_dark, Display* d)
      : toolkit_dark_(std::move(toolkit_dark)), d_(d), root_(DefaultRootWindow(d)) {
    {
      std::lock_guard lock(g_err_mu);
      if (g_ours.empty()) {
        XErrorHandler prev = XSetErrorHandler(on_x_error);
        if (prev != on_x_error) g_previous = prev;
      }
      g_ours.insert(d_);
    }
    auto atom = [&](const char* name) { return XInternAtom(d_, name, False); };
    a_.stacking = atom("_NET_CLIENT_LIST_STACKING");
    a_.clients = atom("_NET_CLIENT_LIST");
    a_.state = atom("_NET_WM_STATE");
    a_.hidden = atom("_NET_WM_STATE_HIDDEN");
    a_.name = atom("_NET_WM_NAME");
    a_.type = atom("_NET_WM_WINDOW_TYPE");
    a_.normal = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    a_.dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    a_.desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    a_.dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    a_.pid = atom("_NET_WM_PID");
    a_.wm_desktop = atom("_NET_WM_DESKTOP");
    a_.current_desktop = atom("_NET_CURRENT_DESKTOP");
    a_.frame_extents = atom("_NET_FRAME_EXTENTS");
    a_.gtk_frame_extents = atom("_GTK_FRAME_EXTENTS");
    a_.active = atom("_NET_ACTIVE_WINDOW");
    a_.strut_partial = atom("_NET_WM_STRUT_PARTIAL");
    a_.strut = atom("_NET_WM_STRUT");
    const std::string cm = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d_));
    a_.cm = atom(cm.c_str());
    int ev = 0, er = 0;
    have_ss_ = XScreenSaverQueryExtension(d_, &ev, &er) != 0;
    int major = 0, minor = 0;
    have_randr_ = XRRQueryExtension(d_, &ev, &er) != 0 && XRRQueryVersion(d_, &major, &minor) != 0 &&
                  (major > 1 || (major == 1 && minor >= 5));
    if (const char* s = std::getenv("GDK_SCALE")) scale_ = std::max(1, std::atoi(s));
  }

  ~X11Desktop() override {
    XCloseDisplay(d_);
    std::lock_guard lock(g_err_mu);
    g_ours.erase(d_);
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  std::vector<NativeWindow> window_stack() override {
    auto list = cardinals(root_, a_.stacking, XA_WINDOW);
    std::vector<NativeWindow> out(list.rbegin(), list.rend());
    // What the desktop no longer lists is forgotten.
    std::set<NativeWindow> present(out.begin(), out.end());
    std::erase_if(fixed_, [&](const auto& kv) { return present.count(kv.first) == 0; });
    return out;
  }

  std::optional<TopWindowInfo> window_info(NativeWindow id) override {
    const Window w = static_cast<Window>(id);
    XWindowAttributes attr{};
    if (XGetWindowAttributes(d_, w, &attr) == 0) return std::nullopt;
    TopWindowInfo info;
    info.visible = attr.map_state == IsViewable;
    for (unsigned long s : cardinals(w, a_.state, XA_ATOM)) info.minimized = info.minimized || s == a_.hidden;
    info.title_length = property_bytes(w, a_.name);
    if (info.title_length == 0) info.title_length = property_bytes(w, XA_WM_NAME);
    // A window's type and process are set before it maps and then kept.
    auto it = fixed_.find(id);
    if (it == fixed_.end()) {
      Fixed f;
      for (unsigned long t : cardinals(w, a_.type, XA_ATOM)) {
        if (t == a_.normal || t == a_.dialog) break;
        if (t == a_.desktop || t == a_.dock) {
          f.shell = true;
          break;
        }
        f.tool = true;  // the first type we know decides; any other is a helper
        break;
      }
      auto pid = cardinals(w, a_.pid, XA_CARDINAL);
      f.pid = pid.empty() ? 0 : static_cast<std::uint32_t>(pid.front());
      it = fixed_.emplace(id, f).first;
    }
    info.tool = it->second.tool;
    info.shell = it->second.shell;
    info.pid = it->second.pid;
    auto on = cardinals(w, a_.wm_desktop, XA_CARDINAL);
    if (!on.empty() && static_cast<std::uint32_t>(on.front()) != 0xFFFFFFFFu) {
      auto current = cardinals(root_, a_.current_desktop, XA_CARDINAL);
      info.cloaked = !current.empty() && current.front() != on.front();
    }
    return info;
  }

  std::optional<FrameBounds> frame_bounds(NativeWindow id) override {
    const Window w = static_cast<Window>(id);
    int x = 0, y = 0;
    Window child = kNoWindow;
    if (XTranslateCoordinates(d_, w, root_, 0, 0, &x, &y, &child) == 0) return std::nullopt;
    Window r = kNoWindow;
    int gx = 0, gy = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(d_, w, &r, &gx, &gy, &width, &height, &border, &depth) == 0) return std::nullopt;
    auto ext = [&](Atom a) {
      auto v = cardinals(w, a, XA_CARDINAL);
      std::array<std::int64_t, 4> e{0, 0, 0, 0};  // left, right, top, bottom
      if (v.size() >= 4) {
        for (int i = 0; i < 4; ++i) e[i] = static_cast<std::int64_t>(static_cast<std::uint32_t>(v[i]));
      }
      return e;
    };
    const auto wm = ext(a_.frame_extents);
    const auto csd = ext(a_.gtk_frame_extents);
    return FrameBounds{x - wm[0] + csd[0], y - wm[2] + csd[2], x + static_cast<std::int64_t>(width) + wm[1] - csd[1],
                       y + static_cast<std::int64_t>(height) + wm[3] - csd[3]};
  }

  std::optional<ActiveWindow> active_window() override {
    auto v = cardinals(root_, a_.active, XA_WINDOW);
    if (v.empty()) return std::nullopt;
    ActiveWindow a{v.front(), 0};
    if (a.id != 0) {
      auto pid = cardinals(static_cast<Window>(a.id), a_.pid, XA_CARDINAL);
      if (!pid.empty()) a.pid = static_cast<std::uint32_t>(pid.front());
    }
    return a;
  }

  std::optional<PointerState> pointer() override {
    Window r = kNoWindow, child = kNoWindow;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (XQueryPointer(d_, root_, &r, &child, &rx, &ry, &wx, &wy, &mask) == 0) return std::nullopt;
    // The button map changes seldom (left-handed use swaps 1 and 3).
    if (map_age_++ % 20 == 0) {
      unsigned char map[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      const int n = XGetPointerMapping(d_, map, 8);
      phys_left_ = n >= 1 ? map[0] : 1;
      phys_right_ = n >= 3 ? map[2] : 3;
    }
    auto down = [mask](int logical) { return logical >= 1 && logical <= 5 && (mask & (Button1Mask << (logical - 1))); };
    PointerState p;
    p.at = Point{rx, ry};
    p.left = down(phys_left_);
    p.right = down(phys_right_);
    p.primary = (mask & Button1Mask) != 0;  // the server reports the primary button as 1
    return p;
  }

  std::optional<std::uint64_t> idle_ms() override {
    if (!have_ss_) return std::nullopt;
    XScreenSaverInfo info{};
    if (XScreenSaverQueryInfo(d_, root_, &info) == 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.idle);
  }

  std::optional<LastInput> last_input() override {
    auto idle = idle_ms();
    if (!idle) return std::nullopt;
    const std::uint32_t now = monotonic_ms();
    last_input_ = steady_last_input(last_input_, now, *idle, kInputJitterMs);
    return LastInput{*last_input_, now};
  }

  std::vector<MonitorInfo> monitors() override {
    std::vector<MonitorInfo> out;
    const int screen = DefaultScreen(d_);
    const std::int64_t rw = DisplayWidth(d_, screen), rh = DisplayHeight(d_, screen);
    if (have_randr_) {
      int n = 0;
      if (XRRMonitorInfo* list = XRRGetMonitors(d_, root_, True, &n)) {
        for (int i = 0; i < n; ++i) {
          MonitorInfo m;
          m.bounds = Rect{list[i].x, list[i].y, list[i].width, list[i].height};
          m.primary = list[i].primary != 0;
          if (char* name = list[i].name != 0 ? XGetAtomName(d_, list[i].name) : nullptr) {
            m.name = name;
            XFree(name);
          }
          out.push_back(std::move(m));
        }
        XRRFreeMonitors(list);
      }
    }
    if (out.empty()) out.push_back(MonitorInfo{{0, 0, static_cast<int>(rw), static_cast<int>(rh)}, {}, 1, true, ""});
    if (std::none_of(out.begin(), out.end(), [](const MonitorInfo& m) { return m.primary; })) out.front().primary = true;
    const auto struts = read_struts();
    for (MonitorInfo& m : out) {
      m.work = work_area(m.bounds, struts, rw, rh);
      m.scale = scale_;
    }
    return out;
  }

  std::optional<bool> dark_mode() override {
    if (auto portal = portal_color_scheme()) return portal;
    if (toolkit_dark_) return toolkit_dark_();
    return std::nullopt;
  }

  bool compositing() override { return XGetSelectionOwner(d_, a_.cm) != kNoWindow; }

 private:
  struct Fixed {
    bool tool = false, shell = false;
    std::uint32_t pid = 0;
  };

  // A 32-bit list property (windows, atoms, cardinals); empty when absent.
  std::vector<unsigned long> cardinals(Window w, Atom prop, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(d_, w, prop, 0, 4096, False, type, &actual, &format, &n, &after, &data);
    std::vector<unsigned long> out;
    if (rc == Success && data != nullptr && format == 32 && actual == type) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);
      out.assign(v, v + n);
    }
    if (data != nullptr) XFree(data);
    return out;
  }

  std::size_t property_bytes(Window w, Atom prop) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(d_, w, prop, 0, 64, False, AnyPropertyType, &actual, &format, &n, &after, &data);
    std::size_t bytes = 0;
    if (rc == Success && data != nullptr && format == 8) bytes = n + after;
    if (data != nullptr) XFree(data);
    return bytes;
  }

  std::vector<Strut> read_struts() {
    std::vector<Strut> out;
    for (unsigned long c : cardinals(root_, a_.clients, XA_WINDOW)) {
      auto p = cardinals(static_cast<Window>(c), a_.strut_partial, XA_CARDINAL);
      Strut s;
      auto at = [&](std::size_t i) { return static_cast<std::int64_t>(static_cast<std::uint32_t>(p[i])); };
      if (p.size() >= 12) {
        s = Strut{at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11)};
      } else {
        p = cardinals(static_cast<Window>(c), a_.strut, XA_CARDINAL);
        if (p.size() < 4) continue;
        constexpr std::int64_t all = std::numeric_limits<std::int32_t>::max();
        s = Strut{at(0), at(1), at(2), at(3), 0, all, 0, all, 0, all, 0, all};
      }
      out.push_back(s);
    }
    return out;
  }

  std::optional<bool> portal_color_scheme() {
    if (bus_ == nullptr && !bus_tried_) {
      bus_tried_ = true;
      // Only a session bus that is there already: no autolaunch.
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      std::error_code ec;
      const bool have = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ||
                        (runtime != nullptr && std::filesystem::exists(std::string(runtime) + "/bus", ec));
      if (have) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    if (bus_ == nullptr) return std::nullopt;
    for (const char* method : {"ReadOne", "Read"}) {
      GVariant* r = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
          method, g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
          G_DBUS_CALL_FLAGS_NO_AUTO_START, 200, nullptr, nullptr);
      if (r == nullptr) continue;
      GVariant* v = nullptr;
      g_variant_get(r, "(v)", &v);
      // Read wraps the value once more.
      while (v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
      }
      std::optional<bool> out;
      if (v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        const std::uint32_t scheme = g_variant_get_uint32(v);
        if (scheme == 1) out = true;
        if (scheme == 2) out = false;
      }
      if (v != nullptr) g_variant_unref(v);
      g_variant_unref(r);
      return out;
    }
    return std::nullopt;
  }

  struct Atoms {
    Atom stacking, clients, state, hidden, name, type, normal, dialog, desktop, dock, pid, wm_desktop, current_desktop,
        frame_extents, gtk_frame_extents, active, strut_partial, strut, cm;
  } a_{};

  std::function<std::optional<bool>()> toolkit_dark_;
  Display* d_;
  Window root_;
  bool have_ss_ = false;
  bool have_randr_ = false;
  double scale_ = 1;
  std::map<NativeWindow, Fixed> fixed_;
  std::optional<std::uint32_t> last_input_;
  unsigned map_age_ = 0;
  int phys_left_ = 1, phys_right_ = 3;
  GDBusConnection* bus_ = nullptr;
  bool bus_tried_ = false;
};

}  // namespace

Result<std::unique_ptr<Desktop>> make_x11_desktop(std::function<std::optional<bool>()> toolkit_prefers_dark) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return fail("no X display (is DISPLAY set?)");
  return std::unique_ptr<Desktop>(new X11Desktop(std::move(toolkit_prefers_dark), d));
}

}  // namespace bramble::shell
