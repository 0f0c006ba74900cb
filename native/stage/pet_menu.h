// Each companion kind's menu commands, the pet menu ids
// "stage:<pet id>:<key>" and what choosing one does.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "stage/roster.h"

namespace bramble::stage {

// A menu row of src/roster.json: the menu key, its text and the command line
// the page receives.
using PetCommand = roster_table::Row;

// The kind's rows in table order; empty for any other kind.
std::span<const PetCommand> pet_command_table(std::string_view kind);

struct StageMenuAction {
  enum Kind { Word = 0, Away = 1, Hide = 2, Out = 3, Bar = 4 };
  Kind kind = Word;
  std::string_view pet;   // the roster's own id text
  std::string_view word;  // Word only: the row's word
  bool operator==(const StageMenuAction&) const = default;
};

std::optional<StageMenuAction> parse_stage_menu_id(std::string_view id);

// Opens the bar at a page; filled in by the bar. Runs on the UI thread.
void set_open_bar(std::function<void(std::string_view page)> open);

// Runs on the UI thread: a word goes to the stage page as a stageCommand call,
// away/hide/out change who is put away, bar opens the bar.
void run_stage_menu_action(shell::Shell& shell, const StageMenuAction& action);

}  // namespace bramble::stage
