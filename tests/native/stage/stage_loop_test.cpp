// The stage loop stepped tick by tick on the fake shell and the fake desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "shell/fake.h"
#include "shell/fake_desktop.h"
#include "stage/messages.h"
#include "stage/roster.h"
#include "stage/stage.h"

namespace bramble::stage {
namespace {

using shell::FakeDesktop;
using shell::FakeShell;
using shell::MonitorInfo;

// An active window with this process id counts as one of our own; the tests use other ids for
// foreign applications.
constexpr std::uint32_t kOwnPid = 777;
const std::string kPointerHead = "window.stagePointer";

// Runs the loop without real time or a real desktop. Tests change the fakes, step the loop, and
// then read which script calls the stage window received.
class StageLoopTest : public testing::Test {
 protected:
  // The loop reads its time through the lambda, so changing clock_ is enough to move its
  // deadlines.
  StageLoopTest() : shell_(shell::ShellOptions{}), loop_(shell_, desk_, [this] { return clock_; }, kOwnPid) {}

  // The state, lease, away list and two flags are globals that outlive a test, so each one is put
  // back here.
  void SetUp() override {
    stage_state().replace(StageState{});
    tag_lease().replace(TagLease{});
    away_list().clear();
    pets_visible.store(true);
    team_hidden_by_stage.store(false);
    // A 1920x1080 monitor with a 48 px panel at the bottom.
    set_monitors({MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 1.0, true, "A"}});
    // Screen y grows downwards and page y upwards: pixel 100 on a 1080 high screen is page point
    // 980.
    desk_.pointer_state = shell::PointerState{{1500, 100}, false, false, false};
    desk_.stack = {FakeDesktop::app_window(4242, {100, 200, 900, 700})};
  }

  // Both fakes keep a monitor list, and they have to agree.
  void set_monitors(std::vector<MonitorInfo> m) {
    desk_.monitor_list = m;
    shell_.set_monitors(m);
  }

  // One tick 50 ms later, then the UI thread's queue.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Two clocks advance together: clock_ times the lease, and now_tick is the count that input
      // times are measured against.
      clock_ += 50;
      desk_.now_tick += 50;
      loop_.tick();
      shell_.pump();
    }
  }
  // Steps until the tick counter is a multiple of m (and at least one step).
  void step_to_multiple(std::uint64_t m) {
    do step();
    while (loop_.memory().tick % m != 0);
  }

  // Another of our windows, shown.
  Result<shell::WindowId> open_other(std::string label, std::string page) {
    shell::WebWindowSpec spec;
    spec.label = std::move(label);
    spec.page = std::move(page);
    return shell_.open_web_window(spec);
  }

  std::optional<shell::WindowId> stage() const { return shell_.find_window("stage"); }
  // Dereferences without a check, so a stage window must exist when this is called.
  const FakeShell::Window& win() const { return *shell_.window(*stage()); }

  // A window that exists, with a page that said ready, everything sent once.
  void open_ready() {
    step();  // creates
    ASSERT_TRUE(stage());
    post("ready");
    step();
    // Throws away the first sends, so that later counts hold just what a test caused itself.
    fresh();
  }

  // The lease messages on the test's clock.
  void tag(const nlohmann::json& v) {
    auto err = tag_lease().with([&](TagLease& l) { return apply_tag(l, v, clock_); });
    ASSERT_FALSE(err) << *err;
  }

  // Builds the text expected at the current now_tick, so call it before stepping further. The
  // difference is cut to 32 unsigned bits and stays right across a counter wrap; 1500 ms gives
  // stageKeys(1.5).
  std::string keys_call(std::uint32_t base) {
    char want[64];
    std::snprintf(want, sizeof want, "window.stageKeys && stageKeys(%.1f)",
                  static_cast<std::uint32_t>(desk_.now_tick - base) / 1000.0);
    return want;
  }

  void post(std::string_view name, const nlohmann::json& v = nullptr) {
    auto err = handle_stage_post(shell_, name, v);
    ASSERT_FALSE(err) << *err;
  }

  // What the page got since the last call.
  std::vector<std::string> fresh() {
    std::vector<std::string> out;
    // With no window there is nothing to read, and seen_ keeps its old value.
    if (!stage()) return out;
    const auto& all = win().evaluated;
    for (std::size_t i = seen_; i < all.size(); ++i) out.push_back(all[i]);
    // A new window starts with an empty list, so reading it once before its page is ready sets
    // seen_ back to 0.
    seen_ = all.size();
    return out;
  }
  // Compares the start of each call, so a head without arguments counts every call of that
  // function.
  static int count_of(const std::vector<std::string>& calls, std::string_view head) {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const std::string& c) { return c.rfind(head, 0) == 0; }));
  }
  // Uses up all new calls, not just the matching ones. To count several heads over the same ticks,
  // take fresh() once and use count_of.
  int fresh_count(std::string_view head) { return count_of(fresh(), head); }

  void pointer_at(double px, double py, bool left = false, bool right = false) {
    // Page points to physical pixels on the scale 1 window at 0,0.
    desk_.pointer_state = shell::PointerState{{static_cast<int>(px), static_cast<int>(1080 - py)}, left, right, left};
  }

  FakeShell shell_;
  FakeDesktop desk_;
  std::uint64_t clock_ = 1000;
  // Declared after the shell, the desktop and the clock, so these exist before the loop is built
  // on them and are destroyed after it.
  StageLoop loop_;
  std::size_t seen_ = 0;
};

TEST_F(StageLoopTest, WindowExistsOnlyWhileACompanionIsOutAndShown) {
  // With every pet away, three ticks must not create a window.
  for (const auto& pet : ROSTER) away_list().set(pet.id, true);
  step(3);
  EXPECT_FALSE(stage());

  away_list().set("cat-toffee", false);
  step();
  ASSERT_TRUE(stage());
  const auto& spec = win().spec;
  EXPECT_EQ(spec.page, "stage.html");
  EXPECT_EQ(spec.title, "Bramble stage");
  // The window covers the whole monitor, panel included, not just the 1032 px high work area.
  EXPECT_EQ(spec.width, 1920);
  EXPECT_EQ(spec.height, 1080);
  EXPECT_TRUE(spec.transparent && spec.always_on_top && spec.skip_taskbar && spec.click_through);
  EXPECT_TRUE(spec.child_views);  // each companion drawn in a view of its own
  EXPECT_FALSE(spec.decorations || spec.resizable || spec.focusable || spec.shadow);
  EXPECT_TRUE(win().click_through);

  away_list().set("cat-toffee", true);
  step();
  EXPECT_FALSE(stage());

  // Hidden from the tray: closed although companions are out; shown again:
  // a new window that gets everything again once its page is ready.
  away_list().clear();
  open_ready();
  pets_visible.store(false);
  step();
  EXPECT_FALSE(stage());
  pets_visible.store(true);
  step();
  ASSERT_TRUE(stage());
  step(2);
  // This read also resets seen_ for the new window; without it the first calls after ready would
  // be skipped.
  EXPECT_EQ(fresh().size(), 0u) << "nothing before the page is ready";
  post("ready");
  step();
  auto calls = fresh();
  // Idle and key times are left out because they follow a 20 tick cadence and need not fall on
  // this tick.
  for (const char* head : {"window.stagePointer", "window.stageCast", "window.stageScreen", "window.stageWindows",
                           "window.stageDark", "window.stageArena"}) {
    EXPECT_EQ(count_of(calls, head), 1) << head;
  }
}

TEST_F(StageLoopTest, FirstSendsOfAReadyPage) {
  away_list().set("bluebird", true);
  step();
  post("ready");
  step();
  // Heights are counted from the bottom edge: the panel gives 1080 - 1032 = 48 for the floor, and
  // the window from pixel 200 to 700 gives top 880 and bottom 380. The away bluebird is missing
  // from the cast.
  const std::vector<std::string> want = {
      "window.stagePointer && stagePointer(1500.0,980.0,0)",
      R"(window.stageCast && stageCast(["hero-jolter","cat-toffee","hero-corvan"]))",
      "window.stageScreen && stageScreen({w:1920.0,h:1080.0,floor:48.0,menu:0.0,left:0.0,right:1920.0,seamL:0,seamR:0})",
      R"(window.stageWindows && stageWindows([{"id":4242,"x0":100.0,"x1":900.0,"top":880.0,"bottom":380.0,"app":""}]))",
      "window.stageDark && stageDark(false)",
      "window.stageArena && stageArena(false)",
  };
  // Compares the whole list, so the order of the sends is checked too.
  EXPECT_EQ(fresh(), want);
  step();
  EXPECT_EQ(fresh().size(), 0u) << "unchanged texts are not sent again";
}

TEST_F(StageLoopTest, OtherWindowsAreReadOnTheirCadence) {
  open_ready();
  auto reads_over = [&](int ticks) {
    const int before = desk_.info_queries;
    step(ticks);
    return desk_.info_queries - before;  // one window: one query per reading
  };
  // Starts on a multiple of 20 so that the count does not depend on where earlier steps ended; 40
  // ticks are then 2 s.
  step_to_multiple(20);
  EXPECT_EQ(reads_over(40), 2) << "once a second";
  post("poll", true);
  // 8 readings in 40 ticks are one every fifth tick, or 250 ms.
  EXPECT_EQ(reads_over(40), 8) << "four times a second while a companion is on a window";
  post("poll", false);
  desk_.stack.clear();
  EXPECT_EQ(reads_over(1), 0);  // still the last reading's answer
  step_to_multiple(20);
  // Losing the last window must reach the page as an empty list, not as silence.
  EXPECT_EQ(fresh_count("window.stageWindows && stageWindows([])"), 1);
  desk_.stack = {FakeDesktop::app_window(1, {0, 0, 50, 50})};  // a candidate, too small
  step();
  const int before = desk_.info_queries;
  // The step above went to the first tick after a multiple of 20, so these 19 end on the next
  // multiple and hold one reading.
  step(19);
  EXPECT_EQ(desk_.info_queries - before, 1) << "found again: back to once a second";


  // A new work area is seen within 40 ticks and sent once.
  set_monitors({MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1000}, 1.0, true, "A"}});
  step(40);
  // The work area is now 1000 px high, which raises the floor from 48 to 1080 - 1000 = 80.
  EXPECT_EQ(fresh_count("window.stageScreen && stageScreen({w:1920.0,h:1080.0,floor:80.0,"), 1);
}

TEST_F(StageLoopTest, IdleKeysDarkAndArenaCadences) {
  open_ready();
  desk_.idle = 12345;
  step_to_multiple(20);
  auto calls = fresh();
  // 12345 ms are sent as seconds with one decimal.
  EXPECT_EQ(count_of(calls, "window.stageIdle && stageIdle(12.3)"), 1);
  EXPECT_EQ(count_of(calls, "window.stageKeys"), 1);
  // These 19 ticks lie between two multiples of 20, where neither value is due.
  step(19);
  calls = fresh();
  EXPECT_EQ(count_of(calls, "window.stageIdle"), 0);
  EXPECT_EQ(count_of(calls, "window.stageKeys"), 0);
  desk_.idle.reset();
  step();
  calls = fresh();
  EXPECT_EQ(count_of(calls, "window.stageIdle"), 0) << "no reading, no send";
  EXPECT_EQ(count_of(calls, "window.stageKeys"), 1);

  desk_.dark = true;
  // The change comes just after a reading, so it stays unseen for 19 ticks and is sent on the
  // twentieth.
  step(19);
  EXPECT_EQ(fresh_count("window.stageDark"), 0);
  step();
  EXPECT_EQ(fresh_count("window.stageDark && stageDark(true)"), 1);

  // The arena window in front, checked every fifth tick.
  auto arena = open_other("arena", "arena/arena.html");
  ASSERT_TRUE(arena);
  desk_.active = shell::ActiveWindow{*shell_.native_handle(*arena), kOwnPid};
  step_to_multiple(5);
  EXPECT_EQ(fresh_count("window.stageArena && stageArena(true)"), 1);
  ASSERT_TRUE(shell_.unminimize_window(*arena));
  // The desktop still names the arena as the active window; being hidden is enough for it not to
  // count as in front.
  ASSERT_TRUE(shell_.hide_window(*arena));
  step_to_multiple(5);
  EXPECT_EQ(fresh_count("window.stageArena && stageArena(false)"), 1);
}

TEST_F(StageLoopTest, SeamsWithANeighbourMonitor) {
  struct Case {
    const char* name;
    shell::Rect other;
    const char* seams;
  };
  // The right edge is at 1920: a gap of 1 px still joins the monitors, a gap of 2 does not. A
  // monitor starting at 1920,1080 shares a corner but no stretch of the edge. The last one starts
  // at -1280 and is 1280 wide, so it ends at 0.
  const Case cases[] = {
      {"1 px right of the right edge", {1921, 200, 1280, 1024}, "seamL:0,seamR:1"},
      {"2 px away", {1922, 0, 1280, 1024}, "seamL:0,seamR:0"},
      {"touching at a corner only", {1920, 1080, 1280, 1024}, "seamL:0,seamR:0"},
      {"on the left", {-1280, 0, 1280, 1024}, "seamL:1,seamR:0"},
  };
  for (const Case& c : cases) {
    set_monitors({MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 1.0, true, "A"},
                  MonitorInfo{c.other, c.other, 1.0, false, "B"}});
    // Seams are computed directly and put into a geometry filled by hand, without ticking the
    // loop. The window size must be set, as an empty window gives no text.
    auto g = StageGeometry{};
    auto seams = monitor_seams(desk_.monitor_list[0], desk_.monitor_list);
    g.seam_left = seams.first;
    g.seam_right = seams.second;
    g.win_w = 1920;
    g.win_h = 1080;
    g.work_w = 1920;
    g.work_h = 1032;
    EXPECT_NE(stage_screen_call(g)->find(c.seams), std::string::npos) << c.name << ": " << *stage_screen_call(g);
  }
}

TEST_F(StageLoopTest, ScreenRecordClampsAndRefusesAnEmptyWindow) {
  // Offsets are taken from the window and divided by the scale: left 60 / 1.5 = 40, menu 30 / 1.5
  // = 20, floor 72 / 1.5 = 48, and the full width 2880 / 1.5 = 1920. The window does not start at
  // 0,0, so a forgotten subtraction shows.
  StageGeometry g;
  g.win_x = 100;
  g.win_y = 50;
  g.win_w = 2880;
  g.win_h = 1620;
  g.work_x = 100 + 60;
  g.work_y = 50 + 30;
  g.work_w = 2880 - 60;
  g.work_h = 1620 - 30 - 72;
  g.scale = 1.5;
  EXPECT_EQ(*stage_screen_call(g),
            "window.stageScreen && stageScreen({w:1920.0,h:1080.0,floor:48.0,menu:20.0,left:40.0,right:1920.0,"
            "seamL:0,seamR:0})");
  g.scale = NAN;  // counts as 1
  EXPECT_NE(stage_screen_call(g)->find("w:2880.0,h:1620.0"), std::string::npos);
  g.work_y = NAN;  // a clamp makes NaN 0
  EXPECT_NE(stage_screen_call(g)->find("menu:0.0"), std::string::npos);
  g.win_w = 0;
  // Without a width there is no record at all, rather than one full of zeros.
  EXPECT_FALSE(stage_screen_call(g));
}

TEST_F(StageLoopTest, AScaleChangeMakesANewWindowWithinFortyTicks) {
  set_monitors({MonitorInfo{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 1.5, true, "A"}});
  step();
  ASSERT_TRUE(stage());
  EXPECT_EQ(win().spec.width, 1920);
  const auto first = *stage();
  set_monitors({MonitorInfo{{0, 0, 2880, 1620}, {0, 0, 2880, 1560}, 1.25, true, "A"}});
  int ticks = 0;
  // Ends as soon as the first window is gone, even if no other has replaced it yet; the limit of
  // 41 keeps a failure from looping forever.
  while (stage() == first && ticks < 41) {
    step();
    ++ticks;
  }
  EXPECT_LE(ticks, 40);
  // One more tick leaves room for the new window to open after the old one was closed.
  step();
  ASSERT_TRUE(stage());
  // The size is in points: 2880 / 1.25 = 2304 and 1620 / 1.25 = 1296.
  EXPECT_EQ(win().spec.width, 2304);
  EXPECT_EQ(win().spec.height, 1296);
  EXPECT_EQ(loop_.monitor_key().scale_milli, 1250);
}

TEST_F(StageLoopTest, WindowNotOpenedWithoutCompositorOrScreen) {
  desk_.composited = false;
  testing::internal::CaptureStderr();
  // Five ticks with the same obstacle must print one line; a different obstacle prints its own, as
  // the captured text below shows.
  step(5);
  EXPECT_FALSE(stage());
  desk_.composited = true;
  desk_.monitor_list.clear();
  step(3);
  EXPECT_FALSE(stage());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "stage window not opened: no compositor\nstage window not opened: no screen\n");
  // The loop keeps trying, so the window opens on the next tick once a screen is back.
  set_monitors({MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1032}, 1.0, true, "A"}});
  step();
  EXPECT_TRUE(stage());
}

TEST_F(StageLoopTest, HeldCompanionLetsGoOnTheSixthTickWithTheButtonUp) {
  open_ready();
  post("grab", true);
  // Three ticks with the button up are too few to let go. If the press did not restart the count,
  // the five after it would already pass six.
  step(3);
  pointer_at(1500, 980, true);  // a press in between starts the count again
  step();
  pointer_at(1500, 980, false);
  step(5);
  EXPECT_EQ(fresh_count("window.stageLetGo"), 0);
  EXPECT_TRUE(stage_state().copy().grab);
  step();
  EXPECT_EQ(fresh_count("window.stageLetGo && stageLetGo()"), 1);
  // The loop clears grab itself, without waiting for the page to answer.
  EXPECT_FALSE(stage_state().copy().grab);
  step(10);
  EXPECT_EQ(fresh_count("window.stageLetGo"), 0);
}

TEST_F(StageLoopTest, MenuPresses) {
  open_ready();
  // The body covers x 100 to 200 and y 100 to 300, so the presses at 150,150 are on the companion.
  post("rects", nlohmann::json::array({{100, 200, 100, 300}}));
  post("menubox", {300, 500, 400, 600});
  // The press that opened the menu is still down on its first tick.
  pointer_at(150, 150, false, true);
  step();
  pointer_at(150, 150, false, false);
  step();
  // A right press on a companion's body keeps it.
  pointer_at(150, 150, false, true);
  step(2);
  pointer_at(150, 150);
  step();
  // A press inside the menu keeps it.
  pointer_at(400, 500, true);
  step();
  pointer_at(400, 500);
  step();
  EXPECT_TRUE(stage_state().copy().menu_shown);
  EXPECT_EQ(fresh_count("window.stageMenuClose"), 0);

  // A press outside everything closes it once, however long it is held.
  pointer_at(1000, 900, true);
  step();
  EXPECT_FALSE(stage_state().copy().menu_shown);
  auto calls = fresh();
  // The call carries the box of the menu that was closed, so the page can tell which one is meant.
  EXPECT_EQ(count_of(calls, "window.stageMenuClose && stageMenuClose([300.0,500.0,400.0,600.0])"), 1);
  // A new menu opens while the button is still down. That press has done its work already, and it
  // takes a release and another press to close this one.
  post("menubox", {300, 500, 400, 600});
  step(5);
  EXPECT_EQ(fresh_count("window.stageMenuClose"), 0) << "the same press closes nothing more";
  pointer_at(1000, 900);
  step();
  pointer_at(1000, 900, true);
  step();
  EXPECT_EQ(fresh_count("window.stageMenuClose"), 1);
}

TEST_F(StageLoopTest, ClicksAreTakenOverBoxesAndFailedSwitchesRetried) {
  open_ready();
  post("rects", nlohmann::json::array({{100, 200, 100, 300}}));
  step();
  EXPECT_TRUE(win().click_through);
  pointer_at(200, 300);  // on the corner: bounds included
  // Makes the next two switches fail. The window is still click-through after two ticks, and the
  // third attempt succeeds.
  shell_.fail_click_through(2);
  step(2);
  EXPECT_TRUE(win().click_through);
  step();
  EXPECT_FALSE(win().click_through) << "tried again until it held";
  // One point past the box edge at 200 gives the clicks back to what lies below.
  pointer_at(201, 300);
  step();
  EXPECT_TRUE(win().click_through);

  // While the arena is in front only a held companion takes clicks.
  auto arena = open_other("arena", "arena/arena.html");
  desk_.active = shell::ActiveWindow{*shell_.native_handle(*arena), kOwnPid};
  // The arena is looked for every fifth tick, so its effect cannot be relied on before then.
  step_to_multiple(5);
  pointer_at(150, 150);
  step();
  EXPECT_TRUE(win().click_through);
  post("grab", true);
  // The button is held, since a grab with the button up would be let go after six ticks.
  pointer_at(1500, 900, true);
  step();
  EXPECT_FALSE(win().click_through);
}

TEST_F(StageLoopTest, PlayTagLeaseEnds) {
  auto bar = open_other("team", "team.html?page=cast");
  ASSERT_TRUE(bar);
  open_ready();

  // Renewed every second: runs until 300 s after its start, then "cap".
  tag({1, 1});
  step();
  EXPECT_FALSE(shell_.is_window_visible(*bar)) << "the bar steps aside while the round runs";
  EXPECT_TRUE(team_hidden_by_stage.load());
  // The lease was given before the step moved the clock, so its start is 50 ms back.
  const std::uint64_t start = clock_ - 50;
  // Stops at 299950 ms, one tick early; the step after the loop lands on exactly 300000.
  while (clock_ < start + 300000 - 50) {
    // Renewing every 1000 ms stays clear of both the 900 ms minimum and the 2000 ms lapse, leaving
    // the cap as the one thing that can end the round.
    if ((clock_ - start) % 1000 == 0) tag({1, 1});
    step();
    ASSERT_EQ(fresh_count("window.stageTagEnd"), 0) << clock_ - start;
  }
  step();
  EXPECT_EQ(fresh_count(R"(window.stageTagEnd && stageTagEnd("cap"))"), 1);
  EXPECT_TRUE(shell_.is_window_visible(*bar));
  EXPECT_FALSE(team_hidden_by_stage.load());
  // apply_tag answers with an error text, and having one is the expected result here.
  EXPECT_TRUE(tag_lease().with([&](TagLease& l) { return apply_tag(l, {1, 1}, clock_); }))
      << "no second round after the cap";

  // Not renewed: "lapse" 2000 ms after the last renewal.
  tag_lease().replace(TagLease{});
  tag({1, 1});
  // 39 ticks are 1950 ms, so the fortieth reaches the 2000 ms deadline.
  step(39);
  EXPECT_EQ(fresh_count("window.stageTagEnd"), 0);
  step();
  EXPECT_EQ(fresh_count(R"(window.stageTagEnd && stageTagEnd("lapse"))"), 1);

  // Another application in front after a first one: "app". A bar that was
  // hidden already is not shown afterwards.
  ASSERT_TRUE(shell_.hide_window(*bar));
  step_to_multiple(20);
  tag({1, 1});
  desk_.active = shell::ActiveWindow{99, 5000};
  step_to_multiple(20);
  // Each stretch of up to 20 ticks takes at most 1000 ms; renewing in between keeps a lapse from
  // ending the round first.
  tag({1, 1});
  step_to_multiple(20);
  EXPECT_EQ(fresh_count("window.stageTagEnd"), 0) << "the same app again";
  tag({1, 1});
  desk_.active = shell::ActiveWindow{98, 5001};
  step_to_multiple(20);
  EXPECT_EQ(fresh_count(R"(window.stageTagEnd && stageTagEnd("app"))"), 1);
  EXPECT_FALSE(shell_.is_window_visible(*bar));
}

TEST_F(StageLoopTest, ANewStageWindowStartsWithoutTheOldPagesRound) {
  auto bar = open_other("team", "team.html?page=cast");
  ASSERT_TRUE(bar);
  open_ready();
  tag({1, 1});
  step();
  ASSERT_FALSE(shell_.is_window_visible(*bar));
  // The window goes by itself (the desktop closed it); the next one holds a
  // page that never started a round.
  ASSERT_TRUE(shell_.destroy_window(*stage()));
  step(3);
  ASSERT_TRUE(stage());
  // The old lease must end with its page. Otherwise the bar would stay hidden for a round that
  // nobody is playing.
  EXPECT_FALSE(tag_lease().with([](TagLease& l) { return l.active; }));
  EXPECT_TRUE(shell_.is_window_visible(*bar));
  EXPECT_FALSE(team_hidden_by_stage.load());
}

TEST_F(StageLoopTest, ClosingTheStageDuringARoundGivesTheBarBack) {
  struct Case {
    const char* how;
    std::function<void()> close, reopen;
  };
  const Case cases[] = {
      {"hidden from the tray", [] { pets_visible.store(false); }, [] { pets_visible.store(true); }},
      {"last companion away",
       [] {
         for (const auto& pet : ROSTER) away_list().set(pet.id, true);
       },
       [] { away_list().clear(); }},
  };
  auto bar = open_other("team", "team.html?page=cast");
  ASSERT_TRUE(bar);
  // The rows share one bar and one loop, so each reopens the stage for the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    open_ready();
    tag({1, 1});
    step();
    ASSERT_FALSE(shell_.is_window_visible(*bar));
    c.close();
    step(3);
    EXPECT_FALSE(stage());
    EXPECT_TRUE(shell_.is_window_visible(*bar));
    EXPECT_FALSE(team_hidden_by_stage.load());
    c.reopen();
    step();
  }

  // A stage window gone by itself while no new one can be made.
  open_ready();
  tag({1, 1});
  step();
  ASSERT_FALSE(shell_.is_window_visible(*bar));
  // Turned off before the window is destroyed, so the loop cannot open a replacement and has to
  // give the bar back without one.
  desk_.composited = false;
  ASSERT_TRUE(shell_.destroy_window(*stage()));
  // Keeps the expected "not opened" message out of the test output.
  testing::internal::CaptureStderr();
  step(3);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shell_.is_window_visible(*bar));
  EXPECT_FALSE(team_hidden_by_stage.load());
}

TEST_F(StageLoopTest, GameZonesTakeClicksOnlyWhileTheRoundRuns) {
  open_ready();
  tag({1, 1});
  post("tagzones", nlohmann::json::array({{10, 50, 10, 50}}));
  pointer_at(20, 20);
  step();
  EXPECT_FALSE(win().click_through);
  // 40 ticks without a renewal are 2000 ms. The pointer has not moved, so the end of the round
  // alone gives the clicks back.
  step(40);  // lapsed
  EXPECT_TRUE(win().click_through);
}

TEST_F(StageLoopTest, KeyPressesAreInferredFromInputWithoutPointerOrButtons) {
  open_ready();
  step_to_multiple(20);
  fresh();
  // Nothing pressed yet: counts from when tracking began.
  step(20);
  // Guards the next check: with a key already seen, the time would count from that key and not
  // from the start.
  ASSERT_FALSE(loop_.input_tracker().key_seen);
  EXPECT_EQ(fresh_count(keys_call(loop_.input_tracker().start_tick)), 1);

  struct Case {
    const char* name;
    bool move, press, right, new_input;
    bool key;
  };
  // Input counts as a key press when nothing else explains it, so four rows each leave one
  // explanation or lack new input, and the last has new input alone.
  const Case cases[] = {
      {"the pointer moved with the input", true, false, false, true, false},
      {"a button changed", false, true, false, true, false},
      // the pet menu's press: the primary stays up
      {"the right button changed", false, false, true, true, false},
      {"the same last input twice", false, false, false, false, false},
      {"input, pointer still, no button change", false, false, false, true, true},
  };
  // Kept across the rows, so that a row without a move really leaves the pointer where it was.
  double x = 500;
  for (const Case& c : cases) {
    step();  // a quiet sample first
    const auto before = loop_.input_tracker();
    if (c.move) x += 10;
    pointer_at(x, 500, c.press, c.right);
    // Puts the input 30 ms after the last tick, inside the 50 ms that the next step covers.
    if (c.new_input) *desk_.last_input_tick = desk_.now_tick + 30;
    step();
    // key_seen stays set once a key was found, so key_tick is compared with its earlier value to
    // see whether this row added one.
    EXPECT_EQ(loop_.input_tracker().key_seen && loop_.input_tracker().key_tick != before.key_tick, c.key) << c.name;
    // The release comes without new input, so it does not count as a key for the next row.
    pointer_at(x, 500, false);
    step();
  }
  const std::uint32_t key_tick = loop_.input_tracker().key_tick;
  step_to_multiple(20);
  // The time sent is still measured from the key in the last row, although ticks have passed
  // since.
  EXPECT_EQ(fresh_count(keys_call(key_tick)), 1);
}

TEST_F(StageLoopTest, PointerIsSentOnMovesAndButtonChanges) {
  open_ready();
  pointer_at(1500.4, 980);
  step();
  EXPECT_EQ(fresh_count(kPointerHead), 0) << "half a point is no move";
  // Sets the pixel directly: a whole pixel at scale 1 is one point, and that is enough to send.
  desk_.pointer_state->at.x = 1501;
  step();
  EXPECT_EQ(fresh_count("window.stagePointer && stagePointer(1501.0,980.0,0)"), 1);
  desk_.pointer_state->primary = true;
  step();
  // The position is unchanged; the last argument turning to 1 is reason enough to send again.
  EXPECT_EQ(fresh_count("window.stagePointer && stagePointer(1501.0,980.0,1)"), 1);
  // A failed read skips the pointer but not the other sends of a ready page.
  desk_.pointer_state.reset();
  desk_.dark = true;
  // The dark setting is read every 20 ticks, so the failed pointer read has to last until then.
  step_to_multiple(20);
  auto calls = fresh();
  EXPECT_EQ(count_of(calls, kPointerHead), 0);
  EXPECT_EQ(count_of(calls, "window.stageDark && stageDark(true)"), 1);
}

TEST_F(StageLoopTest, APageLoadedAgainInTheSameWindowGetsEverythingAgain) {
  open_ready();
  // A second ready from the same window. Nothing on the desktop has changed, so these sends depend
  // on the loop forgetting what it sent before.
  post("ready");
  step();
  auto calls = fresh();
  for (const char* head : {"window.stagePointer", "window.stageCast", "window.stageScreen", "window.stageWindows",
                           "window.stageDark", "window.stageArena"}) {
    EXPECT_EQ(count_of(calls, head), 1) << head;
  }
}

TEST_F(StageLoopTest, AFailingTickLeavesTheWindowClickThroughAndTheBarShown) {
  auto bar = open_other("team", "team.html?page=cast");
  open_ready();
  tag({1, 1});
  // The box surrounds the starting pointer at 1500,980, so the window is taking clicks when the
  // failure comes.
  post("rects", nlohmann::json::array({{1400, 1600, 900, 1000}}));
  step();
  ASSERT_FALSE(win().click_through);
  ASSERT_FALSE(shell_.is_window_visible(*bar));
  desk_.pointer_throws = true;
  // Calls tick() without pump(), so the window and the bar must be put right inside the tick,
  // before the exception leaves it.
  EXPECT_THROW(loop_.tick(), std::runtime_error);
  EXPECT_TRUE(win().click_through);
  EXPECT_TRUE(shell_.is_window_visible(*bar));
  EXPECT_FALSE(team_hidden_by_stage.load());
}

}  // namespace
}  // namespace bramble::stage
