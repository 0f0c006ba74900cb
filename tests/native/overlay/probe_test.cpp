/*
 * Covers how a starting copy finds out whether another one already runs: recognising the presence
 * header in an answer, then the probe that connects, asks and decides. The probe runs against the
 * real server, a closed port and scripted listeners that reply with fixed bytes, close at once or
 * stay silent. Scripted servers run on a second thread, and what they record is read only after
 * that thread is joined.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "overlay/overlay.h"

namespace bramble::overlay {
namespace {

using namespace std::chrono_literals;

TEST(PresenceHeader, IsLookedForInTheHeadOnly) {
  struct Row {
    const char* label;
    std::string answer;
    bool found;
  };
  // Together the rows give the rule: up to the first blank line, some line must equal
  // "X-Quillmote: 1" once outer white space is removed and case ignored. Inside the line the match
  // is exact, so no space, two spaces or a value of 10 all fail, while a binary line before it
  // does no harm.
  const std::vector<Row> rows = {
      {"our own answer", testing::expected_answer("404 Not Found", "", false), true},
      {"lower case", "HTTP/1.1 200 OK\r\nx-quillmote: 1\r\n\r\n", true},
      {"white space around", "HTTP/1.1 200 OK\r\n \t X-Quillmote: 1 \r\n\r\n", true},
      {"bare line feeds", "HTTP/1.1 200 OK\nX-Quillmote: 1\n", true},
      {"no blank line at the end", "HTTP/1.1 200 OK\r\nX-Quillmote: 1", true},
      {"only in the body", "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\nX-Quillmote: 1\r\n", false},
      {"another value", "HTTP/1.1 200 OK\r\nX-Quillmote: 2\r\n\r\n", false},
      {"no space", "HTTP/1.1 200 OK\r\nX-Quillmote:1\r\n\r\n", false},
      {"two spaces", "HTTP/1.1 200 OK\r\nX-Quillmote:  1\r\n\r\n", false},
      {"as part of a line", "HTTP/1.1 200 OK\r\nX-Quillmote: 10\r\n\r\n", false},
      {"after a binary line", "HTTP/1.1 200 OK\r\nX: \xFF\xFE\r\nX-Quillmote: 1\r\n\r\n", true},
      {"empty", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(has_presence_header(row.answer), row.found);
  }
}

// A one-connection server that answers with fixed bytes after reading the
// probe's request, or says nothing until the probe gives up.
class CannedServer {
 public:
  explicit CannedServer(std::string answer, bool silent = false) {
    // The port is bound in the constructor, before the thread runs, so a probe may connect at once
    // and waits in the queue until accept.
    auto l = bind_loopback_listener(0);
    if (!l) throw std::runtime_error(l.error());
    port_ = l->port();
    thread_ = std::thread([this, l = std::move(*l), answer, silent]() mutable {
      // Blocks until someone connects, so a test must probe each CannedServer, or the join would
      // hang.
      const int fd = accept(l.fd(), nullptr, nullptr);
      if (fd < 0) return;
      char buf[1024];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n > 0) request_.assign(buf, static_cast<std::size_t>(n));
      if (silent) {
        char dummy;
        // Returns when the probe closes its side, which keeps the connection open and mute for as
        // long as the probe is willing to wait.
        recv(fd, &dummy, 1, 0);
      } else {
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
      close(fd);
    });
  }
  ~CannedServer() {
    // After finish() the thread is no longer joinable, and joining it again would throw.
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t port() const { return port_; }
  // Waits for the connection to end; the request the server read.
  std::string finish() {
    // The join also makes the thread's write to request_ visible here. It can be done once only.
    thread_.join();
    return request_;
  }

 private:
  std::uint16_t port_ = 0;
  std::string request_;
  std::thread thread_;
};

TEST(Probe, FindsOurOwnServerAlsoWhileItStarts) {
  const std::uint16_t port = testing::start_server();
  EXPECT_TRUE(probe_running_instance(port));
  loopback_starting.store(true);
  EXPECT_TRUE(probe_running_instance(port));
  loopback_starting.store(false);
}

TEST(Probe, SendsOneHeadRequestAndReadsTheAnswer) {
  struct Row {
    const char* label;
    std::string answer;
    bool found;
  };
  const std::vector<Row> rows = {
      {"lower-case header", "HTTP/1.1 404 Not Found\r\nx-quillmote: 1\r\n\r\n", true},
      {"header in the body", "HTTP/1.1 200 OK\r\n\r\nX-Quillmote: 1\r\n", false},
      {"some other program", "SSH-2.0-OpenSSH_9.2\r\n", false},
      {"closes at once", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CannedServer server(row.answer);
    EXPECT_EQ(probe_running_instance(server.port()), row.found);
    // The request is compared as a whole, so an added header or a change of method fails here.
    EXPECT_EQ(server.finish(),
              "HEAD / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n");
  }
}

TEST(Probe, GivesUpOnASilentListener) {
  CannedServer server("", true);
  EXPECT_FALSE(probe_running_instance(server.port(), 200ms));
}

// A busy server may close on the probe or not accept in time; only such a
// silence is asked again, never a foreign answer.
TEST(Probe, AsksAgainOnlyAfterASilence) {
  struct Row {
    const char* label;
    std::vector<std::string> answers;  // one per connection; "" closes without a word
    bool found;
    int connections;
  };
  const std::string ours = testing::expected_answer("404 Not Found", "", false);
  // In the last row our own answer waits behind the foreign one: a probe that asked again would
  // find it and return true. The row of silences has four answers ready but expects kProbeAttempts
  // connections, so the count shows where the probe stops.
  const std::vector<Row> rows = {
      {"closed once, then answered", {"", ours}, true, 2},
      {"closed until the last try", {"", "", ours}, true, 3},
      {"closed every time", {"", "", "", ""}, false, kProbeAttempts},
      {"another program", {"SSH-2.0-OpenSSH_9.2\r\n", ours}, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto l = bind_loopback_listener(0);
    ASSERT_TRUE(l) << l.error();
    const std::uint16_t port = l->port();
    // A plain int is enough, as the server thread alone changes it and the test reads it after the
    // join.
    int accepted = 0;
    std::thread server([&] {
      for (const std::string& answer : row.answers) {
        pollfd p{l->fd(), POLLIN, 0};
        // The wait is three times the probe's 500 ms, so a late retry is not taken for the end of
        // the asking.
        if (poll(&p, 1, 1500) <= 0) return;  // the probe stopped asking
        const int fd = accept(l->fd(), nullptr, nullptr);
        if (fd < 0) return;
        ++accepted;
        if (!answer.empty()) {
          // The request is read before the close because closing a socket with unread data can
          // send a reset, and that may destroy the answer on its way.
          char buf[1024];
          (void)recv(fd, buf, sizeof buf, 0);
          send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        close(fd);
      }
    });
    EXPECT_EQ(probe_running_instance(port, 500ms), row.found);
    server.join();
    EXPECT_EQ(accepted, row.connections);
  }
}

TEST(Probe, FindsNothingOnAClosedPort) {
  std::uint16_t port;
  {
    // Binding and then dropping a listener yields a port that was free a moment ago and on which
    // nobody listens now.
    auto l = bind_loopback_listener(0);
    ASSERT_TRUE(l);
    port = l->port();
  }
  EXPECT_FALSE(probe_running_instance(port));
}

}  // namespace
}  // namespace bramble::overlay
