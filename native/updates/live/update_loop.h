// The update thread's body and its steps, with the trust and transport of the
// build passed in (the tests hand in their own keys, hosts and CA).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "updates/http.h"
#include "updates/live/update_thread.h"
#include "updates/state.h"
#include "updates/trust.h"
#include "updates/updater.h"

namespace bramble::updates {

struct UpdateLoopConfig {
  UpdateTrust trust = compiled_update_trust();
  HttpOptions http;
  // Where the installer's private copy goes; empty: the system's temp folder,
  // then the app data folder.
  std::filesystem::path install_dir;
};

// Runs until the process ends; returns when there is no app data folder or an
// installer has been started and the program is ending.
void updates_loop(UpdateHost host, UpdateLoopConfig config);

Status spawn_update_thread(UpdateHost host, UpdateLoopConfig config);

}  // namespace bramble::updates
