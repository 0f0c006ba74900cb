// The bar window's placement on a monitor's work area and its drag.
#pragma once

#include <string_view>

#include "shell/shell.h"

namespace bramble::bar_place {

// Docks the bar on `dock` with `length` (already checked by the caller).
// Fails with the placement's or the show's error text.
Status team_place(shell::Shell& shell, std::string_view dock, double length);

// Starts following a drag of the bar by the pointer; may do nothing.
void team_drag(shell::Shell& shell, double grab_x, double grab_y);

}  // namespace bramble::bar_place
