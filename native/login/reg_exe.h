// The login item on Windows lives in the current user's Run key and is
// handled through the system's reg.exe, run hidden. These are its argument
// lists and the readings of its output, kept as plain functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramble::login::reg {

inline constexpr std::string_view kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// What one run of reg.exe gives.
struct ProcessOutput {
  int exit_code = 0;
  std::string out;  // bytes
  std::string err;  // bytes
};

std::vector<std::string> query_args(std::string_view name);
// Adds or overwrites the value "Bramble" with the quoted executable path.
std::vector<std::string> add_args(std::string_view quoted_exe_path);
std::vector<std::string> delete_args(std::string_view name);

// The Windows folder from a SystemRoot value (none when unset or not text),
// joined with a relative path such as "System32\reg.exe". A value that could
// point anywhere else gives C:\Windows.
std::string windows_dir(std::optional<std::string_view> system_root, std::string_view relative);

// From a query's standard output: the executable path that the first
// "Bramble" line of type REG_SZ or REG_EXPAND_SZ names; none when there is
// no such line, the path is empty, or its quote is never closed.
std::optional<std::string> login_item_path(std::string_view query_output);

// A failed run's text: its standard error, UTF-8 with invalid sequences
// replaced, trimmed (possibly empty).
std::string error_text(const ProcessOutput& output);

}  // namespace bramble::login::reg
