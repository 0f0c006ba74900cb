/*
 * Keeps named autostart values as .desktop files and converts between a program path and the Exec
 * line that starts it. Text passes two layers on its way out: quote_exec_argument makes a path one
 * Exec argument, then escape_entry_value makes that line a file value. Reading undoes them in
 * reverse, with unescape_entry_value inside parse_desktop_entry and then first_exec_argument.
 * XdgAutostartStore does the file work on top of these and holds nothing but its folder, so each
 * query reads the file anew.
 */
#include "login/desktop_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "overlay/text.h"
#include "shell/text.h"

namespace bramble::login {
namespace {

// Files we read are a few lines; anything far larger is not ours.
constexpr std::size_t kMaxEntryFile = 1 << 20;

std::string errno_text(const std::filesystem::path& path, int err) {
  return path.string() + ": " + std::strerror(err);
}

// Unset, empty and relative values all give none, so autostart_folder falls through from
// XDG_CONFIG_HOME to HOME on a value it cannot use.
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;  // relative values of these variables are to be ignored
  return p;
}

bool is_exec_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// One write may take only part of the text, so the loop drops what was written and goes on with
// the rest; a call interrupted by a signal is repeated. The caller still owns fd and closes it.
Status write_all(int fd, const std::filesystem::path& path, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(path, errno));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

}  // namespace

std::optional<std::filesystem::path> autostart_folder() {
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return *config / "autostart";
  if (auto home = absolute_env("HOME")) return *home / ".config" / "autostart";
  return std::nullopt;
}

std::string quote_exec_argument(std::string_view arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// Unquotes first and folds %% afterwards, the reverse of quote_exec_argument: "/opt/50%%/x" --hide
// gives /opt/50%/x, and what follows the closing quote is not looked at. A backslash escapes only
// inside quotes; an unquoted argument runs to the next blank.
std::optional<std::string> first_exec_argument(std::string_view exec) {
  std::size_t i = 0;
  while (i < exec.size() && is_exec_space(exec[i])) ++i;
  std::string arg;
  if (i < exec.size() && exec[i] == '"') {
    bool closed = false;
    for (++i; i < exec.size(); ++i) {
      // The escaped character is taken without looking at it, so \" cannot end the argument. A
      // backslash that is the last character has nothing to escape and is kept.
      if (exec[i] == '\\' && i + 1 < exec.size()) {
        arg += exec[++i];
      } else if (exec[i] == '"') {
        closed = true;
        break;
      } else {
        arg += exec[i];
      }
    }
    if (!closed) return std::nullopt;
  } else {
    while (i < exec.size() && !is_exec_space(exec[i])) arg += exec[i++];
  }
  // Field codes are expanded after unquoting; %% is a literal %.
  std::string out;
  for (std::size_t j = 0; j < arg.size(); ++j) {
    out += arg[j];
    // Skipping the second % makes each pair count once: %%%% gives %%, while the single % of %u
    // stays.
    if (arg[j] == '%' && j + 1 < arg.size() && arg[j + 1] == '%') ++j;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// This comes on top of the Exec quoting, so one backslash in a path is written as four: a\b is
// quoted as a\\b, and each of those two is doubled here.
std::string escape_entry_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";  // a leading blank would be dropped when read
    else out += c;
  }
  return out;
}

std::string unescape_entry_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, so \" in an Exec value reaches first_exec_argument
      // still escaped.
      default:
        out += '\\';
        out += value[i];
    }
  }
  return out;
}

std::string desktop_entry_text(std::string_view name, std::string_view exec) {
  std::string out = "[Desktop Entry]\n";
  out += "Type=Application\n";
  out += "Name=" + escape_entry_value(name) + "\n";
  out += "Exec=" + escape_entry_value(exec) + "\n";
  out += "X-GNOME-Autostart-enabled=true\n";
  return out;
}

std::optional<std::string> parse_desktop_entry(std::string_view file) {
  bool in_entry = false;
  std::optional<std::string> exec;
  bool switched_off = false;
  while (!file.empty()) {
    const std::string_view line = trim_blanks(shell::take_line(file));
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(line.substr(0, eq));
    const std::string_view value = trim_blanks(line.substr(eq + 1));
    if (key == "Exec" && !exec) exec = unescape_entry_value(value);
    if (key == "Hidden" && value == "true") switched_off = true;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") switched_off = true;
  }
  // Decided only after the whole file is read, since a key that switches the entry off may stand
  // below the Exec line.
  if (switched_off) return std::nullopt;
  return exec;
}

XdgAutostartStore::XdgAutostartStore(std::optional<std::filesystem::path> folder)
    : folder_(std::move(folder)) {}

// Without a folder this gives a bare relative file name, so query, add and remove test folder_
// before they call it.
std::filesystem::path XdgAutostartStore::file_for(std::string_view name) const {
  return folder_.value_or(std::filesystem::path()) / (std::string(name) + ".desktop");
}

Result<std::optional<std::string>> XdgAutostartStore::query(std::string_view name) {
  if (!folder_) return fail("no autostart folder");
  const std::filesystem::path path = file_for(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file or folder means there is no such value, which is an answer and not a failure.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return fail(errno_text(path, errno));
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the read error is saved first.
      const int err = errno;
      ::close(fd);
      return fail(errno_text(path, err));
    }
    if (n == 0 || text.size() > kMaxEntryFile) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_desktop_entry(text);
}

Status XdgAutostartStore::add(std::string_view name, std::string_view text) {
  if (!folder_) return fail("no autostart folder");
  // A desktop entry is UTF-8 text; a path that is not cannot be written as one.
  if (!overlay::is_valid_utf8(text)) return fail("not UTF-8 text: " + std::string(text));
  // A % in the program's path is written %% as the entry format asks, but
  // GLib looks for the program before it expands that and finds none, so the
  // session would never start it: say so rather than write a dead entry.
  if (auto program = first_exec_argument(text); program && program->find('%') != std::string::npos)
    return fail("an autostart entry cannot start a program whose path holds a %: " + *program);
  std::error_code ec;
  std::filesystem::create_directories(*folder_, ec);
  if (ec) return fail(folder_->string() + ": " + ec.message());

  // Written aside and renamed, so a session never reads half an entry.
  const std::filesystem::path path = file_for(name);
  // The temporary file lies in the same folder because rename cannot move a file across
  // filesystems; the process id in its name keeps two running processes from writing the same one.
  const std::filesystem::path temp =
      *folder_ / ("." + std::string(name) + ".desktop.tmp-" + std::to_string(::getpid()));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno_text(temp, errno));
  Status written = write_all(fd, temp, desktop_entry_text(name, text));
  // A write error may surface only at close, so its result counts too; an earlier error is kept
  // and not overwritten.
  if (::close(fd) != 0 && written) written = fail(errno_text(temp, errno));
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(errno_text(path, errno));
  if (!written) ::unlink(temp.c_str());
  return written;
}

Status XdgAutostartStore::remove(std::string_view name) {
  if (!folder_) return fail("no autostart folder");
  const std::filesystem::path path = file_for(name);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(errno_text(path, errno));
  return ok_status();
}

}  // namespace bramble::login
