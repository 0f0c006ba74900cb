// Drives the real gtk shell on a small bundle of its own and checks what only
// a real web view can show: the page policy (a hashed inline script runs, a
// tampered one does not, the style nonce applies) and the one local store
// shared by every window and kept across starts.
//
//   bramble_shell_harness policy
//   bramble_shell_harness store-write <token>   (writes in one window, reads in another)
//   bramble_shell_harness store-read <token>    (a later start reads it back)
//   bramble_shell_harness grants                (the stage window's commands)
//   bramble_shell_harness random                (prints a page's first draws of
//       Math.random; with a page seed, checks a frame of it draws the same)
//   bramble_shell_harness navigation            (a link, a form, a meta refresh and
//       a script that lead to outside or file pages leave each window where it was)
//   bramble_shell_harness show <label> <page> <seconds> [width height [script]]
//       opens a page of the program's own bundle with the real grants and
//       commands, for a look or a screenshot, and ends after <seconds>; with
//       a script file, it runs in the page once loaded, and each of the
//       page's "report" calls prints one line "REPORT <json>" (benchmarks)
//
// Prints one "PASS name" or "FAIL name: why" line per check; exit code 0 when
// all passed.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main/app.h"
#include "main/asset.h"
#include "main/dispatch.h"
#include "shell/bridge.h"
#include "shell/command_args.h"
#include "stage/stage_csp.h"

extern const bramble::BundleTable bramble_test_bundle;

using bramble::shell::CommandReply;
using nlohmann::json;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bramble_shell_harness policy|store-write T|store-read T\n");
    return 2;
  }
  const std::string scenario = argv[1];
  const std::string token = argc > 2 ? argv[2] : "";

  bramble::AppConfig config = bramble::build_app_context();
  const bool show = scenario == "show";
  if (!show) config.bundle = &bramble_test_bundle;
  const std::vector<std::pair<std::string, std::string>> leavers = {
      {"nav-link", "nav.html?link"}, {"nav-form", "nav.html?form"}, {"nav-file", "nav.html?file"},
      {"nav-refresh", "refresh.html"}};
  for (const char* label : {"good", "tampered", "writer", "reader", "stage", "random"}) config.grants.push_back({label, "report", "test"});
  std::string driver;
  if (show && argc >= 8) {
    std::ifstream in(argv[7]);
    std::stringstream text;
    text << in.rdbuf();
    driver = text.str();
    if (driver.empty()) {
      std::fprintf(stderr, "FAIL no script in %s\n", argv[7]);
      return 2;
    }
    config.grants.push_back({argv[2], "report", "test"});
  }
  for (const auto& [label, page] : leavers) config.grants.push_back({label, "report", "test"});

  auto made = bramble::shell::make_gtk_shell(bramble::shell_options(config));
  if (!made) {
    std::fprintf(stderr, "FAIL shell: %s\n", made.error().c_str());
    return 1;
  }
  auto& shell = **made;
  bramble::App app{shell, config};
  shell.on_exit_requested([](std::optional<int> code) { return code.has_value(); });

  std::map<std::string, json> reports;
  int failures = 0;
  auto check = [&](const std::string& name, bool ok, const std::string& why) {
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), ok ? "" : ": ", ok ? "" : why.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
  };

  std::map<std::string, int> expected = {{"policy", 2}, {"store-write", 2}, {"store-read", 1}, {"grants", 1}, {"random", 1}, {"navigation", 4}};
  auto finish_when_done = [&] {
    if (static_cast<int>(reports.size()) < expected[scenario]) return;
    if (scenario == "policy") {
      const json& good = reports["good:hashed-script-ran"];
      check("hashed inline script runs", good.value("ok", false), good.dump());
      check("style nonce applies", good.value("styled", false), good.dump());
      const json& bad = reports["tampered:tampered"];
      check("tampered inline script is blocked", bad.value("ran", "") == "no", bad.dump());
    } else if (scenario == "grants") {
      const json& g = reports["stage:grants"];
      check("stage_post from the stage resolves", g["post"].value("ok", false) && g["post"]["value"].is_null(),
            g.dump());
      check("stage_state from the stage is refused by the grants",
            !g["state"].value("ok", true) && g["state"].value("error", "") == "not allowed: stage_state", g.dump());
      check("a bad stage message is answered with its usage",
            !g["bad"].value("ok", true) && g["bad"].value("error", "") == "a yes or no", g.dump());
    } else if (scenario == "random") {
      const json& r = reports["random:random"];
      std::printf("DRAWS %s\n", r["top"].dump().c_str());
      check("four draws", r["top"].size() == 4 && r["frame"].size() == 4, r.dump());
      if (std::getenv(bramble::shell::kPageSeedVariable) != nullptr) {
        check("a frame draws what its page draws", r["top"] == r["frame"], r.dump());
      }
    } else if (scenario == "navigation") {
      for (const auto& [label, page] : leavers) {
        const json& r = reports[label + ":still"];
        check(label + " stays on its page", r.value("href", "") == "bramble://localhost/" + page, r.dump());
      }
    } else if (scenario == "store-write") {
      check("reader window sees the writer's value", reports["reader:read"].value("value", json()) == token,
            reports["reader:read"].dump());
    } else {
      check("value kept across starts", reports["reader:read"].value("value", json()) == token,
            reports["reader:read"].dump());
    }
    shell.exit_app(failures == 0 ? 0 : 1);
  };

  shell.register_command_handler([&](const bramble::shell::CommandCall& call) {
    if (call.command != "report") {
      auto r = bramble::dispatch_command(app, call);
      return r ? *r : CommandReply::reject(bramble::shell::unknown_command_text(call.command));
    }
    reports[call.label + ":" + call.args.value("name", "")] = call.args;
    if (scenario == "store-write" && call.label == "writer") {
      bramble::shell::WebWindowSpec reader{"reader", "store.html?read", "reader", 320, 200};
      if (auto r = shell.open_web_window(reader); !r) check("open reader", false, r.error());
    }
    shell.run_on_main_thread(finish_when_done);
    return CommandReply::resolve(nullptr);
  });

  // One byte of the served script changes after its hash was taken.
  shell.on_resource_response("tampered", [](std::string_view path, bramble::shell::AssetResponse& r) {
    if (path != "/tampered.html") return;
    auto at = r.body.find("'yes'");
    if (at != std::string::npos) r.body[at + 3] = 'z';
  });
  shell.on_page_load("tampered", [&](bramble::shell::WindowId id, std::string_view) {
    (void)shell.eval_in_window(id,
                               "window.__SHELL__.invoke('report', {name: 'tampered', ran: "
                               "document.documentElement.dataset.ran || 'no'});");
  });

  if (show) {
    if (argc < 5) return 2;
    shell.register_command_handler([&](const bramble::shell::CommandCall& call) {
      if (!driver.empty() && call.command == "report") {
        std::printf("REPORT %s\n", call.args.dump().c_str());
        std::fflush(stdout);
        return CommandReply::resolve(nullptr);
      }
      auto r = bramble::dispatch_command(app, call);
      return r ? *r : CommandReply::reject(bramble::shell::unknown_command_text(call.command));
    });
    if (!driver.empty()) {
      // The policy of the stage's web view, as a companion page has in its frame.
      shell.on_resource_response(argv[2], [](std::string_view, bramble::shell::AssetResponse& r) { bramble::stage::stage_csp_hook(r); });
      shell.on_page_load(argv[2], [&shell, &driver](bramble::shell::WindowId id, std::string_view) {
        (void)shell.eval_in_window(id, driver);
      });
    }
    shell.register_setup_hook([&]() -> bramble::Status {
      bramble::shell::WebWindowSpec spec{argv[2], argv[3], argv[2]};
      if (argc >= 7) {
        spec.width = std::atoi(argv[5]);
        spec.height = std::atoi(argv[6]);
      }
      auto r = shell.open_web_window(spec);
      if (!r) return bramble::fail(r.error());
      return bramble::ok_status();
    });
    const int seconds = std::atoi(argv[4]);
    std::thread([&shell, seconds] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      shell.exit_app(0);
    }).detach();
    const int code = shell.run_event_loop();
    std::_Exit(code);
  }

  shell.register_setup_hook([&]() -> bramble::Status {
    auto open = [&](const char* label, std::string page) {
      bramble::shell::WebWindowSpec spec{label, std::move(page), label, 320, 200};
      if (auto r = shell.open_web_window(spec); !r) check(std::string("open ") + label, false, r.error());
    };
    if (scenario == "policy") {
      open("good", "good.html");
      open("tampered", "tampered.html");
    } else if (scenario == "grants") {
      open("stage", "grants.html");
    } else if (scenario == "random") {
      open("random", "random.html");
    } else if (scenario == "navigation") {
      for (const auto& [label, page] : leavers) {
        bramble::shell::WebWindowSpec spec{label, page, label, 320, 200};
        auto r = shell.open_web_window(spec);
        if (!r) {
          check("open " + label, false, r.error());
          continue;
        }
        // Long enough for each try to have led somewhere; a window on an
        // outside page could not answer.
        std::thread([&shell, id = *r] {
          std::this_thread::sleep_for(std::chrono::seconds(4));
          shell.run_on_main_thread([&shell, id] {
            (void)shell.eval_in_window(id, "window.__SHELL__.invoke('report', {name: 'still', href: location.href});");
          });
        }).detach();
      }
    } else if (scenario == "store-write") {
      open("writer", "store.html?write=" + token);
    } else {
      open("reader", "store.html?read");
    }
    return bramble::ok_status();
  });

  std::thread([&shell] {
    std::this_thread::sleep_for(std::chrono::seconds(40));
    std::printf("FAIL timed out\n");
    std::fflush(stdout);
    shell.exit_app(3);
  }).detach();
  const int code = shell.run_event_loop();
  std::fflush(stdout);
  std::_Exit(code);
}
