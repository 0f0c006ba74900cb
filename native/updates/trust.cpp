/*
 * Decides what the updater may believe or fetch, working on the given texts without network or
 * file access. Base64 decoding feeds the key and blob readers; libcurl's URL parser feeds the
 * download rule, which the redirect rule applies again to each target; the semantic version parser
 * feeds the version comparison. Malformed input is answered with none or false, not with a partial
 * result. The functions share no changing state, so they can be called in any order.
 */
#include "updates/trust.h"

#include <memory>

#include <curl/curl.h>

#include "shell/text.h"
#include "updates/keys.h"

namespace bramble::updates {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // Checked before the continuation bytes are read, so a sequence cut off at the end fails
    // instead of running past it.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. C0 80, for one, has the shape
    // of a two-byte sequence but yields 0, which fits in one byte.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}


struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Owns a string handed out by curl_url_get, which must be released with curl_free. A null `p`, as
// after a part that was not found, is fine to free.
struct CurlText {
  char* p = nullptr;
  ~CurlText() { curl_free(p); }
};

UrlHandle parse_url(std::string_view url) {
  UrlHandle h(curl_url());
  if (!h) return nullptr;
  std::string text(url);
  // The flag lets schemes this libcurl does not support parse too, so a parsed URL says nothing
  // about its scheme; the download rule tests that itself. Text without a scheme is refused.
  if (curl_url_set(h.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return nullptr;
  }
  return h;
}

bool numeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) if (c < '0' || c > '9') return false;
  return true;
}

bool identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  }
  return true;
}

std::optional<std::uint64_t> version_number(std::string_view s) {
  if (!numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v * 10 + d cannot wrap. At v = 1844674407370955161 a final
    // digit 5 gives exactly UINT64_MAX and passes; a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2". parse_semver
// relies on that to refuse empty identifiers and numbers.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::string_view drop_leading_v(std::string_view s) {
  while (!s.empty() && s.front() == 'v') s.remove_prefix(1);
  return s;
}

}  // namespace

UpdateTrust compiled_update_trust() {
  UpdateTrust t;
  t.service_base = "https://" + std::string(kUpdateHosts[0]);
  for (auto h : kUpdateHosts) t.hosts.emplace_back(h);
  t.key1 = std::string(kUpdatePublicKey1);
  t.key2 = std::string(kUpdatePublicKey2);
  return t;
}

std::optional<Bytes> decode_base64_strict(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t g = 0; g < text.size(); g += 4) {
    const bool last = g + 4 == text.size();
    int pad = 0;
    // Each group fills 24 bits, and padding shifts in zeros to keep the places. "QUI=" has the
    // values 16, 20, 8 and one pad, so bits ends as 0x414200; the bytes 0x41 and 0x42 are kept and
    // the third is left out.
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[g + k];
      if (c == '=') {
        // Padding only closes the last group, and only its last one or two places.
        if (!last || k < 2) return std::nullopt;
        ++pad;
        bits <<= 6;
        continue;
      }
      if (pad > 0) return std::nullopt;
      const int v = base64_value(c);
      if (v < 0) return std::nullopt;
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

std::optional<std::string> key_text_line(std::string_view base64_text) {
  auto bytes = decode_base64_strict(base64_text);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!valid_utf8(text)) return std::nullopt;
  auto lines = split(text, '\n');
  if (lines.size() < 2) return std::nullopt;
  // A CR before the newline stays in the result; decode_base64_strict later trims it as white
  // space.
  return std::string(lines[1]);
}

std::optional<KeyId> minisign_key_id(std::string_view base64_text, std::size_t length,
                                     std::span<const std::string_view> tags) {
  auto blob = decode_base64_strict(base64_text);
  // The test on `length` keeps the tag and id reads below within the blob even if a caller asks
  // for a shorter one.
  if (!blob || blob->size() != length || length < 10) return std::nullopt;
  bool tagged = false;
  for (auto tag : tags) {
    if (tag.size() == 2 && (*blob)[0] == static_cast<std::uint8_t>(tag[0]) &&
        (*blob)[1] == static_cast<std::uint8_t>(tag[1])) {
      tagged = true;
    }
  }
  if (!tagged) return std::nullopt;
  KeyId id;
  std::copy(blob->begin() + 2, blob->begin() + 10, id.begin());
  return id;
}

bool is_valid_url(std::string_view url) { return parse_url(url) != nullptr; }

bool is_allowed_download_url(std::string_view url, std::span<const std::string> hosts) {
  UrlHandle h = parse_url(url);
  if (!h) return false;
  CurlText scheme, port, user, password, host;
  if (curl_url_get(h.get(), CURLUPART_SCHEME, &scheme.p, 0) != CURLUE_OK) return false;
  if (std::string_view(scheme.p) != "https") return false;
  // The scheme's default port written out counts as no port.
  if (curl_url_get(h.get(), CURLUPART_PORT, &port.p, CURLU_NO_DEFAULT_PORT) != CURLUE_NO_PORT) return false;
  if (curl_url_get(h.get(), CURLUPART_USER, &user.p, 0) == CURLUE_OK && user.p && *user.p) return false;
  if (curl_url_get(h.get(), CURLUPART_PASSWORD, &password.p, 0) != CURLUE_NO_PASSWORD) return false;
  if (curl_url_get(h.get(), CURLUPART_HOST, &host.p, 0) != CURLUE_OK) return false;
  // The whole host must match an entry: a subdomain of an allowed host is refused, and an empty
  // list allows nothing.
  for (const auto& allowed : hosts) {
    if (shell::ascii_iequals(host.p, allowed)) return true;
  }
  return false;
}

bool update_redirect_policy(std::string_view target, std::span<const std::string> requested,
                            std::span<const std::string> hosts) {
  // `requested` holds the first request too, so its size is 1 at the first redirect and 4 at the
  // fourth, the last one followed; 5 is refused.
  if (requested.size() > 4) return false;
  return is_allowed_download_url(target, hosts);
}

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata is cut off first because it may contain '-': in "1.2.3+a-b" the dash belongs to
  // the build, not to a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    for (auto id : split(core.substr(plus + 1), '.')) {
      if (!identifier(id)) return std::nullopt;
      v.build.emplace_back(id);
    }
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    for (auto id : split(core.substr(dash + 1), '.')) {
      // Numeric pre-release identifiers may not have leading zeros, so "1.0.0-01" fails while
      // "1.0.0-0a" and "1.0.0+01" pass.
      if (!identifier(id) || (numeric(id) && id.size() > 1 && id[0] == '0')) return std::nullopt;
      v.pre.emplace_back(id);
    }
    core = core.substr(0, dash);
  }
  auto nums = split(core, '.');
  if (nums.size() != 3) return std::nullopt;
  auto major = version_number(nums[0]), minor = version_number(nums[1]), patch = version_number(nums[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

bool same_version(std::string_view a, std::string_view b) {
  a = drop_leading_v(a);
  b = drop_leading_v(b);
  auto va = parse_semver(a), vb = parse_semver(b);
  // Stricter than semantic version precedence, which ignores build metadata: "1.0.0+1" and
  // "1.0.0+2" differ here, so one is offered as an update to the other.
  if (va && vb) return *va == *vb;
  return a == b;
}

bool update_version_differs(std::string_view running, std::string_view offered) {
  return !same_version(running, offered);
}

std::string update_endpoint(std::string_view service_base, unsigned bucket, bool bad) {
  std::string url(service_base);
  url += "/api/update?c=stable&t={{target}}&a={{arch}}&v={{current_version}}&b=";
  url += std::to_string(bucket % 100);
  if (bad) url += "&bad=1";
  return url;
}

}  // namespace bramble::updates
