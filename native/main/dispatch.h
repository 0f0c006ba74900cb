// The one handler of app commands.
#pragma once

#include "main/app.h"

namespace bramble {

shell::CommandReply dispatch_command(App& app, const shell::CommandCall& call);

}  // namespace bramble
