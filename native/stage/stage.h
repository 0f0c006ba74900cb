// The stage thread: the transparent stage window and its 50 ms loop.
#pragma once

#include "shell/shell.h"

namespace bramble::stage {

// Starts the stage thread. Not built yet: starts nothing.
void spawn_stage_thread(shell::Shell& shell);

}  // namespace bramble::stage
