// The body of the stage page's one command, stage_post {name, v}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/shell.h"
#include "stage/state.h"

namespace bramble::stage {

// None on success (the call answers null), else the message's usage text.
// Runs on the UI thread.
std::optional<std::string> handle_stage_post(shell::Shell& shell, std::string_view name, const nlohmann::json& v);

// The lease message `tag` at stage time t: [1, n] starts or renews, [0]
// releases. None on success, else its usage text; a refusal changes nothing.
std::optional<std::string> apply_tag(TagLease& lease, const nlohmann::json& v, std::uint64_t t);

}  // namespace bramble::stage
