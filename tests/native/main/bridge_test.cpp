// The page bridge through the fake backend: the same checks the gtk backend
// runs, from the posted message to the handler.
#include <gtest/gtest.h>

#include "main/app.h"
#include "shell/fake.h"
#include "shell/json.h"

namespace bramble {
namespace {

// The handler resolves whatever it gets, so a refusal seen in a test came from the shell's own
// checks and not from here. Members are built in the order they stand, so config has to come
// before shell, which takes its options from it.
struct Fixture {
  AppConfig config = build_app_context();
  shell::FakeShell shell{shell_options(config)};
  std::vector<shell::CommandCall> calls;

  Fixture() {
    shell.register_command_handler([this](const shell::CommandCall& c) {
      calls.push_back(c);
      return shell::CommandReply::resolve("handled");
    });
  }
  shell::WindowId open(const char* label, const char* page) {
    auto r = shell.open_web_window({label, page, label});
    EXPECT_TRUE(r.ok());
    return *r;
  }
};

TEST(Bridge, CommandsReachTheHandlerOnlyWhereGranted) {
  Fixture f;
  const auto stage = f.open("stage", "stage.html");
  const auto team = f.open("team", "team.html?page=home");
  const auto arena = f.open("arena", "arena/arena.html");
  struct Row {
    shell::WindowId window;
    const char* message;
    bool reaches;
    const char* reply;  // the rejection text, when refused
  };
  const Row rows[] = {
      {stage, R"({"op":"invoke","cmd":"stage_post","args":{"name":"log","v":"x"}})", true, ""},
      {stage, R"({"op":"invoke","cmd":"stage_state","args":{}})", false, "not allowed: stage_state"},
      {team, R"({"op":"invoke","cmd":"stage_state","args":{}})", true, ""},
      {team, R"({"op":"invoke","cmd":"stage_post","args":{}})", false, "not allowed: stage_post"},
      {arena, R"({"op":"invoke","cmd":"stage_post","args":{}})", false, "not allowed: stage_post"},
      {team, R"({"op":"invoke","cmd":"stage_state","args":[]})", false,
       "invalid args for command stage_state: not an object"},
      {team, R"({"op":"invoke","args":{}})", false, "not a bridge call"},
      {team, "not json", false, "not a bridge call"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.message);
    // Calls pile up across the rows, so each row is judged by the growth: one more call when the
    // message gets through, none when it is refused.
    const size_t before = f.calls.size();
    const auto reply = f.shell.simulate_page_message(r.window, r.message);
    EXPECT_EQ(f.calls.size() - before, r.reaches ? 1u : 0u);
    EXPECT_EQ(reply.ok, r.reaches);
    if (!r.reaches) EXPECT_EQ(reply.error, r.reply);
  }
  ASSERT_FALSE(f.calls.empty());
  EXPECT_EQ(f.calls.front().label, "stage");
  EXPECT_EQ(f.calls.front().args["name"], "log");
}

TEST(Bridge, BuiltInServicesOnlyForTheBar) {
  Fixture f;
  const auto team = f.open("team", "team.html?page=home");
  const auto arena = f.open("arena", "arena/arena.html");
  const auto stage = f.open("stage", "stage.html");

  EXPECT_EQ(f.shell.simulate_page_message(team, R"({"op":"app","what":"version"})").value, "0.7.25");
  // Needed for the emit further down: without listening, the team window would be passed over as
  // the arena is.
  EXPECT_TRUE(f.shell.simulate_page_message(team, R"({"op":"listen","event":"team-open-page"})").ok);
  for (auto w : {arena, stage}) {
    EXPECT_EQ(f.shell.simulate_page_message(w, R"({"op":"emit","event":"x","payload":1})").error,
              "not allowed: event:emit");
    EXPECT_EQ(f.shell.simulate_page_message(w, R"({"op":"close"})").error, "not allowed: window:close");
    EXPECT_EQ(f.shell.simulate_page_message(w, R"({"op":"listen","event":"x"})").error,
              "not allowed: event:listen");
  }

  // An event reaches only the windows that listen to it.
  f.shell.emit_event("team-open-page", "home");
  // Good only while the window exists, so it must not be used after the close below has been
  // carried out.
  const auto* t = f.shell.window(team);
  ASSERT_EQ(t->evaluated.size(), 1u);
  // The payload is written as a JSON value, so the string home arrives in quotes, and the script
  // first tests that window.__SHELL__ is there.
  EXPECT_EQ(t->evaluated[0], R"(window.__SHELL__ && window.__SHELL__._deliver("team-open-page", "home");)");
  EXPECT_TRUE(f.shell.window(arena)->evaluated.empty());

  // The bar closes its own window after the reply.
  EXPECT_TRUE(f.shell.simulate_page_message(team, R"({"op":"close"})").ok);
  // The close is put off to the queue, so the page gets its reply while its window still stands;
  // the pump carries the close out and the lookup then gives null.
  EXPECT_NE(f.shell.window(team), nullptr);
  f.shell.pump();
  EXPECT_EQ(f.shell.window(team), nullptr);
}

// The message is one the team window may send from its own page, and only the sender's url
// changes. The list has other schemes, another host, a host that merely starts with localhost, and
// the right host with no path after it, which is refused as well.
TEST(Bridge, PagesOfOtherOriginsAreGrantedNothing) {
  Fixture f;
  const auto team = f.open("team", "team.html");
  for (const char* url : {"https://example.invalid/team.html", "bramble://localhost.evil/team.html",
                          "bramble://other/team.html", "file:///team.html", "bramble://localhost"}) {
    SCOPED_TRACE(url);
    const auto r = f.shell.simulate_page_message_from(team, url, R"({"op":"invoke","cmd":"stage_state","args":{}})");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(f.calls.empty());
  }
}

// The stage places its companions' views: a good list reaches the shell as
// it is (rounded to whole pixels, bottom first); a bad one is refused whole
// and leaves the last placing; no other window places views.
TEST(Bridge, OnlyTheStagePlacesItsViewsAndOnlyWithAGoodList) {
  Fixture f;
  shell::WebWindowSpec spec{"stage", "stage.html", "stage"};
  spec.child_views = true;
  const auto stage = *f.shell.open_web_window(spec);
  const auto team = f.open("team", "team.html");
  const auto views = [&] { return f.shell.window(stage)->child_views; };
  const auto send = [&](shell::WindowId w, const std::string& list) {
    return f.shell.simulate_page_message(w, R"({"op":"views","views":)" + list + "}");
  };

  // Fractions go to the nearest whole pixel: 10.4 becomes 10 and 300.6 becomes 301. A negative
  // position such as -3 is kept.
  auto r = send(stage, R"([{"name":"hero-corvan.2","x":10.4,"y":-3,"w":200,"h":300.6,"input":false},)"
                       R"({"name":"hero-jolter.1","x":1500,"y":800,"w":1,"h":1,"input":true}])");
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<shell::ChildView> placed = {{"hero-corvan.2", {10, -3, 200, 301}, false},
                                                {"hero-jolter.1", {1500, 800, 1, 1}, true}};
  EXPECT_EQ(views(), placed);
  EXPECT_TRUE(send(stage, "[]").ok);
  EXPECT_TRUE(views().empty());
  // The placing that the refused lists below must leave untouched; it is compared again after the
  // last of them.
  ASSERT_TRUE(send(stage, R"([{"name":"a","x":0,"y":0,"w":5,"h":5,"input":true}])").ok);

  struct Row {
    const char* list;
    const char* error;
  };
  // The rows go from the outside in: the list, the view, its name, its box, its input. A side of 0
  // or 16385 is no box, nor is a number sent as a string, and input has to be a real boolean, so 1
  // does not pass.
  const Row rows[] = {
      {R"({"name":"a"})", "views: not a list"},
      {"null", "views: not a list"},
      {"[1]", "views: not a view"},
      {R"([{"x":0,"y":0,"w":5,"h":5,"input":true}])", "views: a view needs a name"},
      {R"([{"name":"","x":0,"y":0,"w":5,"h":5,"input":true}])", "views: a view needs a name"},
      {R"([{"name":"a","x":0,"y":0,"w":0,"h":5,"input":true}])", "views: a has no box"},
      {R"([{"name":"a","x":0,"y":0,"w":5,"h":16385,"input":true}])", "views: a has no box"},
      {R"([{"name":"a","x":"0","y":0,"w":5,"h":5,"input":true}])", "views: a has no box"},
      {R"([{"name":"a","x":1e300,"y":0,"w":5,"h":5,"input":true}])", "views: a has no box"},
      {R"([{"name":"a","x":0,"y":0,"w":5,"h":5,"input":1}])", "views: a has no input"},
      {R"([{"name":"a","x":0,"y":0,"w":5,"h":5}])", "views: a has no input"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    r = send(stage, row.list);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, row.error);
  }
  std::string many = "[";
  // Runs from 0 to 16, so it makes 17 views, one over the limit, each of them good on its own.
  for (int i = 0; i <= 16; ++i) many += std::string(i ? "," : "") + R"({"name":"v)" + std::to_string(i) + R"(","x":0,"y":0,"w":5,"h":5,"input":false})";
  EXPECT_EQ(send(stage, many + "]").error, "views: more than 16");
  EXPECT_EQ(views(), (std::vector<shell::ChildView>{{"a", {0, 0, 5, 5}, true}}));

  EXPECT_EQ(send(team, "[]").error, "not allowed: window:views");
  // A stage window opened without child views has none to place.
  f.shell.simulate_user_close(stage);
  // The label is stage again, so the grant still holds; the refusal comes from the window, which
  // was opened without child_views.
  const auto plain = f.open("stage", "stage.html");
  EXPECT_EQ(send(plain, "[]").error, "no child views in this window");
}

// The name is the value of the query parameter called exactly view, wherever it stands in the
// query. The fragment does not count, neither as part of the name nor as a place to look for it.
// Without a usable name the result is an empty string.
TEST(Bridge, AChildViewIsNamedByItsUrl) {
  struct Row {
    const char* url;
    const char* name;
  };
  const Row rows[] = {
      {"bramble://localhost/3d/hero-jolter/index.html?view=hero-jolter.1", "hero-jolter.1"},
      {"bramble://localhost/3d/a/index.html?x=1&view=a.2&y=3", "a.2"},
      {"bramble://localhost/3d/a/index.html?view=a.2#top", "a.2"},
      {"bramble://localhost/3d/a/index.html?view=a%202", ""},  // plain names only
      {"bramble://localhost/3d/a/index.html?view=", ""},
      {"bramble://localhost/3d/a/index.html?view=a/b", ""},
      {"bramble://localhost/3d/a/index.html?aview=a", ""},
      {"bramble://localhost/3d/a/index.html#view=a", ""},
      {"bramble://localhost/3d/a/index.html", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(shell::child_view_name(r.url), r.name) << r.url;
  // The longest name taken has 64 characters; one more gives an empty name, not a shortened one.
  EXPECT_EQ(shell::child_view_name("x?view=" + std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(shell::child_view_name("x?view=" + std::string(65, 'a')), "");
}

// `depth` arrays one inside the other.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `depth` objects one inside the other.
std::string nested_objects(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += R"({"a":)";
  return s + "0" + std::string(depth, '}');
}

// Depth is judged ahead of the closing brackets: 100000 opening ones with no end are reported as
// too deep, not as invalid. Objects and arrays count alike, so 63 objects in a list make 64 levels
// and are read, while 64 in a list make 65 and are refused.
TEST(JsonDepth, ValuesDeeperThanTheLimitAreRefusedBeforeTheyAreBuilt) {
  const std::string too_deep = "JSON nested deeper than 64 levels", bad = "not valid JSON";
  struct Row {
    std::string text;
    std::string error;  // empty: read
  };
  const Row rows[] = {
      {nested(1), ""},
      {nested(64), ""},
      {nested(65), too_deep},
      {nested(100000), too_deep},
      {nested_objects(64), ""},
      {"[" + nested_objects(64) + "]", too_deep},
      {"[" + nested_objects(63) + "]", ""},
      {std::string(100000, '['), too_deep},  // deep and never closed
      {nested(10) + "x", bad},
      {"", bad},
      // Wide is fine: the limit is on depth only.
      {"[" + [] {
         std::string s = nested(3);
         // Makes 20001 values side by side, each three deep, so with the outer list the text is
         // four levels deep.
         for (int i = 0; i < 20000; ++i) s += "," + nested(3);
         return s;
       }() + "]",
       ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 80));
    auto got = shell::parse_json(r.text);
    EXPECT_EQ(got.ok(), r.error.empty());
    if (!got.ok()) {
      EXPECT_EQ(got.error(), r.error);
    }
  }
  EXPECT_EQ(shell::parse_json(R"({"a":[1,{"b":null}]})").value(), nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
}

TEST(Bridge, DeepMessagesAreRefusedWholeThroughEveryEntry) {
  Fixture f;
  const auto stage = f.open("stage", "stage.html");
  const auto team = f.open("team", "team.html?page=home");
  // Each message is `depth` levels deep in all, its envelope included.
  struct Entry {
    const char* name;
    shell::WindowId window;
    std::function<std::string(std::size_t)> message;
  };
  // What the envelope uses up is taken off the nesting. An invoke has the message object and args
  // around the value, so depth 64 needs nested(62); the payload of an emit sits right in the
  // message object and gets nested(63).
  const Entry entries[] = {
      {"stage_post", stage,
       [](std::size_t d) { return R"({"op":"invoke","cmd":"stage_post","args":{"name":"rects","v":)" + nested(d - 2) + "}}"; }},
      {"emit", team, [](std::size_t d) { return R"({"op":"emit","event":"x","payload":)" + nested(d - 1) + "}"; }},
      {"emitTo", team,
       [](std::size_t d) { return R"({"op":"emit_to","target":"stage","event":"x","payload":)" + nested(d - 1) + "}"; }},
  };
  for (const auto& e : entries) {
    for (std::size_t depth : {63u, 64u, 65u, 100000u}) {
      SCOPED_TRACE(std::string(e.name) + " at depth " + std::to_string(depth));
      const auto calls = f.calls.size();
      const auto emitted = f.shell.emitted().size();
      const auto reply = f.shell.simulate_page_message(e.window, e.message(depth));
      const bool fits = depth <= shell::kMaxJsonDepth;
      EXPECT_EQ(reply.ok, fits);
      // An invoke adds to the handler's calls and an emit to the emitted events, so the sum serves
      // both kinds of entry: it grows by one when the message fits and not at all when it is
      // refused.
      EXPECT_EQ(f.calls.size() + f.shell.emitted().size() - calls - emitted, fits ? 1u : 0u);
      if (!fits) {
        EXPECT_EQ(reply.error, "not a bridge call: JSON nested deeper than 64 levels");
      }
    }
  }
}

// Closing the last window asks for an exit without a code, which is refused and counted; exit_app
// brings a code, and zero is as good as another.
TEST(ExitPolicy, OnlyRequestsWithACodeEndTheProgram) {
  Fixture f;
  f.shell.on_exit_requested(allow_exit_request);
  const auto team = f.open("team", "team.html");
  f.shell.simulate_user_close(team);  // the last window goes
  EXPECT_FALSE(f.shell.exit_code().has_value());
  EXPECT_EQ(f.shell.refused_exit_requests(), 1);
  f.shell.exit_app(0);
  EXPECT_EQ(f.shell.exit_code(), 0);
}

}  // namespace
}  // namespace bramble
