/*
 * Checks the saved update state from both sides: the exact JSON text it turns into, and how text,
 * damaged or not, turns back into a state. The tests mostly compare whole UpdateState values, so a
 * change to an unrelated field fails them too. Those that touch files work in a TempDir of their
 * own and read the result back from disk. The last two call the bucket draw and the boot counter
 * on states in memory, with no file involved.
 */
#include <gtest/gtest.h>

#include <set>

#include "fixtures.h"
#include "updates/state.h"

namespace bramble::updates {
namespace {

using testing::TempDir;
using testing::read_text;
using testing::write_text;

// Leaves the gave_up fields unset, so the text expected from it has no gave_up key. The record
// lists version before platforms and z before a, which gives the sorted output something to prove.
UpdateState sample_state() {
  UpdateState s;
  s.last_check = 1'790'000'000;
  s.boot_version = "0.7.25";
  s.boot_starts = 1;
  s.bucket = 42;
  s.pending = PendingUpdate{"0.7.26", {{"version", "0.7.26"}, {"platforms", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}}}, 2};
  return s;
}

TEST(UpdateStateFile, WritesOneSortedLineAndReadsItBack) {
  TempDir dir;
  const auto path = dir.path / "updates.json";
  const UpdateState s = sample_state();
  write_update_state(path, s);

  EXPECT_EQ(read_text(path),
            R"({"boot_starts":1,"boot_version":"0.7.25","bucket":42,"last_check":1790000000,)"
            R"("pending":{"json":{"platforms":{"a":{"b":3,"y":2},"z":1},"version":"0.7.26"},"tries":2,"version":"0.7.26"}})");
  EXPECT_EQ(read_update_state(path), s);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "updates.json.tmp"));

  // Without a bucket or a pending update those keys are left out, while boot_starts, boot_version
  // and last_check are written even at their defaults.
  UpdateState given_up;
  given_up.gave_up_version = "0.7.24";
  given_up.gave_up_at = 99;
  EXPECT_EQ(serialize_update_state(given_up),
            R"({"boot_starts":0,"boot_version":"","gave_up":{"at":99,"version":"0.7.24"},"last_check":0})");
  EXPECT_EQ(parse_update_state(serialize_update_state(given_up)), given_up);
}

TEST(UpdateStateFile, EachFieldFallsBackToItsOwnDefault) {
  struct Case {
    const char* text;
    UpdateState want;
  };
  auto with = [](auto change) {
    UpdateState s;
    change(s);
    return s;
  };
  // Returns a change for with(), so a row can name just the tries value it expects beside the
  // fixed version and empty record.
  const auto pending = [](std::uint32_t tries) {
    return [tries](UpdateState& s) { s.pending = PendingUpdate{"1.0.0", nlohmann::json::object(), tries}; };
  };
  // A tries value that is not an integer becomes 0, even 2.0 and 2e0, and 5000000000 is cut to the
  // 32-bit maximum. A version that is not a string, or a json that is not an object, loses the
  // whole pending entry. Neighbouring keys survive: a gave_up of the wrong type still leaves
  // last_check at 3.
  const Case cases[] = {
      {R"({"pending":{"version":"1.0.0","json":{},"tries":-1}})", with(pending(0))},
      {R"({"pending":{"version":"1.0.0","json":{},"tries":2.5}})", with(pending(0))},
      {R"({"pending":{"version":"1.0.0","json":{},"tries":2.0}})", with(pending(0))},
      {R"({"pending":{"version":"1.0.0","json":{},"tries":2e0}})", with(pending(0))},
      {R"({"pending":{"version":"1.0.0","json":{},"tries":"2"}})", with(pending(0))},
      {R"({"pending":{"version":"1.0.0","json":{}}})", with(pending(0))},
      {R"({"pending":{"version":"1.0.0","json":{},"tries":5000000000}})", with(pending(4294967295u))},
      {R"({"pending":{"version":"1.0.0","json":"{}","tries":1}})", UpdateState{}},
      {R"({"pending":{"version":7,"json":{},"tries":1}})", UpdateState{}},
      {R"({"bucket":100})", UpdateState{}},
      {R"({"bucket":-3})", UpdateState{}},
      {R"({"bucket":99})", with([](UpdateState& s) { s.bucket = 99; })},
      {R"({"bucket":0})", with([](UpdateState& s) { s.bucket = 0; })},
      {R"({"boot_starts":5000,"boot_version":"0.7.25"})", with([](UpdateState& s) {
         // Reading caps the count at 1000.
         s.boot_starts = 1000;
         s.boot_version = "0.7.25";
       })},
      {R"({"boot_starts":"2","boot_version":3,"last_check":-5})", UpdateState{}},
      {R"({"last_check":12,"extra":{"x":1}})", with([](UpdateState& s) { s.last_check = 12; })},
      {R"({"gave_up":{"version":"0.7.24"}})", with([](UpdateState& s) { s.gave_up_version = "0.7.24"; })},
      {R"({"gave_up":{"at":5,"version":1}})", with([](UpdateState& s) { s.gave_up_at = 5; })},
      {R"({"gave_up":"0.7.24","last_check":3})", with([](UpdateState& s) { s.last_check = 3; })},
      {"[1,2]", UpdateState{}},
      {"not json at all", UpdateState{}},
      {"", UpdateState{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_update_state(c.text), c.want);
  }
}

TEST(UpdateStateFile, PendingRecordMayUseTheWholeDepthLimit) {
  // The record sits two levels down, under "pending" and "json".
  for (std::size_t depth : {63u, 64u, 65u, 100000u}) {
    SCOPED_TRACE(depth);
    // The object holding "v" is the first level, so depth 64 means 63 brackets inside it, and 66
    // levels with the two around the record.
    const std::string deep = std::string(depth - 1, '[') + std::string(depth - 1, ']');
    const auto got = parse_update_state(R"({"last_check":9,"pending":{"version":"1.0.0","json":{"v":)" + deep +
                                        R"(},"tries":1}})");
    if (depth <= 64) {
      ASSERT_TRUE(got.pending.has_value());
      EXPECT_EQ(got.pending->json["v"], nlohmann::json::parse(deep));
      EXPECT_EQ(got.last_check, 9u);
      // What was read writes back and reads again.
      EXPECT_EQ(parse_update_state(serialize_update_state(got)), got);
    } else {
      // One level too many discards the file as a whole, so last_check is lost too.
      EXPECT_EQ(got, UpdateState{});
    }
  }
}

TEST(UpdateStateFile, MissingOrGarbledFileIsTheDefaultAndIsOverwritten) {
  TempDir dir;
  const auto path = dir.path / "updates.json";
  EXPECT_EQ(read_update_state(path), UpdateState{});
  write_text(path, "\x01garbage{");
  UpdateState s = read_update_state(path);
  EXPECT_EQ(s, UpdateState{});
  s.last_check = 7;
  write_update_state(path, s);
  EXPECT_EQ(read_update_state(path).last_check, 7u);
}

TEST(UpdateStateFile, WriteIntoMissingFolderIsSilent) {
  TempDir dir;
  const auto path = dir.path / "gone" / "updates.json";
  // The missing parent is not created, and an exception here would fail the test.
  write_update_state(path, sample_state());
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(UpdateStateFile, DropPendingDeletesPackageAndWrites) {
  TempDir dir;
  const UpdatePaths paths = UpdatePaths::in(dir.path);
  UpdateState s = sample_state();
  write_text(paths.package, "package bytes");
  drop_pending_update(paths, s);
  EXPECT_FALSE(s.pending);
  EXPECT_FALSE(std::filesystem::exists(paths.package));
  EXPECT_EQ(read_update_state(paths.state), s);
  // Again, with the package already gone.
  drop_pending_update(paths, s);
  EXPECT_EQ(read_update_state(paths.state), s);
}

TEST(UpdateStateFile, BucketIsDrawnOnceAndKept) {
  std::set<int> seen;
  // A fresh state per round, since a second draw on the same state returns the stored bucket.
  for (int i = 0; i < 2000; ++i) {
    UpdateState s;
    const auto b = random_bucket(s);
    ASSERT_LT(b, 100);
    ASSERT_EQ(s.bucket, b);
    EXPECT_EQ(random_bucket(s), b);
    seen.insert(b);
  }
  // Every bucket can come up: 2000 draws miss one of 100 values with
  // probability below 1e-15.
  EXPECT_EQ(seen.size(), 100u);

  UpdateState kept;
  kept.bucket = 42;
  EXPECT_EQ(random_bucket(kept), 42);
}

TEST(UpdateStateFile, ThirdQuickStartInARowIsBad) {
  UpdateState s;
  // Each start ends before 60 s of running, so nothing sets the count back.
  const bool want[] = {false, false, true, true};
  for (bool bad : want) {
    EXPECT_EQ(note_boot_start(s, "0.7.25"), bad);
  }
  EXPECT_EQ(s.boot_starts, 4u);

  // A start of another version begins a new count at 1.
  EXPECT_FALSE(note_boot_start(s, "0.7.26"));
  EXPECT_EQ(s.boot_version, "0.7.26");
  EXPECT_EQ(s.boot_starts, 1u);

  // At the 32-bit maximum the count stays put; wrapping to 0 would make a bad version look good
  // again.
  s.boot_starts = 4294967295u;
  EXPECT_TRUE(note_boot_start(s, "0.7.26"));
  EXPECT_EQ(s.boot_starts, 4294967295u);
}

}  // namespace
}  // namespace bramble::updates
