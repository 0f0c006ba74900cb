// CPU time of the stage loop against a real X display.
//
//   bramble_bench_stage windows <n>   maps n titled top-level windows of its
//                                     own process and waits to be killed
//   bramble_bench_stage measure <n>   waits until the desktop lists at least
//                                     n windows, then prints the CPU per
//                                     window enumeration and per tick of the
//                                     loop (fake shell, real desktop), one
//                                     "key value" per line
//   bramble_bench_stage pace <s>      runs the loop at its own pace (a tick
//                                     every 50 ms) for s seconds, for a look
//                                     at the whole process from outside
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status
#undef None

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "perches/perches.h"
#include "shell/desktop.h"
#include "shell/fake.h"
#include "stage/roster.h"
#include "stage/stage.h"

namespace {

double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}
double wall_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

int make_windows(int n) {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return 1;
  const Atom pid = XInternAtom(d, "_NET_WM_PID", False);
  const long me = getpid();
  for (int i = 0; i < n; ++i) {
    const int x = (i * 37) % 1500, y = (i * 53) % 800;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 300, 200, 0, 0, 0xffffff);
    const std::string title = "perch " + std::to_string(i);
    XStoreName(d, w, title.c_str());
    XChangeProperty(d, w, pid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&me), 1);
    XMapWindow(d, w);
  }
  XSync(d, False);
  for (;;) pause();
}

int pace(int seconds) {
  using namespace bramble;
  auto made = bramble::shell::make_x11_desktop();
  if (!made) return 1;
  shell::FakeShell fake(shell::ShellOptions{});
  fake.set_monitors((*made)->monitors());
  stage::StageLoop loop(fake, **made, stage::now_ms, static_cast<std::uint32_t>(getpid()));
  loop.tick();
  stage::stage_state().with([](stage::StageState& s) {
    s.ready = true;
    ++s.ready_count;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    loop.tick();
  }
  return 0;
}

int measure(int n) {
  using namespace bramble;
  auto made = shell::make_x11_desktop();
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  shell::Desktop& desk = **made;
  // Wait until the window manager lists them.
  for (int i = 0; i < 200 && desk.window_stack().size() < static_cast<std::size_t>(n); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto listed = desk.window_stack().size();
  const perches::StageFrame stage{0, 0, 1, 1920, 1080};

  const int reads = 200;
  double c0 = thread_cpu_us(), w0 = wall_us();
  std::size_t found = 0;
  for (int i = 0; i < reads; ++i) {
    found = perches::read_perch_windows(desk, stage, static_cast<std::uint32_t>(getpid()), {}).windows.size();
  }
  const double enum_cpu = (thread_cpu_us() - c0) / reads, enum_wall = (wall_us() - w0) / reads;

  // The loop on the fake shell, the real desktop: a ready page, everyone out.
  shell::FakeShell fake(shell::ShellOptions{});
  fake.set_monitors(desk.monitors());
  std::uint64_t clock = 0;
  stage::StageLoop loop(fake, desk, [&clock] { return clock; }, static_cast<std::uint32_t>(getpid()));
  loop.tick();  // opens the window
  stage::stage_state().with([](stage::StageState& s) {
    s.ready = true;
    ++s.ready_count;
  });
  for (int i = 0; i < 40; ++i) loop.tick();
  const int ticks = 2000;
  c0 = thread_cpu_us();
  w0 = wall_us();
  for (int i = 0; i < ticks; ++i) {
    clock += 50;
    loop.tick();
  }
  const double tick_cpu = (thread_cpu_us() - c0) / ticks, tick_wall = (wall_us() - w0) / ticks;

  std::printf("windows_listed %zu\nperches_kept %zu\n", listed, found);
  std::printf("enumeration_cpu_us %.1f\nenumeration_wall_us %.1f\n", enum_cpu, enum_wall);
  std::printf("tick_cpu_us %.1f\ntick_wall_us %.1f\n", tick_cpu, tick_wall);
  // At one tick per 50 ms.
  std::printf("loop_cpu_percent %.3f\n", tick_cpu / 50000.0 * 100.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bramble_bench_stage windows|measure <n>\n");
    return 2;
  }
  const int n = std::atoi(argv[2]);
  if (std::strcmp(argv[1], "windows") == 0) return make_windows(n);
  if (std::strcmp(argv[1], "measure") == 0) return measure(n);
  if (std::strcmp(argv[1], "pace") == 0) return pace(n);
  return 2;
}
