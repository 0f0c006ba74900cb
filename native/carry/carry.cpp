/*
 * Copies the app data folder named by kOldIdentifier to the folder of the present identifier,
 * separately for each root. A root that has its marker, or whose new folder already holds data, is
 * left as it is. Otherwise the copy grows under a temporary name beside its target, a rename puts
 * it in place in one step, and the marker is written last. The old folder is only read. Failures
 * of the copy go to the error stream as text, and the next root is still tried.
 */
#include "carry/carry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "shell/paths.h"

namespace bramble::carry {
namespace {

namespace fs = std::filesystem;

// Process-wide, so that two attempts in one process never share a name.
std::atomic<unsigned long long> copy_attempts{0};

constexpr auto kStaleAfter = std::chrono::hours(1);

std::string identifier() { return std::string(shell::kAppIdentifier); }

// Uses lstat, so a link counts as present even when its target is gone.
bool lexists(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// A folder itself, not a link to one.
bool is_real_dir(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Error io_error(std::string_view what, const fs::path& p, int err) {
  return fail(std::string(what) + " " + p.string() + ": " + std::strerror(err));
}

Error io_error(std::string_view what, const fs::path& p, const std::error_code& ec) {
  return fail(std::string(what) + " " + p.string() + ": " + ec.message());
}

// Closes its descriptor at the end of the scope; a negative one means there is nothing to close.
// It must not be copied, or the same descriptor would be closed twice.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Status copy_regular_file(const fs::path& from, const fs::path& to) {
  // Opened without following a link and without waiting on a pipe, in case
  // the entry changed since it was listed.
  Fd in{::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
  if (in.fd < 0) return io_error("cannot read", from, errno);
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the answer holds for the very file
  // that will be read. Anything but a regular file is passed over before a target is created.
  if (::fstat(in.fd, &st) != 0) return io_error("cannot read", from, errno);
  if (!S_ISREG(st.st_mode)) return ok_status();

  // Carries over the permission bits alone, further limited by the process's umask. An existing
  // target is emptied first.
  Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777)};
  if (out.fd < 0) return io_error("cannot write", to, errno);
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(in.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error("cannot read", from, errno);
    }
    if (n == 0) break;
    // One write may take less than it was given. After 40000 of 65536 bytes, the next round
    // continues at 40000 with the remaining 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return io_error("cannot write", to, errno);
      }
      done += w;
    }
  }
  const int fd = out.fd;
  // The close is done by hand because it can report a late write error. The field is cleared first
  // so that the destructor doesn't close the same number again, which by then might belong to
  // another file.
  out.fd = -1;
  if (::close(fd) != 0) return io_error("cannot write", to, errno);
  return ok_status();
}

void remove_tree_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// Leftovers of copies that never finished (a crash, a power loss). An hour
// keeps clear of a copy that another process may still be making.
void sweep_stale_copies(const fs::path& data_root) {
  const std::string prefix = identifier() + ".copying";
  std::error_code ec;
  fs::directory_iterator it(data_root, ec);
  if (ec) return;
  const auto now = std::chrono::system_clock::now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path p = it->path();
    if (p.filename().string().rfind(prefix, 0) != 0) continue;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    // A leftover of exactly one hour goes, one of 59 minutes stays. A time in the future gives a
    // negative age and also stays.
    if (now - written >= kStaleAfter) remove_tree_quietly(p);
  }
}

void carry_root(const fs::path& root, std::ostream& err) {
  const fs::path old_dir = root / kOldIdentifier;
  const fs::path new_dir = root / identifier();
  // Tested first, so a finished root costs a single lookup, and a user who later empties the new
  // folder but leaves the marker doesn't get the old data back.
  if (lexists(new_dir / (identifier() + ".carried"))) return;
  if (!is_real_dir(old_dir)) return;

  sweep_stale_copies(root);

  // A new folder that already holds data is never replaced.
  if (lexists(new_dir) && dir_tree_has_files(new_dir)) return;

  // Placed in the same root because a rename can't cross file systems. Process 4711 ends its first
  // name in .copying-4711-0 and its next in .copying-4711-1, both of which the sweep recognises by
  // their beginning.
  const fs::path temp = root / (identifier() + ".copying-" + std::to_string(::getpid()) + "-" +
                                std::to_string(copy_attempts.fetch_add(1)));
  // Process numbers are reused, so a leftover too young for the sweep can carry this very name.
  if (lexists(temp)) remove_tree_quietly(temp);

  if (auto copied = copy_dir_tree(old_dir, temp); !copied) {
    remove_tree_quietly(temp);
    err << "not carried over from " << old_dir.string() << ": " << copied.error() << '\n';
    return;
  }
  // The new folder may hold empty subfolders, and a rename replaces only an empty folder. The
  // result can be ignored: if something is left inside, the rename fails and is handled below.
  if (lexists(new_dir)) (void)remove_dir_tree(new_dir);
  if (::rename(temp.c_str(), new_dir.c_str()) != 0) {
    // Kept at once, since the clean-up that follows can overwrite errno.
    const int e = errno;
    remove_tree_quietly(temp);
    // If the new folder exists in spite of the failure, for instance because another process put
    // its copy there first, nothing is reported.
    if (!lexists(new_dir)) {
      err << "not carried over from " << old_dir.string() << ": " << std::strerror(e) << '\n';
    }
    return;
  }
  // Only its presence counts, so it stays empty. If it can't be created, a later start still stops
  // at the new folder once that holds files.
  const int marker = ::open((new_dir / (identifier() + ".carried")).c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (marker >= 0) ::close(marker);
}

}  // namespace

// Works depth first and stops at the first error it returns, leaving what was copied so far;
// carry_root then removes that partial tree.
Status copy_dir_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return io_error("cannot create", to, ec);
  fs::directory_iterator it(from, ec);
  if (ec) return io_error("cannot list", from, ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error("cannot list", from, ec);
    const fs::path source = it->path();
    // Looks at the entry itself, so a link to a folder is not entered and can't lead the copy
    // outside the tree or round in circles.
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return io_error("cannot read", source, ec);
    const fs::path target = to / source.filename();
    if (fs::is_directory(st)) {
      if (auto r = copy_dir_tree(source, target); !r) return r;
    } else if (fs::is_regular_file(st)) {
      if (auto r = copy_regular_file(source, target); !r) return r;
    }
    // Links are skipped, and so are pipes, sockets and devices: reading one
    // could block start-up or copy what is not data.
  }
  return ok_status();
}

// Answers true when in doubt, because false lets the caller replace the folder: a path that is no
// real folder or can't be opened counts as holding data. So does a link, while nested empty
// folders don't.
bool dir_tree_has_files(const fs::path& folder) {
  if (!is_real_dir(folder)) return true;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return true;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return true;
    const fs::file_status st = it->symlink_status(ec);
    if (ec || !fs::is_directory(st)) return true;
    if (dir_tree_has_files(it->path())) return true;
  }
  return false;
}

// Removes nothing but folders. A file or link fails the first test of the recursive call, which
// ends the removal with that entry untouched. This guards data that appeared after
// dir_tree_has_files had found none. Empty folders visited before it are already gone.
Status remove_dir_tree(const fs::path& folder) {
  if (!is_real_dir(folder)) return fail(folder.string() + " is not a folder");
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return io_error("cannot list", folder, ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return io_error("cannot list", folder, ec);
    if (auto r = remove_dir_tree(it->path()); !r) return r;
  }
  if (::rmdir(folder.c_str()) != 0) return io_error("cannot remove", folder, errno);
  return ok_status();
}

void carry_over_app_data(const std::vector<fs::path>& roots, std::ostream& err) {
  for (const fs::path& root : roots) carry_root(root, err);
}

void carry_over_app_data() {
  std::vector<fs::path> roots;
  // A root that can't be determined is left out, and the other is still handled.
  if (auto r = shell::roaming_root()) roots.push_back(*r);
  if (auto r = shell::local_root()) roots.push_back(*r);
  carry_over_app_data(roots, std::cerr);
}

}  // namespace bramble::carry
