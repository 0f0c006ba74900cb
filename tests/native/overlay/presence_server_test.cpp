/*
 * Checks the presence server from the client's side of a socket: which answer each request gets,
 * when a connection is dropped without one, and how the connection limit and port reuse behave.
 * Most tests start a server on its own port, send raw bytes through Client and compare the full
 * reply. These servers run on after their test and share loopback_connections and
 * loopback_starting, so tests wait for the count to settle and must put the starting flag back.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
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
using testing::Client;
using testing::expected_answer;
using testing::start_server;
using testing::wait_for_connections;

std::string with_port(std::string text, std::uint16_t port) {
  const std::string p = std::to_string(port);
  // Each pass replaces the six characters of "{port}" with digits, which cannot form a new
  // placeholder, so the loop ends. With port 8080, "localhost:{port}" becomes "localhost:8080" and
  // "localhost:1{port}" becomes "localhost:18080", a different port.
  for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) text.replace(at, 6, p);
  return text;
}

const std::string kNotFound = expected_answer("404 Not Found", "not found", false);
const std::string kForbidden = expected_answer("403 Forbidden", "forbidden", false);
const std::string kNotAllowed = expected_answer("405 Method Not Allowed", "method not allowed", false);
const std::string kNoAnswer;

struct Exchange {
  const char* label;
  std::string request;  // "{port}" stands for the server's port
  bool half_close;      // the client ends its side after the request
  std::string answer;   // exactly what comes back before the server closes
};

// Adds whole lines until the size is reached, so the result may run over by part of a line but
// ends on a line break, ready for another header.
std::string pad_headers(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += "X-Pad: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  return out;
}

TEST(PresenceServer, AnswersEachRequestFromTheTable) {
  const std::uint16_t port = start_server();
  // The rows also fix the order of the checks: the empty and garbage requests carry no Host, yet
  // expect 405 and not 403, so the method is judged first. The last row puts the 16 KiB budget to
  // the byte: "GET /" is 5 bytes and the padding 16378, which makes 16383, so the first byte of
  // the two-byte character is number 16384 and the second falls outside.
  const std::vector<Exchange> table = {
      {"good host by name", "GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", false, kNotFound},
      {"good host by address", "GET /x?y HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n", false, kNotFound},
      {"host in capitals", "GET / HTTP/1.1\r\nHost: LOCALHOST:{port}\r\n\r\n", false, kForbidden},
      {"host without port", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false, kForbidden},
      {"host with another port", "GET / HTTP/1.1\r\nHost: localhost:1{port}\r\n\r\n", false, kForbidden},
      {"host with a tail", "GET / HTTP/1.1\r\nHost: localhost:{port}.evil\r\n\r\n", false, kForbidden},
      {"foreign host", "GET / HTTP/1.1\r\nHost: example.com\r\n\r\n", false, kForbidden},
      {"no host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", false, kForbidden},
      {"head, good host", "HEAD / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", false,
       expected_answer("404 Not Found", "not found", true)},
      {"head, foreign host", "HEAD / HTTP/1.1\r\nHost: example.com\r\n\r\n", false,
       expected_answer("403 Forbidden", "forbidden", true)},
      {"post", "POST / HTTP/1.1\r\nHost: localhost:{port}\r\nContent-Length: 0\r\n\r\n", false, kNotAllowed},
      {"get in lower case", "get / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", false, kNotAllowed},
      {"options", "OPTIONS * HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", false, kNotAllowed},
      {"mixed-case name, spaces around", "GET / HTTP/1.1\r\n  hOsT  :   localhost:{port}  \r\n\r\n", false,
       kNotFound},
      {"later host wins (good)", "GET / HTTP/1.1\r\nHost: example.com\r\nhost: 127.0.0.1:{port}\r\n\r\n",
       false, kNotFound},
      {"later host wins (bad)", "GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nHOST: example.com\r\n\r\n",
       false, kForbidden},
      {"line without colon skipped", "GET / HTTP/1.1\r\nnonsense\r\nHost: localhost:{port}\r\n\r\n", false,
       kNotFound},
      {"host after the head", "GET / HTTP/1.1\r\n\r\nHost: localhost:{port}\r\n\r\n", false, kForbidden},
      {"bare line feeds", "GET / HTTP/1.1\nHost: localhost:{port}\n\n", false, kNotFound},
      {"method ends at a no-break space", "GET\xC2\xA0/ HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", false,
       kNotFound},
      {"head ends with the stream", "GET / HTTP/1.1\r\nHost: localhost:{port}", true, kNotFound},
      {"nothing at all", "", true, kNotAllowed},
      {"garbage", "\x01\x02\x03 zzz\r\n\r\n", false, kNotAllowed},
      {"binary request line", "GET /\xFF HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", false, kNoAnswer},
      {"binary header line", "GET / HTTP/1.1\r\nX-A: \xC0\xAF\r\nHost: localhost:{port}\r\n\r\n", false,
       kNoAnswer},
      {"long headers, host first",
       "GET / HTTP/1.1\r\nHost: localhost:{port}\r\n" + pad_headers(20 * 1024) + "\r\n", false, kNotFound},
      {"long headers, host past the budget",
       "GET / HTTP/1.1\r\n" + pad_headers(17 * 1024) + "Host: localhost:{port}\r\n\r\n", false, kForbidden},
      {"request line past the budget", "GET /" + std::string(20 * 1024, 'a') + " HTTP/1.1\r\n\r\n", false,
       kForbidden},
      // The budget ends inside a two-byte character: what was read is not text.
      {"budget ends inside a character",
       "GET /" + std::string(16 * 1024 - 6, 'a') + "\xC3\xA9 HTTP/1.1\r\n\r\n", false, kNoAnswer},
  };
  for (const Exchange& row : table) {
    SCOPED_TRACE(row.label);
    Client c(port);
    ASSERT_TRUE(c.connected());
    c.send(with_port(row.request, port));
    // The rows that set this have no blank line to end their head, so only the end of the stream
    // tells the server that the request is complete.
    if (row.half_close) c.half_close();
    EXPECT_EQ(c.read_all(), row.answer);
  }
  // The count may fall a moment after the client sees the close, so it is polled and not read
  // once.
  EXPECT_TRUE(wait_for_connections(0));
}

TEST(PresenceServer, HeadIsExactlyThis) {
  const std::uint16_t port = start_server();
  Client c(port);
  c.send(with_port("GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", port));
  // Spelled out in full, without expected_answer, so a mistake in that helper cannot hide in both
  // sides of the comparison. The length 9 is that of "not found".
  EXPECT_EQ(c.read_all(),
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: 9\r\n"
            "Cache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n"
            "X-Quillmote: 1\r\n"
            "Connection: close\r\n"
            "\r\n"
            "not found");
}

TEST(PresenceServer, WhileStartingEveryRequestIsAnEmptyNotFound) {
  const std::uint16_t port = start_server();
  const std::string empty = expected_answer("404 Not Found", "", false);
  struct Row {
    const char* request;
    std::string answer;
  };
  // Outside the starting phase the first two rows would get 405 and 403; while the flag is set,
  // neither method nor host matters, and HEAD differs from the others in nothing, as the body is
  // empty anyway.
  const std::vector<Row> rows = {
      {"POST / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", empty},
      {"GET / HTTP/1.1\r\nHost: example.com\r\n\r\n", empty},
      {"GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", empty},
      {"HEAD / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", expected_answer("404 Not Found", "", true)},
  };
  // The flag acts on every server in the process. The checks in the loop are EXPECTs, so a
  // mismatch does not leave the test before the flag is cleared.
  loopback_starting.store(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    Client c(port);
    c.send(with_port(row.request, port));
    EXPECT_EQ(c.read_all(), row.answer);
  }
  loopback_starting.store(false);
  // The same server now answers the POST with 405, so the flag is looked at while serving and not
  // fixed when the server starts.
  Client after(port);
  after.send(with_port(rows[0].request, port));
  EXPECT_EQ(after.read_all(), kNotAllowed);
}

TEST(PresenceServer, SlowClientsAreClosedWithoutAnAnswer) {
  // The server's 300 ms is far below the 3 s the client is ready to wait, so the server should be
  // the first to give up.
  const std::uint16_t port = start_server(ServerOptions{300ms});
  {
    SCOPED_TRACE("sends nothing");
    Client c(port);
    EXPECT_EQ(c.read_all(3s), kNoAnswer);
  }
  {
    SCOPED_TRACE("stops after the request line");
    Client c(port);
    c.send("GET / HTTP/1.1\r\n");
    EXPECT_EQ(c.read_all(3s), kNoAnswer);
  }
  {
    // Each byte comes well inside the deadline, the whole request does not.
    SCOPED_TRACE("dribbles");
    Client c(port);
    // With a five-digit port the request is 41 bytes, which takes about 2 s at 50 ms each. A
    // timeout renewed by every byte would never fire; a deadline for the whole request passes
    // after about six bytes.
    const std::string request = with_port("GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", port);
    bool closed_early = false;
    for (char ch : request) {
      c.send(std::string_view(&ch, 1));
      std::this_thread::sleep_for(50ms);
      // The pause before this gives the server time to accept and count the connection, so zero
      // here means that it was dropped, not that it was yet to be seen.
      if (loopback_connections.load() == 0) {
        closed_early = true;
        break;
      }
    }
    EXPECT_TRUE(closed_early);
    EXPECT_EQ(c.read_all(3s), kNoAnswer);
  }
  EXPECT_TRUE(wait_for_connections(0));
}

// Held-open connections must not hide the running copy: the 33rd gets the
// presence head at once (the starting answer) and is closed, so a probe
// still finds us.
TEST(PresenceServer, ThirtyThirdConnectionGetsThePresenceHeadAndIsClosed) {
  // The long deadline keeps the idle connections from expiring while the test still counts on
  // them.
  const std::uint16_t port = start_server(ServerOptions{20s});
  ASSERT_TRUE(wait_for_connections(0));
  const std::string good = with_port("GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", port);

  std::vector<Client> held;
  // Growing the vector moves the clients, so this depends on the move constructor handing over the
  // descriptor.
  for (int i = 0; i < kMaxConnections; ++i) held.emplace_back(port);
  // connect() can succeed while the connection is still queued in the kernel; waiting for the
  // count makes sure that every place is taken before the extra client arrives.
  ASSERT_TRUE(wait_for_connections(kMaxConnections));

  Client extra(port);
  ASSERT_TRUE(extra.connected());
  // The extra client sends nothing, so this answer comes without any request being read.
  EXPECT_EQ(extra.read_all(), expected_answer("404 Not Found", "", false));
  EXPECT_EQ(loopback_connections.load(), kMaxConnections);
  // Also when the request is already there as the server closes.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(probe_running_instance(port));
  EXPECT_EQ(loopback_connections.load(), kMaxConnections);

  // The held ones are still served, and a freed place is taken again.
  held[0].send(good);
  EXPECT_EQ(held[0].read_all(), kNotFound);
  // The next client must not connect before the place is free, or it would be turned away with the
  // empty-bodied answer, which differs from kNotFound.
  ASSERT_TRUE(wait_for_connections(kMaxConnections - 1));
  Client again(port);
  again.send(good);
  EXPECT_EQ(again.read_all(), kNotFound);

  held.clear();
  // The default wait of 5 s is shorter than the server's 20 s deadline, so the server has to
  // notice the closed sockets by itself.
  EXPECT_TRUE(wait_for_connections(0));
}

TEST(PresenceServer, SecondBindOfThePortFails) {
  auto first = bind_loopback_listener(0);
  ASSERT_TRUE(first) << first.error();
  // The first listener is still alive here, which is what makes the port taken.
  auto second = bind_loopback_listener(first->port());
  ASSERT_FALSE(second);
  EXPECT_FALSE(second.error().empty());
}

// Our side closes first, so its end of each connection waits in TIME_WAIT;
// a restart must still get the port.
TEST(PresenceServer, RebindsAtOnceAfterServedConnections) {
  auto listener = bind_loopback_listener(0);
  ASSERT_TRUE(listener) << listener.error();
  const std::uint16_t port = listener->port();
  {
    Client c(port);
    // The kernel completes the handshake and buffers the request before accept is called, so one
    // thread can play both sides in turn.
    c.send(with_port("GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", port));
    const int fd = accept(listener->fd(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    serve_loopback_connection(fd, port);
    EXPECT_EQ(c.read_all(), kNotFound);
  }
  *listener = Listener();
  // The old listener was replaced just above, so only the connection in TIME_WAIT remains on the
  // port. Linux refuses such a bind unless SO_REUSEADDR is set.
  auto again = bind_loopback_listener(port);
  EXPECT_TRUE(again) << again.error();
}

}  // namespace
}  // namespace bramble::overlay
