// The bar window (label `team`): opening it at a page, its two commands and
// the watchers that keep it placed (foreign moves, hand drags, monitor
// layout changes).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "bar_place/placement.h"
#include "shell/shell.h"

namespace bramble::bar_place {

// The bar's page names the native side may put into its URL.
bool is_known_bar_page(std::string_view page);

// Shows, focuses and tells an open bar the page; builds it hidden otherwise.
Status open_team_window(shell::Shell& shell, std::string_view page);

// Docks the bar on `dock` with `length` (already checked by the caller).
// Fails with the placement's or the show's error text. While the stage keeps
// the bar hidden for a game round (`hidden_for_round`), a redraw places it but
// does not show it again.
Status team_place(shell::Shell& shell, std::string_view dock, double length, bool hidden_for_round);

// Starts following a drag of the bar by the pointer; may do nothing.
void team_drag(shell::Shell& shell, double grab_x, double grab_y);

// Timing of the watchers, for tests.
struct BarTiming {
  std::chrono::milliseconds move_settle{300};
  std::chrono::milliseconds move_poll{50};
  std::chrono::milliseconds drag_poll{8};
  std::chrono::milliseconds drag_step_limit{1000};
  std::chrono::milliseconds layout_every{2000};
  std::function<std::optional<std::filesystem::path>()> data_dir;  // empty: the app data folder
};
void set_bar_timing(BarTiming timing);

// Flags of a drag in progress, for tests.
bool bar_dragging();
bool drag_thread_running();

}  // namespace bramble::bar_place
