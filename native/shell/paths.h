// Per-user folders of the program. The roaming root is APPDATA when set, else
// $XDG_CONFIG_HOME, else ~/.config; the local root is LOCALAPPDATA when set,
// else $XDG_DATA_HOME, else ~/.local/share. Every module asks here.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace bramble::shell {

inline constexpr std::string_view kAppIdentifier = "com.bramble.app";

// None when neither the variables nor HOME give an absolute folder.
std::optional<std::filesystem::path> roaming_root();
std::optional<std::filesystem::path> local_root();

// <roaming>/com.bramble.app
std::optional<std::filesystem::path> app_data_dir();
// <local>/com.bramble.app/logs
std::optional<std::filesystem::path> app_log_dir();
// <local>/com.bramble.app/webview: the one persistent web store.
std::optional<std::filesystem::path> web_view_profile_dir();

}  // namespace bramble::shell
