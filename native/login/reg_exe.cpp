/*
 * Builds argument lists for reg.exe and interprets what it prints, without starting a process
 * itself. The lists go into a run of the program, whose path windows_dir can give; login_item_path
 * then reads a query's output and error_text a failed run's. The functions share no state and need
 * no order among themselves.
 */
#include "login/reg_exe.h"

#include "login/login_item.h"
#include "overlay/text.h"
#include "shell/text.h"

namespace bramble::login::reg {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::vector<std::string> query_args(std::string_view name) {
  return {"query", std::string(kRunKey), "/v", std::string(name)};
}

// The /f makes reg.exe overwrite an existing value without asking, as a hidden run could not
// answer a prompt.
std::vector<std::string> add_args(std::string_view quoted_exe_path) {
  return {"add", std::string(kRunKey), "/v", std::string(kItemName), "/t", "REG_SZ", "/d",
          std::string(quoted_exe_path), "/f"};
}

std::vector<std::string> delete_args(std::string_view name) {
  return {"delete", std::string(kRunKey), "/v", std::string(name), "/f"};
}

std::string windows_dir(std::optional<std::string_view> system_root, std::string_view relative) {
  std::string folder = "C:\\Windows";
  if (system_root) {
    std::string_view v = *system_root;
    while (!v.empty() && v.back() == '\\') v.remove_suffix(1);
    const bool usable = v.size() >= 4 && is_ascii_letter(v[0]) && v[1] == ':' && v[2] == '\\' &&
                        v.substr(3).find('\\') == std::string_view::npos &&
                        v.find("..") == std::string_view::npos &&
                        v.find('"') == std::string_view::npos;
    if (usable) folder = std::string(v);
  }
  return folder + "\\" + std::string(relative);
}

std::optional<std::string> login_item_path(std::string_view query_output) {
  const std::string text = overlay::decode_utf8_lossy(query_output);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view line = shell::take_line(rest);

    line = overlay::trim_start(line);
    // A longer name such as Bramble2 passes this test but is dropped by the type test below, where
    // the 2 stands before REG_SZ.
    if (!starts_with(line, kItemName)) continue;
    line = overlay::trim_start(line.substr(kItemName.size()));
    if (starts_with(line, "REG_SZ")) {
      line.remove_prefix(6);
    } else if (starts_with(line, "REG_EXPAND_SZ")) {
      line.remove_prefix(13);
    } else {
      continue;
    }
    const std::string_view data = overlay::trim(line);
    std::string_view path;
    if (starts_with(data, "\"")) {
      // Searching from 1 skips the opening quote: in "C:\A\b.exe" the closing one is at 11, so the
      // 10 characters between them are the path.
      const std::size_t close = data.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      path = data.substr(1, close - 1);
    } else {
      path = overlay::first_word(data);
    }
    if (path.empty()) return std::nullopt;
    return std::string(path);
  }
  return std::nullopt;
}

std::string error_text(const ProcessOutput& output) {
  return std::string(overlay::trim(overlay::decode_utf8_lossy(output.err)));
}

}  // namespace bramble::login::reg
