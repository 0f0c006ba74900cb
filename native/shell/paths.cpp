/*
 * Builds per-user folder paths from environment variables, read anew on each call, without
 * creating the folders. The first variable that holds an absolute path decides the root; the
 * program's own subfolders are joined under it, and a missing root is passed on as nullopt.
 */
#include "shell/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace bramble::shell {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset, so the caller goes on to its next candidate.
  if (v == nullptr || *v == '\0') return std::nullopt;
  std::filesystem::path p(v);
  // A relative value would make the folder depend on the working directory.
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> root(const char* windows_name, const char* xdg_name,
                                          const char* home_suffix) {
  if (auto p = absolute_env(windows_name)) return p;
  if (auto p = absolute_env(xdg_name)) return p;
  // Only HOME gets the suffix: HOME=/home/u alone gives /home/u/.config as the roaming root, while
  // XDG_CONFIG_HOME=/cfg gives /cfg itself.
  if (auto home = absolute_env("HOME")) return *home / home_suffix;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_root() {
  return root("APPDATA", "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> local_root() {
  return root("LOCALAPPDATA", "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> app_data_dir() {
  auto r = roaming_root();
  if (!r) return std::nullopt;
  return *r / kAppIdentifier;
}

std::optional<std::filesystem::path> app_log_dir() {
  auto r = local_root();
  if (!r) return std::nullopt;
  return *r / kAppIdentifier / "logs";
}

std::optional<std::filesystem::path> web_view_profile_dir() {
  auto r = local_root();
  if (!r) return std::nullopt;
  return *r / kAppIdentifier / "webview";
}

std::optional<std::filesystem::path> user_runtime_dir() {
  if (auto p = absolute_env("XDG_RUNTIME_DIR")) {
    struct stat st {};
    // Any group or other permission bit rejects the folder: mode 0700 passes, while 0750 leaves
    // 050 after the mask and falls through to the cache folder.
    if (stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0)
      return p;
  }
  if (auto p = absolute_env("XDG_CACHE_HOME")) return p;
  if (auto home = absolute_env("HOME")) return *home / ".cache";
  return std::nullopt;
}

}  // namespace bramble::shell
