// Where the bar goes: the arithmetic on known desktops, the remembered centre
// and its file, and the one placement operation on the fake shell.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "bar_place/placement.h"
#include "shell/fake.h"

namespace bramble::bar_place {
namespace {

namespace fs = std::filesystem;

// The sole monitor is also the primary, index 0. The rectangle is a work area in pixels with its
// scale last.
MonitorList one(MonitorRect m) { return MonitorList{{m}, 0}; }

TEST(Placement, KnownDesktops) {
  struct Row {
    const char* what;
    BarPlacementRequest request;
    MonitorList monitors;
    std::optional<PointF> centre;
    Placement want;
  };
  const MonitorRect hd{0, 0, 1920, 1040, 1};
  // Lengths come from the request plus 18 (400 gives 418) and the thickness is 82, both times the
  // scale. The docked edge keeps a gap of 12: at the bottom 1040 - 12 - 82 = 946, at the right
  // 1920 - 12 - 82 = 1826. The other axis is centred, (1920 - 418) / 2 = 751.
  const Row rows[] = {
      {"bottom, default centre (960, 987)", {"bottom", 400}, one(hd), std::nullopt, {418, 82, 751, 946}},
      {"top", {"top", 400}, one(hd), std::nullopt, {418, 82, 751, 12}},
      {"left", {"left", 400}, one(hd), std::nullopt, {82, 418, 12, 311}},
      {"right", {"right", 400}, one(hd), std::nullopt, {82, 418, 1826, 311}},
      {"an unknown dock lies flat at the bottom", {"middle", 400}, one(hd), std::nullopt, {418, 82, 751, 946}},
      {"upright on a short work area: min(700, 476)", {"left", 682}, one({0, 0, 1920, 500, 1}), std::nullopt,
       {82, 476, 12, 12}},
      {"scale 1.5: centre 79.5 px below the top", {"top", 280}, one({0, 0, 2880, 1560, 1.5}), std::nullopt,
       {447, 123, 1216.5, 18}},
      {"a centre near the corner is clamped in", {"bottom", 400}, one(hd), PointF{0, 0}, {418, 82, 0, 0}},
      {"a saved centre on a monitor that went: the nearest, clamped",
       {"bottom", 400},
       MonitorList{{{0, 0, 1920, 1040, 1}, {1920, 0, 1280, 984, 1}}, 0},
       PointF{4000, 500},
       {418, 82, 2782, 459}},
      {"equal distance: the first listed wins",
       {"bottom", 400},
       MonitorList{{{-1000, 0, 1000, 1000, 1}, {100, 0, 1000, 1000, 1}}, 0},
       PointF{50, 500},
       {418, 82, -418, 459}},
      {"an unusable primary: nearest to the origin",
       {"bottom", 400},
       MonitorList{{{0, 0, 0, 0, 1}, {1920, 0, 1920, 1040, 1}}, 0},
       std::nullopt,
       {418, 82, 2671, 946}},
      {"a work area narrower than the bar keeps it at its left edge", {"bottom", 682}, one({0, 0, 60, 600, 1}),
       std::nullopt, {82, 82, 0, 506}},
  };
  for (const auto& r : rows) {
    auto got = compute_placement(r.request, r.monitors, r.centre);
    // Results are compared as doubles because placement keeps fractions: at scale 1.5 the left
    // edge is (2880 - 447) / 2 = 1216.5. Whole pixels come later.
    ASSERT_TRUE(got) << r.what;
    EXPECT_DOUBLE_EQ(got->width, r.want.width) << r.what;
    EXPECT_DOUBLE_EQ(got->height, r.want.height) << r.what;
    EXPECT_DOUBLE_EQ(got->left, r.want.left) << r.what;
    EXPECT_DOUBLE_EQ(got->top, r.want.top) << r.what;
  }
  // A zero width makes a monitor unusable whatever its height. With no usable one left the answer
  // is an error, not a made-up position.
  auto none = compute_placement({"bottom", 400}, MonitorList{{{0, 0, 0, 10, 1}}, 0}, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no screen");
}

// Halves round away from zero, NaN becomes 0, and values beyond 32 bits stop at the nearest limit
// instead of overflowing. Sizes also never fall below 0.
TEST(Placement, RoundingAndClamping) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(to_position(2.5), 3);
  EXPECT_EQ(to_position(-2.5), -3);
  EXPECT_EQ(to_position(nan), 0);
  EXPECT_EQ(to_position(1e12), 2147483647);
  EXPECT_EQ(to_position(-1e12), -2147483648);
  EXPECT_EQ(to_size(-3), 0);
  EXPECT_EQ(to_size(417.5), 418);
}

TEST(Placement, MonitorListAndPrimary) {
  std::vector<shell::MonitorInfo> infos{
      {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, false, "a"},
      {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1080}, std::nan(""), true, "b"},
  };
  auto list = list_monitors(infos);
  ASSERT_EQ(list.monitors.size(), 2u);
  // The index follows the primary flag, here on the second entry, not the position in the list.
  EXPECT_EQ(list.primary, 1u);
  EXPECT_EQ(list.monitors[1].scale, 1.0);  // a bad scale reads as 1
  EXPECT_EQ(list.monitors[0].h, 1040);     // the work area, not the bounds
  // With no monitors the index is still 0 and points at nothing, so the list must be checked
  // before it is used.
  EXPECT_EQ(list_monitors({}).primary, 0u);
}

// The process id in the folder name keeps parallel test runs apart. The bar records are shared by
// the whole process, so they are reset after each test; otherwise a remembered centre or dock
// request would leak into the next one.
struct SavedFile : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("bar-place-" + std::to_string(::getpid()));
  fs::path file = dir / "bar-place.json";
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override {
    fs::remove_all(dir);
    bar_records().reset();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next read. Earlier contents are replaced.
  void put(const std::string& text) { std::ofstream(file) << text; }
  std::string text() {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SavedFile, ReadsOnlyTwoFiniteNumbers) {
  struct Row {
    const char* text;
    std::optional<PointF> want;
  };
  // Key order and extra keys don't matter, but both values must be real numbers: a quoted "10", a
  // null, a missing y and 1e400, which is too large for a double, each reject the whole record.
  const Row rows[] = {
      {R"({"x":960.0,"y":1043.0})", PointF{960, 1043}},
      {R"({"y":2,"x":1,"other":true})", PointF{1, 2}},
      {R"({"x":"10","y":20})", std::nullopt},
      {R"({"x":1e400,"y":0})", std::nullopt},
      {R"({"x":null,"y":0})", std::nullopt},
      {R"({"x":1})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& r : rows) {
    put(r.text);
    EXPECT_EQ(read_saved_centre(file), r.want) << r.text;
  }
  // A file that isn't there reads the same as a bad one.
  fs::remove(file);
  EXPECT_EQ(read_saved_centre(file), std::nullopt);
}

TEST_F(SavedFile, DeeplyNestedFileIsIgnored) {
  // Depth 64 is the last one accepted: the outer object plus 63 arrays. At 65 the record is
  // dropped although x and y are valid. The 100000 case would strain the stack of a parser that
  // recursed per level.
  for (std::size_t depth : {63u, 64u, 65u, 100000u}) {
    SCOPED_TRACE(depth);
    // The record is one level; `extra` holds the rest.
    put(R"({"x":1,"y":2,"extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}");
    EXPECT_EQ(read_saved_centre(file), depth <= 64 ? std::optional(PointF{1, 2}) : std::nullopt);
  }
}

TEST_F(SavedFile, WritesCompactSortedFloats) {
  EXPECT_EQ(saved_centre_json({960, 1043}), R"({"x":960.0,"y":1043.0})");
  EXPECT_EQ(saved_centre_json({0.5, -2}), R"({"x":0.5,"y":-2.0})");
  // NaN has no JSON form and is written as null, which the reader then refuses, so such a centre
  // counts as none saved.
  EXPECT_EQ(saved_centre_json({std::nan(""), 1}), R"({"x":null,"y":1.0})");
  write_saved_centre(file, {1, 2});
  EXPECT_EQ(text(), R"({"x":1.0,"y":2.0})");
  EXPECT_FALSE(fs::exists(dir / "bar-place.json.tmp"));
}

TEST_F(SavedFile, PlacingTheWindow) {
  shell::FakeShell shell{shell::ShellOptions{}};
  shell.set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true, "a"}});
  auto bar = *shell.open_web_window({"team", "team.html", "Bramble team"});

  // Before the page asked for a dock nothing moves.
  ASSERT_TRUE(place_bar_window(shell, bar, std::nullopt, true, dir));
  // Saving was asked for, yet without a dock request neither the file nor the last position is
  // touched.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(bar_records().last_position(), std::nullopt);

  bar_records().set_request({"bottom", 400});
  put(R"({"x":"10","y":20})");  // a bad file: the default place
  ASSERT_TRUE(place_bar_window(shell, bar, std::nullopt, false, dir));
  // This points at the shell's own window record, so the later checks through it see each new
  // placement.
  auto w = shell.window(bar);
  EXPECT_EQ((std::tuple{w->position.x, w->position.y, w->width, w->height}), (std::tuple{751, 946, 418, 82}));

  // A drop that saves into a folder that cannot be written still moves the
  // bar, and the new centre holds for the rest of the run.
  // (A file where the folder should be: refused even to root.)
  put("");
  const fs::path blocked = file / "data";
  ASSERT_TRUE(place_bar_window(shell, bar, PointF{500, 500}, true, blocked));
  // The given point is the bar's centre: 500 - 418 / 2 = 291 and 500 - 82 / 2 = 459.
  EXPECT_EQ(w->position.x, 291);
  EXPECT_EQ(bar_records().last_position(), (PointF{291, 459}));
  // No centre is passed and none can be read from the blocked folder, so staying at 291 shows that
  // the centre comes from memory.
  ASSERT_TRUE(place_bar_window(shell, bar, std::nullopt, false, blocked));
  EXPECT_EQ(w->position.x, 291);
  fs::remove(file);
  ASSERT_TRUE(place_bar_window(shell, bar, PointF{500, 500}, true, dir));
  // The file holds the centre, not the top left corner (291, 459), so it still fits when the bar's
  // size or dock changes.
  EXPECT_EQ(text(), R"({"x":500.0,"y":500.0})");

  // No usable screen: nothing changes.
  shell.set_monitors({});
  auto st = place_bar_window(shell, bar, PointF{5, 5}, true, dir);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "no screen");
  EXPECT_EQ(bar_records().last_position(), (PointF{291, 459}));
}

}  // namespace
}  // namespace bramble::bar_place
