/*
 * Talks to the presence server over real loopback TCP, so tests can send exact bytes, malformed
 * ones too, and compare the whole reply. A test takes a port from start_server, connects a Client,
 * sends, may half-close, then calls read_all, which relies on the server closing the connection to
 * know that the reply is complete. loopback_connections is not tied to a port, so tests in one
 * process share the count that wait_for_connections watches.
 */
#include "client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace bramble::overlay::testing {

Client::Client(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect ends in the same -1 state as a failed socket() or a moved-from client, so
  // connected() and the destructor need one check only.
  if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

// Without the reset, both destructors would close the same descriptor number.
Client::Client(Client&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Client::~Client() {
  if (fd_ >= 0) close(fd_);
}

void Client::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the
    // whole test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may have closed already; that is for the test to see
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Client::half_close() { shutdown(fd_, SHUT_WR); }

std::string Client::read_all(std::chrono::milliseconds limit) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Stopping at zero also keeps a negative timeout from poll, which would wait forever.
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;  // end or reset
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::uint16_t start_server(ServerOptions options) {
  // Port 0 lets the kernel pick a free port.
  auto listener = bind_loopback_listener(0);
  if (!listener) throw std::runtime_error("bind: " + listener.error());
  const std::uint16_t port = listener->port();
  auto started = start_overlay_thread(std::move(*listener), options);
  if (!started) throw std::runtime_error("thread: " + started.error());
  return port;
}

bool wait_for_connections(int n, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (loopback_connections.load() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string expected_answer(std::string_view status, std::string_view body, bool head_only) {
  std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  // The length counts the body even when head_only leaves it out.
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  out += "X-Quillmote: 1\r\n";
  out += "Connection: close\r\n\r\n";
  if (!head_only) out += body;
  return out;
}

}  // namespace bramble::overlay::testing
