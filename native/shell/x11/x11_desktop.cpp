// The desktop queries on X11, on connections of our own that belong to the
// caller's thread, not the UI's. Windows, the pointer and the idle time go
// over XCB with every request of a batch sent before the first answer is
// awaited (a round trip per batch, not per property); monitors (RandR) and
// the compositor's selection over Xlib.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gio/gio.h>
#include <time.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
// Xlib names that collide with ours.
#undef Status
#undef None

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "shell/desktop.h"

namespace bramble::shell {
namespace {

// Answers questions about windows, the pointer, idle time, monitors and dark mode for one X
// display. Window readings are kept in a cache that property and structure events mark stale, so
// each query that relies on cached data first drains the event queue and then asks the server for
// what is stale or new. Work-area struts are kept the same way. The pointer query also fetches the
// idle time and holds it for the idle and last-input queries that follow, so within a tick the
// pointer has to be read first. The factory at the end opens both connections and hands them to
// the object, which closes them.
constexpr unsigned long kNoWindow = 0;
constexpr std::uint32_t kInputJitterMs = 20;

// The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days of uptime. Times
// from here should be compared by unsigned difference, not by size.
std::uint32_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

// Errors come back with their reply (and are dropped), never as events that
// would pile up unread.
template <typename Reply, typename Cookie>
Reply* reply_of(Reply* (*fn)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c, Cookie cookie) {
  // Returns null when the request failed, for instance because the window was destroyed after it
  // was listed. A reply that does arrive belongs to the caller, who must free it.
  xcb_generic_error_t* e = nullptr;
  Reply* r = fn(c, cookie, &e);
  std::free(e);
  return r;
}

// A property's 32-bit items from its reply (freed here); empty when absent.
std::vector<std::uint32_t> items32(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
  std::vector<std::uint32_t> out;
  xcb_get_property_reply_t* r = reply_of(xcb_get_property_reply, c, cookie);
  if (r == nullptr) return out;
  // On a type mismatch the server still reports the real type and format but sends no value, so
  // both are checked before the data is read as 32-bit items.
  if (r->format == 32 && r->type == type) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    // The value length is in bytes, so 12 bytes make 3 items.
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

// The byte length of an 8-bit property asked for with length 0.
std::size_t length8(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  xcb_get_property_reply_t* r = reply_of(xcb_get_property_reply, c, cookie);
  if (r == nullptr) return 0;
  // With a requested length of 0 no text is transferred, and bytes_after then holds the full size:
  // a 25-byte title gives 25 without being copied. An absent property has format 0 and gives 0.
  const std::size_t n = r->format == 8 ? r->bytes_after : 0;
  std::free(r);
  return n;
}

// Takes over both connections. The cache, the struts and the held idle time have no lock, so all
// calls must come from one thread.
class X11Desktop final : public Desktop {
 public:
  X11Desktop(std::function<std::optional<bool>()> toolkit_dark, Display* d, xcb_connection_t* c)
      : toolkit_dark_(std::move(toolkit_dark)), d_(d), root_(DefaultRootWindow(d)), c_(c) {
    xroot_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The compositor selection is named per screen, for example _NET_WM_CM_S0 for screen 0.
    const std::string cm = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d_));
    const char* names[] = {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_NAME", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                           "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_WM_PID", "_NET_WM_DESKTOP", "_NET_CURRENT_DESKTOP", "_NET_FRAME_EXTENTS",
                           "_GTK_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"};
    // Runs parallel to names: slot i receives the atom of name i. A new property must be added at
    // the same position in both lists, since the loops take their count from names alone.
    xcb_atom_t* slots[] = {&a_.stacking, &a_.clients, &a_.state, &a_.hidden, &a_.name, &a_.type,
                           &a_.normal, &a_.dialog, &a_.desktop, &a_.dock, &a_.pid, &a_.wm_desktop,
                           &a_.current_desktop, &a_.frame_extents, &a_.gtk_frame_extents, &a_.active,
                           &a_.strut_partial, &a_.strut};
    constexpr std::size_t n = sizeof(names) / sizeof(names[0]);
    xcb_intern_atom_cookie_t cookies[n];
    for (std::size_t i = 0; i < n; ++i) {
      // The 0 means the atom is created if it does not exist yet, so a property that first appears
      // later can still be recognised by its atom.
      cookies[i] = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      xcb_intern_atom_reply_t* r = reply_of(xcb_intern_atom_reply, c_, cookies[i]);
      *slots[i] = r != nullptr ? r->atom : 0;
      std::free(r);
    }
    cm_ = XInternAtom(d_, cm.c_str(), False);
    // Property changes on the root report a new client list or current desktop. Substructure
    // events report changes to the root's direct children, which include the frames a window
    // manager puts around clients.
    const std::uint32_t root_mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, xroot_, XCB_CW_EVENT_MASK, &root_mask);
    const xcb_query_extension_reply_t* ss = xcb_get_extension_data(c_, &xcb_screensaver_id);
    have_ss_ = ss != nullptr && ss->present != 0;
    int ev = 0, er = 0;
    int major = 0, minor = 0;
    // XRRGetMonitors came with RandR 1.5, so an older server goes to the whole-screen fallback in
    // monitors().
    have_randr_ = XRRQueryExtension(d_, &ev, &er) != 0 && XRRQueryVersion(d_, &major, &minor) != 0 &&
                  (major > 1 || (major == 1 && minor >= 5));
    // Text that is not a number parses as 0 and is raised to 1, as are negative values; "2" gives
    // 2.
    if (const char* s = std::getenv("GDK_SCALE")) scale_ = std::max(1, std::atoi(s));
  }

  ~X11Desktop() override {
    xcb_disconnect(c_);
    XCloseDisplay(d_);
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  std::vector<NativeWindow> window_stack() override {
    drain_events();
    auto list = items32(c_, get(xroot_, a_.stacking, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW);
    // The stacking list runs from bottom to top, so it is copied in reverse: {a, b, c} becomes {c,
    // b, a}, topmost first.
    std::vector<NativeWindow> out(list.rbegin(), list.rend());
    // What the desktop no longer lists is forgotten.
    std::set<NativeWindow> present(out.begin(), out.end());
    // A dropped window that is listed again later counts as new, so read_windows selects its
    // events again.
    std::erase_if(cache_, [&](const auto& kv) { return present.count(kv.first) == 0; });
    return out;
  }

  // front() is valid because read_windows returns exactly one reading per id, even for a window
  // that is gone.
  std::optional<TopWindowInfo> window_info(NativeWindow id) override { return read_windows({id}).front().info; }
  std::optional<FrameBounds> frame_bounds(NativeWindow id) override { return read_windows({id}).front().frame; }

  // A window is read again only after an event says that something we read
  // of it, or of the frames around the clients, changed.
  std::vector<WindowReading> read_windows(const std::vector<NativeWindow>& ids) override {
    drain_events();
    struct Asked {
      std::size_t at;
      xcb_get_window_attributes_cookie_t attr;
      xcb_get_property_cookie_t state, name, wm_name, type, pid, on_desktop, wm_ext, csd_ext;
      xcb_translate_coordinates_cookie_t origin;
      xcb_get_geometry_cookie_t geometry;
    };
    // Filled by index, so results keep the order of ids whether they come from the cache or from
    // the server.
    std::vector<WindowReading> out(ids.size());
    std::vector<Asked> asked;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const NativeWindow id = ids[i];
      auto it = cache_.find(id);
      // A stale entry is asked again but skips the event selection below, because being in the
      // cache means its events were already selected.
      if (it != cache_.end() && it->second.fresh) {
        out[i] = it->second.reading;
        continue;
      }
      const auto w = static_cast<xcb_window_t>(id);
      if (it == cache_.end()) {
        // Told of its changes from before the first reading on.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
      }
      Asked a{};
      a.at = i;
      a.attr = xcb_get_window_attributes(c_, w);
      a.state = get(w, a_.state, XCB_ATOM_ATOM);
      // Both title properties are asked for with length 0, since just their size is needed.
      a.name = xcb_get_property(c_, 0, w, a_.name, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
      a.wm_name = xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
      a.type = get(w, a_.type, XCB_ATOM_ATOM);
      a.pid = get(w, a_.pid, XCB_ATOM_CARDINAL);
      a.on_desktop = get(w, a_.wm_desktop, XCB_ATOM_CARDINAL);
      // Translates the window's own (0, 0) to root coordinates. The geometry reply alone gives a
      // position relative to the parent, which may be a frame.
      a.origin = xcb_translate_coordinates(c_, w, xroot_, 0, 0);
      a.geometry = xcb_get_geometry(c_, w);
      a.wm_ext = get(w, a_.frame_extents, XCB_ATOM_CARDINAL);
      a.csd_ext = get(w, a_.gtk_frame_extents, XCB_ATOM_CARDINAL);
      asked.push_back(a);
    }
    if (asked.empty()) return out;
    if (!current_desktop_known_) {
      // Asked after the batch above, so waiting for this answer also sends the window requests on
      // their way. An absent property is remembered as unknown and not asked for again until
      // stale_all().
      auto v = items32(c_, get(xroot_, a_.current_desktop, XCB_ATOM_CARDINAL), XCB_ATOM_CARDINAL);
      current_desktop_ = v.empty() ? std::nullopt : std::optional<std::uint32_t>(v.front());
      current_desktop_known_ = true;
    }

    // Every cookie of a window is redeemed before the check on attr, even if the window is gone;
    // an unclaimed reply would stay queued in the connection.
    for (Asked& a : asked) {
      const NativeWindow id = ids[a.at];
      WindowReading r{id, std::nullopt, std::nullopt};
      xcb_get_window_attributes_reply_t* attr = reply_of(xcb_get_window_attributes_reply, c_, a.attr);
      TopWindowInfo info;
      if (attr != nullptr) info.visible = attr->map_state == XCB_MAP_STATE_VIEWABLE;
      for (std::uint32_t s : items32(c_, a.state, XCB_ATOM_ATOM)) info.minimized = info.minimized || s == a_.hidden;
      info.title_length = length8(c_, a.name);
      // Read even when the first title has a length, so that its reply is collected too.
      const std::size_t wm_len = length8(c_, a.wm_name);
      if (info.title_length == 0) info.title_length = wm_len;
      for (std::uint32_t t : items32(c_, a.type, XCB_ATOM_ATOM)) {
        // The first type decides: any but normal and dialog is a helper.
        info.shell = t == a_.desktop || t == a_.dock;
        info.tool = !info.shell && t != a_.normal && t != a_.dialog;
        break;
      }
      auto pid = items32(c_, a.pid, XCB_ATOM_CARDINAL);
      info.pid = pid.empty() ? 0 : pid.front();
      auto on = items32(c_, a.on_desktop, XCB_ATOM_CARDINAL);
      // 0xFFFFFFFF marks a window shown on all desktops. Otherwise a window on desktop 2 while
      // desktop 0 is current counts as cloaked; if either number is unknown the flag is left
      // alone.
      if (!on.empty() && on.front() != 0xFFFFFFFFu && current_desktop_) info.cloaked = on.front() != *current_desktop_;

      xcb_translate_coordinates_reply_t* origin = reply_of(xcb_translate_coordinates_reply, c_, a.origin);
      xcb_get_geometry_reply_t* geo = reply_of(xcb_get_geometry_reply, c_, a.geometry);
      auto ext = [&](xcb_get_property_cookie_t cookie) {
        auto v = items32(c_, cookie, XCB_ATOM_CARDINAL);
        // Missing or short extents count as zero, so a window without a frame keeps its plain
        // geometry.
        std::array<std::int64_t, 4> e{0, 0, 0, 0};  // left, right, top, bottom
        if (v.size() >= 4) {
          for (int k = 0; k < 4; ++k) e[k] = v[k];
        }
        return e;
      };
      const auto wm = ext(a.wm_ext);
      const auto csd = ext(a.csd_ext);
      if (attr != nullptr) {
        r.info = info;
        if (origin != nullptr && geo != nullptr) {
          const std::int64_t x = origin->dst_x, y = origin->dst_y;
          // Window manager borders lie outside the client and are added; client-drawn shadows lie
          // inside it and are taken off. A client at (100, 100) of 800x600 with borders 4, 4, 24,
          // 4 gives 96, 76, 904, 704. With shadows of 10 on each side instead, it gives 110, 110,
          // 890, 690.
          r.frame = FrameBounds{x - wm[0] + csd[0], y - wm[2] + csd[2], x + geo->width + wm[1] - csd[1],
                                y + geo->height + wm[3] - csd[3]};
        }
        // Stored when the attributes were answered, even if the frame could not be worked out. A
        // window that is gone is not stored as fresh, so it is asked for again next time.
        cache_[id] = Cached{r, true};
      }
      std::free(attr);
      std::free(origin);
      std::free(geo);
      out[a.at] = std::move(r);
    }
    return out;
  }

  std::optional<ActiveWindow> active_window() override {
    auto v = items32(c_, get(xroot_, a_.active, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW);
    // No value means the root property is absent or unreadable, while an id of 0 means the desktop
    // reports that no window is active.
    if (v.empty()) return std::nullopt;
    ActiveWindow a{v.front(), 0};
    if (a.id != 0) {
      auto pid = items32(c_, get(static_cast<xcb_window_t>(a.id), a_.pid, XCB_ATOM_CARDINAL), XCB_ATOM_CARDINAL);
      if (!pid.empty()) a.pid = pid.front();
    }
    return a;
  }

  // The pointer and the idle time go out together: one round trip a tick.
  // The idle reading waits for the tick's last_input or idle_ms.
  std::optional<PointerState> pointer() override {
    auto qp = xcb_query_pointer(c_, xroot_);
    xcb_screensaver_query_info_cookie_t ss{};
    if (have_ss_) ss = xcb_screensaver_query_info(c_, xroot_);
    // The button map changes seldom (left-handed use swaps 1 and 3).
    std::optional<xcb_get_pointer_mapping_cookie_t> mapping;
    // True on the 1st, 21st, 41st call and so on, so a changed button map is noticed within 20
    // readings.
    if (map_age_++ % 20 == 0) mapping = xcb_get_pointer_mapping(c_);
    xcb_query_pointer_reply_t* p = reply_of(xcb_query_pointer_reply, c_, qp);
    // Cleared before the new answer is examined, so a failed idle query cannot leave an earlier
    // tick's value to be used as current.
    pending_idle_.reset();
    if (have_ss_) {
      if (auto* info = reply_of(xcb_screensaver_query_info_reply, c_, ss)) {
        // Stamped as soon as the answer is in, because the idle time is counted back from this
        // moment.
        pending_idle_ = HeldIdle{info->ms_since_user_input, monotonic_ms()};
        std::free(info);
      }
    }
    if (mapping) {
      if (auto* m = reply_of(xcb_get_pointer_mapping_reply, c_, *mapping)) {
        const std::uint8_t* map = xcb_get_pointer_mapping_map(m);
        const int n = xcb_get_pointer_mapping_map_length(m);
        // The map gives the logical button for each physical one. For a left-handed map {3, 2, 1},
        // physical left is logical 3 and physical right is logical 1.
        phys_left_ = n >= 1 ? map[0] : 1;
        phys_right_ = n >= 3 ? map[2] : 3;
        std::free(m);
      }
    }
    if (p == nullptr) return std::nullopt;
    const unsigned mask = p->mask;
    auto down = [mask](int logical) {
      // The state mask has bits for logical buttons 1 to 5. A disabled button maps to 0, and the
      // range check keeps that from becoming a negative shift.
      return logical >= 1 && logical <= 5 && (mask & (XCB_BUTTON_MASK_1 << (logical - 1))) != 0;
    };
    PointerState out;
    out.at = Point{p->root_x, p->root_y};
    out.left = down(phys_left_);
    out.right = down(phys_right_);
    out.primary = (mask & XCB_BUTTON_MASK_1) != 0;  // the server reports the primary button as 1
    std::free(p);
    return out;
  }

  std::optional<std::uint64_t> idle_ms() override {
    // Does not use up the held value, so a later last_input() in the same tick still finds it.
    // Once last_input() has run, a call here asks the server again.
    if (pending_idle_) return pending_idle_->ms;
    if (!have_ss_) return std::nullopt;
    auto* info = reply_of(xcb_screensaver_query_info_reply, c_, xcb_screensaver_query_info(c_, xroot_));
    if (info == nullptr) return std::nullopt;
    const std::uint64_t ms = info->ms_since_user_input;
    std::free(info);
    return ms;
  }

  std::optional<LastInput> last_input() override {
    // An idle time held from the tick's pointer reading counts from when it
    // came: the loop's own work between the two took a varying while, which
    // moved the last input by as much and read as a key press.
    const std::optional<HeldIdle> held = pending_idle_;
    auto idle = idle_ms();
    const std::uint32_t read_at = held ? held->at : monotonic_ms();
    pending_idle_.reset();
    if (!idle) return std::nullopt;
    last_input_ = steady_last_input(last_input_, read_at, *idle, kInputJitterMs);
    // The second value is the present time, not the moment the idle time was read.
    return LastInput{*last_input_, monotonic_ms()};
  }

  std::vector<MonitorInfo> monitors() override {
    std::vector<MonitorInfo> out;
    const int screen = DefaultScreen(d_);
    const std::int64_t rw = DisplayWidth(d_, screen), rh = DisplayHeight(d_, screen);
    if (have_randr_) {
      int n = 0;
      // True limits the list to active monitors.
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
    // Without RandR monitors the whole screen stands in as one, so the list is never empty and
    // front() on the next line is valid.
    if (out.empty()) out.push_back(MonitorInfo{{0, 0, static_cast<int>(rw), static_cast<int>(rh)}, {}, 1, true, ""});
    if (std::none_of(out.begin(), out.end(), [](const MonitorInfo& m) { return m.primary; })) out.front().primary = true;
    const auto struts = read_struts();
    for (MonitorInfo& m : out) {
      // Struts are measured from the edges of the whole screen, not of a monitor, which is why the
      // screen size is passed along.
      m.work = work_area(m.bounds, struts, rw, rh);
      m.scale = scale_;
    }
    return out;
  }

  std::optional<bool> dark_mode() override {
    // Tests whether the portal gave an answer, not what it was: an explicit "light" is returned as
    // false and does not fall through to the toolkit.
    if (auto portal = portal_color_scheme()) return portal;
    if (toolkit_dark_) return toolkit_dark_();
    return std::nullopt;
  }

  // A running compositor owns this selection, so any owner at all means compositing is on.
  bool compositing() override { return XGetSelectionOwner(d_, cm_) != kNoWindow; }

  // Lets the caller empty the event queue while it makes no window queries; otherwise the events
  // selected here would gather unread.
  void keep_up() override { drain_events(); }

 private:
  void stale_all() {
    // Entries are marked and not erased, because an entry's presence also records that the
    // window's events are selected.
    for (auto& [id, c] : cache_) c.fresh = false;
    current_desktop_known_ = false;
  }

  // What happened since the last look: a change of a property we read, or a
  // window (a client or a frame around one) moved, mapped or gone.
  void drain_events() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      // Strips the top bit, which marks events sent by another client, so a ConfigureNotify sent
      // by a window manager is treated like one from the server.
      const std::uint8_t type = e->response_type & 0x7f;
      auto stale = [&](xcb_window_t w) {
        if (auto it = cache_.find(w); it != cache_.end()) it->second.fresh = false;
      };
      if (type == XCB_PROPERTY_NOTIFY) {
        const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (p->window == xroot_) {
          // Whether a window is cloaked depends on the current desktop, so a switch makes every
          // reading stale.
          if (p->atom == a_.current_desktop) stale_all();
          if (p->atom == a_.clients) struts_.reset();
        } else if (p->atom == a_.strut_partial || p->atom == a_.strut) {
          struts_.reset();
        } else if (p->atom == a_.state || p->atom == a_.name || p->atom == XCB_ATOM_WM_NAME || p->atom == a_.type ||
                   p->atom == a_.pid || p->atom == a_.wm_desktop || p->atom == a_.frame_extents ||
                   p->atom == a_.gtk_frame_extents) {
          stale(p->window);
        }
      } else if (type == XCB_CONFIGURE_NOTIFY || type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY ||
                 type == XCB_REPARENT_NOTIFY || type == XCB_DESTROY_NOTIFY || type == XCB_GRAVITY_NOTIFY) {
        // The first field after the sequence is the window the event went to.
        xcb_window_t to = 0;
        // Type and detail take one byte each and the sequence number two, which puts this field at
        // offset 4 in all six event types.
        std::memcpy(&to, reinterpret_cast<const std::uint8_t*>(e) + 4, sizeof to);
        if (to == xroot_) {
          stale_all();  // a frame: which client it holds is not known here
        } else {
          stale(to);
        }
      }
      std::free(e);
    }
  }

  xcb_get_property_cookie_t get(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    // The limit counts 32-bit units, so up to 4096 items are returned. The property is not deleted
    // by reading it.
    return xcb_get_property(c_, 0, w, prop, type, 0, 4096);
  }

  // Read again only when the client list or a client's strut changed.
  std::vector<Strut> read_struts() {
    drain_events();
    if (struts_) return *struts_;
    std::vector<Strut> out;
    const auto clients = items32(c_, get(xroot_, a_.clients, XCB_ATOM_WINDOW), XCB_ATOM_WINDOW);
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
    // Must stay equal to the mask in read_windows: a new selection replaces this connection's
    // earlier one on the same window, so a narrower mask here would silence events the cache
    // depends on.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (std::uint32_t w : clients) {
      xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
      asked.emplace_back(get(w, a_.strut_partial, XCB_ATOM_CARDINAL), get(w, a_.strut, XCB_ATOM_CARDINAL));
    }
    for (auto& [partial, plain] : asked) {
      auto p = items32(c_, partial, XCB_ATOM_CARDINAL);
      auto q = items32(c_, plain, XCB_ATOM_CARDINAL);
      auto at = [&](std::size_t i) { return static_cast<std::int64_t>(p[i]); };
      // The partial form carries the four widths and a start and end for each edge, and wins over
      // the plain form when a client sets both.
      if (p.size() >= 12) {
        out.push_back(Strut{at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9), at(10), at(11)});
      } else if (q.size() >= 4) {
        constexpr std::int64_t all = std::numeric_limits<std::int32_t>::max();
        // A plain strut has no spans, so each edge is taken over its full length: {0, 0, 30, 0}
        // reserves 30 pixels along the entire top.
        out.push_back(Strut{q[0], q[1], q[2], q[3], 0, all, 0, all, 0, all, 0, all});
      }
    }
    // An empty list is kept as well, so a desktop without panels is not asked again on every call.
    struts_ = out;
    return out;
  }

  std::optional<bool> portal_color_scheme() {
    if (bus_ == nullptr && !bus_tried_) {
      // Set before the attempt, so a missing or failing bus is tried once and later calls go
      // straight to the toolkit's answer.
      bus_tried_ = true;
      // Only a session bus that is there already: no autolaunch.
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      std::error_code ec;
      const bool have = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr ||
                        (runtime != nullptr && std::filesystem::exists(std::string(runtime) + "/bus", ec));
      if (have) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    if (bus_ == nullptr) return std::nullopt;
    // Read is the older method and serves portals that lack ReadOne. Each call blocks for at most
    // 200 ms, so a silent portal costs up to 400 ms.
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
        // The inner value holds its own reference, so the wrapper can be released right after.
        GVariant* inner = g_variant_get_variant(v);
        g_variant_unref(v);
        v = inner;
      }
      std::optional<bool> out;
      if (v != nullptr && g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
        const std::uint32_t scheme = g_variant_get_uint32(v);
        // 1 asks for dark and 2 for light. Other values, such as 0 for no preference, leave the
        // result empty so that the toolkit decides.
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
    xcb_atom_t stacking, clients, state, hidden, name, type, normal, dialog, desktop, dock, pid, wm_desktop,
        current_desktop, frame_extents, gtk_frame_extents, active, strut_partial, strut;
  } a_{};
  Atom cm_ = 0;

  std::function<std::optional<bool>()> toolkit_dark_;
  Display* d_;
  Window root_;
  xcb_connection_t* c_;
  xcb_window_t xroot_ = 0;
  bool have_ss_ = false;
  bool have_randr_ = false;
  double scale_ = 1;
  // fresh stays true until an event touches the window or stale_all() runs.
  struct Cached {
    WindowReading reading;
    bool fresh = false;
  };
  std::map<NativeWindow, Cached> cache_;
  std::optional<std::uint32_t> current_desktop_;
  // Empty means the struts must be read again; an engaged but empty vector means no client
  // reserves space.
  std::optional<std::vector<Strut>> struts_;
  // Kept apart from the value, since an empty current_desktop_ can also be a finished reading of a
  // root without that property.
  bool current_desktop_known_ = false;
  // The previous result, handed to steady_last_input with each new reading.
  std::optional<std::uint32_t> last_input_;
  // The idle time read with the tick's pointer, and when it came.
  struct HeldIdle {
    std::uint64_t ms;
    std::uint32_t at;
  };
  std::optional<HeldIdle> pending_idle_;
  unsigned map_age_ = 0;
  int phys_left_ = 1, phys_right_ = 3;
  GDBusConnection* bus_ = nullptr;
  bool bus_tried_ = false;
};

}  // namespace

Result<std::unique_ptr<Desktop>> make_x11_desktop(std::function<std::optional<bool>()> toolkit_prefers_dark) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return fail("no X display (is DISPLAY set?)");
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    // xcb_connect returns an object even when it fails, and that object still has to be released
    // with xcb_disconnect.
    xcb_disconnect(c);
    XCloseDisplay(d);
    return fail("no X display (is DISPLAY set?)");
  }
  // From here on the object owns both connections, and its destructor closes them.
  return std::unique_ptr<Desktop>(new X11Desktop(std::move(toolkit_prefers_dark), d, c));
}

}  // namespace bramble::shell
