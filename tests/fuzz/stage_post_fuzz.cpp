// Fuzzes what a page can send to stage_post: the argument reader and every
// message body. A refused message must leave the stage records as they were.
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
  // Log lines go to a scratch folder.
  setenv("LOCALAPPDATA", "/tmp/bramble-fuzz-logs", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static shell::FakeShell shell{shell::ShellOptions{}};
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto args = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!args.is_object()) return 0;
  shell::CommandCall call{"stage_post", args, "stage", 1};
  auto name = shell::read_command_arg(call, "name", shell::ArgType::Text);
  auto v = shell::read_command_arg(call, "v", shell::ArgType::Json);
  if (!name || !v) return 0;

  const auto state_before = stage::stage_state().copy();
  const auto lease_before = stage::tag_lease().copy();
  const auto away_before = stage::away_list().copy();
  auto err = stage::handle_stage_post(shell, name->get_ref<const std::string&>(), *v);
  if (err) {
    if (!(stage::stage_state().copy() == state_before) || !(stage::tag_lease().copy() == lease_before) ||
        stage::away_list().copy() != away_before) {
      std::abort();  // a refused message changed something
    }
  }
  return 0;
}
