// Prints the page bundle's compressed and decompressed size, and the time
// from process start to the first page's load event (median of several
// starts, each a fresh process with the real gtk backend). Needs a display.
//
//   bramble_bench_startup [runs]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/app.h"

namespace {

// Milliseconds from the kernel's record of this process's start until now. Both ends count from
// boot with suspended time included, so they can be subtracted. The start is only as fine as a
// clock tick: at 100 ticks per second, a start of 5000 means 50000 ms after boot.
double ms_since_process_start() {
  // Field 22 of /proc/self/stat: start time in clock ticks since boot.
  FILE* f = std::fopen("/proc/self/stat", "r");
  unsigned long long start = 0;
  if (f != nullptr) {
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The second field is the program name in parentheses, which may itself hold spaces or
    // parentheses, so counting starts after the last one.
    const char* p = std::strrchr(buf, ')');
    // Twenty steps from the end of field 2 leave p on the space before field 22.
    for (int field = 2; p != nullptr && field < 22; ++field) p = std::strchr(p + 1, ' ');
    if (p != nullptr) start = std::strtoull(p + 1, nullptr, 10);
  }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  return now_ms - start * 1000.0 / sysconf(_SC_CLK_TCK);
}

int child() {
  bramble::AppConfig config = bramble::build_app_context();
  auto made = bramble::shell::make_gtk_shell(bramble::shell_options(config));
  if (!made) return 1;
  auto& shell = **made;
  shell.on_page_load("team", [&](bramble::shell::WindowId, std::string_view) {
    std::printf("%.1f\n", ms_since_process_start());
    std::fflush(stdout);
    // Ends the process inside the handler, without destructors or a return from the event loop. It
    // flushes no stdio buffers, hence the fflush before it.
    std::_Exit(0);
  });
  shell.register_setup_hook([&]() -> bramble::Status {
    bramble::shell::WebWindowSpec spec{"team", "team.html?page=home", "Bramble team", 700, 82};
    if (auto r = shell.open_web_window(spec); !r) return bramble::fail(r.error());
    return bramble::ok_status();
  });
  return shell.run_event_loop();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return child();
  // Text that is not a number reads as 0 and becomes one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  const bramble::AppConfig config = bramble::build_app_context();
  unsigned long long packed = 0, raw = 0;
  for (const auto& f : config.bundle->files) {
    packed += f.packed_size;
    raw += f.size;
  }
  std::printf("bundle: %zu files, %llu bytes compressed, %llu bytes decompressed (%.1f%%)\n",
              config.bundle->files.size(), packed, raw, raw ? 100.0 * packed / raw : 0.0);

  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const std::string cmd = std::string("'") + argv[0] + "' --child";
    FILE* p = popen(cmd.c_str(), "r");
    double ms = -1;
    // A child that printed no number adds nothing, so failed starts do not skew the figures.
    if (p != nullptr && std::fscanf(p, "%lf", &ms) == 1) times.push_back(ms);
    if (p != nullptr) pclose(p);
  }
  if (times.empty()) {
    std::printf("first page load: no run finished (is DISPLAY set?)\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  // With 7 runs this picks index 3; with an even count it takes the upper of the middle two.
  std::printf("process start to first page load: median %.1f ms, min %.1f ms, max %.1f ms over %zu runs\n",
              times[times.size() / 2], times.front(), times.back(), times.size());
  return 0;
}
