#include "bar_place/bar_place.h"

namespace bramble::bar_place {

// The bar window is not built yet: there is nothing to place or drag.
Status team_place(shell::Shell& shell, std::string_view, double) {
  if (!shell.find_window("team")) return fail("no bar window");
  return fail("the bar cannot be placed yet");
}

void team_drag(shell::Shell&, double, double) {}

}  // namespace bramble::bar_place
