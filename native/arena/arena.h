// The arena window.
#pragma once

#include "shell/shell.h"

namespace bramble::arena {

// Opens the arena window when BRAMBLE_ARENA is "1" and BRAMBLE_ARENA_OPEN is
// set. Not built yet: opens nothing.
void open_arena_at_start(shell::Shell& shell);

}  // namespace bramble::arena
