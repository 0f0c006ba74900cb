// The presence server under a flood of garbage from a local client: 1000
// connections, each bounded in size, sent from 24 client threads at once.
// Prints the time taken, how the connections ended, the most connection
// threads seen at once, whether a good request is still answered, and the
// server's connection count and our thread count once it has settled.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "overlay/overlay.h"

namespace {

using namespace bramble::overlay;
using Clock = std::chrono::steady_clock;

constexpr int kConnections = 1000;
constexpr int kClients = 24;

int thread_count() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "Threads:") {
      int n = 0;
      in >> n;
      return n;
    }
  }
  return -1;
}

// What the server sent before it closed; none when the connect failed.
std::optional<std::string> exchange(std::uint16_t port, const std::string& bytes, bool half_close) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return std::nullopt;
  }
  for (std::string_view rest = bytes; !rest.empty();) {
    const ssize_t n = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (half_close) shutdown(fd, SHUT_WR);
  std::string got;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return got;
}

// One garbage request of kind i % 6.
std::pair<std::string, bool> garbage(int i, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  switch (i % 6) {
    case 0:  // random bytes, no line end
      for (int k = 0; k < 1500; ++k) out += static_cast<char>(byte(rng));
      return {out, true};
    case 1:  // past the read budget
      return {"GET /" + std::string(20000, 'x') + " HTTP/1.1\r\n\r\n", false};
    case 2:  // not text
      return {"GET / HTTP/1.1\r\nHost: \xFF\xFE\r\n\r\n", false};
    case 3:  // a request line and then the end
      return {"BREW /pot HTTP/1.1\r\n", true};
    case 4:  // nothing at all
      return {"", true};
    default:  // many short header lines
      for (int k = 0; k < 400; ++k) out += "X-" + std::to_string(k) + ": v\r\n";
      return {"GET / HTTP/1.1\r\n" + out + "\r\n", false};
  }
}

}  // namespace

int main() {
  auto listener = bind_loopback_listener(0);
  if (!listener) {
    std::fprintf(stderr, "bind failed: %s\n", listener.error().c_str());
    return 1;
  }
  const std::uint16_t port = listener->port();
  const int threads_before = thread_count();
  if (auto started = start_overlay_thread(std::move(*listener)); !started) {
    std::fprintf(stderr, "server not started: %s\n", started.error().c_str());
    return 1;
  }

  std::atomic<int> next{0}, answered{0}, unanswered{0}, refused{0}, peak{0};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done.load()) {
      const int now = loopback_connections.load();
      int seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      std::mt19937 rng(static_cast<unsigned>(c));
      for (int i; (i = next.fetch_add(1)) < kConnections;) {
        const auto [bytes, half_close] = garbage(i, rng);
        const auto got = exchange(port, bytes, half_close);
        if (!got) refused.fetch_add(1);
        else if (got->empty()) unanswered.fetch_add(1);
        else answered.fetch_add(1);
      }
    });
  }
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done.store(true);
  sampler.join();

  const std::string good = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  const auto after = exchange(port, good, false);
  const bool still_answers = after && after->find("X-Quillmote: 1\r\n") != std::string::npos &&
                             after->rfind("HTTP/1.1 404 Not Found\r\n", 0) == 0;

  // Connection threads end just after their socket closes.
  const auto settle = Clock::now() + std::chrono::seconds(10);
  while ((loopback_connections.load() != 0 || thread_count() != threads_before + 1) && Clock::now() < settle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::printf("presence flood: %d garbage connections from %d client threads\n", kConnections, kClients);
  std::printf("  total time            %.3f s\n", seconds);
  std::printf("  per connection        %.3f ms\n", seconds * 1000.0 / kConnections);
  std::printf("  answered              %d\n", answered.load());
  std::printf("  closed unanswered     %d\n", unanswered.load());
  std::printf("  connect refused       %d\n", refused.load());
  std::printf("  most served at once   %d (limit %d)\n", peak.load(), kMaxConnections);
  std::printf("  good request after    %s\n", still_answers ? "answered" : "NOT ANSWERED");
  std::printf("  connections after     %d\n", loopback_connections.load());
  std::printf("  threads after         %d (before the server %d, plus its accept thread)\n", thread_count(),
              threads_before);
  return still_answers && loopback_connections.load() == 0 ? 0 : 1;
}
