/*
 * Runs one GET as a chain of single libcurl transfers, with redirects walked by a loop here
 * instead of by libcurl. Each hop gets a fresh handle and whatever time is left of the shared
 * deadline. Two callbacks watch the transfer: one counts body bytes and passes them on, the other
 * looks for stalls. The size cap and the stall limit each set a flag when they abort, and http_get
 * reads the flags first, since libcurl's own code would say only that a callback stopped the
 * transfer.
 */
#include "updates/http.h"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace bramble::updates {

namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void global_init() {
  // curl_global_init is not thread-safe in every libcurl build, so first requests from several
  // threads must share one call.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct BodyState {
  CURL* easy = nullptr;
  const HttpRequest* request = nullptr;
  std::size_t received = 0;
  bool over_cap = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* st = static_cast<BodyState*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(st->easy, CURLINFO_RESPONSE_CODE, &status);
  // Only a success's body is wanted; redirects and errors are dropped.
  if (status < 200 || status > 299) return n;
  // Checked before the piece is handed on, so the sink never sees more than max_body bytes: with a
  // cap of 100 and 90 received, a piece of 20 is refused whole. The default cap of 0 refuses any
  // non-empty success body.
  if (st->received + n > st->request->max_body) {
    st->over_cap = true;
    return CURL_WRITEFUNC_ERROR;
  }
  st->received += n;
  if (st->request->sink && !st->request->sink(std::string_view(data, n))) return CURL_WRITEFUNC_ERROR;
  return n;
}

// The stall limit: no new bytes of the answer for that long ends the request.
struct StallWatch {
  std::chrono::steady_clock::duration limit;
  // Matches no real byte count, so the first progress call starts the clock afresh.
  curl_off_t seen = -1;
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  bool stalled = false;
};

int on_progress(void* user, curl_off_t, curl_off_t now_down, curl_off_t, curl_off_t) {
  auto* w = static_cast<StallWatch*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (now_down != w->seen) {
    w->seen = now_down;
    w->since = now;
    return 0;
  }
  // A count that stays at 0 while the answer's headers are awaited runs the clock too. The
  // non-zero return makes libcurl abort.
  if (now - w->since >= w->limit) {
    w->stalled = true;
    return 1;
  }
  return 0;
}

}  // namespace

Result<HttpAnswer> http_get(const HttpOptions& options, const HttpRequest& request) {
  global_init();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + request.total_limit;
  HttpAnswer answer;
  std::string url = request.url;

  std::unique_ptr<curl_slist, ListDeleter> connect_to;
  for (const auto& entry : options.connect_to) {
    // Appending gives back the same head, or null and leaves the list alone.
    curl_slist* head = curl_slist_append(connect_to.get(), entry.c_str());
    if (!head) return fail("out of memory");
    // Taken over once only: resetting to the same pointer again would free the list still in use.
    if (!connect_to) connect_to.reset(head);
  }

  while (true) {
    answer.requested.push_back(url);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Must not go on with 0, which libcurl takes as no time limit at all.
    if (left.count() <= 0) return fail("timed out");

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return fail("no HTTP client");
    CURL* c = easy.get();
    BodyState body{c, &request};
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_limit.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    StallWatch stall{options.stall_limit};
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stall);
    // Turns down a body whose announced length is over the cap; on_body counts the bytes that
    // really arrive.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (!options.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
    if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
    if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (rc != CURLE_OK) {
      if (body.over_cap || rc == CURLE_FILESIZE_EXCEEDED) return fail("answer too large");
      if (stall.stalled) return fail("no data for too long");
      return fail(error[0] ? error : curl_easy_strerror(rc));
    }
    answer.status = status;
    if (!is_redirect(status)) return answer;

    char* target = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
    // The rule sees the chain with the current address already in it. Without a rule no redirect
    // is followed, and the 3xx itself is the answer.
    if (!target || !request.follow || !request.follow(target, answer.requested)) return answer;
    // Copied, because target belongs to the handle, which is freed before the next hop.
    url = target;
  }
}

}  // namespace bramble::updates
