/*
 * Drives updates from one loop: ask the service, stage a verified package on disk, and install it
 * at the next start or once the user has been idle long enough. live_download fills the pending
 * record and install_pending_update uses it up; both go through check_for_update, which also
 * stamps the time of the ask. They share one Run, whose saved state carries tries, give-ups and
 * boot counts over a restart. updates_loop must read that state and note the boot start before the
 * first install attempt, because the result also picks the waits.
 */
#include "updates/live/update_loop.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

namespace bramble::updates {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kFirstWait{75'000};
constexpr milliseconds kFirstWaitWhenBad{2'000};
constexpr milliseconds kCycleWait{60'000};
constexpr milliseconds kRunningLongEnough{60'000};
constexpr std::uint64_t kAskInterval = 21'600;
constexpr std::uint64_t kFailedAskSetback = 19'800;
constexpr std::uint64_t kIdleForInstallMs = 1'200'000;
constexpr std::uint32_t kInstallTries = 3;
constexpr std::uint64_t kGivenUpPause = 259'200;
constexpr seconds kRequestLimit{300};
constexpr seconds kRequestLimitBeforeInstall{10};
constexpr milliseconds kPauseBeforeInstall{1'500};

struct Run {
  UpdateHost host;
  std::shared_ptr<const UpdaterApp> app;
  UpdatePaths paths;
  UpdateState state;

  std::uint64_t now() const { return host.unix_now_secs(); }
  void save() const { write_update_state(paths.state, state); }
  void drop() { drop_pending_update(paths, state); }
};

CheckResult check_for_update(Run& run, unsigned bucket, bool bad, seconds limit) {
  auto updater = build_updater(run.app, run.app->trust.key1, bucket, bad, limit);
  if (!updater) return {};
  CheckResult result = update_check(*updater);
  const std::uint64_t now = run.now();
  // A failed ask is dated 19,800 s back, so with the interval of 21,600 s the next is due after
  // 1,800 s instead of six hours. The floor of 1 keeps 0 free, which the loop reads as never
  // asked.
  if (result.outcome == CheckOutcome::Failed) {
    run.state.last_check = std::max<std::uint64_t>(1, now >= kFailedAskSetback ? now - kFailedAskSetback : 0);
  } else {
    run.state.last_check = now;
  }
  run.save();
  return result;
}

void live_download(Run& run, unsigned bucket, bool bad) {
  CheckResult asked = check_for_update(run, bucket, bad, kRequestLimit);
  if (asked.outcome == CheckOutcome::Failed) return;
  if (asked.outcome == CheckOutcome::Nothing) {
    if (run.state.pending) run.drop();
    return;
  }
  const Offer& offer = *asked.offer;
  const std::uint64_t now = run.now();
  UpdateState& s = run.state;
  // The pause covers this one version and lasts 259,200 s, three days. A clock set back to before
  // gave_up_at ends it; that test also keeps the unsigned difference from wrapping.
  if (same_version(offer.version(), s.gave_up_version) && now >= s.gave_up_at && now - s.gave_up_at < kGivenUpPause) {
    return;
  }
  if (s.pending && same_version(offer.version(), s.pending->version)) return;

  auto chosen = choose_update_key(run.app, offer, bucket);
  if (!chosen) return;
  // Only a verified package is moved into place, so a staged one stays intact
  // until then; unverified bytes never outlive this call.
  const std::filesystem::path tmp = tmp_sibling(run.paths.package);
  std::error_code ec;
  if (!update_download(*chosen, tmp) || !verify_update_file(*chosen, tmp)) {
    std::filesystem::remove(tmp, ec);
    return;
  }
  // Moved before the record is saved, so a new record never names a package that is not yet in
  // place.
  std::filesystem::rename(tmp, run.paths.package, ec);
  if (ec) return;
  s.pending = PendingUpdate{offer.version(), offer.record, 0};
  run.save();
}

// True when an installer was started and the program is ending.
bool install_pending_update(Run& run, unsigned bucket, bool bad) {
  UpdateState& s = run.state;
  if (!s.pending) return false;

  // A failed ask does not stop the install: without a connection the staged package still goes
  // ahead. Only an answer of nothing, or of a different version, drops it.
  CheckResult asked = check_for_update(run, bucket, bad, kRequestLimitBeforeInstall);
  if (asked.outcome == CheckOutcome::Nothing ||
      (asked.outcome == CheckOutcome::Offer && update_version_differs(s.pending->version, asked.offer->version()))) {
    run.drop();
    return false;
  }
  // tries goes up before each install, so a version gets three attempts, at 0, 1 and 2. Finding 3
  // here marks it as given up, which live_download then respects.
  if (s.pending->tries >= kInstallTries) {
    s.gave_up_version = s.pending->version;
    s.gave_up_at = run.now();
    run.drop();
    return false;
  }
  auto updater = build_updater(run.app, run.app->trust.key1, 0, false, kRequestLimit);
  if (!updater) return false;
  auto offer = rebuild_offer(*updater, s.pending->json);
  std::optional<Offer> chosen;
  if (offer) chosen = choose_update_key(run.app, *offer, 0);
  if (!chosen) {
    run.drop();
    return false;
  }
  // These bytes, once verified, are the very ones the installer is made of.
  auto bytes = read_file_bytes(run.paths.package, kMaxPackageBytes);
  if (!bytes || !verify_update_signature(*chosen, *bytes)) {
    run.drop();
    return false;
  }
  if (!bad) run.host.sleep(kPauseBeforeInstall);

  // Counted and saved before the install, since a started installer ends the program and a crash
  // on the way must still use up a try.
  if (s.pending->tries != std::numeric_limits<std::uint32_t>::max()) ++s.pending->tries;
  // A start cut short by an install is not a failed start.
  if (s.boot_starts > 0) --s.boot_starts;
  run.save();
  return update_install(*chosen, *bytes).ok();
}

void fill_clocks(UpdateHost& host) {
  if (!host.unix_now_secs) host.unix_now_secs = [] { return unix_now_secs(); };
  if (!host.monotonic_now) {
    host.monotonic_now = [] {
      return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    };
  }
  if (!host.sleep) host.sleep = [](milliseconds d) { std::this_thread::sleep_for(d); };
  // Without an idle source the answer is none, which the loop takes as not idle, so such a host
  // installs only at start.
  if (!host.user_idle_ms) host.user_idle_ms = [] { return std::optional<std::uint64_t>(); };
}

}  // namespace

void updates_loop(UpdateHost host, UpdateLoopConfig config) {
  fill_clocks(host);
  if (!host.app_data_dir || !host.running_version) return;
  auto dir = host.app_data_dir();
  if (!dir) return;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec || !std::filesystem::is_directory(*dir, ec)) return;

  const std::string version = host.running_version();
  auto app = std::make_shared<UpdaterApp>();
  app->version = version;
  app->trust = std::move(config.trust);
  app->http = std::move(config.http);
  if (app->http.user_agent.empty()) app->http.user_agent = "Bramble/" + version;
  if (config.install_dir.empty()) {
    app->install_dirs = {std::filesystem::path(), *dir};
  } else {
    app->install_dirs = {config.install_dir};
  }
  app->before_exit = host.before_exit;
  app->end_program = host.exit_on_ui_thread;

  Run run{host, app, UpdatePaths::in(*dir), {}};
  run.state = read_update_state(run.paths.state);
  const unsigned bucket = random_bucket(run.state);
  const bool bad = note_boot_start(run.state, version);
  // Saved at once, so that what note_boot_start recorded survives a crash later in this start.
  run.save();
  const milliseconds started = host.monotonic_now();

  if (install_pending_update(run, bucket, bad)) return;

  for (bool first = true;; first = false) {
    // After a bad start the wait is 2 s instead of 75 s, which gives a program that soon crashes
    // again a chance to fetch another version first.
    host.sleep(first ? (bad ? kFirstWaitWhenBad : kFirstWait) : kCycleWait);

    // A normal start passes this on the first round, after 75 s; a bad one at 2 s does not, and
    // gets there a round later.
    if (host.monotonic_now() - started >= kRunningLongEnough && run.state.boot_starts != 0) {
      if (run.state.boot_version == version) run.state.boot_starts = 0;
      run.save();
    }
    const std::uint64_t now = run.now();
    const std::uint64_t last = run.state.last_check;
    // A last ask in the future means the wall clock was set back; it counts as due instead of
    // waiting for the clock to catch up.
    if (first || last == 0 || last > now || now - last >= kAskInterval) {
      live_download(run, bucket, bad && first);
    }
    auto idle = host.user_idle_ms();
    // 20 minutes idle. If no installer starts, the loop goes on and the next idle round tries
    // again, asking the service anew whatever the interval, until the tries run out.
    if (idle && *idle >= kIdleForInstallMs && run.state.pending) {
      if (install_pending_update(run, bucket, false)) return;
    }
  }
}

Status spawn_update_thread(UpdateHost host, UpdateLoopConfig config) {
  // std::thread throws when no thread can be made; the caller gets that as a failed Status.
  try {
    std::thread thread([host = std::move(host), config = std::move(config)]() mutable {
      // The thread is silent: whatever goes wrong ends only the updates.
      try {
        updates_loop(std::move(host), std::move(config));
      } catch (...) {
      }
    });
    thread.detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return ok_status();
}

Status spawn_update_thread(UpdateHost host) { return spawn_update_thread(std::move(host), UpdateLoopConfig{}); }

}  // namespace bramble::updates
