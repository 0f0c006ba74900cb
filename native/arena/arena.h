// The arena window: the environment switch, opening the one window, the
// navigation guard and the widened content policy of its responses.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

// ---- the golden self-test (development mode, BRAMBLE_ARENA_GOLDEN) ----

inline constexpr std::string_view kGoldenTitlePrefix = "arena-golden:";
// The web view keeps only the first 1000 characters of a title, so a longer
// report comes in pieces: each but the last titled with this prefix.
inline constexpr std::string_view kGoldenPiecePrefix = "arena-golden+";

// The script that replays the fixture in the page and reports through the
// title. The fixture goes in as a JSON string literal read by JSON.parse, so
// whatever the file holds stays data.
std::string arena_golden_script(const nlohmann::json& fixture);

// One window's self-test: the fixture and whether it was handed over.
struct GoldenRun {
  nlohmann::json fixture;
  std::atomic<bool> done{false};  // its report came
  std::string pieces;  // of a report still coming; UI thread only

  // The whole report title once its last piece came; none before, and none
  // for the page's own titles.
  std::optional<std::string> take_title(std::string_view title);
};

// On a finished load, until a report came: evaluates the script.
void arena_golden_inject(shell::Shell& shell, shell::WindowId window, GoldenRun& run);

// The report a title carries (after the prefix), as it is written: a record
// as the page sent it, else ok false with the reason.
nlohmann::ordered_json arena_golden_report(std::string_view text);

// For each new title: a report title is written, with `reopen`, to
// arena-golden-result.json in the app data folder, and the title put back.
void arena_golden_collect(shell::Shell& shell, shell::WindowId window, std::string_view title);

}  // namespace bramble::arena
