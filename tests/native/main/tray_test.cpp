// The tray menu as a user sees it and what each item does, on the fake
// shell and tray.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "main/app.h"
#include "main/tray.h"
#include "shell/fake.h"
#include "stage/pet_menu.h"
#include "stage/roster.h"

namespace bramble {
namespace {

// The pet part of the expected outline. A name followed by > opens a submenu, the indented lines
// are an item's id and its text, and an id is made of stage, the pet and a word. It is compared
// letter for letter, and it holds only while no pet is away, since the last item of each submenu
// changes its text then.
constexpr const char* kPetMenus = R"(Jolter >
  stage:hero-jolter:climb: Wall run up a window
  stage:hero-jolter:jump: Jump up
  stage:hero-jolter:jump-down: Jump down
  stage:hero-jolter:dash: Electric dash
  stage:hero-jolter:wave: Wave
  stage:hero-jolter:sit: Sit
  stage:hero-jolter:dance: Dance
  stage:hero-jolter:play: Play
  stage:hero-jolter:tennis: Tennis practice
  stage:hero-jolter:stretch: Stretch
  stage:hero-jolter:edge: Run up the screen edge
  stage:hero-jolter:edge-drop: Run along the top and drop
  stage:hero-jolter:home: Come back to the floor
  ---
  stage:hero-jolter:away: Put Jolter away
Pipa >
  stage:bluebird:floor: Come down to the floor
  stage:bluebird:window: Visit a window
  stage:bluebird:home: Fly back to the branch
  stage:bluebird:colour-bluebird: Colour: Bluebird
  stage:bluebird:colour-canary: Colour: Canary
  stage:bluebird:colour-crow: Colour: Crow
  ---
  stage:bluebird:away: Put Pipa away
Toffee >
  stage:cat-toffee:feed: Feed
  stage:cat-toffee:water: Fresh water
  stage:cat-toffee:climb: Climb
  stage:cat-toffee:down: Come down
  stage:cat-toffee:pounce: Pounce on the pointer
  stage:cat-toffee:coat-tuxedo: Coat: Tuxedo
  stage:cat-toffee:coat-bw: Coat: Black and white
  stage:cat-toffee:coat-orange: Coat: Orange
  ---
  stage:cat-toffee:away: Put Toffee away
Corvan >
  stage:hero-corvan:step-up: Shadow Step up
  stage:hero-corvan:step-beside: Shadow Step beside
  stage:hero-corvan:step-down: Shadow Step down
  stage:hero-corvan:drop: Ink Drop
  stage:hero-corvan:swap: Shadow Swap
  stage:hero-corvan:wave: Wave
  stage:hero-corvan:sit: Sit
  stage:hero-corvan:music: Music
  stage:hero-corvan:home: Come back to the floor
  ---
  stage:hero-corvan:away: Put Corvan away
)";

struct Tray : ::testing::Test {
  AppConfig config = build_app_context();
  shell::FakeShell shell{shell_options(config)};
  shell::FakeTray tray;
  App app{shell, config, &tray};

  void SetUp() override {
    // The environment is shared by the whole process, and the tests that expect an arena item
    // count on the variable being unset.
    unsetenv("BRAMBLE_ARENA");
    stage::away_list().clear();
    stage::pets_visible.store(true);
  }
  void TearDown() override {
    unsetenv("BRAMBLE_ARENA");
    // Both hooks are process-wide settings and would outlast the fixture, so they are dropped
    // while its tray and App still exist.
    stage::set_away_retitle(nullptr);
    stage::set_open_bar(nullptr);  // it holds this fixture's app
    stage::pets_visible.store(true);
    stage::away_list().clear();
  }
  // Work posted from other threads (the bar's opening) lands on the queue.
  void pump_for(std::chrono::milliseconds d) {
    // Pumps for the whole of d and does not stop at an empty queue, because work may be posted
    // late. The pause of 5 ms in each turn gives other threads time to post it.
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
      shell.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(Tray, MenuWithAndWithoutTheArena) {
  ASSERT_TRUE(build_tray(app));
  EXPECT_EQ(tray.icon_id(), "main");
  EXPECT_EQ(tray.tooltip(), "Bramble: Desktop Companions that live on your screen. Collect your Brambles.");
  EXPECT_EQ(tray.outline(), std::string("hide: Hide Brambles\nsettings: Open Bramble bar\n") + kPetMenus +
                                "arena: Arena\n---\nquit: Quit Bramble\n");

  // Set before the second tray is built. A value of 0 takes away the arena line and nothing else,
  // so the separator stays. TearDown unsets it even if an ASSERT ends the test early.
  setenv("BRAMBLE_ARENA", "0", 1);
  shell::FakeTray off;
  App app_off{shell, config, &off};
  ASSERT_TRUE(build_tray(app_off));
  EXPECT_EQ(off.outline(),
            std::string("hide: Hide Brambles\nsettings: Open Bramble bar\n") + kPetMenus + "---\nquit: Quit Bramble\n");
}

TEST_F(Tray, AFailingMenuObjectEndsSetUp) {
  // The failure has to be armed before the menu is built; its text then comes back from build_tray
  // unchanged.
  tray.fail_next("no tray here");
  auto st = build_tray(app);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "no tray here");
}

TEST_F(Tray, HideTogglesTextAndFlagOnly) {
  ASSERT_TRUE(build_tray(app));
  // Set past the menu, yet the item's title follows, as the last check shows. Hiding and showing
  // must leave this pet away.
  stage::set_away("cat-toffee", true);
  tray.choose("hide");
  EXPECT_FALSE(stage::pets_visible.load());
  EXPECT_NE(tray.outline().find("hide: Show Brambles\n"), std::string::npos);
  tray.choose("hide");
  EXPECT_TRUE(stage::pets_visible.load());
  EXPECT_NE(tray.outline().find("hide: Hide Brambles\n"), std::string::npos);
  EXPECT_EQ(stage::away_list().copy(), std::vector<std::string>{"cat-toffee"});
  EXPECT_NE(tray.outline().find("stage:cat-toffee:away: Bring Toffee out\n"), std::string::npos);
}

TEST_F(Tray, AwayItemTogglesAndRetitles) {
  ASSERT_TRUE(build_tray(app));
  tray.choose("stage:bluebird:away");
  EXPECT_EQ(stage::away_list().copy(), std::vector<std::string>{"bluebird"});
  EXPECT_NE(tray.outline().find("stage:bluebird:away: Bring Pipa out\n"), std::string::npos);
  tray.choose("stage:bluebird:away");
  EXPECT_TRUE(stage::away_list().copy().empty());
  EXPECT_NE(tray.outline().find("stage:bluebird:away: Put Pipa away\n"), std::string::npos);
}

TEST_F(Tray, WordsGoToTheStageWindow) {
  ASSERT_TRUE(build_tray(app));
  // The word is lost and not kept for later: the window opened next has just one script to show at
  // the end, the one for step-up.
  tray.choose("stage:hero-jolter:jump-down");  // no stage window: dropped
  auto stage_win = *shell.open_web_window({"stage", "stage.html", "Bramble stage"});
  tray.choose("stage:hero-corvan:step-up");
  const auto& evaluated = shell.window(stage_win)->evaluated;
  ASSERT_EQ(evaluated.size(), 1u);
  // Dashes in the id's word become spaces, so step-up reaches the page as "step up".
  EXPECT_EQ(evaluated[0], R"(window.stageCommand && stageCommand("hero-corvan","step up"))");
}

// Near misses of real ids: one letter too many, other capitals, a trailing space, an unknown pet,
// no word, or a part too many. An id has to match as a whole, so a prefix is not enough.
TEST_F(Tray, OtherIdsDoNothing) {
  ASSERT_TRUE(build_tray(app));
  const std::string before = tray.outline();
  for (const char* id : {"settingsx", "Quit", "QUIT", "stage:", "stage", "stage:nobody:wave", "stage:hero-jolter:",
                         "stage:hero-jolter:wave:x", "", "hide "}) {
    tray.choose(id);
  }
  // Some actions land on the queue, so a wrongly started one might show only after pumping.
  pump_for(std::chrono::milliseconds(50));
  EXPECT_EQ(tray.outline(), before);
  EXPECT_TRUE(shell.list_windows().empty());
  EXPECT_FALSE(shell.exit_code());
  EXPECT_TRUE(stage::pets_visible.load());
}

TEST_F(Tray, OpensTheBarAndTheArenaOnce) {
  ASSERT_TRUE(build_tray(app));
  tray.choose("settings");
  tray.choose("arena");
  // Chosen a second time while the window is open, which must not open another.
  tray.choose("arena");
  int bars = 0, arenas = 0;
  for (const auto& [id, label] : shell.list_windows()) {
    bars += label == "team";
    arenas += label == "arena";
  }
  EXPECT_EQ(bars, 1);
  EXPECT_EQ(arenas, 1);
  auto arena_win = shell.find_window("arena");
  EXPECT_EQ(shell.window(*arena_win)->spec.page, "arena/arena.html");
  EXPECT_EQ(shell.window(*arena_win)->spec.title, "Bramble Arena");
}

TEST_F(Tray, APetMenuBarItemOpensTheBarAfterTheEvent) {
  ASSERT_TRUE(build_tray(app));
  // The tray's outline has no such item, so the event is sent to the handler directly and not
  // through choose.
  on_tray_menu_event(app, "stage:bluebird:bar");
  EXPECT_FALSE(shell.find_window("team")) << "opened inside the menu event";
  // The opening comes from another thread, so the wait ends as soon as the window is there, and
  // after about a second if it is not.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!shell.find_window("team") && std::chrono::steady_clock::now() < end) pump_for(std::chrono::milliseconds(5));
  auto bar = shell.find_window("team");
  ASSERT_TRUE(bar);
  EXPECT_EQ(shell.window(*bar)->spec.page, "team.html?page=home");
}

TEST_F(Tray, QuitEndsWithCodeZero) {
  ASSERT_TRUE(build_tray(app));
  tray.choose("quit");
  // The exit code is read only after the queue has run.
  shell.pump();
  EXPECT_EQ(shell.exit_code(), 0);
}

}  // namespace
}  // namespace bramble
