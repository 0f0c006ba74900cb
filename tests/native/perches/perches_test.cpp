/*
 * Follows desktop windows on their way to the page: enumeration drops those that cannot serve as a
 * perch, read_perch_windows turns the remaining frames into page points and applies the size and
 * stage tests, and stage_windows_call writes the script call. FakeDesktop supplies the window
 * stack, front to back, and counts the queries, so limits on the work done can be checked as well
 * as results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "perches/perches.h"
#include "shell/fake_desktop.h"

namespace bramble::perches {
namespace {

using shell::FakeDesktop;
using shell::FrameBounds;

// Must differ from the pid that app_window gives by default, or the plain window would be dropped
// as ours.
constexpr std::uint32_t kOwnPid = 777;
// Origin zero and scale 1 leave x unchanged, so with this stage only the flip of y shows in the
// results.
const StageFrame kStage{0, 0, 1.0, 1920, 1080};

std::vector<PerchCandidate> enumerate(FakeDesktop& d, std::unordered_set<shell::NativeWindow> own = {}) {
  return enumerate_perch_candidates(d, kOwnPid, std::move(own));
}

TEST(PerchFilter, KeepsOnlyWindowsACompanionCanUse) {
  struct Case {
    const char* name;
    // Each function spoils one property of an otherwise good window, so a failing row names the
    // rule that broke. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    void (*spoil)(FakeDesktop::Win&);
    bool kept;
  };
  // A pid of 0 means that the owner is unknown, and such a window is kept. The empty frame has its
  // left and right edges both at 10, so its width is zero.
  const Case cases[] = {
      {"plain window of another app", [](FakeDesktop::Win&) {}, true},
      {"window without a pid", [](FakeDesktop::Win& w) { w.info.pid = 0; }, true},
      {"not mapped", [](FakeDesktop::Win& w) { w.info.visible = false; }, false},
      {"minimised", [](FakeDesktop::Win& w) { w.info.minimized = true; }, false},
      {"no title", [](FakeDesktop::Win& w) { w.info.title_length = 0; }, false},
      {"tool window", [](FakeDesktop::Win& w) { w.info.tool = true; }, false},
      {"ours by pid", [](FakeDesktop::Win& w) { w.info.pid = kOwnPid; }, false},
      {"on another desktop", [](FakeDesktop::Win& w) { w.info.cloaked = true; }, false},
      {"desktop or dock", [](FakeDesktop::Win& w) { w.info.shell = true; }, false},
      {"frame unreadable", [](FakeDesktop::Win& w) { w.frame.reset(); }, false},
      {"empty frame", [](FakeDesktop::Win& w) { w.frame = FrameBounds{10, 10, 10, 50}; }, false},
  };
  for (const Case& c : cases) {
    FakeDesktop d;
    auto w = FakeDesktop::app_window(11, {100, 200, 900, 700});
    c.spoil(w);
    // A good window behind shows that the enumeration went on.
    d.stack = {w, FakeDesktop::app_window(12, {0, 0, 500, 500})};
    auto got = enumerate(d);
    ASSERT_EQ(got.size(), c.kept ? 2u : 1u) << c.name;
    // Window 12 has to come last in either case, so a rejected window is skipped without ending
    // the walk.
    EXPECT_EQ(got.back().hwnd, 12) << c.name;
  }
}

TEST(PerchFilter, OurOwnWindowsAreNeverCandidatesEvenWithoutOurPid) {
  FakeDesktop d;
  // Window 5 does not carry our pid, so only the set of own handles can rule it out.
  d.stack = {FakeDesktop::app_window(5, {0, 0, 800, 600}, 0), FakeDesktop::app_window(6, {0, 0, 800, 600})};
  auto got = enumerate(d, {5});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, 6);
}

TEST(PerchFilter, StopsAtTwoHundredCandidatesWithoutLookingFurther) {
  FakeDesktop d;
  // Windows skipped before their frame is read do not count toward the cap.
  for (int i = 0; i < 10; ++i) {
    auto w = FakeDesktop::app_window(1000 + i, {0, 0, 800, 600});
    w.info.minimized = true;
    d.stack.push_back(w);
  }
  for (int i = 0; i < 250; ++i) d.stack.push_back(FakeDesktop::app_window(1 + i, {i, 0, 800 + i, 600}));
  auto got = enumerate(d);
  ASSERT_EQ(got.size(), kMaxCandidates);
  EXPECT_EQ(got.front().hwnd, 1);
  EXPECT_EQ(got.back().hwnd, 200);
  // Ten minimised windows plus 200 accepted ones make 210 queries; the 201st good window is not
  // even asked about.
  EXPECT_EQ(d.info_queries, 210);
}

TEST(PerchConversion, PhysicalFrameBecomesPagePointsYUp) {
  FakeDesktop d;
  d.stack = {FakeDesktop::app_window(4242, {100, 200, 900, 700})};
  auto r = read_perch_windows(d, kStage, kOwnPid, {});
  ASSERT_EQ(r.windows.size(), 1u);
  // Y is measured up from the stage's bottom: the top is 1080 - 200 = 880 and the bottom 1080 -
  // 700 = 380.
  EXPECT_EQ(stage_windows_call(r.windows),
            R"(window.stageWindows && stageWindows([{"id":4242,"x0":100.0,"x1":900.0,"top":880.0,"bottom":380.0,"app":""}]))");

  // A stage at (1920, 0) on a second screen at scale 1.5.
  const StageFrame scaled{1920, 0, 1.5, 1280, 720};
  // The stage origin comes off first, then the scale: x0 is 150 / 1.5 = 100, x1 is 600 / 1.5 =
  // 400, the top is 720 - 300 / 1.5 = 520 and the bottom 720 - 900 / 1.5 = 120.
  d.stack = {FakeDesktop::app_window(1, {1920 + 150, 300, 1920 + 600, 900})};
  r = read_perch_windows(d, scaled, kOwnPid, {});
  ASSERT_EQ(r.windows.size(), 1u);
  EXPECT_EQ(*perch_window_text(r.windows[0]),
            R"({"id":1,"x0":100.0,"x1":400.0,"top":520.0,"bottom":120.0,"app":""})");
}

TEST(PerchConversion, SizeAndStageTests) {
  struct Case {
    const char* name;
    FrameBounds frame;
    bool listed;
  };
  // Limits are inclusive: 120 by 80 is enough, and a frame that merely touches the stage counts. A
  // top edge at 1080 is listed and one at 1081 is not; a left edge at 1920 is listed and one at
  // 1921 is not.
  const Case cases[] = {
      {"exactly 120 by 80", {10, 10, 130, 90}, true},
      {"119 wide", {10, 10, 129, 90}, false},
      {"79 tall", {10, 10, 130, 89}, false},
      {"entirely above the stage", {10, -200, 400, -1}, false},
      {"its bottom edge on the stage's top", {10, -200, 400, 0}, true},
      {"one point over the bottom", {10, 1080, 400, 1300}, true},
      {"entirely below", {10, 1081, 400, 1300}, false},
      {"entirely right", {1921, 10, 2400, 400}, false},
      {"one point over the right edge", {1920, 10, 2400, 400}, true},
      {"entirely left", {-500, 10, -1, 400}, false},
  };
  for (const Case& c : cases) {
    FakeDesktop d;
    d.stack = {FakeDesktop::app_window(9, c.frame)};
    auto r = read_perch_windows(d, kStage, kOwnPid, {});
    // Windows that fail the size or stage test still count as candidates, so any_candidate can be
    // true with an empty list.
    EXPECT_TRUE(r.any_candidate) << c.name;
    EXPECT_EQ(r.windows.size(), c.listed ? 1u : 0u) << c.name;
  }
}

TEST(PerchConversion, NothingFoundAndUnwritableEntries) {
  FakeDesktop d;
  auto r = read_perch_windows(d, kStage, kOwnPid, {});
  EXPECT_FALSE(r.any_candidate);
  // An empty list still produces a call, which passes the page an empty array.
  EXPECT_EQ(stage_windows_call(r.windows), "window.stageWindows && stageWindows([])");

  // NAN has no text form, so the first entry is left out whole while the second is still written,
  // with no stray comma.
  std::vector<PerchWindow> ws = {{1, 0, 200, NAN, 0, ""}, {2, 0, 200, 300, 100, ""}};
  EXPECT_EQ(stage_windows_call(ws),
            R"(window.stageWindows && stageWindows([{"id":2,"x0":0.0,"x1":200.0,"top":300.0,"bottom":100.0,"app":""}]))");
}

}  // namespace
}  // namespace bramble::perches
