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

// The per-user runtime folder: $XDG_RUNTIME_DIR when it is an absolute
// folder of ours that no one else may enter, else the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), as GLib falls back. None without either.
std::optional<std::filesystem::path> user_runtime_dir();

}  // namespace bramble::shell
