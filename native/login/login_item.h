// Start at sign-in. The login item is the value "Bramble" of a small store
// of named values, whose text is the quoted path of the running executable;
// "Quillmote" is the old program's value, only read and deleted.
//
// maintain_login_item, a start-up step, replaces the old value, repairs a
// value whose executable is gone and turns start at sign-in on once by
// default (the marker file autostart-default in the app data folder records
// that). get_autostart and set_autostart are the bodies of the commands of
// the same names. Nothing is cached: every call asks the store.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace bramble::login {

inline constexpr std::string_view kItemName = "Bramble";
inline constexpr std::string_view kOldItemName = "Quillmote";
inline constexpr std::string_view kMarkerName = "autostart-default";
inline constexpr std::string_view kMarkerText = "start at sign-in was turned on by default once\n";

// Named values. Every failure is a short text.
class LoginItemStore {
 public:
  virtual ~LoginItemStore() = default;
  // The value's text; none when there is no such value.
  virtual Result<std::optional<std::string>> query(std::string_view name) = 0;
  // Writes the value, replacing one that exists.
  virtual Status add(std::string_view name, std::string_view text) = 0;
  virtual Status remove(std::string_view name) = 0;
};

// The full path of the running executable (/proc/self/exe).
Result<std::string> current_exe_path();

// The login item's text for an executable: its path as one quoted argument.
std::string quote_exe_path(std::string_view path);
// The executable a login item's text starts; none when there is none
// (an empty text, or a quote that is never closed).
std::optional<std::string> login_item_program(std::string_view text);

struct LoginItemContext {
  LoginItemStore* store = nullptr;
  std::function<Result<std::string>()> exe_path = current_exe_path;
  // Where the marker lives; none when the per-user folders are unknown.
  std::optional<std::filesystem::path> app_data_dir;
  std::ostream* err = nullptr;  // start-up's failure lines
};

// True only when the store answered and holds the login item.
bool query_autostart(LoginItemStore& store);
Status set_autostart_registry(const LoginItemContext& context, bool on);
void maintain_login_item(const LoginItemContext& context);

// The same on this user's XDG autostart folder, the running executable, the
// app data folder and standard error. These are what start-up and the
// commands call.
void maintain_login_item();
Result<bool> get_autostart();  // never fails: anything in the way answers false
Status set_autostart(bool on);

}  // namespace bramble::login
