/*
 * Starts the program: app_main builds the configuration, checks for another running copy, brings
 * old data and the login item up to date, then builds the shell and enters the event loop. Work
 * that needs the running loop waits in setup_app, which the shell calls through its setup hook.
 * The configuration, shell and tray live in app_main's frame and are shared through App by
 * reference or pointer, so that frame must last as long as the callbacks and threads that use
 * them.
 */
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "arena/arena.h"
#include "login/login_item.h"
#include "carry/carry.h"
#include "overlay/overlay.h"
#include "updates/keys.h"
#include "updates/live/update_thread.h"
#include "main/app.h"
#include "main/asset.h"
#include "main/dispatch.h"
#include "main/tray.h"
#include "shell/command_args.h"
#include "shell/paths.h"
#include "stage/stage.h"

namespace bramble {
namespace {

constexpr size_t kConfigStack = 8u << 20;

// The lambdas keep a reference to app and may be called long after this returns, so app must
// outlive the update thread.
Status start_update_thread(App& app) {
  updates::UpdateHost host;
  host.running_version = [&app] { return app.config.version; };
  host.app_data_dir = [] { return shell::app_data_dir(); };
  host.user_idle_ms = [&app] { return app.shell.user_idle_ms(); };
  host.before_exit = [] {};
  host.exit_on_ui_thread = [&app] { app.shell.exit_app(0); };
  return updates::spawn_update_thread(std::move(host));
}

}  // namespace

// Both callbacks hold config by reference, so it must outlive the shell built from these options.
shell::ShellOptions shell_options(const AppConfig& config) {
  shell::ShellOptions o;
  o.product_name = config.product_name;
  o.version = config.version;
  o.identifier = config.identifier;
  o.serve_app_asset = [&config](std::string_view path) { return serve_app_asset(config, path); };
  o.check_command_grant = [&config](std::string_view label, std::string_view permission) {
    return check_command_grant(config, label, permission);
  };
  o.default_window_icon = config.default_window_icon;
  if (auto dir = shell::web_view_profile_dir()) o.web_view_profile_dir = dir->string();
  return o;
}

Result<AppConfig> build_config_on_own_thread() {
  struct Job {
    AppConfig config;
    bool built = false;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        // An exception leaving a thread's start function would end the whole process, so it is
        // turned into built = false and reported by the caller's side.
        try {
          j->config = build_app_context();
          j->built = true;
        } catch (const std::exception&) {
          j->built = false;
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail("unable to create thread with 8MiB stack");
  // The thread writes into job on this stack, so job may be read, or go out of scope, only after
  // the join.
  pthread_join(thread, nullptr);
  if (!job.built) return fail("the configuration could not be created");
  return std::move(job.config);
}

// Only the presence of a code counts, not its value, so 0 is allowed too.
bool allow_exit_request(std::optional<int> code) { return code.has_value(); }

Status setup_app(App& app) {
  if (auto st = start_update_thread(app); !st) return fail("failed to spawn thread");
  overlay::loopback_starting.store(false);
  // A tray that cannot be built ends set-up here, before the stage thread is started; the update
  // thread is already running by then.
  if (auto st = build_tray(app); !st) return st;
  stage::spawn_stage_thread(app.shell);
  arena::open_arena_at_start(app.shell);
  return ok_status();
}

int app_main() {
  auto config = build_config_on_own_thread();
  if (!config) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 101;
  }
  add_updater_settings(*config, updates::kUpdatePublicKey1);

  // One copy at a time: first the lock on our per-user folders, which no
  // other process can hold for us, then the presence server, or a quiet end
  // when another copy answers on its port.
  const auto lock = overlay::take_copy_lock();
  if (lock.state == overlay::CopyLock::other_copy) return 0;
  if (lock.state == overlay::CopyLock::unavailable)
    std::fprintf(stderr, "single-copy lock not taken: %s\n", lock.error.c_str());
  overlay::loopback_starting.store(true);
  if (auto listener = overlay::bind_loopback_listener(); listener) {
    (void)overlay::start_overlay_thread(std::move(*listener));
  } else {
    if (overlay::probe_running_instance()) return 0;
    std::fprintf(stderr, "overlay server not started: %s\n", listener.error().c_str());
  }

  // The carry-over leaves a new folder that already holds data alone, and maintain_login_item may
  // write its marker into the app data folder, so the copying has to come first.
  carry::carry_over_app_data();
  login::maintain_login_item();

  auto built = shell::make_gtk_shell(shell_options(*config));
  if (!built) {
    std::fprintf(stderr, "error while building Bramble: %s\n", built.error().c_str());
    return 101;
  }
  shell::Shell& shell = **built;
  auto tray = shell::make_gtk_tray(shell);
  App app{shell, *config, tray.get()};
  shell.register_command_handler([&app](const shell::CommandCall& call) {
    auto reply = dispatch_command(app, call);
    return reply ? std::move(*reply) : shell::CommandReply::reject(shell::unknown_command_text(call.command));
  });
  shell.register_setup_hook([&app] { return setup_app(app); });
  shell.on_exit_requested(allow_exit_request);
  const int code = shell.run_event_loop();
  // The stage, update and bar threads never end and use the shell and the
  // tray until the last moment, so nothing is torn down under them.
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers and need not flush stdio buffers, which is why the
  // flush comes first.
  std::_Exit(code);
}

}  // namespace bramble
