// A raw loopback client for the presence server tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "overlay/overlay.h"

namespace bramble::overlay::testing {

// A connected client socket; closed when destroyed.
class Client {
 public:
  explicit Client(std::uint16_t port);
  Client(Client&& other) noexcept;
  Client(const Client&) = delete;
  ~Client();

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes);
  void half_close();
  // Everything until the server closes (or `limit` passes).
  std::string read_all(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  int fd_ = -1;
};

// A presence server on a free port, serving on its own "overlay" thread for
// the rest of the test process.
std::uint16_t start_server(ServerOptions options = {});

// Polls until loopback_connections reads `n`; false after `limit`.
bool wait_for_connections(int n, std::chrono::milliseconds limit = std::chrono::seconds(5));

// The answer as the server must send it, written out independently.
std::string expected_answer(std::string_view status, std::string_view body, bool head_only);

}  // namespace bramble::overlay::testing
