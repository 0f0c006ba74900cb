// The configuration compiled into the program: identity, the pages' content
// security policy, the grants table and the embedded page bundle.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/bundle_table.h"
#include "shell/shell.h"

namespace bramble {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// One row: a window label (exact) and one app command or one operation of the
// shell's built-in services.
struct CommandGrant {
  std::string label;
  std::string permission;
  std::string set;  // "stage-commands", "team-commands" or "core:<service>"
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<CspDirective> csp;
  bool page_bridge = true;
  bool per_page_policy = true;
  std::optional<std::string> isolation_page;
  std::vector<shell::WebWindowSpec> windows;  // none declared: every window is opened by code
  nlohmann::json plugin_settings = nlohmann::json::object();
  std::string bundle_source;
  std::vector<std::string> installer_icons;
  std::vector<CommandGrant> grants;
  const BundleTable* bundle = nullptr;
  std::optional<shell::RgbaImage> default_window_icon;
};

// Where the streaming service's chat socket would be reached; no page opens it.
inline constexpr std::string_view kChatOrigin = "wss://chat.bramble.invalid";

AppConfig build_app_context();

// The policy text as compiled in: directives in order, "; " between them.
std::string csp_text(const std::vector<CspDirective>& csp);

bool check_command_grant(const AppConfig& config, std::string_view label, std::string_view permission);

// The update facility's settings under "updater", replacing any entry there.
void add_updater_settings(AppConfig& config, std::string_view pubkey);

// The program's own icon, compiled in; none when the build had none.
std::optional<shell::RgbaImage> default_window_icon();

}  // namespace bramble
