// Reading a command's arguments by key and type; the failure text is the
// shell's own and names the argument and the command.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace bramble::shell {

enum class ArgType { Text, Boolean, Number, Json };

// Json takes any value, null included, but the key must be present.
Result<nlohmann::json> read_command_arg(const CommandCall& call, std::string_view key, ArgType type);

// The caller's window label.
inline const std::string& command_caller_label(const CommandCall& call) { return call.label; }

// The shell's answer to a command no handler knows.
std::string unknown_command_text(std::string_view command);

}  // namespace bramble::shell
