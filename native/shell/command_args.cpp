/*
 * Looks up one named argument of a command and checks its JSON kind, giving back a copy of the
 * value or a failure text. Nothing is converted or range-checked.
 */
#include "shell/command_args.h"

namespace bramble::shell {

Result<nlohmann::json> read_command_arg(const CommandCall& call, std::string_view key, ArgType type) {
  auto it = call.args.find(key);
  if (it == call.args.end()) {
    return fail("command " + call.command + " missing required argument " + std::string(key));
  }
  // Stays null when the kind fits or the type is Json. A null sent for Text therefore fails as
  // "expected a string", not as missing.
  const char* expected = nullptr;
  switch (type) {
    case ArgType::Text:
      if (!it->is_string()) expected = "a string";
      break;
    case ArgType::Boolean:
      if (!it->is_boolean()) expected = "a boolean";
      break;
    case ArgType::Number:
      if (!it->is_number()) expected = "a number";
      break;
    case ArgType::Json:
      break;
  }
  if (expected != nullptr) {
    return fail("invalid argument " + std::string(key) + " for command " + call.command + ": expected " + expected);
  }
  return *it;
}

std::string unknown_command_text(std::string_view command) { return "command " + std::string(command) + " not found"; }

}  // namespace bramble::shell
