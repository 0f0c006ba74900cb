// The X11 desktop queries against a real display, one reading per run:
//
//   bramble_desktop_probe monitors       each monitor: "x y w h | wx wy ww wh | primary scale"
//   bramble_desktop_probe pointer        "x y left right primary"
//   bramble_desktop_probe active         "id pid"
//   bramble_desktop_probe steady <s>     samples the last input every 50 ms for s
//                                        seconds; "changes N"
//   bramble_desktop_probe compositing    "yes" or "no"
//   bramble_desktop_probe dock <px>      a dock reserving px at the bottom of the
//                                        screen, until killed
//   bramble_desktop_probe map <a b c>    sets the pointer button map (3 2 1 swaps)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status
#undef None

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "shell/desktop.h"

namespace {

int dock(int px) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 1;
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, sh - px, sw, px, 0, 0, 0x303030);
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock_type = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock_type), 1);
  const long strut[12] = {0, 0, 0, px, 0, 0, 0, 0, 0, 0, 0, sw - 1};
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 12);
  XStoreName(d, w, "probe dock");
  XMapWindow(d, w);
  XSync(d, False);
  for (;;) pause();
}

int set_map(int argc, char** argv) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 1;
  unsigned char map[256];
  const int n = XGetPointerMapping(d, map, 256);
  for (int i = 0; i < argc && i < n; ++i) map[i] = static_cast<unsigned char>(std::atoi(argv[i]));
  // Busy while a button is held; try again.
  for (int i = 0; i < 50 && XSetPointerMapping(d, map, n) == MappingBusy; ++i) usleep(20000);
  XCloseDisplay(d);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bramble::shell;
  if (argc < 2) return 2;
  const std::string what = argv[1];
  if (what == "dock" && argc > 2) return dock(std::atoi(argv[2]));
  if (what == "map") return set_map(argc - 2, argv + 2);
  auto made = make_x11_desktop();
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  Desktop& desk = **made;
  if (what == "monitors") {
    for (const auto& m : desk.monitors()) {
      std::printf("%d %d %d %d | %d %d %d %d | %d %.2f\n", m.bounds.x, m.bounds.y, m.bounds.width, m.bounds.height,
                  m.work.x, m.work.y, m.work.width, m.work.height, m.primary ? 1 : 0, m.scale);
    }
  } else if (what == "pointer") {
    auto p = desk.pointer();
    if (!p) return 1;
    std::printf("%d %d %d %d %d\n", p->at.x, p->at.y, p->left, p->right, p->primary);
  } else if (what == "active") {
    auto a = desk.active_window();
    if (!a) return 1;
    std::printf("%llu %u\n", static_cast<unsigned long long>(a->id), a->pid);
  } else if (what == "steady" && argc > 2) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    // The loop's own work between the two readings, every other sample.
    const int gap_ms = argc > 3 ? std::atoi(argv[3]) : 0;
    std::optional<std::uint32_t> last;
    int changes = 0;
    for (int k = 0; std::chrono::steady_clock::now() < end; ++k) {
      (void)desk.pointer();  // as the loop does: pointer and idle together
      if (k % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
      if (auto r = desk.last_input()) {
        if (last && r->last != *last) ++changes;
        last = r->last;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("changes %d\n", changes);
  } else if (what == "compositing") {
    std::printf("%s\n", desk.compositing() ? "yes" : "no");
  } else {
    return 2;
  }
  return 0;
}
