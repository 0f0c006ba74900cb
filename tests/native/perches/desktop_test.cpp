#include <gtest/gtest.h>

#include "shell/desktop.h"

namespace bramble::shell {
namespace {

TEST(WorkArea, EachMonitorLosesOnlyTheStripsThatReachIt) {
  // Two 1920x1080 monitors side by side; a 48 px panel at the bottom of the
  // left one only, and a 60 px dock on the right edge of the whole root.
  const Rect left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080};
  Strut panel;
  panel.bottom = 48;
  panel.bottom_start_x = 0;
  panel.bottom_end_x = 1919;
  Strut dock;
  dock.right = 60;
  dock.right_start_y = 0;
  dock.right_end_y = 1079;
  const std::vector<Strut> struts = {panel, dock};
  EXPECT_EQ(work_area(left, struts, 3840, 1080), (Rect{0, 0, 1920, 1032}));
  EXPECT_EQ(work_area(right, struts, 3840, 1080), (Rect{1920, 0, 1860, 1080}));
  EXPECT_EQ(work_area(left, {}, 3840, 1080), left);

  Strut huge;
  huge.top = 5000;
  huge.top_start_x = 0;
  huge.top_end_x = 3839;
  EXPECT_EQ(work_area(left, {huge}, 3840, 1080).height, 0);
}

TEST(SteadyLastInput, JitterIsNoInputButATrueResetIs) {
  // Idle read just after the clock: the difference wobbles by a few ms.
  std::optional<std::uint32_t> last;
  last = steady_last_input(last, 10000, 4000, 20);
  EXPECT_EQ(*last, 6000u);
  for (std::uint32_t k = 1; k <= 40; ++k) {
    const std::uint32_t now = 10000 + 50 * k;
    const std::uint64_t idle = 4000 + 50 * k + (k % 3) - 1;  // -1, 0, +1 ms
    EXPECT_EQ(steady_last_input(last, now, idle, 20), 6000u) << k;
  }
  // Input 40 ms ago.
  EXPECT_EQ(steady_last_input(last, 12100, 40, 20), 12060u);
  // Across the 32-bit wrap of the tick.
  EXPECT_EQ(steady_last_input(std::uint32_t{0xFFFFFFF0u}, 5, 20, 20), 0xFFFFFFF0u);
  EXPECT_EQ(steady_last_input(std::uint32_t{0xFFFFFFF0u}, 5000, 0, 20), 5000u);
}

}  // namespace
}  // namespace bramble::shell
