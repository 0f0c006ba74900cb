// The update thread on a virtual clock, against the HTTPS service double.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fixtures.h"
#include "updates/live/update_loop.h"
#include "updates/state.h"

namespace bramble::updates {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using nlohmann::json;
using testing::kDownloadHost;
using testing::kForeignHost;
using testing::kHost;
using testing::read_text;
using testing::TempDir;
using testing::TestKey;
using testing::UpdateService;
using testing::write_text;

constexpr std::uint64_t kBase = 1'790'000'000;  // wall-clock seconds at virtual time 0
// Twenty minutes in milliseconds, the least idle time that allows an install: kIdle - 1 must still
// hold it back.
constexpr std::uint64_t kIdle = 1'200'000;

// Thrown by the sleep hook to get out of updates_loop, which otherwise keeps cycling until it
// installs something. It carries no data, because the run's findings are already in ThreadRun.
struct Stop {};

struct Ask {
  std::uint64_t at;  // virtual seconds
  std::string host;
  std::string url;
};

// One run of the thread: virtual time starts at 0 and only moves when the
// thread sleeps; the run stops at the first sleep that would pass `until`.
class ThreadRun {
 public:
  milliseconds until{0};
  std::int64_t wall_offset = 0;  // seconds added to the wall clock
  // By default the idle time is unknown, so a run stages an offer but does not go on to install
  // it. Tests that want an install during the run replace this.
  std::function<std::optional<std::uint64_t>(milliseconds)> idle = [](milliseconds) {
    return std::optional<std::uint64_t>();
  };
  // Runs after the clock has moved and before the loop carries on, so a test sees the state file
  // as it was left before the sleep, and a clock change made here counts in that same cycle.
  std::function<void(milliseconds)> on_wake = [](milliseconds) {};

  TempDir data;
  TempDir installs;
  std::vector<std::pair<milliseconds, milliseconds>> sleeps;  // (at, length)
  std::vector<Ask> asks;
  std::vector<std::string> calls;
  // Set when updates_loop returns by itself; a run cut short by Stop leaves it false.
  bool ended_by_install = false;

  UpdatePaths paths() const { return UpdatePaths::in(data.path); }
  // Reads the file anew on each call, so tests see what was really saved and not what the loop
  // holds in memory.
  UpdateState state() const { return read_update_state(paths().state); }

  // Runs the loop on the calling thread until it returns or Stop ends it. Use a ThreadRun for one
  // call only: the service log is cleared here, but now_ and seen_ are not reset, so a second call
  // would start late and skip requests. Anything the loop should find at its start, such as a
  // staged package, must be in place before.
  void go(const UpdateTrust& trust) {
    UpdateService::get().clear_log();
    UpdateHost host;
    host.running_version = [] { return std::string("0.7.25"); };
    host.app_data_dir = [this] { return std::optional(data.path); };
    host.user_idle_ms = [this] { return idle(now_); };
    host.before_exit = [this] { calls.push_back("before exit"); };
    host.exit_on_ui_thread = [this] { calls.push_back("exit"); };
    // The wall clock follows the virtual one in whole seconds: at 199.5 s it reads kBase + 199.
    // The sum with wall_offset is made in signed numbers so that a negative offset can set the
    // clock back.
    host.unix_now_secs = [this] {
      return static_cast<std::uint64_t>(static_cast<std::int64_t>(kBase) + wall_offset) +
             static_cast<std::uint64_t>(now_.count() / 1000);
    };
    host.monotonic_now = [this] { return now_; };
    // Requests are collected before the clock moves, which stamps them with the time they were
    // made. The sleep is recorded before the limit is checked, so the one that ends the run is in
    // the list as well. A sleep that ends exactly at `until` is still allowed.
    host.sleep = [this](milliseconds d) {
      take_log();
      sleeps.emplace_back(now_, d);
      if (now_ + d > until) throw Stop{};
      now_ += d;
      on_wake(now_);
    };
    UpdateLoopConfig config{trust, UpdateService::get().http(), installs.path};
    try {
      updates_loop(std::move(host), std::move(config));
      ended_by_install = true;
    } catch (const Stop&) {
    }
    // Catches requests made after the last sleep. A bad version with a staged package installs
    // without sleeping at all, so its single ask would otherwise be missed.
    take_log();
  }

  // With the default host these are the update asks; with kDownloadHost or kForeignHost they are
  // the package fetches. Times are cut to whole seconds.
  std::vector<std::uint64_t> ask_times(const std::string& host = kHost) const {
    std::vector<std::uint64_t> out;
    for (const auto& a : asks) if (a.host == host) out.push_back(a.at);
    return out;
  }

 private:
  // Takes only the entries past seen_, since requests() returns the whole log since it was
  // cleared.
  void take_log() {
    auto all = UpdateService::get().requests();
    for (std::size_t i = seen_; i < all.size(); ++i) {
      asks.push_back({static_cast<std::uint64_t>(now_.count() / 1000), all[i].host, all[i].url});
    }
    seen_ = all.size();
  }
  milliseconds now_{0};
  std::size_t seen_ = 0;
};

// Keys one and two are the trusted pair, while stranger_ signs correctly but is not in trust().
// The keys are made once for the suite, and their folder must last until the last test, because
// package() signs with the secret files in it.
class UpdateThread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new TempDir;
    key1_ = testing::make_key(keys_->path, "one");
    key2_ = testing::make_key(keys_->path, "two");
    stranger_ = testing::make_key(keys_->path, "three");
  }
  static void TearDownTestSuite() { delete keys_; }

  // The service is shared by the whole test program, so routes left by an earlier test have to go
  // first.
  void SetUp() override { UpdateService::get().set_routes(json::object()); }

  UpdateTrust trust() const { return testing::test_trust(key1_, key2_); }

  // An installer that writes its arguments and its own path to `record`.
  std::string installer(const std::filesystem::path& record) {
    // The script fills a temporary file and then renames it, so wait_for() cannot see a
    // half-written record. With the one argument --quiet the record has two lines: "--quiet" and
    // the path the script was started from.
    return "#!/bin/sh\n{ printf '%s\\n' \"$@\"; printf '%s\\n' \"$0\"; } > '" + record.string() + ".tmp'\nmv '" +
           record.string() + ".tmp' '" + record.string() + "'\n";
  }

  struct Package {
    std::filesystem::path file;  // the bytes served
    json record;                 // the release record offering them
  };
  // Without a signer key1_ signs. The signature covers the bytes as written here, so a test that
  // wants a mismatch changes the file afterwards. A signed_version puts a version into the trusted
  // comment that differs from the one the record offers.
  Package package(const std::string& bytes, const std::string& version = "0.7.26", const TestKey* signer = nullptr,
                  bool legacy = false, std::string url = "", std::string signed_version = "") {
    // The serial number keeps packages of one test apart, so a later one does not overwrite bytes
    // still being served.
    const auto file = served_.path / ("pkg-" + std::to_string(serial_++) + ".bin");
    write_text(file, bytes);
    const std::string sig = testing::sign_file(signer ? *signer : key1_, file,
                                               "timestamp:1\tversion:" + (signed_version.empty() ? version : signed_version),
                                               legacy);
    if (url.empty()) url = "https://" + std::string(kDownloadHost) + "/pkg/" + file.filename().string();
    return {file, testing::release_record(version, url, sig)};
  }

  // An array as ask_answer gives successive answers, first a 503 and then a 204 for example; a
  // plain object answers repeatedly.
  void serve(const json& ask_answer, const std::vector<Package>& packages = {}) {
    json routes = {{std::string(kHost) + "/api/update", ask_answer}};
    for (const auto& p : packages) {
      const std::string url = p.record["platforms"]["linux-x86_64"]["url"];
      const std::string host_and_path = url.substr(std::string("https://").size());
      routes[host_and_path] = {{"file", p.file.string()}};
    }
    UpdateService::get().set_routes(routes);
  }

  // Leaves the data folder as an earlier run would have after a download: the package file plus a
  // pending entry. Call it before go(), and once per run, because copy_file throws if the target
  // exists. Other fields, such as a boot count, come in through `s`.
  static void stage(ThreadRun& run, const Package& p, std::uint32_t tries = 0, UpdateState s = {}) {
    std::filesystem::copy_file(p.file, run.paths().package);
    s.pending = PendingUpdate{p.record["version"], p.record, tries};
    write_update_state(run.paths().state, s);
  }

  // The installer is a separate process in real time, outside the virtual clock, so this polls for
  // up to 200 times 25 ms, or 5 seconds.
  static std::string wait_for(const std::filesystem::path& record) {
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(25ms);
    return read_text(record);
  }

  static inline TempDir* keys_ = nullptr;
  static inline TestKey key1_, key2_, stranger_;
  TempDir served_;
  int serial_ = 0;
};

TEST_F(UpdateThread, FirstAskAfter75SecondsThenEverySixHours) {
  for (const bool with_recent_check : {false, true}) {
    SCOPED_TRACE(with_recent_check ? "recent last check" : "no state file");
    serve({{"status", 204}});
    ThreadRun run;
    // A check made 10 s before the start does not delay the first ask, which still comes at 75 s.
    if (with_recent_check) {
      UpdateState s;
      s.last_check = kBase - 10;
      write_update_state(run.paths().state, s);
    }
    std::optional<std::uint8_t> bucket_before_first_wait;
    // This wake comes before the first ask, so a bucket found here was saved before the first wait
    // and not as a result of asking.
    run.on_wake = [&](milliseconds now) {
      if (now == 75s) bucket_before_first_wait = read_update_state(run.paths().state).bucket;
    };
    // After the first 75 s the loop wakes each 60 s, and 21600 is 360 such steps, so the second
    // ask falls exactly on a wake. The extra 30 s end the run before the next one.
    run.until = 75s + 21600s + 30s;
    run.go(trust());

    ASSERT_TRUE(bucket_before_first_wait);
    EXPECT_EQ(run.state().bucket, bucket_before_first_wait);
    EXPECT_EQ(run.ask_times(), (std::vector<std::uint64_t>{75, 75 + 21600}));
    EXPECT_EQ(run.asks.front().url, "/api/update?c=stable&t=linux&a=x86_64&v=0.7.25&b=" +
                                        std::to_string(*bucket_before_first_wait));
    EXPECT_EQ(run.sleeps.front().second, 75s);
    EXPECT_EQ(run.sleeps.at(1).second, 60s);
    EXPECT_EQ(run.state().last_check, kBase + 75 + 21600);
    EXPECT_EQ(run.state().boot_starts, 0u) << "a minute of running clears the count";
  }
}

TEST_F(UpdateThread, FailedAskIsRetriedHalfAnHourLater) {
  serve(json::array({{{"status", 503}}, {{"status", 204}}}));
  ThreadRun run;
  std::uint64_t after_failure = 0;
  run.on_wake = [&](milliseconds now) {
    if (now == 135s) after_failure = run.state().last_check;
  };
  run.until = 4000s;
  run.go(trust());
  // A failure is stored as a check made 19800 s ago. With the six-hour interval of 21600 s that
  // leaves 1800 s until the next ask, at 1875 s.
  EXPECT_EQ(after_failure, kBase + 75 - 19800);
  EXPECT_EQ(run.ask_times(), (std::vector<std::uint64_t>{75, 75 + 1800}));
  EXPECT_EQ(run.state().last_check, kBase + 75 + 1800);
}

TEST_F(UpdateThread, ClockSetBackAsksAtTheNextCycle) {
  serve({{"status", 204}});
  ThreadRun run;
  run.on_wake = [&](milliseconds now) {
    // A day back puts last_check in the future, which counts as due at once. That ask saves the
    // new, earlier time, so the wakes at 255, 315 and 375 s ask nothing.
    if (now == 195s) run.wall_offset = -86400;
  };
  run.until = 400s;
  run.go(trust());
  EXPECT_EQ(run.ask_times(), (std::vector<std::uint64_t>{75, 195}));
}

TEST_F(UpdateThread, StagesAVerifiedOfferOnce) {
  struct Case {
    const char* name;
    const TestKey* signer;
    bool legacy;
  };
  const Case cases[] = {{"key 1, prehashed", &key1_, false}, {"key 2, legacy", &key2_, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Package p = package("installer bytes " + std::string(c.name), "0.7.26", c.signer, c.legacy);
    serve({{"json", p.record}}, {p});
    ThreadRun run;
    // Long enough for a second ask that gets the same offer, which must not lead to a second
    // download.
    run.until = 75s + 21600s + 30s;
    run.go(trust());

    EXPECT_EQ(read_text(run.paths().package), read_text(p.file));
    EXPECT_FALSE(std::filesystem::exists(tmp_sibling(run.paths().package)));
    const UpdateState s = run.state();
    ASSERT_TRUE(s.pending);
    EXPECT_EQ(*s.pending, (PendingUpdate{"0.7.26", p.record, 0}));
    EXPECT_EQ(run.ask_times(), (std::vector<std::uint64_t>{75, 75 + 21600}));
    EXPECT_EQ(run.ask_times(kDownloadHost), std::vector<std::uint64_t>{75}) << "the same offer is not fetched again";
    EXPECT_TRUE(run.calls.empty());
  }
}

TEST_F(UpdateThread, UntrustedOffersAreNeverStaged) {
  const std::string foreign_url = "https://" + std::string(kForeignHost) + "/pkg/p.bin";
  struct Case {
    const char* name;
    Package offered;
    std::string tamper;  // served in place of the signed bytes when set
    std::vector<std::uint64_t> downloads;
    std::vector<std::uint64_t> foreign;
  };
  // The first two cases are refused from the record alone, so no download is expected. The last
  // two need the bytes, or a signature check over them, and are fetched once before they fail.
  std::vector<Case> cases;
  cases.push_back({"unknown key id", package("p1", "0.7.26", &stranger_), "", {}, {}});
  cases.push_back({"foreign host", package("p2", "0.7.26", &key1_, false, foreign_url), "", {}, {}});
  cases.push_back({"tampered package", package("p3"), "p3 but changed", {75}, {}});
  cases.push_back({"signed for another version", package("p4", "0.7.26", &key1_, true, "", "0.7.27"), "", {75}, {}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the served file after package() has signed the first bytes, so the signature no
    // longer matches.
    if (!c.tamper.empty()) write_text(c.offered.file, c.tamper);
    serve({{"json", c.offered.record}}, {c.offered});
    ThreadRun run;
    // The wakes at 135 and 195 s also show that a refused package is not fetched again in the next
    // cycles.
    run.until = 200s;
    run.go(trust());
    EXPECT_EQ(run.ask_times(kDownloadHost), c.downloads);
    EXPECT_EQ(run.ask_times(kForeignHost), c.foreign);
    EXPECT_FALSE(run.state().pending);
    EXPECT_FALSE(std::filesystem::exists(run.paths().package));
    EXPECT_FALSE(std::filesystem::exists(tmp_sibling(run.paths().package)));
  }
}

TEST_F(UpdateThread, InstallsAfterTwentyMinutesIdleFromAPrivateCopy) {
  ThreadRun run;
  const auto record = run.installs.path / "ran";
  const Package p = package(installer(record));
  serve({{"json", p.record}}, {p});
  // One millisecond short when the offer is staged at 75 s, and exactly enough at the next wake,
  // so the install must start at 135 s.
  run.idle = [](milliseconds now) { return std::optional<std::uint64_t>(now < 135s ? kIdle - 1 : kIdle); };
  run.until = 1000s;
  run.go(trust());

  ASSERT_TRUE(run.ended_by_install);
  EXPECT_EQ(run.calls, (std::vector<std::string>{"before exit", "exit"}));
  EXPECT_EQ(run.ask_times(), (std::vector<std::uint64_t>{75, 135})) << "the ask before the install";
  // The last sleep is the 1.5 s pause between the ask and the install.
  EXPECT_EQ(run.sleeps.back(), std::pair(135000ms, 1500ms));
  const UpdateState s = run.state();
  ASSERT_TRUE(s.pending);
  EXPECT_EQ(s.pending->tries, 1u);
  EXPECT_EQ(s.boot_starts, 0u);

  std::istringstream ran(wait_for(record));
  std::string arg, self;
  ran >> arg >> self;
  EXPECT_EQ(arg, "--quiet");
  EXPECT_EQ(std::filesystem::path(self).parent_path(), run.installs.path) << "never update.pkg itself";
}

TEST_F(UpdateThread, StagedPackageAtStartIsInstalledOnlyIfStillWanted) {
  struct Case {
    const char* name;
    json answer;  // to the ask before the install
    bool tamper;
    bool installed;
  };
  // A null answer stands for offering the staged package itself, whose record is only made inside
  // the loop. An unreachable service does not stop an install, but a clear answer that no longer
  // offers this version does, and the package is dropped.
  const Case cases[] = {
      {"same version offered", json(), false, true},
      {"service unreachable", {{"status", 503}}, false, true},
      {"nothing offered", {{"status", 204}}, false, false},
      {"another version offered", {{"json", testing::release_record("0.7.27", "https://x/", "s")}}, false, false},
      {"package changed on disk", json(), true, false},
      // The first start of a just-installed version still finds it staged.
      {"running version staged, service unreachable", {{"status", 503}}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadRun run;
    const auto record = run.installs.path / "ran";
    const bool own = std::string_view(c.name).starts_with("running version");
    const Package p = package(installer(record), own ? "0.7.25" : "0.7.26");
    serve(c.answer.is_null() ? json{{"json", p.record}} : c.answer, {p});
    stage(run, p);
    if (c.tamper) write_text(run.paths().package, installer(record) + "echo extra\n");
    // Shorter than the normal 75 s wait, so a run that drops its package ends there, with the one
    // ask made at time 0.
    run.until = 30s;
    run.go(trust());

    EXPECT_EQ(run.ended_by_install, c.installed);
    EXPECT_EQ(run.ask_times(), std::vector<std::uint64_t>{0});
    const UpdateState s = run.state();
    if (c.installed) {
      EXPECT_EQ(wait_for(record).substr(0, 8), "--quiet\n");
      ASSERT_TRUE(s.pending);
      EXPECT_EQ(s.pending->tries, 1u);
      EXPECT_EQ(s.boot_starts, 0u) << "the installing start is taken back out of the count";
      EXPECT_EQ(run.sleeps, (decltype(run.sleeps){{0ms, 1500ms}}));
    } else {
      EXPECT_FALSE(s.pending);
      EXPECT_FALSE(std::filesystem::exists(run.paths().package));
      EXPECT_TRUE(run.calls.empty());
    }
  }
}

TEST_F(UpdateThread, BadVersionReportsItselfOnTheFirstAsksOnly) {
  UpdateState bad;
  bad.boot_version = "0.7.25";
  // The start under test is counted on top of these two, which makes it the third in a row and so
  // a bad one.
  bad.boot_starts = 2;

  {
    SCOPED_TRACE("nothing staged: first ask after 2 s");
    serve(json::array({{{"status", 503}}, {{"status", 204}}}));
    ThreadRun run;
    write_update_state(run.paths().state, bad);
    // Covers the retry at 1802 s. The report goes out with the first ask even though that one
    // fails, and is not repeated.
    run.until = 2000s;
    run.go(trust());
    EXPECT_EQ(run.sleeps.front().second, 2s);
    ASSERT_EQ(run.ask_times(), (std::vector<std::uint64_t>{2, 2 + 1800}));
    EXPECT_TRUE(run.asks[0].url.ends_with("&bad=1"));
    EXPECT_FALSE(run.asks[1].url.ends_with("&bad=1"));
  }
  {
    SCOPED_TRACE("staged: installed at once, without the pause");
    ThreadRun run;
    const auto record = run.installs.path / "ran";
    const Package p = package(installer(record));
    serve({{"json", p.record}}, {p});
    stage(run, p, 0, bad);
    run.until = 30s;
    run.go(trust());
    ASSERT_TRUE(run.ended_by_install);
    EXPECT_TRUE(run.sleeps.empty());
    ASSERT_EQ(run.asks.size(), 1u);
    EXPECT_TRUE(run.asks[0].url.ends_with("&bad=1"));
    EXPECT_EQ(run.state().boot_starts, 2u) << "counted, then taken back for the install";
    EXPECT_EQ(wait_for(record).substr(0, 8), "--quiet\n");
  }
}

TEST_F(UpdateThread, ThreeFailedTriesGiveTheVersionUp) {
  // Validly signed, but nothing the system can start.
  const Package p = package("not a program");
  serve({{"json", p.record}}, {p});
  ThreadRun run;
  stage(run, p);
  run.idle = [](milliseconds) { return std::optional<std::uint64_t>(kIdle); };
  std::vector<std::uint32_t> tries;
  // The first wake, at 1.5 s, still reads 0, so a try is counted after the pause and not before
  // it. The value 99 marks that nothing is pending any more.
  run.on_wake = [&](milliseconds) {
    auto s = run.state();
    tries.push_back(s.pending ? s.pending->tries : 99);
  };
  run.until = 300s;
  run.go(trust());

  EXPECT_FALSE(run.ended_by_install);
  EXPECT_TRUE(run.calls.empty());
  // Tries at start, after 76.5 s and after 138 s, each after its 1.5 s pause;
  // the fourth attempt, at 199.5 s, gives up.
  EXPECT_EQ(tries, (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 3, 99}));
  const UpdateState s = run.state();
  EXPECT_FALSE(s.pending);
  EXPECT_FALSE(std::filesystem::exists(run.paths().package));
  EXPECT_EQ(s.gave_up_version, "0.7.26");
  // Giving up happens at 199.5 s, which the wall clock shows as 199.
  EXPECT_EQ(s.gave_up_at, kBase + 199);
  EXPECT_EQ(run.ask_times(kDownloadHost), std::vector<std::uint64_t>{}) << "the staged version is not fetched again";
}

TEST_F(UpdateThread, GivenUpVersionIsSkippedForThreeDays) {
  struct Case {
    std::uint64_t ago;  // seconds between giving up and the first ask
    bool staged;
  };
  // Three days are 259200 s. Since the first ask comes at 75 s, gave_up_at is set so that exactly
  // `ago` seconds have passed by then: one second less still skips the version, the full time
  // allows it again.
  const Case cases[] = {{259199, false}, {259200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ago);
    const Package p = package("again");
    serve({{"json", p.record}}, {p});
    ThreadRun run;
    UpdateState s;
    s.gave_up_version = "0.7.26";
    s.gave_up_at = kBase + 75 - c.ago;
    write_update_state(run.paths().state, s);
    run.until = 100s;
    run.go(trust());
    const UpdateState now = run.state();
    ASSERT_EQ(now.pending.has_value(), c.staged);
    if (c.staged) {
      EXPECT_EQ(now.pending->tries, 0u);
    }
  }
}

TEST_F(UpdateThread, NoAppDataFolderEndsTheThread) {
  UpdateHost host;
  host.running_version = [] { return std::string("0.7.25"); };
  host.app_data_dir = [] { return std::optional<std::filesystem::path>(); };
  bool slept = false;
  host.sleep = [&](milliseconds) { slept = true; };
  updates_loop(host, UpdateLoopConfig{trust(), {}, {}});
  EXPECT_FALSE(slept);

  // A folder below a regular file cannot be created, so this path is present but unusable, and the
  // loop must end just as it does without one.
  TempDir dir;
  write_text(dir.path / "file", "x");
  host.app_data_dir = [&] { return std::optional(dir.path / "file" / "below"); };
  updates_loop(host, UpdateLoopConfig{trust(), {}, {}});
  EXPECT_FALSE(slept);
}

}  // namespace
}  // namespace bramble::updates
