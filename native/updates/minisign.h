// Minisign signatures, checked with libsodium: the 74-byte signature blob
// ("Ed" signs the bytes, "ED" their BLAKE2b-512), the 42-byte key blob, and the
// global signature over signature || trusted comment. An accepted signature
// must also carry the offered version in its trusted comment.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "updates/trust.h"

namespace bramble::updates {

struct MinisignKey {
  KeyId id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  KeyId id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A key text: base64 of a minisign public key file.
Result<MinisignKey> parse_minisign_key(std::string_view key_text);
// A signature text: base64 of a minisign signature file.
Result<MinisignSignature> parse_minisign_signature(std::string_view signature_text);

// The first tab-separated field of the trusted comment that begins with
// "version:" must name the offered version (same_version).
Status check_signed_version(std::string_view trusted_comment, std::string_view offered_version);

// The whole check: key id, trusted comment and signature, then the version.
Status verify_minisign(std::string_view key_text, std::string_view signature_text,
                       std::string_view offered_version, std::span<const std::uint8_t> bytes);
// The same over a file: "ED" streams it; "Ed" needs it whole in memory.
Status verify_minisign_file(std::string_view key_text, std::string_view signature_text,
                            std::string_view offered_version, const std::filesystem::path& file);

}  // namespace bramble::updates
