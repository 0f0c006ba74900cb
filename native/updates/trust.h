// Pure trust rules of the updater: strict base64, minisign blob ids, the
// download-host allow-list and redirect rule, the version rules and the
// update endpoint.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bramble::updates {

using Bytes = std::vector<std::uint8_t>;
using KeyId = std::array<std::uint8_t, 8>;

// What one build trusts: the service's base address, the hosts allowed to
// serve downloads and redirects, and the two verification keys.
struct UpdateTrust {
  std::string service_base;  // "https://<first host>"
  std::vector<std::string> hosts;
  std::string key1;
  std::string key2;
};

// The build's compiled-in values (keys.h).
UpdateTrust compiled_update_trust();

// Trims white space at both ends, then standard alphabet in groups of four;
// "=" only at the end of the last group, at most two. Anything else: none.
std::optional<Bytes> decode_base64_strict(std::string_view text);

// The second line of what a base64 text decodes to (valid UTF-8 required).
std::optional<std::string> key_text_line(std::string_view base64_text);

// The 8-byte key id of a minisign blob given as base64: exactly `length`
// bytes, starting with one of `tags`.
std::optional<KeyId> minisign_key_id(std::string_view base64_text, std::size_t length,
                                     std::span<const std::string_view> tags);

// https only, no explicit port (443 written out is none), no user
// information, and one of the allowed hosts (ASCII case-insensitive).
bool is_allowed_download_url(std::string_view url, std::span<const std::string> hosts);

// Follow a redirect to `target` after `requested` (the chain so far, the first
// request included)? At most four redirects, each to an allowed address.
bool update_redirect_policy(std::string_view target, std::span<const std::string> requested,
                            std::span<const std::string> hosts);

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;
  bool operator==(const SemVer&) const = default;
};
std::optional<SemVer> parse_semver(std::string_view text);

// Leading "v"s dropped; equal as semantic versions when both are valid ones
// (build metadata included), else as texts.
bool same_version(std::string_view a, std::string_view b);
// Any difference is an update, a lower offered version too.
bool update_version_differs(std::string_view running, std::string_view offered);

// "<base>/api/update?c=stable&t={{target}}&a={{arch}}&v={{current_version}}&b=<bucket % 100>"
// with "&bad=1" when bad; the placeholders stay literal until the ask.
std::string update_endpoint(std::string_view service_base, unsigned bucket, bool bad);

// Parses with the same URL parser the HTTPS client uses.
bool is_valid_url(std::string_view url);

}  // namespace bramble::updates
