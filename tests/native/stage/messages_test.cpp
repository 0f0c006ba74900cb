/*
 * Feeds JSON messages to handle_stage_post and checks both its answer and the state it leaves
 * behind. An answer of nullopt means the message was taken; a text is the refusal, and a refused
 * message must leave stage_state and tag_lease as they were. Those two and away_list are reached
 * through global accessors, so the fixture resets them before each test. The lease rules also run
 * through apply_tag on a local TagLease, where the caller supplies the time and no waiting is
 * needed. Accepted choices end in a script call on the stage window or a change of away_list.
 */
#include <gtest/gtest.h>

#include "bramble_gen/stage_calls.h"
#include "shell/fake.h"
#include "stage/messages.h"
#include "stage/roster.h"
#include "stage/state.h"

namespace bramble::stage {
namespace {

using nlohmann::json;

struct Stage : ::testing::Test {
  shell::FakeShell shell{shell::ShellOptions{}};
  void SetUp() override {
    stage_state().replace({});
    tag_lease().replace({});
    away_list().clear();
  }
  // Takes the value as JSON text so that a row can tell 1 from 1.0 and true from "true". The text
  // itself must be valid JSON, because json::parse throws on anything else.
  std::optional<std::string> post(const char* name, const char* v) {
    return handle_stage_post(shell, name, json::parse(v));
  }
};

// The starting state has rects, grab and an open menu set, so a handler that clears or stores
// something before it has checked the whole value shows up as a difference.
TEST_F(Stage, BadMessagesChangeNothingAndAnswerTheirUsage) {
  StageState before;
  before.rects = {{0, 1, 0, 1}};
  before.grab = true;
  before.menu_shown = true;
  before.menu_box = {1, 2, 3, 4};
  before.menu_serial = 3;
  struct Row {
    const char* name;
    const char* v;
    const char* error;
  };
  // Boxes are x0, x1, y0, y1: [0,10,5,2] fails because y0 = 5 is above y1 = 2. The second rects
  // row holds nine boxes, one over the limit, and the fourth puts a good box before a bad one to
  // show that no part of a list is kept.
  const Row rows[] = {
      {"rects", "{}", "rects: a list of at most eight"},
      {"rects", "[[0,1,0,1],[0,1,0,1],[0,1,0,1],[0,1,0,1],[0,1,0,1],[0,1,0,1],[0,1,0,1],[0,1,0,1],[0,1,0,1]]",
       "rects: a list of at most eight"},
      {"rects", "[[0,10,5,2]]", "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", "[[0,1,0,1],[2,1,0,1]]", "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", "[[0,1,0]]", "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"rects", "[[0,1,0,\"1\"]]", "rects: each four numbers, x0 <= x1, y0 <= y1"},
      {"grab", "1", "a yes or no"},
      {"grab", "\"true\"", "a yes or no"},
      {"poll", "null", "a yes or no"},
      {"menubox", "[1,2,3]", "menubox: four numbers, x0 <= x1, y0 <= y1, or null"},
      {"menubox", "false", "menubox: four numbers, x0 <= x1, y0 <= y1, or null"},
      {"menumove", "null", "menumove: four numbers, x0 <= x1, y0 <= y1"},
      {"choose", "5", "choose: a menu item of a stage character"},
      {"choose", "\"stage:nobody:wave\"", "choose: a menu item of a stage character"},
      {"choose", "\"stage:hero-jolter:away\"", "choose: not a pet menu item"},
      {"choose", "\"stage:hero-jolter:out\"", "choose: not a pet menu item"},
      {"log", "[\"x\"]", "log: text"},
      {"tag", "[2]", "tag: [1, n] or [0]"},
      {"tag", "[1.0, 5]", "tag: [1, n] or [0]"},
      {"tag", "[1, -1]", "tag: [1, n] or [0]"},
      {"tag", "[1, 2.5]", "tag: [1, n] or [0]"},
      {"tag", "[0, 1]", "tag: [1, n] or [0]"},
      {"tag", "[]", "tag: [1, n] or [0]"},
      {"tag", "1", "tag: [1, n] or [0]"},
      {"tagzones", "{}", "tagzones: a list of at most 48"},
      {"tagzones", "[[1,0,0,0]]", "tagzones: each four numbers, x0 <= x1, y0 <= y1"},
      {"hello", "null", "not a stage message: hello"},
      {"", "null", "not a stage message: "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + r.v);
    // Each row starts again from the same state and an empty lease, so one row's damage cannot
    // hide or cause another's.
    stage_state().replace(before);
    tag_lease().replace({});
    EXPECT_EQ(post(r.name, r.v), std::optional<std::string>(r.error));
    EXPECT_EQ(stage_state().copy(), before);
    EXPECT_EQ(tag_lease().copy(), TagLease{});
  }
}

// Every message the page table names is one this side takes: whatever its
// value, the answer is never the unknown-message text.
TEST_F(Stage, EveryMessageOfThePageTableIsTaken) {
  // An empty table would let the loop below pass without checking a single name.
  ASSERT_FALSE(kStageMessages.empty());
  for (std::string_view name : kStageMessages) {
    SCOPED_TRACE(std::string(name));
    // Three JSON shapes are tried because a handler may refuse some of them with its own usage
    // text; that still proves the name is known.
    for (const char* v : {"null", "[0]", "\"x\""}) {
      tag_lease().replace({});
      const auto answer = handle_stage_post(shell, name, json::parse(v));
      EXPECT_FALSE(answer && answer->starts_with("not a stage message")) << *answer;
    }
  }
}

TEST_F(Stage, GoodMessagesSetTheState) {
  EXPECT_EQ(post("rects", "[[0,10,0,20],[5.5,6,-1,1e3]]"), std::nullopt);
  // Fractions, negative numbers and exponents are all accepted: 1e3 arrives as y1 = 1000.
  EXPECT_EQ(stage_state().copy().rects, (std::vector<Box>{{0, 10, 0, 20}, {5.5, 6, -1, 1000}}));
  EXPECT_EQ(post("rects", "[]"), std::nullopt);
  EXPECT_TRUE(stage_state().copy().rects.empty());

  EXPECT_EQ(post("grab", "true"), std::nullopt);
  EXPECT_EQ(post("poll", "true"), std::nullopt);
  EXPECT_TRUE(stage_state().copy().grab && stage_state().copy().poll);

  // The menu: each menubox with a box is a new menu; menumove keeps the serial.
  EXPECT_EQ(post("menumove", "[1,2,3,4]"), std::nullopt);
  // Moving a menu that is not open is accepted without error but does not open one.
  EXPECT_FALSE(stage_state().copy().menu_shown);
  EXPECT_EQ(post("menubox", "[10,20,30,40]"), std::nullopt);
  EXPECT_EQ(post("menubox", "[10,20,30,40]"), std::nullopt);
  EXPECT_EQ(post("menumove", "[11,21,31,41]"), std::nullopt);
  auto s = stage_state().copy();
  EXPECT_TRUE(s.menu_shown);
  // Two menubox messages give serial 2 although their boxes are equal, and the move after them
  // changes the box without counting as a third menu.
  EXPECT_EQ(s.menu_serial, 2u);
  EXPECT_EQ(s.menu_box, (Box{11, 21, 31, 41}));
  EXPECT_EQ(post("menubox", "null"), std::nullopt);
  EXPECT_FALSE(stage_state().copy().menu_shown);
  // Closing keeps the serial, so the next menu still gets a number different from this one.
  EXPECT_EQ(stage_state().copy().menu_serial, 2u);

  // ready closes the menu and clears the whole lease.
  EXPECT_EQ(post("menubox", "[0,1,0,1]"), std::nullopt);
  EXPECT_EQ(post("tag", "[1, 3]"), std::nullopt);
  EXPECT_EQ(post("tagzones", "[[0,1,0,1]]"), std::nullopt);
  // Sets the flag directly, since ready has to clear it along with the active lease and its zones.
  tag_lease().with([](TagLease& l) { l.over = true; });
  EXPECT_EQ(post("ready", "\"anything\""), std::nullopt);
  EXPECT_TRUE(stage_state().copy().ready);
  EXPECT_FALSE(stage_state().copy().menu_shown);
  EXPECT_EQ(tag_lease().copy(), TagLease{});
}

TEST_F(Stage, ChooseRunsTheActionAfterClosingTheMenu) {
  // A command word needs an open window labelled stage to be evaluated in, so one is opened before
  // choosing.
  const auto stage = *shell.open_web_window({"stage", "stage.html", "Bramble stage"});
  EXPECT_EQ(post("menubox", "[0,1,0,1]"), std::nullopt);
  EXPECT_EQ(post("choose", "\"stage:hero-jolter:jump-down\""), std::nullopt);
  EXPECT_FALSE(stage_state().copy().menu_shown);
  // The menu key jump-down reaches the page as the words "jump down", in exactly one call.
  ASSERT_EQ(shell.window(stage)->evaluated.size(), 1u);
  EXPECT_EQ(shell.window(stage)->evaluated[0], R"(window.stageCommand && stageCommand("hero-jolter","jump down"))");

  EXPECT_EQ(post("choose", "\"stage:cat-toffee:hide\""), std::nullopt);
  EXPECT_EQ(away_list().copy(), std::vector<std::string>{"cat-toffee"});
  // An away action is refused and leaves the menu open.
  EXPECT_EQ(post("menubox", "[0,1,0,1]"), std::nullopt);
  EXPECT_EQ(post("choose", "\"stage:cat-toffee:away\""), "choose: not a pet menu item");
  EXPECT_TRUE(stage_state().copy().menu_shown);
}

// One lease runs through all the steps, so their order matters. An accepted renewal at t sets the
// deadline to t + 2000: 1000 gives 3000. At 1500 only 500 ms have passed and nothing changes; at
// 1900 the 900 ms are full and the deadline becomes 3900.
TEST_F(Stage, LeaseTimeline) {
  struct Step {
    const char* v;
    std::uint64_t t;
    std::optional<std::string> error;
    bool active;
    std::uint64_t deadline;
  };
  const Step steps[] = {
      {"[1, 5]", 1000, std::nullopt, true, 3000},
      {"[1, 6]", 1500, std::nullopt, true, 3000},  // sooner than 900 ms: no change
      {"[1, 7]", 1900, std::nullopt, true, 3900},  // 900 ms after the last renewal
      {"[1, 8]", 2700, std::nullopt, true, 3900},  // 800 ms after it
      {"[1, 8]", 500, std::nullopt, true, 3900},   // a reading before the renewal counts as 0
      {"[0]", 3000, std::nullopt, false, 0},
      {"[1, 0]", 5000, std::nullopt, true, 7000},  // a fresh lease
  };
  TagLease lease;
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.v) + " at " + std::to_string(s.t));
    EXPECT_EQ(apply_tag(lease, json::parse(s.v), s.t), s.error);
    EXPECT_EQ(lease.active, s.active);
    EXPECT_EQ(lease.deadline_ms, s.deadline);
  }
  // The start belongs to the lease taken at 5000 after the release, not to the first one at 1000.
  EXPECT_EQ(lease.start_ms, 5000u);

  // After the cap ends a lease, a new one waits for a release.
  lease = TagLease{};
  lease.over = true;
  EXPECT_EQ(apply_tag(lease, json::parse("[1, 1]"), 100), "tag: the five minutes are over");
  EXPECT_FALSE(lease.active);
  EXPECT_EQ(apply_tag(lease, json::parse("[0]"), 200), std::nullopt);
  // The release is what clears over; without it the request at 300 would be refused like the one
  // at 100.
  EXPECT_FALSE(lease.over);
  EXPECT_EQ(apply_tag(lease, json::parse("[1, 1]"), 300), std::nullopt);
  EXPECT_TRUE(lease.active);

  // Through the command body, with the stage clock.
  EXPECT_EQ(post("tag", "[1, 5]"), std::nullopt);
  const auto l = tag_lease().copy();
  // The start time comes from a clock that is not set here, so the check compares the two fields
  // with each other instead of with fixed numbers.
  EXPECT_EQ(l.deadline_ms, l.start_ms + 2000);
}

TEST_F(Stage, TagZonesAreKeptWithOrWithoutALease) {
  std::string zones = "[";
  // The comma goes before each box but the first, which keeps the text valid JSON. 49 boxes are
  // one too many; the 48 further down are the largest list taken.
  for (int i = 0; i < 49; ++i) zones += std::string(i ? "," : "") + "[0,1,0,1]";
  EXPECT_EQ(handle_stage_post(shell, "tagzones", json::parse(zones + "]")), "tagzones: a list of at most 48");
  zones = "[";
  for (int i = 0; i < 48; ++i) zones += std::string(i ? "," : "") + "[0,1,0,1]";
  EXPECT_EQ(handle_stage_post(shell, "tagzones", json::parse(zones + "]")), std::nullopt);
  EXPECT_EQ(tag_lease().copy().zones.size(), 48u);
  // Sending zones does not start a round by itself.
  EXPECT_FALSE(tag_lease().copy().active);
}

TEST_F(Stage, AwayListAndReplies) {
  set_away("cat-toffee", true);
  set_away("bluebird", true);
  set_away("bluebird", true);
  // The repeated bluebird is listed once, and the payload order differs from the order of adding,
  // in which cat-toffee came first.
  EXPECT_EQ(stage_state_payload(true, away_list().copy()).dump(), R"({"wanted":true,"away":["bluebird","cat-toffee"]})");
  EXPECT_EQ(out_pets(), (std::vector<std::string>{"hero-jolter", "hero-corvan"}));
  // The payload is built from the list passed in: nobody is dropped because the roster lacks it,
  // and the two hero-corvan entries become one.
  EXPECT_EQ(stage_state_payload(false, {"nobody", "hero-corvan", "hero-corvan"}).dump(),
            R"({"wanted":false,"away":["hero-corvan"]})");
  std::vector<std::pair<std::string, bool>> retitles;
  set_away_retitle([&](const RosterEntry& e, bool away) { retitles.emplace_back(std::string(e.name), away); });
  set_away("bluebird", false);
  set_away("nobody", true);  // not a roster id: no retitle
  // The callback holds a reference to the local retitles, so it must be removed before this test
  // returns.
  set_away_retitle(nullptr);
  EXPECT_EQ(retitles, (std::vector<std::pair<std::string, bool>>{{"Pipa", false}}));
  // set_away does store an unknown id; it is filtered out later, when the payload is made.
  EXPECT_EQ(away_list().copy(), (std::vector<std::string>{"cat-toffee", "nobody"}));
}

}  // namespace
}  // namespace bramble::stage
