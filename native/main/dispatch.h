// The one handler of app commands: reads the arguments in a fixed order,
// checks the calling window, runs the owning module's body.
#pragma once

#include <optional>

#include "main/app.h"

namespace bramble {

// None when the command is not one of ours (the shell then answers with its
// own text).
std::optional<shell::CommandReply> dispatch_command(App& app, const shell::CommandCall& call);

}  // namespace bramble
