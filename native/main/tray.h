// The tray icon and its menu.
#pragma once

#include <string_view>

#include "main/app.h"

namespace bramble {

inline constexpr std::string_view kTrayTooltip =
    "Bramble: Desktop Companions that live on your screen. Collect your Brambles.";

// Builds the menu and the icon once; the first failure ends set-up. Also
// lets put-away changes retitle the companions' tray items and the pet menus
// open the bar.
Status build_tray(App& app);

// Every chosen item, on the UI thread.
void on_tray_menu_event(App& app, std::string_view id);

}  // namespace bramble
