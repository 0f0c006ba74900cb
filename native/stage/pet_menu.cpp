/*
 * Turns a pet menu id into an action and carries it out. Parsing checks the id against the roster
 * and the command table, and yields an action whose texts point into those tables, so it can
 * outlive the id it came from. Running it changes the away list, opens the bar through a callback
 * set beforehand, or sends a command to the stage page.
 */
#include "stage/pet_menu.h"

#include <mutex>
#include <thread>

#include "bramble_gen/stage_calls.h"

namespace bramble::stage {
namespace {

std::mutex open_bar_mu;
std::function<void(std::string_view)> open_bar;

}  // namespace

std::span<const PetCommand> pet_command_table(std::string_view kind) {
  for (const auto& k : roster_table::kKinds) {
    if (k.kind == kind) return k.rows;
  }
  return {};
}

std::optional<StageMenuAction> parse_stage_menu_id(std::string_view id) {
  constexpr std::string_view prefix = "stage:";
  if (id.size() < prefix.size() || id.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = id.substr(prefix.size());
  // The first colon splits pet from key, so a pet id cannot contain one, while a key could.
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto pet = find_roster_pet(rest.substr(0, colon));
  if (!pet) return std::nullopt;
  const std::string_view key = rest.substr(colon + 1);
  // The four fixed keys are matched first, so a table row using one of them would never be
  // reached.
  if (key == "out") return StageMenuAction{StageMenuAction::Out, pet->id, {}};
  if (key == "bar") return StageMenuAction{StageMenuAction::Bar, pet->id, {}};
  if (key == "away") return StageMenuAction{StageMenuAction::Away, pet->id, {}};
  if (key == "hide") return StageMenuAction{StageMenuAction::Hide, pet->id, {}};
  for (const auto& row : pet_command_table(pet->kind)) {
    if (row.key == key) return StageMenuAction{StageMenuAction::Word, pet->id, row.word};
  }
  return std::nullopt;
}

void set_open_bar(std::function<void(std::string_view)> open) {
  std::lock_guard lock(open_bar_mu);
  open_bar = std::move(open);
}

void run_stage_menu_action(shell::Shell& shell, const StageMenuAction& action) {
  switch (action.kind) {
    case StageMenuAction::Away:
    case StageMenuAction::Hide:
    case StageMenuAction::Out: {
      const bool was_away = away_list().contains(action.pet);
      // For a pet already away, Hide leaves it away while Out and Away bring it out; for one that
      // is out, Away puts it away.
      const bool away = action.kind == StageMenuAction::Hide  ? true
                        : action.kind == StageMenuAction::Out ? false
                                                              : !was_away;
      set_away(action.pet, away);
      return;
    }
    case StageMenuAction::Bar: {
      std::function<void(std::string_view)> open;
      {
        std::lock_guard lock(open_bar_mu);
        // Copied so that the lock is not held while the callback is used.
        open = open_bar;
      }
      if (!open) return;
      // Posted from a thread of its own, so the bar never opens inside the
      // menu event or command that asked for it.
      try {
        // The detached thread holds shell by reference, so shell must outlive it; open is captured
        // by value.
        std::thread([&shell, open] { shell.run_on_main_thread([open] { open("home"); }); }).detach();
      } catch (const std::system_error&) {
        // Not opening the bar is enough.
      }
      return;
    }
    case StageMenuAction::Word: {
      auto stage = shell.find_window("stage");
      if (!stage) return;
      // Both texts come from the static tables; written as JSON strings all
      // the same, so no text can ever end the call early.
      (void)shell.eval_in_window(*stage, calls::stageCommand(nlohmann::json(std::string(action.pet)).dump(),
                                                             nlohmann::json(std::string(action.word)).dump()));
      return;
    }
  }
}

}  // namespace bramble::stage
