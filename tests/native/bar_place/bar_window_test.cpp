// The bar window on the fake shell: opening, placing, and the watchers with
// short timings (foreign moves, hand drags, layout changes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "bar_place/bar_place.h"
#include "shell/fake.h"

namespace bramble::bar_place {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The layout watch runs for the rest of the process once started, so every
// test shares one shell that outlives them.
shell::FakeShell& the_shell() {
  static auto* s = new shell::FakeShell(shell::ShellOptions{});
  return *s;
}

const shell::MonitorInfo kMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, "a"};

struct BarWindow : ::testing::Test {
  shell::FakeShell& shell = the_shell();
  fs::path dir = fs::temp_directory_path() / ("bar-window-" + std::to_string(::getpid()));

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    bar_records().reset();
    shell.set_monitors({kMonitor});
    shell.set_primary_button(false);
    shell.set_cursor(std::nullopt);
    set_bar_timing({10ms, 2ms, 2ms, 1000ms, 20ms, [d = dir] { return std::optional(d); }});
  }
  void TearDown() override {
    settle();
    if (auto bar = shell.find_window("team")) (void)shell.destroy_window(*bar);
    fs::remove_all(dir);
  }
  // Runs UI work until `done` holds or a second passed.
  template <class F>
  bool pump_until(F done) {
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
      shell.pump();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void settle() {
    pump_until([] { return !drag_thread_running() && !bar_dragging(); });
  }
  const shell::FakeShell::Window* bar() { return shell.window(*shell.find_window("team")); }
  std::string saved() {
    std::ifstream in(dir / "bar-place.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(BarWindow, OpensHiddenThenShowsAndTellsThePage) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  const auto& spec = bar()->spec;
  EXPECT_EQ(spec.page, "team.html?page=home");
  EXPECT_EQ(spec.title, "Bramble team");
  EXPECT_EQ((std::tuple{spec.width, spec.height, spec.visible, spec.decorations, spec.transparent,
                        spec.always_on_top, spec.skip_taskbar, spec.shadow, spec.resizable}),
            (std::tuple{700, 82, false, false, true, true, true, false, false}));
  EXPECT_FALSE(bar()->visible);

  const auto before = shell.emitted().size();
  ASSERT_TRUE(open_team_window(shell, "home"));
  EXPECT_EQ(shell.list_windows().size(), 1u);
  EXPECT_TRUE(bar()->visible);
  EXPECT_TRUE(bar()->focused);
  ASSERT_EQ(shell.emitted().size(), before + 1);
  EXPECT_EQ(shell.emitted().back().name, "team-open-page");
  EXPECT_EQ(shell.emitted().back().payload, "home");

  EXPECT_FALSE(open_team_window(shell, "x&y=1"));
}

TEST_F(BarWindow, PlaceFailsWithoutAScreenThenDocks) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  shell.set_monitors({});
  auto st = team_place(shell, "bottom", 400, false);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "no screen");
  EXPECT_FALSE(bar()->visible);

  shell.set_monitors({kMonitor});
  ASSERT_TRUE(team_place(shell, "bottom", 400, false));
  EXPECT_TRUE(bar()->visible);
  EXPECT_EQ((std::tuple{bar()->position.x, bar()->position.y, bar()->width, bar()->height}),
            (std::tuple{751, 946, 418, 82}));
}

TEST_F(BarWindow, OwnMovesAreNotForeign) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  ASSERT_TRUE(team_place(shell, "bottom", 400, false));
  shell.simulate_window_event(*shell.find_window("team"), shell::WindowEvent::Moved);
  EXPECT_FALSE(bar_dragging());
}

TEST_F(BarWindow, AForeignMoveIsPlacedBackWithoutSaving) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  ASSERT_TRUE(team_place(shell, "bottom", 400, false));
  const auto id = *shell.find_window("team");
  (void)shell.set_window_position(id, {100, 1000});  // the desktop moved it half off the work area
  shell.simulate_window_event(id, shell::WindowEvent::Moved);
  EXPECT_TRUE(bar_dragging());
  ASSERT_TRUE(pump_until([] { return !bar_dragging(); }));
  EXPECT_EQ((std::tuple{bar()->position.x, bar()->position.y}), (std::tuple{100, 958}));
  EXPECT_FALSE(fs::exists(dir / "bar-place.json"));
}

TEST_F(BarWindow, HandDragFollowsThenSavesWithTheNewDock) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  ASSERT_TRUE(team_place(shell, "bottom", 400, false));
  shell.set_cursor(shell::Point{500, 500});
  shell.set_primary_button(true);
  team_drag(shell, 10, 20);
  EXPECT_TRUE(drag_thread_running());
  team_drag(shell, 99, 99);  // a second start while one runs does nothing
  ASSERT_TRUE(pump_until([&] { return bar()->position.x == 490 && bar()->position.y == 480; }));
  shell.set_cursor(shell::Point{800, 600});
  ASSERT_TRUE(pump_until([&] { return bar()->position.x == 790; }));

  // A new dock during the drag is shown but not placed until the drop.
  ASSERT_TRUE(team_place(shell, "left", 300, false));
  EXPECT_EQ(bar()->width, 418);

  shell.set_primary_button(false);
  ASSERT_TRUE(pump_until([] { return !drag_thread_running(); }));
  EXPECT_FALSE(bar_dragging());
  // Dropped around the pointer's bar centre (790 + 209, 580 + 41), now upright.
  EXPECT_EQ((std::tuple{bar()->width, bar()->height}), (std::tuple{82, 318}));
  EXPECT_EQ(saved(), R"({"x":999.0,"y":621.0})");
}

TEST_F(BarWindow, AReleaseBeforeTheFirstStepStillSaves) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  ASSERT_TRUE(team_place(shell, "bottom", 400, false));
  shell.set_cursor(shell::Point{300, 300});
  team_drag(shell, 0, 0);
  ASSERT_TRUE(pump_until([] { return !drag_thread_running(); }));
  EXPECT_EQ(saved(), R"({"x":509.0,"y":341.0})");
}

TEST_F(BarWindow, ALayoutChangeReplacesTheBar) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  ASSERT_TRUE(team_place(shell, "bottom", 400, false));
  // Let the watch see the layout once, then change the scale.
  std::this_thread::sleep_for(50ms);
  shell.pump();
  auto doubled = kMonitor;
  doubled.scale = 2.0;
  shell.set_monitors({doubled});
  ASSERT_TRUE(pump_until([&] { return bar()->width == 836; }));
  EXPECT_EQ(bar()->height, 164);
}

TEST_F(BarWindow, ABusyUiThreadHasOneDragStepWaiting) {
  ASSERT_TRUE(open_team_window(shell, "home"));
  ASSERT_TRUE(team_place(shell, "bottom", 400, false));
  // Steps give up after 2 ms; the layout check is slowed so that it posts at
  // most once meanwhile.
  set_bar_timing({10ms, 2ms, 2ms, 2ms, 1000ms, [d = dir] { return std::optional(d); }});
  std::this_thread::sleep_for(50ms);
  shell.pump();
  shell.set_cursor(shell::Point{500, 500});
  shell.set_primary_button(true);
  team_drag(shell, 10, 20);
  std::this_thread::sleep_for(100ms);  // the UI thread runs nothing
  EXPECT_LE(shell.pump(), 2);
  EXPECT_EQ((std::tuple{bar()->position.x, bar()->position.y}), (std::tuple{490, 480}));

  // The drop after late steps still places and saves.
  shell.set_primary_button(false);
  ASSERT_TRUE(pump_until([] { return !drag_thread_running(); }));
  EXPECT_EQ(saved(), R"({"x":699.0,"y":521.0})");
}

}  // namespace
}  // namespace bramble::bar_place
