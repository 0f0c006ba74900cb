/*
 * Replaces a file in one step, and tries out whether a folder has room. Both work on raw
 * descriptors, which fsync needs, and both count a failed close as a failure.
 */
#include "shell/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace bramble::shell {
namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take less than it was given: if 4 of 10 bytes go out, the next round offers the
    // other 6.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal came before any byte was taken, so trying again repeats nothing.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Error folder_error(const std::filesystem::path& dir, int err) {
  return fail(dir.string() + ": " + std::strerror(err));
}

}  // namespace

std::filesystem::path tmp_sibling(const std::filesystem::path& path) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  return tmp;
}

bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  const std::filesystem::path tmp = tmp_sibling(path);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // Synced before the rename, or a crash could leave the target's name on incomplete data.
  bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  // close stands first so that it runs after a failed write too.
  written = (::close(fd) == 0) && written;
  if (!written) return false;
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

Status check_folder_takes_write(const std::filesystem::path& dir, std::size_t bytes) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail(dir.string() + ": " + ec.message());
  const std::filesystem::path probe = dir / (".write-check-" + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return folder_error(dir, errno);
  // glibc writes the blocks itself where the filesystem cannot set them aside.
  int err = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  // posix_fallocate returns its error instead of setting errno; fsync and close set errno. The
  // first error is the one kept.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  ::unlink(probe.c_str());
  if (err != 0) return folder_error(dir, err);
  return ok_status();
}

}  // namespace bramble::shell
