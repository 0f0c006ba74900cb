// The arena window's switch, query rule and widened content policy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "arena/arena.h"
#include "shell/fake.h"

namespace bramble::arena {
namespace {

const std::string kHost = "arena.bramble.example:8443";
const std::string kConnect = "connect-src 'self' blob: https://" + kHost + " wss://" + kHost;

TEST(ArenaCsp, WidensThePolicy) {
  struct Row {
    std::string in;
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

TEST(ArenaCsp, HookLeavesResponsesWithoutAPolicy) {
  shell::AssetResponse plain;
  plain.body = "x";
  arena_csp_hook(plain);
  EXPECT_EQ(plain.header("Content-Security-Policy"), nullptr);
}

TEST(ArenaQuery, Validity) {
  EXPECT_TRUE(is_valid_arena_query("mode=raid&bots=2"));
  EXPECT_TRUE(is_valid_arena_query(std::string(200, 'a')));
  for (std::string q : {std::string(), std::string(201, 'a'), std::string("a b"), std::string("x=<y>"),
                        std::string("a/b"), std::string("a%20")})
    EXPECT_FALSE(is_valid_arena_query(q)) << q;
}

struct ArenaWindow : ::testing::Test {
  shell::FakeShell shell{shell::ShellOptions{}};
  void TearDown() override { unsetenv("BRAMBLE_ARENA"); }
};

TEST_F(ArenaWindow, OffOpensNothing) {
  setenv("BRAMBLE_ARENA", "0", 1);
  auto st = open_arena_window(shell);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "arena is off");
  EXPECT_TRUE(shell.list_windows().empty());
}

TEST_F(ArenaWindow, OpensOnceWithAValidQueryOnly) {
  ASSERT_TRUE(open_arena_window(shell, "bad query!"));
  auto id = shell.find_window("arena");
  ASSERT_TRUE(id);
  EXPECT_EQ(shell.window(*id)->spec.page, "arena/arena.html");
  EXPECT_EQ(shell.window(*id)->spec.width, 1280);
  EXPECT_EQ(shell.window(*id)->spec.min_height, 540);
  shell.simulate_user_close(*id);

  ASSERT_TRUE(open_arena_window(shell, "mode=hill"));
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
    s->~FakeShell();
  }
}

}  // namespace
}  // namespace bramble::arena
