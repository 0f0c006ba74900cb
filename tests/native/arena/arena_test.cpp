// The arena window's switch, query rule and widened content policy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "arena/arena.h"
#include "shell/fake.h"

namespace bramble::arena {
namespace {

const std::string kHost = "arena.bramble.example:8443";
// The directive as expected in full. Existing sources are replaced, not extended: the chat address
// in the first row is gone from its result.
const std::string kConnect = "connect-src 'self' blob: https://" + kHost + " wss://" + kHost;

// Whole strings are compared, so order counts: a changed directive keeps its place, and missing
// ones are appended as connect, img, script. Without a default-src to copy, as in the "sandbox"
// row, img-src and script-src hold just the added source. The BLOB: row shows that a source
// already present in other letter case is not added twice.
TEST(ArenaCsp, WidensThePolicy) {
  struct Row {
    std::string in;
    // No value means the policy was refused and nothing is to be changed.
    std::optional<std::string> out;
  };
  const Row rows[] = {
      // The app's own policy.
      {"default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
       "connect-src 'self' wss://chat.bramble.invalid; script-src 'self' 'sha256-abc='",
       "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; " + kConnect +
           "; script-src 'self' 'sha256-abc=' 'wasm-unsafe-eval'"},
      // Missing directives copy default-src; 'none' goes; empty parts drop.
      {"default-src 'none' 'self';;  ", "default-src 'none' 'self'; " + kConnect +
                                            "; img-src 'self' blob:; script-src 'self' 'wasm-unsafe-eval'"},
      {"img-src BLOB:", "img-src BLOB:; " + kConnect + "; script-src 'wasm-unsafe-eval'"},
      // Only the first directive of a name is changed.
      {"img-src a; img-src b", "img-src a blob:; img-src b; " + kConnect + "; script-src 'wasm-unsafe-eval'"},
      {"sandbox", "sandbox; " + kConnect + "; img-src blob:; script-src 'wasm-unsafe-eval'"},
      // Values that are not plain header text are left alone.
      {"default-src 'self'\n", std::nullopt},
      {"default-src caf\xc3\xa9", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(widen_arena_csp(r.in), r.out) << r.in;
}

// The hook widens a policy that is there and must not create one.
TEST(ArenaCsp, HookLeavesResponsesWithoutAPolicy) {
  shell::AssetResponse plain;
  plain.body = "x";
  arena_csp_hook(plain);
  EXPECT_EQ(plain.header("Content-Security-Policy"), nullptr);
}

TEST(ArenaQuery, Validity) {
  EXPECT_TRUE(is_valid_arena_query("mode=raid&bots=2"));
  // 200 characters is the longest query accepted; 201 is refused below.
  EXPECT_TRUE(is_valid_arena_query(std::string(200, 'a')));
  // The percent sign is refused too, so a character that is not allowed cannot come in escaped, as
  // "a%20" tries.
  for (std::string q : {std::string(), std::string(201, 'a'), std::string("a b"), std::string("x=<y>"),
                        std::string("a/b"), std::string("a%20")})
    EXPECT_FALSE(is_valid_arena_query(q)) << q;
}

struct ArenaWindow : ::testing::Test {
  shell::FakeShell shell{shell::ShellOptions{}};
  void TearDown() override {
    // The environment belongs to the whole process, so a switch left set would leak into the next
    // test.
    for (const char* v : {"BRAMBLE_ARENA", "BRAMBLE_ARENA_OPEN", "BRAMBLE_ARENA_GOLDEN"}) unsetenv(v);
  }
};

TEST_F(ArenaWindow, SwitchesTakeOnlyAnExactValueAndAreReadEachTime) {
  struct Row {
    const char* value;  // null: unset
    bool enabled, dev;
  };
  // Exactly "0" turns the arena off and exactly "1" turns development mode on. Near misses such as
  // "00", " 1" or "1\n" count as neither, which leaves the arena enabled without development mode.
  const Row rows[] = {{nullptr, true, false}, {"0", false, false}, {"1", true, true},  {"00", true, false},
                      {"true", true, false},  {"", true, false},    {" 1", true, false}, {"0 ", true, false},
                      {"1\n", true, false}};
  // The same process goes through all rows, so a value cached at the first reading would fail a
  // later row.
  for (const auto& r : rows) {
    if (r.value)
      setenv("BRAMBLE_ARENA", r.value, 1);
    else
      unsetenv("BRAMBLE_ARENA");
    SCOPED_TRACE(r.value ? r.value : "(unset)");
    EXPECT_EQ(arena_enabled(), r.enabled);
    EXPECT_EQ(arena_dev_mode(), r.dev);
    EXPECT_EQ(static_cast<bool>(open_arena_window(shell)), r.enabled);
    // Closed so that the next row has to open a window itself instead of finding this one.
    if (auto id = shell.find_window("arena")) shell.simulate_user_close(*id);
  }
}

TEST_F(ArenaWindow, OpensAtStartOnlyInDevelopmentModeWithAGoodQuery) {
  struct Row {
    const char* arena;  // BRAMBLE_ARENA, null: unset
    const char* open;   // BRAMBLE_ARENA_OPEN, null: unset
    std::optional<std::string> page;
  };
  // In development mode a set variable opens the window even when its query is empty or invalid;
  // the query is then dropped from the page. An unset variable opens nothing.
  const Row rows[] = {
      {"1", "mode=raid&bots=3", "arena/arena.html?mode=raid&bots=3"},
      {"1", "a b", "arena/arena.html"},
      {"1", "", "arena/arena.html"},
      {"1", "x=caf\xc3\xa9", "arena/arena.html"},
      {"1", nullptr, std::nullopt},
      {nullptr, "mode=raid", std::nullopt},
      {"true", "mode=raid", std::nullopt},
      {"0", "mode=raid", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.arena ? r.arena : "-") + " " + (r.open ? r.open : "-"));
    r.arena ? setenv("BRAMBLE_ARENA", r.arena, 1) : unsetenv("BRAMBLE_ARENA");
    r.open ? setenv("BRAMBLE_ARENA_OPEN", r.open, 1) : unsetenv("BRAMBLE_ARENA_OPEN");
    open_arena_at_start(shell);
    const auto id = shell.find_window("arena");
    // Has to stop the test on a mismatch, because the page is read through both optionals below.
    ASSERT_EQ(id.has_value(), r.page.has_value());
    if (!id) continue;
    EXPECT_EQ(shell.window(*id)->spec.page, *r.page);
    // A window left open would keep its page, and the next row would see the wrong query.
    shell.simulate_user_close(*id);
  }
}

TEST_F(ArenaWindow, ReopeningRestoresAndFocusesWithoutReloading) {
  int loads = 0;
  shell.on_page_load("arena", [&](shell::WindowId, std::string_view) { ++loads; });
  ASSERT_TRUE(open_arena_window(shell));
  const auto id = *shell.find_window("arena");
  ASSERT_EQ(loads, 1);
  // Minimized and hidden are separate states, and reopening has to undo both.
  shell.simulate_minimize(id);
  ASSERT_TRUE(shell.hide_window(id));
  // The new query is ignored for a window that exists: the page stays without one and the load
  // count stays at 1.
  ASSERT_TRUE(open_arena_window(shell, "mode=hill"));
  const auto* w = shell.window(id);
  EXPECT_FALSE(w->minimized);
  EXPECT_TRUE(w->visible);
  EXPECT_TRUE(w->focused);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(w->spec.page, "arena/arena.html");
  EXPECT_EQ(shell.list_windows().size(), 1u);

  // A window that cannot be shown fails the opening with the shell's text.
  shell.fail_show(1);
  auto st = open_arena_window(shell);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "show refused");
}

TEST_F(ArenaWindow, OffOpensNothing) {
  // Set before the first opening, so the refusal must also leave no window behind.
  setenv("BRAMBLE_ARENA", "0", 1);
  auto st = open_arena_window(shell);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "arena is off");
  EXPECT_TRUE(shell.list_windows().empty());
}

TEST_F(ArenaWindow, OpensOnceWithAValidQueryOnly) {
  // The space and the '!' make the query invalid, which costs the query but not the window.
  ASSERT_TRUE(open_arena_window(shell, "bad query!"));
  auto id = shell.find_window("arena");
  ASSERT_TRUE(id);
  EXPECT_EQ(shell.window(*id)->spec.page, "arena/arena.html");
  EXPECT_EQ(shell.window(*id)->spec.width, 1280);
  EXPECT_EQ(shell.window(*id)->spec.min_height, 540);
  shell.simulate_user_close(*id);

  ASSERT_TRUE(open_arena_window(shell, "mode=hill"));
  // Looked up again because the first window was closed and this is a new one.
  id = shell.find_window("arena");
  EXPECT_EQ(shell.window(*id)->spec.page, "arena/arena.html?mode=hill");
  // A second opening shows the same window and keeps its page.
  ASSERT_TRUE(open_arena_window(shell, "mode=raid"));
  EXPECT_EQ(shell.list_windows().size(), 1u);
  EXPECT_EQ(shell.window(*id)->spec.page, "arena/arena.html?mode=hill");
  EXPECT_TRUE(shell.window(*id)->visible);
}

TEST(ArenaWindowHooks, EveryShellGetsThemEvenAtAReusedAddress) {
  shell::ShellOptions options;
  options.serve_app_asset = [](std::string_view) {
    return shell::AssetResponse{200, "text/html", "<p>", {{"Content-Security-Policy", "default-src 'self'"}}};
  };
  // Two shells, one after the other, in the same storage.
  alignas(shell::FakeShell) unsigned char room[sizeof(shell::FakeShell)];
  // The second shell lives at the address of the first. Code that remembered by address which
  // shells have their hooks would skip it, and the second round would fail.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto* s = new (room) shell::FakeShell(options);
    ASSERT_TRUE(open_arena_window(*s));
    const auto id = s->find_window("arena");
    ASSERT_TRUE(id);
    const auto r = s->simulate_request(*id, "/arena/arena.html");
    ASSERT_NE(r.header("Content-Security-Policy"), nullptr);
    EXPECT_NE(r.header("Content-Security-Policy")->find("wss://"), std::string::npos);
    // Closed and opened again, the window has its hook again.
    s->simulate_user_close(*id);
    ASSERT_TRUE(open_arena_window(*s));
    const auto again = s->simulate_request(*s->find_window("arena"), "/arena/arena.html");
    EXPECT_NE(again.header("Content-Security-Policy")->find("wss://"), std::string::npos);
    // Placement new leaves destruction to the caller, and the storage must be free before the next
    // round builds in it.
    s->~FakeShell();
  }
}

// ---- the golden self-test ----

struct Golden : ArenaWindow {
  // The process id and test name keep tests that run at the same time out of each other's folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("arena-golden-" + std::to_string(::getpid()) + "-" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from `dir`, so it must stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path result = dir / "config" / "com.bramble.app" / "arena-golden-result.json";

  void SetUp() override {
    std::filesystem::remove_all(dir);
    // The config folder is deliberately not made here. The code under test has to create it, and
    // one test puts a plain file in its place.
    std::filesystem::create_directories(dir);
    unsetenv("APPDATA");
    // Sends the app data folder, and with it the result file, below the test's own folder.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  void TearDown() override {
    // This override replaces the base's, so the switches are cleared only if it is called by name.
    ArenaWindow::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::string fixture(std::string_view text) {
    const auto p = dir / "fixture.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // path is returned. Each call overwrites the same file.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  static std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Opens the window with the switches and fixture given; what it printed.
  std::string open(const char* arena, std::optional<std::string> golden) {
    arena ? setenv("BRAMBLE_ARENA", arena, 1) : unsetenv("BRAMBLE_ARENA");
    golden ? setenv("BRAMBLE_ARENA_GOLDEN", golden->c_str(), 1) : unsetenv("BRAMBLE_ARENA_GOLDEN");
    ::testing::internal::CaptureStderr();
    // An EXPECT, since an ASSERT returns without a value and cannot stand in a function that
    // returns a string.
    EXPECT_TRUE(open_arena_window(shell));
    return ::testing::internal::GetCapturedStderr();
  }
  // Needs an open arena window; the lookup is dereferenced unchecked.
  const std::vector<std::string>& evaluated() { return shell.window(*shell.find_window("arena"))->evaluated; }
};

constexpr std::string_view kFixture =
    R"({"replays":[{"name":"n","replay":{"v":1,"config":{},"inputs":[]},"hash":1,"ticks":2}]})";

TEST_F(Golden, RunsUntilReportedAndOnlyInDevelopmentModeWithAReadableFixture) {
  struct Row {
    const char* arena;
    std::optional<std::string> text;  // none: a path that does not exist
    bool injected;
    bool complains;
  };
  // The last row complains outside development mode as well: the fixture is read whatever the
  // mode, and the mode decides just whether it is injected.
  const Row rows[] = {
      {"1", std::string(kFixture), true, false},
      {nullptr, std::string(kFixture), false, false},
      {"true", std::string(kFixture), false, false},
      {"1", std::nullopt, false, true},
      {"1", std::string("{\"replays\": [ not json"), false, true},
      {nullptr, std::string("not json"), false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.arena ? r.arena : "-") + " " + r.text.value_or("(missing)"));
    const std::string path = r.text ? fixture(*r.text) : (dir / "missing.json").string();
    const std::string err = open(r.arena, path);
    EXPECT_EQ(err, r.complains ? "arena golden fixture not read: " + path + "\n" : "");
    const auto id = *shell.find_window("arena");
    // The count of scripts run in the window follows the self-test: 1 after opening, 2 after the
    // reload, 3 after the load that interrupts a report.
    ASSERT_EQ(evaluated().size(), r.injected ? 1u : 0u);
    // The page loaded again before its report (its web process died) runs
    // it anew; once a report came, later loads leave it alone.
    shell.simulate_page_load(id);
    EXPECT_EQ(evaluated().size(), r.injected ? 2u : 0u);
    if (r.injected) {
      // A piece of a report from before a load is not part of the next.
      shell.simulate_title(id, std::string(kGoldenPiecePrefix) + R"({"ok":false,"x":1)");
      shell.simulate_page_load(id);
      EXPECT_EQ(evaluated().size(), 3u);
      ::testing::internal::CaptureStderr();
      shell.simulate_title(id, std::string(kGoldenTitlePrefix) + R"({"ok":true})");
      (void)::testing::internal::GetCapturedStderr();
      // Had the old piece survived the load, the joined text would be
      // `{"ok":false,"x":1{"ok":true}`, which is unreadable and would be reported as not ok.
      EXPECT_EQ(nlohmann::json::parse(slurp(result))["ok"], true);
    }
    // Counted afresh because handling the report runs a script of its own, the one that resets the
    // title.
    const auto n = evaluated().size();
    shell.simulate_page_load(id);
    EXPECT_EQ(evaluated().size(), n);
    shell.simulate_user_close(id);
  }
  // A new window runs it again.
  open("1", fixture(kFixture));
  // Being finished is remembered per window, not for the whole run: the new one starts at a single
  // script again.
  EXPECT_EQ(evaluated().size(), 1u);
}

TEST_F(Golden, TheFixtureReachesThePageAsDataOnly) {
  // A lenient reader would take the value's quote and comment marks as code.
  const std::string hostile = R"({"replays":[],"x":"\"); document.title = 'owned'; //","y":"\u2028</script>é"})";
  const std::string script = arena_golden_script(nlohmann::json::parse(hostile));
  const std::string head = "JSON.parse(";
  const auto at = script.find(head);
  ASSERT_NE(at, std::string::npos);
  // The hostile text also contains a quote and `);`, but a space follows there, not a line break,
  // so the search finds the real end of the call.
  const auto end = script.find(");\n", at);
  const std::string literal = script.substr(at + head.size(), end - at - head.size());
  // The é and the U+2028 of the fixture must therefore arrive as escapes.
  for (unsigned char c : literal) EXPECT_LT(c, 0x80) << literal;
  // One string literal, and the text it holds is the fixture again.
  const auto inner = nlohmann::json::parse(literal);
  ASSERT_TRUE(inner.is_string());
  EXPECT_EQ(nlohmann::json::parse(inner.get<std::string>()), nlohmann::json::parse(hostile));
}

TEST_F(Golden, CollectsEveryReportTitleWithTheReopenCheck) {
  open("1", fixture(kFixture));
  const auto id = *shell.find_window("arena");
  const std::string prefix(kGoldenTitlePrefix);
  struct Row {
    std::string title;
    bool ok;
    std::optional<std::string> error;
  };
  // Text that does not parse and JSON that is not an object get different errors, yet each still
  // produces a result file with ok false.
  const Row rows[] = {
      {prefix + R"({"engine":"E","replays":1,"ok":true,"shot":null,"rows":[]})", true, std::nullopt},
      {prefix + R"({"ok":false,"error":"Error: load sim/world.js"})", false, "Error: load sim/world.js"},
      {prefix + "not json", false, "unreadable report"},
      {prefix, false, "unreadable report"},
      {prefix + "[1,2]", false, "report is not a record"},
      {prefix + "null", false, "report is not a record"},
      {prefix + "\"text\"", false, "report is not a record"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.title);
    // Removed so that the file read below can only come from this row's title.
    std::filesystem::remove(result);
    // Gives the reopen check something to do: the window must be restored by the time the report
    // is written.
    shell.simulate_minimize(id);
    ::testing::internal::CaptureStderr();
    shell.simulate_title(id, r.title);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "arena golden result: " + result.string() + "\n");
    // The ordered type keeps the keys as they stand in the file.
    const auto report = nlohmann::ordered_json::parse(slurp(result));
    EXPECT_EQ(report["ok"], r.ok);
    if (r.error) {
      EXPECT_EQ(report["error"], *r.error);
    }
    EXPECT_EQ(report["reopen"], (nlohmann::ordered_json{{"ok", true}, {"arena_windows", 1}}));
    // The title is put back after each report, so the last script run is the reset.
    EXPECT_EQ(evaluated().back(), "document.title = 'Bramble Arena'");
    EXPECT_FALSE(shell.window(id)->minimized);
  }
  // Written pretty, in the page's order, the reopen check last.
  EXPECT_EQ(slurp(result).substr(0, 3), "{\n ");

  // Other titles are the page's own.
  const auto before = evaluated().size();
  // Removed again, so that its absence below shows that neither title was taken for a report.
  std::filesystem::remove(result);
  shell.simulate_title(id, "Bramble Arena");
  shell.simulate_title(id, "arena-golden");
  EXPECT_FALSE(std::filesystem::exists(result));
  EXPECT_EQ(evaluated().size(), before);
}

TEST_F(Golden, ALongReportComesInPieces) {
  open("1", fixture(kFixture));
  const auto id = *shell.find_window("arena");
  const std::string plus(kGoldenPiecePrefix), colon(kGoldenTitlePrefix);
  shell.simulate_title(id, plus + R"({"ok":true,"name":"a)");
  shell.simulate_title(id, plus + R"(\u0020b",)");
  // Pieces are just collected; the title with the other prefix completes the report and gets it
  // written.
  EXPECT_FALSE(std::filesystem::exists(result));
  // The page's own title between pieces changes nothing.
  shell.simulate_title(id, "Bramble Arena");
  ::testing::internal::CaptureStderr();
  shell.simulate_title(id, colon + R"("rows":[]})");
  ::testing::internal::GetCapturedStderr();
  auto report = nlohmann::json::parse(slurp(result));
  EXPECT_EQ(report["name"], "a b");
  EXPECT_EQ(report["ok"], true);
  // The next report starts afresh.
  ::testing::internal::CaptureStderr();
  shell.simulate_title(id, colon + R"({"ok":false})");
  ::testing::internal::GetCapturedStderr();
  report = nlohmann::json::parse(slurp(result));
  // A name here would mean that the collected pieces were not cleared after the first report.
  EXPECT_FALSE(report.contains("name"));
}

TEST_F(Golden, AReportThatCannotBeWrittenIsSaidSo) {
  open("1", fixture(kFixture));
  const auto id = *shell.find_window("arena");
  // The app data folder is a file.
  std::ofstream(dir / "config") << "x";
  ::testing::internal::CaptureStderr();
  shell.simulate_title(id, std::string(kGoldenTitlePrefix) + "{}");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Finding the text at position 0 is a test for the beginning; the reason that follows is left
  // open.
  EXPECT_EQ(err.rfind("arena golden result not written: ", 0), 0u) << err;
  const char* home = std::getenv("HOME");
  // Copied, because the pointer from getenv may no longer hold once the variable is changed.
  const std::optional<std::string> saved = home ? std::optional<std::string>(home) : std::nullopt;
  unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME gone the folder would come from HOME, and a relative path is not accepted
  // for it.
  setenv("HOME", "relative", 1);
  ::testing::internal::CaptureStderr();
  // The same window reports a second time, so a failed write does not stop later reports from
  // being handled.
  shell.simulate_title(id, std::string(kGoldenTitlePrefix) + "{}");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "arena golden result not written: no app data folder\n");
  // The fixture's clean-up does not cover HOME, so it is restored here for the tests that follow
  // in this process.
  saved ? setenv("HOME", saved->c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace bramble::arena
