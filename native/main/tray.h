// The tray icon and its menu.
#pragma once

#include "main/app.h"

namespace bramble {

// Builds the tray menu and icon; an error ends set-up. Nothing is shown yet:
// the tray has not been built.
Status build_tray(App& app);

}  // namespace bramble
