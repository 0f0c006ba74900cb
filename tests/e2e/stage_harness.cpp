// The program's stage thread and stage window on a small page of its own that
// logs what it receives: each `log` message of the stage page is printed as
// one "PAGE <text>" line on standard output. Ends after <seconds>.
//
//   bramble_stage_harness <seconds>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "main/app.h"
#include "main/asset.h"
#include "main/dispatch.h"
#include "shell/command_args.h"
#include "stage/stage.h"

extern const bramble::BundleTable bramble_stage_test_bundle;

using bramble::shell::CommandReply;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bramble_stage_harness <seconds>\n");
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  bramble::AppConfig config = bramble::build_app_context();
  config.bundle = &bramble_stage_test_bundle;
  auto made = bramble::shell::make_gtk_shell(bramble::shell_options(config));
  if (!made) {
    std::fprintf(stderr, "no shell: %s\n", made.error().c_str());
    return 1;
  }
  auto& shell = **made;
  bramble::App app{shell, config};
  shell.on_exit_requested(bramble::allow_exit_request);
  shell.register_command_handler([&](const bramble::shell::CommandCall& call) {
    if (call.command == "stage_post" && call.args.value("name", "") == "log" && call.args["v"].is_string()) {
      std::printf("PAGE %s\n", call.args["v"].get<std::string>().c_str());
      std::fflush(stdout);
    }
    auto r = bramble::dispatch_command(app, call);
    return r ? *r : CommandReply::reject(bramble::shell::unknown_command_text(call.command));
  });
  shell.register_setup_hook([&]() -> bramble::Status {
    bramble::stage::spawn_stage_thread(shell);
    return bramble::ok_status();
  });
  std::thread([&shell, seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    shell.exit_app(0);
  }).detach();
  const int code = shell.run_event_loop();
  std::_Exit(code);
}
