// The page bridge as both backends share it: the messages a page posts through
// `__SHELL__`, the origin and grant checks, the built-in services (app
// information, the event bus, closing its own window) and the hand-over of app
// commands to the registered handler. Backends only carry the text.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace bramble::shell {

// Permission names of the built-in services in the grants table.
namespace service {
inline constexpr std::string_view kAppName = "app:name";
inline constexpr std::string_view kAppVersion = "app:version";
inline constexpr std::string_view kAppIdentifier = "app:identifier";
inline constexpr std::string_view kEventListen = "event:listen";
inline constexpr std::string_view kEventUnlisten = "event:unlisten";
inline constexpr std::string_view kEventEmit = "event:emit";
inline constexpr std::string_view kEventEmitTo = "event:emit_to";
inline constexpr std::string_view kWindowClose = "window:close";
inline constexpr std::string_view kWindowViews = "window:views";
}  // namespace service

// The shell's own texts.
std::string not_allowed_text(std::string_view what);
inline constexpr std::string_view kNotFromAppOrigin = "not allowed: the page is not from the app";

// The script the shell puts at the start of every app page (top frame).
const std::string& page_bridge_script();

// Test runs fix the pages' randomness: with this variable set, every frame of
// an app page starts with a Math.random that draws from a generator seeded by
// its value, the same sequence in every run and every document.
inline constexpr const char* kPageSeedVariable = "BRAMBLE_PAGE_SEED";
// That script for a seed text; none for an unset or empty one.
std::optional<std::string> seeded_random_script(const char* seed);

// The list of a `views` call: at most kMaxChildViews entries, each with a
// name (1 to 64 characters), finite x, y and a width and height of 1 to
// 16384 (rounded to whole pixels), and a boolean input; anything else is
// refused with a short text.
inline constexpr std::size_t kMaxChildViews = 16;
// The name of the child view a page opens on `url`: its query's `view`
// value (letters, digits and - _ . ~, at most 64), or empty for none.
std::string child_view_name(std::string_view url);
Result<std::vector<ChildView>> child_views_of(const nlohmann::json& list);

// Call of a page-side event handler, for eval in a listening window.
std::string event_delivery_script(std::string_view name, const nlohmann::json& payload);

class Bridge {
 public:
  Bridge(Shell& shell, const ShellOptions& options);

  void set_command_handler(std::function<CommandReply(const CommandCall&)> handler);

  // One posted message from the page of `window` (label, current URL).
  // Runs on the UI thread.
  CommandReply handle(WindowId window, std::string_view label, std::string_view page_url,
                      std::string_view message);

  // Windows that listen to `name`, optionally only those of one label.
  std::vector<WindowId> listeners(std::string_view name,
                                  const std::optional<std::string>& target_label) const;
  void forget_window(WindowId window);

 private:
  bool granted(std::string_view label, std::string_view permission) const;

  Shell& shell_;
  const ShellOptions& options_;
  std::function<CommandReply(const CommandCall&)> handler_;
  mutable std::mutex mu_;
  // window -> (label, events it listens to)
  std::map<WindowId, std::pair<std::string, std::set<std::string, std::less<>>>> listening_;
};

}  // namespace bramble::shell
