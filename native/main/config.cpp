/*
 * Puts together the configuration from values written here and two objects linked in from
 * elsewhere, the page bundle and the icon pixels. build_app_context fills one AppConfig with them.
 * The policy stays a list of directives, so that it can be extended for a page before csp_text
 * turns it into header text. The grants are flat rows of window label and permission, which
 * check_command_grant searches. add_updater_settings is a separate step on a configuration that
 * already exists.
 */
#include "main/config.h"

#include <algorithm>

// A const object is private to its file unless declared extern. For the icon, the _end symbol
// marks the byte after the last pixel, so subtracting the two gives the size.
extern const bramble::BundleTable bramble_app_bundle;
extern "C" const unsigned char bramble_app_icon_rgba[];
extern "C" const unsigned char bramble_app_icon_rgba_end[];

namespace bramble {
namespace {

const char* const kStageCommands[] = {"stage_post"};
const char* const kTeamCommands[] = {"get_autostart", "set_autostart", "stage_away",
                                     "stage_state",   "team_drag",     "team_place"};

// The built-in services granted to the bar, operation by operation. The
// bridge serves only what the bar uses (app information, the event bus,
// closing its own window); the other rows grant nothing that exists.
struct ServiceOps {
  const char* service;
  std::vector<const char*> ops;
};

// The list is built on the first call and lives until exit, so the returned reference stays valid.
const std::vector<ServiceOps>& team_services() {
  static const std::vector<ServiceOps> rows = {
      {"app",
       {"app:name", "app:version", "app:identifier", "app:bundle_type", "app:shell_version", "app:multiwindow",
        "app:listen", "app:unlisten"}},
      {"event", {"event:listen", "event:unlisten", "event:emit", "event:emit_to"}},
      {"image", {"image:from_bytes", "image:from_path", "image:from_rgba", "image:rgba", "image:size"}},
      {"menu",
       {"menu:new", "menu:default", "menu:get", "menu:append", "menu:prepend", "menu:insert", "menu:remove",
        "menu:remove_at", "menu:items", "menu:popup", "menu:text", "menu:set_text", "menu:is_enabled",
        "menu:set_enabled", "menu:is_checked", "menu:set_checked", "menu:set_icon", "menu:set_accelerator",
        "menu:set_as_app_menu", "menu:set_as_window_menu", "menu:set_as_windows_menu", "menu:set_as_help_menu"}},
      {"path",
       {"path:resolve_directory", "path:resolve", "path:normalize", "path:join", "path:is_absolute",
        "path:basename", "path:dirname", "path:extname"}},
      {"resources", {"resources:close"}},
      {"tray",
       {"tray:new", "tray:get_by_id", "tray:remove_by_id", "tray:set_icon", "tray:set_icon_as_template",
        "tray:set_menu", "tray:set_title", "tray:set_tooltip", "tray:set_visible",
        "tray:set_show_menu_on_left_click", "tray:set_temp_dir_path"}},
      {"webview", {"webview:list", "webview:position", "webview:size", "webview:toggle_devtools"}},
      {"window",
       {"window:list", "window:available_monitors", "window:current_monitor", "window:primary_monitor",
        "window:monitor_from_point", "window:cursor_position", "window:inner_position", "window:outer_position",
        "window:inner_size", "window:outer_size", "window:scale_factor", "window:theme", "window:title",
        "window:activity_name", "window:scene_identifier", "window:is_always_on_top", "window:is_closable",
        "window:is_decorated", "window:is_enabled", "window:is_focused", "window:is_fullscreen",
        "window:is_maximizable", "window:is_maximized", "window:is_minimizable", "window:is_minimized",
        "window:is_resizable", "window:is_visible", "window:toggle_maximize", "window:close",
        "window:set_always_on_top", "window:set_ignore_cursor_events", "window:set_position",
        "window:set_size"}},
  };
  return rows;
}

// Labels are matched exactly, so a permission that both windows need takes two rows. A command
// without a row here is not granted, even if dispatch_command has a branch for it.
std::vector<CommandGrant> grants_table() {
  std::vector<CommandGrant> rows;
  for (const char* c : kStageCommands) rows.push_back({"stage", c, "stage-commands"});
  // The stage places the companions' views; no other built-in service.
  rows.push_back({"stage", "window:views", "stage-commands"});
  for (const char* c : kTeamCommands) rows.push_back({"team", c, "team-commands"});
  // Each operation becomes its own row: the five of "image" give five rows for the team window,
  // all with the set "core:image".
  for (const auto& s : team_services()) {
    for (const char* op : s.ops) rows.push_back({"team", op, std::string("core:") + s.service});
  }
  return rows;
}

}  // namespace

// An empty out marks the first directive, which gets no separator. Two directives come out as:
// default-src 'self'; style-src 'self' 'unsafe-inline'. Names and sources go in as they are, so a
// semicolon in one would start a new directive.
std::string csp_text(const std::vector<CspDirective>& csp) {
  std::string out;
  for (const auto& d : csp) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

AppConfig build_app_context() {
  AppConfig c;
  c.product_name = "Bramble";
  c.version = "0.7.25";
  c.identifier = "com.bramble.app";
  // The bridge reaches native code through the web view's message handlers,
  // not through a URL, so connect-src names no ipc sources.
  c.csp = {
      {"default-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:"}},
      {"connect-src", {"'self'", std::string(kChatOrigin)}},
  };
  c.bundle_source = "../dist";
  c.installer_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.ico"};
  c.grants = grants_table();
  // Only the address is kept; the bundle is a global and outlives the configuration and its
  // copies.
  c.bundle = &bramble_app_bundle;
  c.default_window_icon = default_window_icon();
  return c;
}

// Label and permission must match in the same row; set is not looked at. An empty table or an
// unknown label gives false.
bool check_command_grant(const AppConfig& config, std::string_view label, std::string_view permission) {
  return std::any_of(config.grants.begin(), config.grants.end(), [&](const CommandGrant& g) {
    return g.label == label && g.permission == permission;
  });
}

// The key is copied, so the caller's text need not outlive the call. Other entries of
// plugin_settings are kept.
void add_updater_settings(AppConfig& config, std::string_view pubkey) {
  // nlohmann's object keeps its keys sorted.
  config.plugin_settings["updater"] = nlohmann::json{
      {"pubkey", std::string(pubkey)},
      {"requireSignedVersion", true},
      {"windows", {{"installMode", "quiet"}}},
  };
}

std::optional<shell::RgbaImage> default_window_icon() {
  // There is no large-icon metric on X11; 32 is the size the icon is built at.
  constexpr int kSize = 32;
  const size_t bytes = static_cast<size_t>(bramble_app_icon_rgba_end - bramble_app_icon_rgba);
  // 32 * 32 pixels of four bytes make 4096 bytes. Any other length, zero included, yields no icon
  // rather than a misread image.
  if (bytes != static_cast<size_t>(kSize) * kSize * 4) return std::nullopt;
  return shell::RgbaImage{kSize, kSize, {bramble_app_icon_rgba, bramble_app_icon_rgba_end}};
}

}  // namespace bramble
