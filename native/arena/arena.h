// The arena window: the environment switch, opening the one window, the
// navigation guard and the widened content policy of its responses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "shell/shell.h"

namespace bramble::arena {

// Read from the environment every time.
bool arena_enabled();   // false only for BRAMBLE_ARENA=0
bool arena_dev_mode();  // true only for BRAMBLE_ARENA=1

// 1 to 200 of A-Z a-z 0-9 = & _ . -
bool is_valid_arena_query(std::string_view query);

// The policy value with the arena server, blob: and the model decoder's
// WebAssembly let in; none when the value is not one to touch.
std::optional<std::string> widen_arena_csp(std::string_view csp);
void arena_csp_hook(shell::AssetResponse& response);

// Restores, shows and focuses the arena window, or opens it at the page with
// the query (an invalid query is dropped). Fails with "arena is off" or the
// shell's text.
Status open_arena_window(shell::Shell& shell, std::optional<std::string_view> query = std::nullopt);

// Development mode only: opens the window with BRAMBLE_ARENA_OPEN as its query.
void open_arena_at_start(shell::Shell& shell);

}  // namespace bramble::arena
