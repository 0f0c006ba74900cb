// The update thread: keeps the program current without a word. It counts the
// starts of the running version, installs a package staged by an earlier run,
// then wakes every minute to ask the update service (every six hours, half an
// hour after a failed ask), stages verified packages in the app data folder
// and installs them quietly after twenty minutes without input.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/result.h"

namespace bramble::updates {

// What the thread needs from the program. Any thread may call these.
struct UpdateHost {
  std::function<std::string()> running_version;
  // None: the thread ends at once.
  std::function<std::optional<std::filesystem::path>()> app_data_dir;
  // Milliseconds since the user's last keyboard or mouse input; none if unknown.
  std::function<std::optional<std::uint64_t>()> user_idle_ms;
  // The shell's clean-up before the program ends for an installer.
  std::function<void()> before_exit;
  // Ends the program with exit code 0 through the UI thread; may return at once.
  std::function<void()> exit_on_ui_thread;

  // Clocks, for tests; empty means the real ones.
  std::function<std::uint64_t()> unix_now_secs;                // wall clock, seconds since 1970
  std::function<std::chrono::milliseconds()> monotonic_now;   // any fixed origin
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Starts the detached update thread; the error text says why it could not start.
Status spawn_update_thread(UpdateHost host);

}  // namespace bramble::updates
