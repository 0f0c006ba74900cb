// The command frame end to end on the fake backend: grants, argument reading,
// caller checks and the bodies' answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "bar_place/bar_place.h"
#include "main/app.h"
#include "main/dispatch.h"
#include "shell/command_args.h"
#include "shell/fake.h"
#include "stage/roster.h"
#include "stage/stage.h"
#include "stage/state.h"

namespace bramble {
namespace {

// A call made here goes the whole way: the page message, the shell's grant check, the handler,
// then dispatch_command with the App. The three windows differ in their labels, and the label
// settles both the grants and the caller checks. The App is built from shell and config, so it
// stands after them.
struct Dispatch : ::testing::Test {
  AppConfig config = build_app_context();
  shell::FakeShell shell{shell_options(config)};
  App app{shell, config};
  shell::WindowId stage = 0, team = 0, arena = 0;

  void SetUp() override {
    // The away list and the stage state belong to the process, not to the fixture, so what an
    // earlier test left behind has to go first.
    stage::away_list().clear();
    stage::stage_state().replace({});
    shell.register_command_handler([this](const shell::CommandCall& c) {
      // An empty result means the frame does not know the command, which is different from a
      // rejection; the handler then answers with the shell's own text for unknown commands.
      auto r = dispatch_command(app, c);
      return r ? *r : shell::CommandReply::reject(shell::unknown_command_text(c.command));
    });
    stage = *shell.open_web_window({"stage", "stage.html", "Bramble stage"});
    team = *shell.open_web_window({"team", "team.html?page=home", "Bramble team"});
    arena = *shell.open_web_window({"arena", "arena/arena.html", "Bramble Arena"});
  }
  // A drag follower started by team_drag holds this fixture's shell: let it
  // finish its step before the shell goes.
  void TearDown() override {
    // The wait has no time limit: a follower that did not end would hang the run here.
    while (bar_place::drag_thread_running()) {
      shell.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Both strings are pasted into the message as they are, so args must be JSON text already and
  // cmd must need no escaping.
  shell::CommandReply call(shell::WindowId w, const std::string& cmd, const std::string& args) {
    return shell.simulate_page_message(w, R"({"op":"invoke","cmd":")" + cmd + R"(","args":)" + args + "}");
  }
};

TEST_F(Dispatch, RepliesByCallerAndArguments) {
  struct Row {
    shell::WindowId Dispatch::*window;
    const char* cmd;
    const char* args;
    const char* result;  // the resolved value's JSON, or the rejection text after "!"
  };
  // Arguments are read before the body judges them: the id nobody with a string for away gets the
  // argument error, and with a real boolean the body's own answer. A null v counts as given, while
  // a missing one is refused. Each team_place row whose arguments have the right types gets the
  // same "not now", whatever its dock and length.
  const Row rows[] = {
      {&Dispatch::stage, "stage_post", R"({"name":"grab","v":true})", "null"},
      {&Dispatch::stage, "stage_post", R"({"name":"ready","v":null})", "null"},
      {&Dispatch::stage, "stage_post", R"({"name":"ready"})", "!command stage_post missing required argument v"},
      {&Dispatch::stage, "stage_post", R"({"name":5,"v":1})",
       "!invalid argument name for command stage_post: expected a string"},
      {&Dispatch::stage, "stage_post", R"({"name":"nope","v":1})", "!not a stage message: nope"},
      {&Dispatch::stage, "stage_state", "{}", "!not allowed: stage_state"},
      {&Dispatch::arena, "stage_state", "{}", "!not allowed: stage_state"},
      {&Dispatch::team, "stage_post", R"({"name":"grab","v":true})", "!not allowed: stage_post"},
      {&Dispatch::team, "stage_state", "{}", R"({"wanted":true,"away":[]})"},
      {&Dispatch::team, "stage_away", R"({"id":"nobody","away":true})", "!not one of ours"},
      {&Dispatch::team, "stage_away", R"({"id":"nobody","away":"true"})",
       "!invalid argument away for command stage_away: expected a boolean"},
      {&Dispatch::team, "stage_away", R"({"away":true})", "!command stage_away missing required argument id"},
      {&Dispatch::team, "team_place", R"({"dock":"Left","length":300})", "!not now"},
      {&Dispatch::team, "team_place", R"({"dock":"middle","length":300})", "!not now"},
      {&Dispatch::team, "team_place", R"({"dock":"left","length":279.9})", "!not now"},
      {&Dispatch::team, "team_place", R"({"dock":"left","length":682.5})", "!not now"},
      {&Dispatch::team, "team_place", R"({"dock":"left","length":"300"})",
       "!invalid argument length for command team_place: expected a number"},
      {&Dispatch::team, "team_drag", R"({"grabX":1,"grabY":2})", "null"},
      {&Dispatch::team, "team_drag", R"({"grabX":1})", "!command team_drag missing required argument grabY"},
      {&Dispatch::team, "set_autostart", R"({"on":1})",
       "!invalid argument on for command set_autostart: expected a boolean"},
      {&Dispatch::team, "stage_nothing", "{}", "!not allowed: stage_nothing"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.cmd) + " " + r.args);
    const auto reply = call(this->*r.window, r.cmd, r.args);
    if (r.result[0] == '!') {
      EXPECT_FALSE(reply.ok);
      EXPECT_EQ(reply.error, r.result + 1);
    } else {
      EXPECT_TRUE(reply.ok) << reply.error;
      EXPECT_EQ(reply.value.dump(), r.result);
    }
  }
  EXPECT_TRUE(stage::away_list().copy().empty());
}

// Goes to dispatch_command directly, past the shell's grants, so that the frame's own check of the
// caller's label has to answer.
TEST_F(Dispatch, CallerChecksAfterTheArguments) {
  // Granted to a window but called from another label: the frame's "not now".
  shell::CommandCall c{"stage_away", {{"id", "bluebird"}, {"away", true}}, "stage", stage};
  EXPECT_EQ(dispatch_command(app, c)->error, "not now");
  c.args["away"] = "true";  // a bad argument is found first
  EXPECT_EQ(dispatch_command(app, c)->error, "invalid argument away for command stage_away: expected a boolean");
  EXPECT_EQ(dispatch_command(app, {"stage_post", {{"name", "grab"}, {"v", true}}, "team", team})->error, "not now");
  EXPECT_EQ(dispatch_command(app, {"team_place", {{"dock", "left"}, {"length", 300}}, "stage", stage})->error,
            "not now");
  // The refused stage_post from the team window carried grab as true, so this shows that a refusal
  // leaves the state alone.
  EXPECT_FALSE(stage::stage_state().copy().grab);
  // Names we do not keep are the shell's, whatever their length.
  EXPECT_FALSE(dispatch_command(app, {"stage_postx", {}, "team", team}).has_value());
  EXPECT_FALSE(dispatch_command(app, {"x", {}, "team", team}).has_value());
}

// The cat is put away first and the bird second, yet the bird leads the reply: the order is not
// that of the calls.
TEST_F(Dispatch, AwayRepliesInRosterOrder) {
  EXPECT_TRUE(call(team, "stage_away", R"({"id":"cat-toffee","away":true})").ok);
  const auto r = call(team, "stage_away", R"({"id":"bluebird","away":true})");
  EXPECT_EQ(r.value.dump(), R"({"wanted":true,"away":["bluebird","cat-toffee"]})");
  EXPECT_EQ(call(team, "stage_state", "{}").value.dump(), R"({"wanted":true,"away":["bluebird","cat-toffee"]})");
  stage::away_list().clear();
}

// The bar's layout watch keeps the shell of the first successful team_place
// for the rest of the process, so these tests share one that outlives them.
struct DispatchBar : ::testing::Test {
  // Built on the first call and never deleted, so the references stay good until the process ends.
  // Config comes first, then the shell made from it, then the App that uses both.
  static App& the_app() {
    static auto* config = new AppConfig(build_app_context());
    static auto* fake = new shell::FakeShell(shell_options(*config));
    static auto* app = new App{*fake, *config};
    return *app;
  }
  App& app = the_app();
  shell::FakeShell& shell = static_cast<shell::FakeShell&>(app.shell);
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dispatch-bar-" + std::to_string(::getpid()));

  void SetUp() override {
    bar_place::bar_records().reset();
    bar_place::BarTiming timing;
    // The lambda holds its own copy of the path, so it does not depend on the fixture staying
    // alive.
    timing.data_dir = [d = dir] { return std::optional(d); };
    bar_place::set_bar_timing(timing);
  }
  void TearDown() override {
    // The shell is shared between tests, so the window and the hidden flag have to be cleared by
    // hand or the next test would start with them. The timing is put back before the directory it
    // names is removed.
    stage::team_hidden_by_stage.store(false);
    if (auto bar = shell.find_window("team")) (void)shell.destroy_window(*bar);
    bar_place::set_bar_timing({});
    std::filesystem::remove_all(dir);
  }
  shell::CommandReply place(shell::WindowId team) {
    return *dispatch_command(app, {"team_place", {{"dock", "bottom"}, {"length", 400}}, "team", team});
  }
};

// The same placing is asked for twice and only the flag differs: while it is set the call succeeds
// without showing the window, and once it is cleared the next placing shows it.
TEST_F(DispatchBar, ARedrawDuringAGameRoundKeepsTheBarHidden) {
  ASSERT_TRUE(bar_place::open_team_window(shell, "home"));
  const auto team = *shell.find_window("team");
  stage::team_hidden_by_stage.store(true);  // the stage hid it for a Play Tag round
  auto reply = place(team);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_FALSE(shell.window(team)->visible);
  // The placing took effect although the bar stayed hidden: a length of 400 gave a window 418
  // wide.
  EXPECT_EQ((std::pair{shell.window(team)->position.x, shell.window(team)->width}), (std::pair{751, 418}));

  stage::team_hidden_by_stage.store(false);  // the round is over
  ASSERT_TRUE(place(team).ok);
  EXPECT_TRUE(shell.window(team)->visible);
}

}  // namespace
}  // namespace bramble
