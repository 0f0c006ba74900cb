// The updater's HTTPS GET over libcurl: https only, the system's certificate
// store, connect and stall limits, one total limit over the whole redirect
// chain, redirects followed by hand under the caller's rule, and a cap on the
// body it accepts.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace bramble::updates {

struct HttpOptions {
  std::chrono::milliseconds connect_limit{30'000};
  // Longest wait for the next data of an answer.
  std::chrono::milliseconds stall_limit{60'000};
  std::string user_agent;
  // Only the tests set these two: a CA file in place of the system store, and
  // libcurl "host:port:address:port" entries sending the hosts to loopback.
  std::string ca_file;
  std::vector<std::string> connect_to;
};

// Follow a redirect to `target`? `requested` holds the chain so far.
using RedirectRule = std::function<bool(std::string_view target, std::span<const std::string> requested)>;

struct HttpRequest {
  std::string url;
  std::chrono::milliseconds total_limit{300'000};
  std::size_t max_body = 0;
  RedirectRule follow;
  // Gets the body of a 2xx answer piece by piece; false aborts the request.
  std::function<bool(std::string_view piece)> sink;
};

struct HttpAnswer {
  long status = 0;
  std::vector<std::string> requested;  // every address asked, in order
};

// Fails on a broken connection, a time limit or a body over the cap. Any
// status comes back as an answer, a refused redirect's 3xx included.
Result<HttpAnswer> http_get(const HttpOptions& options, const HttpRequest& request);

}  // namespace bramble::updates
