/*
 * Manages the program's start at sign-in on top of a LoginItemStore. The functions that take a
 * store or a LoginItemContext hold the logic, while maintain_login_item without arguments,
 * get_autostart and set_autostart apply it to this user's XdgAutostartStore. The start-up step
 * works through the store three times: it takes over from the old item, repairs a stale one, then
 * applies the default once. Its failures are printed and not returned, so they do not stop the
 * program.
 */
#include "login/login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

#include "login/desktop_entry.h"
#include "shell/paths.h"

namespace bramble::login {
namespace {

// stat follows links, so a link whose target is gone counts as missing, and so does a path that
// cannot be reached.
bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Status write_file(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(path.string() + ": " + std::strerror(errno));
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return fail(path.string() + ": " + std::strerror(err));
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return fail(path.string() + ": " + std::strerror(errno));
  return ok_status();
}

// The context only points at the store, which must outlive it; exe_path keeps its default,
// current_exe_path.
LoginItemContext user_context(LoginItemStore& store) {
  LoginItemContext context;
  context.store = &store;
  context.app_data_dir = shell::app_data_dir();
  context.err = &std::cerr;
  return context;
}

}  // namespace

Result<std::string> current_exe_path() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("the program's path is not known: " + ec.message());
  return path.string();
}

std::string quote_exe_path(std::string_view path) { return quote_exec_argument(path); }

std::optional<std::string> login_item_program(std::string_view text) {
  return first_exec_argument(text);
}

bool query_autostart(LoginItemStore& store) {
  auto item = store.query(kItemName);
  return item.ok() && item->has_value();
}

Status set_autostart_registry(const LoginItemContext& context, bool on) {
  if (on) {
    auto exe = context.exe_path();
    if (!exe) return Error{exe.error()};
    return context.store->add(kItemName, quote_exe_path(*exe));
  }
  // Turning off what is not on succeeds without changing the store. With XdgAutostartStore, an
  // entry switched off by Hidden=true also reads as not on, and its file stays.
  if (!query_autostart(*context.store)) return ok_status();
  return context.store->remove(kItemName);
}

void maintain_login_item(const LoginItemContext& context) {
  LoginItemStore& store = *context.store;
  std::ostream& err = *context.err;

  // The old program's value gives way to ours.
  auto old = store.query(kOldItemName);
  if (old && old->has_value()) {
    Status replaced = ok_status();
    // Our item is written before the old one is removed, so a failure here leaves the old one for
    // the next start. An item of ours that already exists is kept as it is.
    if (!query_autostart(store)) replaced = set_autostart_registry(context, true);
    if (!replaced) {
      err << "old login item not replaced: " << replaced.error() << '\n';
    } else if (auto removed = store.remove(kOldItemName); !removed) {
      err << "old login item not replaced: " << removed.error() << '\n';
    }
  }

  // A value whose executable has gone (the program was moved) points here again.
  auto item = store.query(kItemName);
  if (!item) {
    err << "login item not updated: " << item.error() << '\n';
  } else if (item->has_value()) {
    const auto program = login_item_program(**item);
    // A text that names no program is left alone; only a named file that is missing leads to a
    // rewrite.
    if (program && !path_exists(*program)) {
      if (auto repaired = set_autostart_registry(context, true); !repaired) {
        err << "login item not updated: " << repaired.error() << '\n';
      }
    }
  }

  // Turned on once by default; after that the user's choice stands.
  if (!context.app_data_dir) {
    err << "start at sign-in not turned on: no APPDATA\n";
    return;
  }
  const std::filesystem::path marker = *context.app_data_dir / kMarkerName;
  // With the marker present, a missing item is taken as the user's choice and is not added again.
  if (path_exists(marker.string())) return;
  if (!query_autostart(store)) {
    if (auto on = set_autostart_registry(context, true); !on) {
      // No marker, so the next start tries again.
      err << "start at sign-in not turned on: " << on.error() << '\n';
      return;
    }
  }
  // The marker comes after the item: if the folder cannot be created, the next start finds the
  // item in place and has only the marker left to write.
  std::error_code ec;
  std::filesystem::create_directories(*context.app_data_dir, ec);
  if (ec) {
    err << "start at sign-in not turned on: " << context.app_data_dir->string() << ": " << ec.message()
        << '\n';
    return;
  }
  if (auto written = write_file(marker, kMarkerText); !written) {
    err << "start at sign-in not turned on: " << written.error() << '\n';
  }
}

void maintain_login_item() {
  XdgAutostartStore store(autostart_folder());
  maintain_login_item(user_context(store));
}

Result<bool> get_autostart() {
  XdgAutostartStore store(autostart_folder());
  return query_autostart(store);
}

Status set_autostart(bool on) {
  XdgAutostartStore store(autostart_folder());
  return set_autostart_registry(user_context(store), on);
}

}  // namespace bramble::login
