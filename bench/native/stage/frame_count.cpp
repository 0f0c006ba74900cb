// Counts the pictures a window shows: one per burst of damage the X server
// reports for it, each cleared at once so the next paint reports again.
// Usage: bramble_bench_frames <window id> <seconds>; prints "frames N" and
// "frames_per_second F".
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <window id> <seconds>\n", argv[0]);
    return 2;
  }
  const Window win = std::strtoul(argv[1], nullptr, 0);
  const double seconds = std::atof(argv[2]);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  int ev_base = 0, err_base = 0;
  if (!XDamageQueryExtension(dpy, &ev_base, &err_base)) {
    std::fprintf(stderr, "no damage extension\n");
    return 1;
  }
  const Damage damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
  XDamageSubtract(dpy, damage, None, None);
  XSync(dpy, False);
  long frames = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  pollfd p{ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == ev_base + XDamageNotify) {
        frames += 1;
        XDamageSubtract(dpy, damage, None, None);
      }
    }
    XFlush(dpy);
    const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()) + 1;
    poll(&p, 1, ms);
  }
  std::printf("frames %ld\nframes_per_second %.1f\n", frames, frames / seconds);
  XDamageDestroy(dpy, damage);
  XCloseDisplay(dpy);
  return 0;
}
