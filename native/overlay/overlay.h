// The single-copy guard. The first copy of the program listens on a fixed
// loopback port and answers every HTTP request there with a short plain-text
// answer carrying the presence header "X-Quillmote: 1"; it never serves
// content. A second copy finds the port taken, probes it once and, seeing the
// header, ends quietly before it touches anything.
//
// Answers are 404, 403 or 405 only (see serve_loopback_connection), so the
// port tells other software nothing beyond the presence header.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace bramble::overlay {

inline constexpr std::uint16_t kPresencePort = 37421;
inline constexpr int kMaxConnections = 32;
inline constexpr std::size_t kRequestBudget = 16 * 1024;  // request line and headers together
inline constexpr std::chrono::milliseconds kRequestDeadline{5000};
inline constexpr std::chrono::milliseconds kProbeLimit{800};

// Set by start-up before it binds the listener and cleared by set-up; while
// it is set every request is answered 404 with an empty body, so a second
// copy started during our start-up still finds the presence header.
extern std::atomic<bool> loopback_starting;
// Connections being served right now; at most kMaxConnections.
extern std::atomic<int> loopback_connections;

// The bound and listening socket; closed when destroyed.
class Listener {
 public:
  Listener() = default;
  explicit Listener(int fd);
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  int fd() const { return fd_; }
  // The port it listens on (the one bound, or the one the system chose for 0).
  std::uint16_t port() const;

 private:
  int fd_ = -1;
};

struct ServerOptions {
  // From the start of serving a connection to the end of reading its request.
  std::chrono::milliseconds deadline = kRequestDeadline;
};

// TCP on 127.0.0.1:port, backlog 128. SO_REUSEADDR is set so that a quick
// restart is not locked out by our own connections in TIME_WAIT; on Linux it
// still fails while another socket listens on the port (SO_REUSEPORT, which
// would let two copies share it, is never set).
Result<Listener> bind_loopback_listener(std::uint16_t port = kPresencePort);

// Accepts and serves connections for the rest of the process, one thread per
// connection; never returns. The Host values it accepts name the listener's
// own port.
[[noreturn]] void accept_loopback_connections(Listener listener, ServerOptions options = {});

// Runs accept_loopback_connections on a new detached thread named "overlay".
// When the thread cannot be started the listener is closed and the error
// returned.
Status start_overlay_thread(Listener listener, ServerOptions options = {});

// Serves one accepted socket and closes it. The caller has counted it in
// loopback_connections; this does not touch the counter.
void serve_loopback_connection(int fd, std::uint16_t port, ServerOptions options = {});

// Asks 127.0.0.1:port, with `limit` for the connection and again for the
// answer; true when the answer's head carries the presence header. A
// connection that timed out or was closed without a word (a server busy with
// other clients) is asked again, up to kProbeAttempts times in all.
inline constexpr int kProbeAttempts = 3;
bool probe_running_instance(std::uint16_t port = kPresencePort,
                            std::chrono::milliseconds limit = kProbeLimit);

// The lock behind the port: one per set of per-user folders (roaming and
// local roots), a file in the per-user runtime folder held with flock for the
// process's life. The port alone can be kept busy by any local process; the
// lock cannot, and the kernel drops it when its holder dies, so a stale file
// never blocks a start.
enum class CopyLock { ours, other_copy, unavailable };
struct CopyLockResult {
  CopyLock state = CopyLock::unavailable;
  std::string error;  // why, when unavailable
};

// <runtime>/com.bramble.app/<key>.lock, the key naming the two roots.
std::optional<std::filesystem::path> copy_lock_path();
std::filesystem::path copy_lock_path(const std::filesystem::path& runtime_dir,
                                     const std::optional<std::filesystem::path>& roaming,
                                     const std::optional<std::filesystem::path>& local);

// Takes the lock at `file` (its folder made 0700 when missing) and keeps it,
// close-on-exec, until the process ends.
CopyLockResult take_copy_lock(const std::filesystem::path& file);
CopyLockResult take_copy_lock();

// The probe's reading of an answer: true when a line of the head (before the
// first empty line) is the presence header, letter case aside.
bool has_presence_header(std::string_view answer);

}  // namespace bramble::overlay
