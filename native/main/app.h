// The running app as set-up and the command bodies see it.
#pragma once

#include "main/config.h"
#include "shell/shell.h"
#include "shell/tray.h"

namespace bramble {

struct App {
  shell::Shell& shell;
  const AppConfig& config;
  shell::Tray* tray = nullptr;  // none: set-up builds no tray
};

// What the shell is built with: identity, the bundle server, the grants, the
// icon and the web store folder.
shell::ShellOptions shell_options(const AppConfig& config);

// The program's entry: start-up in its fixed order, then the event loop.
// Returns the process exit code.
int app_main();

// Runs once on the UI thread when the loop has started.
Status setup_app(App& app);

// The exit-request policy: only requests that carry an exit code end the
// program; the last window going away does not.
bool allow_exit_request(std::optional<int> code);

// Builds the configuration on a thread with an 8 MiB stack; on failure prints
// the fixed line and gives the exit code (101).
Result<AppConfig> build_config_on_own_thread();

}  // namespace bramble
