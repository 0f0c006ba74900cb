/*
 * Writes the installer's bytes to a new executable file and starts it as a separate process,
 * trying one folder after another. start_in reports back as a number, from which
 * start_quiet_installer chooses between the next folder and giving up. The child is not waited
 * for, and a copy that did start stays on disk, since nothing here removes it.
 */
#include "updates/install.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "updates/updater.h"

extern char** environ;

namespace bramble::updates {

namespace {

Status write_private_copy(std::span<const std::uint8_t> bytes, const std::filesystem::path& dir,
                          std::string& path_out) {
  std::error_code ec;
  std::filesystem::path folder = dir.empty() ? std::filesystem::temp_directory_path(ec) : dir;
  if (folder.empty()) return fail("no temporary folder");
  std::string path = (folder / "bramble-installer-XXXXXX").string();
  // Fills in the X's of path itself, so path names the new file from here on.
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return fail(std::string("installer not written: ") + std::strerror(errno));
  // mkostemp makes the file readable and writable for its owner only; the execute right has to be
  // added.
  bool good = ::fchmod(fd, 0700) == 0;
  std::size_t done = 0;
  while (good && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) good = false;
    else done += static_cast<std::size_t>(n);
  }
  // close stands first so that it runs even after a failed write, and its own error counts too.
  // The file must be closed before the spawn, as one open for writing cannot be executed.
  good = ::close(fd) == 0 && good;
  if (!good) {
    ::unlink(path.c_str());
    return fail("installer not written");
  }
  path_out = path;
  return ok_status();
}

// 0 when started; otherwise the error number, or -1 when no copy was written.
int start_in(std::span<const std::uint8_t> verified, const std::filesystem::path& dir) {
  std::string path;
  if (!write_private_copy(verified, dir, path)) return -1;

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  // Blocked and ignored signals pass through exec, so the child is given an empty mask and default
  // actions in place of this thread's.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing of ours may outlive us in the installer, above all not the
  // presence listener, which the next version binds again.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  std::string quiet(kQuietInstallArg);
  char* argv[] = {path.data(), quiet.data(), nullptr};
  int rc = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    pid_t pid = 0;
    rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    // Another thread's child may still hold the file open for writing a moment.
    if (rc != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) ::unlink(path.c_str());
  return rc;
}

}  // namespace

Status start_quiet_installer(std::span<const std::uint8_t> verified,
                             std::span<const std::filesystem::path> folders) {
  // Stays -1 when the list of folders is empty, which then reads as not written.
  int rc = -1;
  for (const auto& dir : folders) {
    rc = start_in(verified, dir);
    if (rc == 0) return ok_status();
    // No copy, EACCES or EPERM may be down to the folder, so the next one is tried; any other
    // error ends the search.
    if (rc != -1 && rc != EACCES && rc != EPERM) break;
  }
  if (rc == -1) return fail("installer not written");
  return fail(std::string("installer not started: ") + std::strerror(rc));
}

}  // namespace bramble::updates
