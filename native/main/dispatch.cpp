#include "main/dispatch.h"

namespace bramble {

shell::CommandReply dispatch_command(App& app, const shell::CommandCall& call) {
  return shell::CommandReply::reject("command " + call.command + " not found");
}

}  // namespace bramble
