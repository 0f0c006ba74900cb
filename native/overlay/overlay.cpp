/*
 * Lets copies of the program notice one another in two independent ways. One is a small HTTP
 * server on the loopback address: bind_loopback_listener opens the port, start_overlay_thread
 * hands it to an accept loop, and each connection under the cap gets a thread that reads a request
 * head and sends one short answer. Every answer head carries the same marker line, which
 * probe_running_instance looks for from the other side. The other is a file lock, tried by
 * take_copy_lock and, once won, held until the process ends.
 */
#include "overlay/overlay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "overlay/text.h"
#include "shell/paths.h"
#include "shell/text.h"

namespace bramble::overlay {

std::atomic<bool> loopback_starting{false};
// accept_loopback_connections adds one before it starts a thread, and run_connection takes it off
// at the end. Each path must pair the two, or the cap slowly fills up for good.
std::atomic<int> loopback_connections{0};

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBuffer = 8 * 1024;
// Another program on the port could stream without end; the head we look
// for comes first, so the probe keeps no more than this.
constexpr std::size_t kProbeKeep = 64 * 1024;

std::string errno_text(int err) { return std::strerror(err); }

// 1500 ms becomes 1 s and 500000 microseconds. Zero gives an all-zero timeval, which the socket
// options take as no time limit.
timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

// The limits bound each single recv or send; the time for a whole request is watched by the
// deadline in RequestReader.
bool set_socket_limits(int fd, std::chrono::milliseconds limit) {
  const timeval tv = to_timeval(limit);
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

int remaining_ms(Clock::time_point deadline) {
  // Rounds up: 0.3 ms left gives 1, so a wait is not cut short and 0 means that the deadline has
  // passed.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

// Waits until fd is readable or the deadline passes.
bool wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    const int ms = remaining_ms(deadline);
    if (ms == 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // let the read report it
  }
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes writing to a closed peer an error return instead of a SIGPIPE, which by
    // default ends the process. A send may take only part of the bytes, hence the loop.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads the request through a small buffer, never more than the budget in
// total, and fails once the connection's deadline has passed. The deadline
// also bounds each wait, so a client dribbling a byte at a time cannot hold
// a connection past it.
class RequestReader {
 public:
  RequestReader(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}

  // Appends one line (up to and including a line feed) to `line`; 0 bytes at
  // the end of the stream or of the budget. Fails on a read error, after the
  // deadline, or when the bytes read are not valid UTF-8.
  Result<std::size_t> read_line(std::string& line) {
    const std::size_t start = line.size();
    for (;;) {
      if (pos_ == len_) {
        auto filled = fill();
        if (!filled) return Error{filled.error()};
        if (*filled == 0) break;
      }
      const char* begin = buffer_ + pos_;
      const void* nl = std::memchr(begin, '\n', len_ - pos_);
      const std::size_t take =
          nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - begin) + 1 : len_ - pos_;
      line.append(begin, take);
      pos_ += take;
      if (nl) break;
    }
    // Checked on the whole line, because one character may be split between two fills of the
    // buffer.
    if (!is_valid_utf8(std::string_view(line).substr(start))) {
      return fail("stream did not contain valid UTF-8");
    }
    return line.size() - start;
  }

 private:
  // Call this only when the buffer is used up, since it overwrites the contents. Zero means the
  // end of the stream or a spent budget, and read_line ends its line on both.
  Result<std::size_t> fill() {
    pos_ = len_ = 0;
    if (budget_ == 0) return std::size_t{0};
    if (Clock::now() >= deadline_) return fail("request too slow");
    if (!wait_readable(fd_, deadline_)) return fail("request too slow");
    for (;;) {
      const ssize_t n = recv(fd_, buffer_, std::min(kReadBuffer, budget_), 0);
      if (n >= 0) {
        len_ = static_cast<std::size_t>(n);
        budget_ -= len_;
        return len_;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return fail("request too slow");
      return fail(errno_text(errno));
    }
  }

  int fd_;
  Clock::time_point deadline_;
  std::size_t budget_ = kRequestBudget;
  char buffer_[kReadBuffer];
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
};

struct Answer {
  int code;
  std::string_view reason;
  std::string_view body;
};

Answer choose_answer(std::string_view method, const std::optional<std::string>& host,
                     std::uint16_t port) {
  // During start-up this comes before the method and host checks, so any request that could be
  // read gets the empty 404.
  if (loopback_starting.load()) return {404, "Not Found", ""};
  if (method != "GET" && method != "HEAD") return {405, "Method Not Allowed", "method not allowed"};
  const std::string p = std::to_string(port);
  // Only a Host naming this machine with this port gets the 404; a browser that arrived through
  // some other host name gets 403.
  if (host && (*host == "127.0.0.1:" + p || *host == "localhost:" + p)) {
    return {404, "Not Found", "not found"};
  }
  return {403, "Forbidden", "forbidden"};
}

std::string answer_head(const Answer& a) {
  std::string head = "HTTP/1.1 " + std::to_string(a.code) + " " + std::string(a.reason) + "\r\n";
  head += "Content-Type: text/plain; charset=utf-8\r\n";
  // For HEAD this still gives the body's size, although serve_loopback_connection then leaves the
  // body out.
  head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
  head += "Cache-Control: no-store\r\n";
  head += "X-Content-Type-Options: nosniff\r\n";
  // has_presence_header looks for exactly this line and its length of 14, so change both together.
  head += "X-Quillmote: 1\r\n";
  head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

// A connection over the cap still learns that a copy runs here: the starting
// answer's head, sent without waiting for the request so that the accept
// loop never blocks on a client. The write side is shut first so the head
// arrives before any reset that closing over an unread request may cause.
void refuse_busy(int fd) {
  const std::string head = answer_head({404, "Not Found", ""});
  (void)send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_WR);
  char drain[512];
  while (recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
  close(fd);
}

// The one connection thread's whole life: serve, close, uncount.
void run_connection(int fd, std::uint16_t port, ServerOptions options) {
  // serve_loopback_connection closes fd on each of its paths, so it must not be closed again here.
  serve_loopback_connection(fd, port, options);
  loopback_connections.fetch_sub(1);
}

}  // namespace

Listener::Listener(int fd) : fd_(fd) {}

std::uint16_t Listener::port() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // Asks the system, so a listener bound to port 0 reports the port it was really given. A result
  // of 0 means no socket or a failed query.
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

Listener::Listener(Listener&& other) noexcept : fd_(other.fd_) {
  // -1 marks the socket as given away, so the other destructor does not close it too.
  other.fd_ = -1;
}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

Result<Listener> bind_loopback_listener(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(errno_text(errno));
  Listener listener(fd);  // closes the socket on every failure below
  const int one = 1;
  // Lets a restarted program bind while old connections on the port are still in TIME_WAIT.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return fail(errno_text(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail(errno_text(errno));
  if (listen(fd, 128) != 0) return fail(errno_text(errno));
  return Result<Listener>(std::move(listener));
}

// Takes over fd. A request that comes too slowly or is not valid UTF-8 is dropped without an
// answer, while a stream that simply ends, or uses up the budget, is answered from what was read.
void serve_loopback_connection(int fd, std::uint16_t port, ServerOptions options) {
  if (!set_socket_limits(fd, options.deadline)) {
    close(fd);
    return;
  }
  const Clock::time_point deadline = Clock::now() + options.deadline;
  RequestReader reader(fd, deadline);

  std::string line;
  if (!reader.read_line(line)) {
    close(fd);
    return;
  }
  const std::string method(first_word(line));

  std::optional<std::string> host;
  for (;;) {
    line.clear();
    auto n = reader.read_line(line);
    if (!n) {
      close(fd);
      return;
    }
    if (*n == 0 || trim_end(line).empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (ascii_iequals(trim(std::string_view(line).substr(0, colon)), "host")) {
      // With repeated Host lines the last one counts.
      host = std::string(trim(std::string_view(line).substr(colon + 1)));
    }
  }

  const Answer answer = choose_answer(method, host, port);
  std::string out = answer_head(answer);
  if (method != "HEAD") out += answer.body;
  send_all(fd, out);
  close(fd);
}

void accept_loopback_connections(Listener listener, ServerOptions options) {
  const std::uint16_t port = listener.port();
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    const int fd = accept4(listener.fd(), reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd < 0 || (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)) {
      if (fd >= 0) close(fd);
      // The pause keeps a lasting failure, such as running out of descriptors, from becoming a
      // busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    // fetch_add returns the count before the addition. With kMaxConnections already running, the
    // newcomer sees that number, takes its own one back and is refused.
    if (loopback_connections.fetch_add(1) >= kMaxConnections) {
      loopback_connections.fetch_sub(1);
      refuse_busy(fd);
      continue;
    }
    try {
      std::thread(run_connection, fd, port, options).detach();
    } catch (const std::system_error&) {
      // No thread took the connection over, so the socket and the count are both settled here.
      close(fd);
      loopback_connections.fetch_sub(1);
    }
  }
}

// The listener moves into the thread and stays with its endless accept loop. If the thread cannot
// be started, the listener is destroyed, which closes the socket.
Status start_overlay_thread(Listener listener, ServerOptions options) {
  try {
    std::thread t(
        [](Listener l, ServerOptions o) {
          pthread_setname_np(pthread_self(), "overlay");
          accept_loopback_connections(std::move(l), o);
        },
        std::move(listener), options);
    t.detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return ok_status();
}

bool has_presence_header(std::string_view answer) {
  const std::string text = decode_utf8_lossy(answer);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view line = shell::take_line(rest);
    line = trim(line);
    // A blank line ends the head, so a marker in the body does not count.
    if (line.empty()) return false;
    if (line.size() == 14 && ascii_iequals(line, "X-Quillmote: 1")) return true;
  }
  return false;
}

namespace {

enum class ProbeOutcome { found, not_found, silent };

// Makes one attempt. not_found is a definite no, such as a refused connection or an answer without
// the marker; silent means that nothing came back and another try may help.
ProbeOutcome probe_once(std::uint16_t port, std::chrono::milliseconds limit) {
  // Non-blocking, so that poll can bound the connect. The flag is cleared once connected, and the
  // socket limits and wait_readable bound the rest.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return ProbeOutcome::not_found;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return ProbeOutcome::not_found;
    pollfd p{fd, POLLOUT, 0};
    int r;
    do {
      r = poll(&p, 1, static_cast<int>(limit.count()));
    } while (r < 0 && errno == EINTR);
    if (r == 0) return ProbeOutcome::silent;
    if (r < 0) return ProbeOutcome::not_found;
    // Being writable only means that the connect attempt is over; SO_ERROR tells how it ended.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return ProbeOutcome::not_found;
    if (err == ETIMEDOUT) return ProbeOutcome::silent;
    if (err != 0) return ProbeOutcome::not_found;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return ProbeOutcome::not_found;
  set_socket_limits(fd, limit);

  const std::string request =
      "HEAD / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  // A server that closed on us before the request went out was busy.
  if (!send_all(fd, request)) return ProbeOutcome::silent;

  // Whatever arrives before the other side closes, an error or the limit counts.
  std::string answer;
  const Clock::time_point deadline = Clock::now() + limit;
  char buf[4096];
  while (answer.size() < kProbeKeep && wait_readable(fd, deadline)) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  if (has_presence_header(answer)) return ProbeOutcome::found;
  return answer.empty() ? ProbeOutcome::silent : ProbeOutcome::not_found;
}

}  // namespace

bool probe_running_instance(std::uint16_t port, std::chrono::milliseconds limit) {
  for (int attempt = 1;; ++attempt) {
    const ProbeOutcome o = probe_once(port, limit);
    if (o == ProbeOutcome::found) return true;
    // Only silent is tried again. An attempt may wait up to limit for the connection and again for
    // the answer, so the caller can be held for several times limit.
    if (o == ProbeOutcome::not_found || attempt == kProbeAttempts) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

namespace {

// FNV-1a: the key must stay the same from one build to the next.
std::uint64_t stable_hash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  // unsigned char makes bytes from 0x80 up hash alike whether char is signed or not. Changing a
  // step or a constant renames the lock file, and copies from two builds would no longer exclude
  // each other.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Brings different spellings of one folder to the same text, so that links, dots or a trailing
// slash do not lead to a second lock. A path that cannot be resolved is only tidied as text.
std::string root_text(const std::optional<std::filesystem::path>& p) {
  if (!p) return {};
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(*p, ec);
  std::string text = (ec ? *p : canonical).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::filesystem::path copy_lock_path(const std::filesystem::path& runtime_dir,
                                     const std::optional<std::filesystem::path>& roaming,
                                     const std::optional<std::filesystem::path>& local) {
  std::string key = root_text(roaming);
  // The zero byte keeps the two roots apart: "/a" with "/b/c" and "/a/b" with "/c" would otherwise
  // give the same key.
  key.push_back('\0');
  key += root_text(local);
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(stable_hash(key)));
  return runtime_dir / shell::kAppIdentifier / name;
}

std::optional<std::filesystem::path> copy_lock_path() {
  auto runtime = shell::user_runtime_dir();
  if (!runtime) return std::nullopt;
  return copy_lock_path(*runtime, shell::roaming_root(), shell::local_root());
}

// The file's mere existence means nothing, and it is not removed here. Once a call has returned
// ours, a second call in the same process opens the file anew and gets other_copy.
CopyLockResult take_copy_lock(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  // mkdir sets the mode, so the program's own folder is open to its user alone. If creating the
  // parents failed above, the error shows up here.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {CopyLock::unavailable, errno_text(errno)};
  // O_CLOEXEC keeps a program started later from inheriting the lock and holding it past our end.
  // O_NOFOLLOW refuses a symbolic link in place of the file.
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {CopyLock::unavailable, errno_text(errno)};
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // Saved first, since close may change errno.
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return {CopyLock::other_copy, {}};
    return {CopyLock::unavailable, errno_text(err)};
  }
  // The holder's pid, for a person who looks; the lock is what counts.
  const std::string pid = std::to_string(getpid()) + "\n";
  // Written only once the lock is ours, so a copy that loses does not wipe the holder's pid.
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, pid.data(), pid.size(), 0);
  return {CopyLock::ours, {}};  // fd stays open: the lock lasts as long as the process
}

CopyLockResult take_copy_lock() {
  auto file = copy_lock_path();
  if (!file) return {CopyLock::unavailable, "no per-user runtime folder"};
  return take_copy_lock(*file);
}

}  // namespace bramble::overlay
