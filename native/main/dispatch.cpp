/*
 * Runs one app command by name and returns the reply for the shell. A branch reads its typed
 * arguments, calls into the stage, bar or login code, and turns the outcome into a resolve or a
 * reject with a text. Where a branch checks the calling window, it does so after reading the
 * arguments, so a bad argument is reported before a wrong caller. An unknown name gives no reply
 * at all, which is not the same as a reject.
 */
#include "main/dispatch.h"

#include <cmath>

#include "bar_place/bar_place.h"
#include "login/login_item.h"
#include "shell/command_args.h"
#include "stage/messages.h"
#include "stage/roster.h"
#include "stage/stage.h"

namespace bramble {
namespace {

using shell::ArgType;
using shell::CommandReply;
using shell::read_command_arg;

constexpr std::string_view kNotNow = "not now";

bool caller_is(const shell::CommandCall& call, std::string_view label) {
  return shell::command_caller_label(call) == label;
}

}  // namespace

std::optional<CommandReply> dispatch_command(App& app, const shell::CommandCall& call) {
  const std::string& name = call.command;
  // Arguments first, in the table's order; the caller check comes after them.
#define READ(var, key, type)                                                 \
  auto var = read_command_arg(call, key, type);                              \
  if (!var) return CommandReply::reject(var.error());

  if (name == "stage_post") {
    // READ returns from dispatch_command on a bad argument, so the lines after it may dereference
    // the value.
    READ(msg, "name", ArgType::Text)
    READ(v, "v", ArgType::Json)
    if (!caller_is(call, "stage")) return CommandReply::reject(std::string(kNotNow));
    // get_ref throws if the value is not a string, so it depends on the argument having been read
    // as Text.
    if (auto err = stage::handle_stage_post(app.shell, msg->get_ref<const std::string&>(), *v)) {
      return CommandReply::reject(*err);
    }
    return CommandReply::resolve(nullptr);
  }
  // A quick filter before the comparisons below, whose names run from 9 characters (team_drag) to
  // 13 (get_autostart). A new command shorter than 8 or longer than 15 would never reach its
  // branch.
  if (name.size() < 8 || name.size() > 15) return std::nullopt;

  if (name == "stage_state") {
    if (!caller_is(call, "team")) return CommandReply::reject(std::string(kNotNow));
    return CommandReply::resolve(stage::stage_state_reply());
  }
  if (name == "stage_away") {
    READ(id, "id", ArgType::Text)
    READ(away, "away", ArgType::Boolean)
    if (!caller_is(call, "team")) return CommandReply::reject(std::string(kNotNow));
    auto pet = stage::find_roster_pet(id->get_ref<const std::string&>());
    if (!pet) return CommandReply::reject("not one of ours");
    stage::set_away(pet->id, away->get<bool>());
    return CommandReply::resolve(stage::stage_state_reply());
  }
  if (name == "team_place") {
    READ(dock, "dock", ArgType::Text)
    READ(length, "length", ArgType::Number)
    if (!caller_is(call, "team")) return CommandReply::reject(std::string(kNotNow));
    const std::string& d = dock->get_ref<const std::string&>();
    const double len = length->get<double>();
    const bool dock_ok = d == "left" || d == "right" || d == "top" || d == "bottom";
    // NaN would pass both range comparisons, so isfinite has to catch it. The ends 280 and 682 are
    // allowed.
    if (!dock_ok || !std::isfinite(len) || len < 280 || len > 682) return CommandReply::reject(std::string(kNotNow));
    // A redraw while the stage keeps the bar hidden for a round leaves it so.
    const bool round = stage::team_hidden_by_stage.load();
    if (auto st = bar_place::team_place(app.shell, d, len, round); !st) return CommandReply::reject(st.error());
    return CommandReply::resolve(nullptr);
  }
  if (name == "team_drag") {
    READ(gx, "grabX", ArgType::Number)
    READ(gy, "grabY", ArgType::Number)
    bar_place::team_drag(app.shell, gx->get<double>(), gy->get<double>());
    return CommandReply::resolve(nullptr);
  }
  if (name == "get_autostart") {
    auto on = login::get_autostart();
    // A failed query is answered as off, not as an error.
    return CommandReply::resolve(on.ok() && *on);
  }
  if (name == "set_autostart") {
    READ(on, "on", ArgType::Boolean)
    if (auto st = login::set_autostart(on->get<bool>()); !st) return CommandReply::reject(st.error());
    return CommandReply::resolve(nullptr);
  }
#undef READ
  return std::nullopt;
}

}  // namespace bramble
