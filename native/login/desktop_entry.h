// The login item store on Linux: the XDG autostart folder. Value "Bramble" is
// the file Bramble.desktop, "Quillmote" is Quillmote.desktop; a value's text
// is the entry's Exec command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "login/login_item.h"

namespace bramble::login {

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; none without either.
std::optional<std::filesystem::path> autostart_folder();

// The Exec form of one argument: in double quotes, with ", `, $ and \ behind
// a backslash and % doubled, so no path can add arguments or field codes.
std::string quote_exec_argument(std::string_view arg);
// The first argument of an Exec command line, unquoted; none when the line
// is empty or a quote is never closed.
std::optional<std::string> first_exec_argument(std::string_view exec);

// A string value as a .desktop file writes it (\\, \n, \t, \r) and back.
std::string escape_entry_value(std::string_view value);
std::string unescape_entry_value(std::string_view value);

// The whole file written for a value.
std::string desktop_entry_text(std::string_view name, std::string_view exec);
// The Exec line of a file's [Desktop Entry] group; none when the file has no
// such line or the entry is switched off (Hidden=true,
// X-GNOME-Autostart-enabled=false).
std::optional<std::string> parse_desktop_entry(std::string_view file);

class XdgAutostartStore final : public LoginItemStore {
 public:
  // None: every operation fails ("no autostart folder").
  explicit XdgAutostartStore(std::optional<std::filesystem::path> folder);

  Result<std::optional<std::string>> query(std::string_view name) override;
  // Refuses a program path holding %, which the session could not start.
  Status add(std::string_view name, std::string_view text) override;
  Status remove(std::string_view name) override;

  std::filesystem::path file_for(std::string_view name) const;

 private:
  std::optional<std::filesystem::path> folder_;
};

}  // namespace bramble::login
