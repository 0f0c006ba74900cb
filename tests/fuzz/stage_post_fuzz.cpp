// Fuzzes what a stage page can post: the whole bridge message as the page
// sends it (the JSON read with its depth limit, every op, the event bus) and,
// through it, stage_post's argument reader and every message body. A refused
// message must leave the stage records as they were.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/command_args.h"
#include "shell/fake.h"
#include "stage/messages.h"
#include "stage/roster.h"
#include "stage/state.h"

using namespace bramble;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Log lines go to the run's own folder (run.sh names it).
  if (const char* logs = std::getenv("BRAMBLE_FUZZ_LOGS")) setenv("LOCALAPPDATA", logs, 1);
  return 0;
}

namespace {

shell::CommandReply stage_post(shell::Shell& shell, const shell::CommandCall& call) {
  if (call.command != "stage_post") return shell::CommandReply::reject("unknown command");
  auto name = shell::read_command_arg(call, "name", shell::ArgType::Text);
  if (!name) return shell::CommandReply::reject(name.error());
  auto v = shell::read_command_arg(call, "v", shell::ArgType::Json);
  if (!v) return shell::CommandReply::reject(v.error());
  if (auto err = stage::handle_stage_post(shell, name->get_ref<const std::string&>(), *v)) {
    return shell::CommandReply::reject(*err);
  }
  return shell::CommandReply::resolve(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A shell per input: it keeps every emitted event.
  shell::ShellOptions options;
  options.check_command_grant = [](std::string_view, std::string_view) { return true; };
  shell::FakeShell shell{options};
  shell::WebWindowSpec spec;
  spec.label = "stage";
  spec.page = "stage.html";
  auto window = shell.open_web_window(spec);
  if (!window) std::abort();
  shell.register_command_handler([&shell](const shell::CommandCall& call) { return stage_post(shell, call); });

  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto state_before = stage::stage_state().copy();
  const auto lease_before = stage::tag_lease().copy();
  const auto away_before = stage::away_list().copy();
  const auto reply = shell.simulate_page_message(*window, text);
  if (!reply.ok) {
    if (!(stage::stage_state().copy() == state_before) || !(stage::tag_lease().copy() == lease_before) ||
        stage::away_list().copy() != away_before) {
      std::abort();  // a refused message changed something
    }
  }
  return 0;
}
