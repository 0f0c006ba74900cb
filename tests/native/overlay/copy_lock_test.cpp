/*
 * Exercises the lock that lets one running copy own a set of folders, the path chosen for that
 * lock, and the choice of runtime folder. flock ties a lock to an open file description, so the
 * first test uses forked children: one as a foreign holder, one as a rival to this process.
 * TempDir and EnvVar undo their changes to the disk and the environment when their scope ends, so
 * tests and table rows do not affect each other.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "overlay/overlay.h"
#include "shell/paths.h"

namespace bramble::overlay {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "bramble-lock-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, not a literal.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets or clears an environment variable for the scope.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    // nullopt removes the variable, which is not the same as setting it to an empty string.
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~EnvVar() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A child process holding the lock at `file` with flock until killed.
pid_t hold_in_child(const fs::path& file) {
  // The pipe makes the parent wait until the child has reported on the lock; otherwise the test
  // could race ahead and take it first.
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
    const char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    // The child must never return into the test runner, so it sleeps here until end_child kills
    // it.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies early gives end of file instead of a
  // hang, and ok stays 'n'.
  close(ready[1]);
  char ok = 'n';
  (void)!read(ready[0], &ok, 1);
  close(ready[0]);
  return ok == 'y' ? pid : -1;
}

void end_child(pid_t pid) {
  kill(pid, SIGKILL);
  // Waiting reaps the child and makes sure its descriptors are closed, so the lock is free when
  // this returns.
  waitpid(pid, nullptr, 0);
}

TEST(CopyLock, OneHolderAtATimeAndNoneAfterItDied) {
  TempDir tmp;
  const fs::path file = tmp.path() / "com.bramble.app" / "home.lock";
  fs::create_directories(file.parent_path());

  const pid_t other = hold_in_child(file);
  ASSERT_GT(other, 0);
  EXPECT_EQ(take_copy_lock(file).state, CopyLock::other_copy);
  // Its file stays behind with the dead holder's pid in it; that blocks nobody.
  end_child(other);
  ASSERT_TRUE(fs::exists(file));
  const CopyLockResult mine = take_copy_lock(file);
  ASSERT_EQ(mine.state, CopyLock::ours) << mine.error;
  std::ifstream in(file);
  std::string pid;
  in >> pid;
  EXPECT_EQ(pid, std::to_string(getpid()));

  // Held now by this process: another take, as a second copy would make it, fails.
  EXPECT_EQ(take_copy_lock(file).state, CopyLock::other_copy);
  // The child inherits our locked descriptor, but its own open() makes a new file description, so
  // flock must refuse it. It leaves through _exit so that its copy of TempDir does not delete the
  // folder the parent still uses.
  const pid_t blocked = fork();
  if (blocked == 0) {
    const int fd = open(file.c_str(), O_RDWR);
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
  }
  int status = 0;
  waitpid(blocked, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child could take our lock";
}

TEST(CopyLock, MakesAPrivateFolderAndSaysWhyWhenItCannot) {
  TempDir tmp;
  const fs::path file = tmp.path() / "run" / "com.bramble.app" / "home.lock";
  // Neither "run" nor "com.bramble.app" exists yet, so taking the lock has to create both levels.
  ASSERT_EQ(take_copy_lock(file).state, CopyLock::ours);
  struct stat st {};
  ASSERT_EQ(stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A regular file where a folder is needed makes creation fail even for root, which a
  // permission-based setup would not.
  std::ofstream(tmp.path() / "not-a-folder") << "x";
  const CopyLockResult r = take_copy_lock(tmp.path() / "not-a-folder" / "com.bramble.app" / "home.lock");
  EXPECT_EQ(r.state, CopyLock::unavailable);
  EXPECT_FALSE(r.error.empty());
}

TEST(CopyLock, OneFilePerSetOfFolders) {
  const fs::path run = "/run/user/1000";
  const auto a = copy_lock_path(run, fs::path("/home/a/.config"), fs::path("/home/a/.local/share"));
  EXPECT_EQ(a.parent_path(), run / "com.bramble.app");
  EXPECT_EQ(a.extension(), ".lock");
  // Both spellings reduce to the same folders as in a: "/./" and the trailing slash drop out, and
  // "x/.." cancels.
  EXPECT_EQ(a, copy_lock_path(run, fs::path("/home/a/./.config/"), fs::path("/home/a/x/../.local/share")));
  EXPECT_NE(a, copy_lock_path(run, fs::path("/home/b/.config"), fs::path("/home/a/.local/share")));
  EXPECT_NE(a, copy_lock_path(run, fs::path("/home/a/.config"), fs::path("/home/b/.local/share")));
  // The two roots are told apart, not run together.
  EXPECT_NE(copy_lock_path(run, fs::path("/a"), fs::path("/b")), copy_lock_path(run, fs::path("/b"), fs::path("/a")));
}

TEST(RuntimeDir, TheRuntimeFolderOnlyWhenItIsOursAlone) {
  TempDir tmp;
  // The cache folder is never created, so these rows also show that it is returned without having
  // to exist.
  const fs::path good = tmp.path() / "good", open_to_all = tmp.path() / "open", cache = tmp.path() / "cache";
  fs::create_directory(good);
  fs::create_directory(open_to_all);
  // The umask can trim the mode given at creation; chmod sets the exact bits the rows depend on.
  chmod(good.c_str(), 0700);
  chmod(open_to_all.c_str(), 0755);
  struct Row {
    const char* label;
    std::optional<std::string> runtime, cache, home;
    std::optional<fs::path> expected;
  };
  const std::vector<Row> rows = {
      {"private runtime folder", good.string(), cache.string(), "/home/u", good},
      {"others may enter it", open_to_all.string(), cache.string(), "/home/u", cache},
      {"missing", (tmp.path() / "none").string(), cache.string(), "/home/u", cache},
      {"relative", "run", cache.string(), "/home/u", cache},
      {"unset, no cache variable", std::nullopt, std::nullopt, "/home/u", fs::path("/home/u/.cache")},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The three variables are restored at the end of each pass, so no row sees the settings of the
    // one before.
    EnvVar r("XDG_RUNTIME_DIR", row.runtime), c("XDG_CACHE_HOME", row.cache), h("HOME", row.home);
    EXPECT_EQ(shell::user_runtime_dir(), row.expected);
  }
}

}  // namespace
}  // namespace bramble::overlay
