/*
 * Turns base64 key and signature texts into fixed-size fields and checks a package against them
 * with libsodium. Both verify functions start in parse_both, which readies libsodium, parses the
 * two texts and compares key ids, and end in check_signatures. In between they differ in where the
 * signed bytes come from: memory or a file, hashed first when the signature is prehashed. The
 * version in the trusted comment is compared last, once the signature covering that comment has
 * held.
 */
#include "updates/minisign.h"

#include <fstream>
#include <vector>

#include <sodium.h>

#include "updates/state.h"

namespace bramble::updates {

namespace {

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The returned views point into `text`, so its storage must outlive them. A final newline yields
// one more, empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t at = text.find('\n', start);
    std::string_view line = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    // Drops the CR of a CRLF ending, which would otherwise stay in the trusted comment and break
    // its signature.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return lines;
}

bool sodium_ready() { return sodium_init() >= 0; }

Status check_signatures(const MinisignKey& key, const MinisignSignature& sig, std::string_view version,
                        std::span<const std::uint8_t> signed_bytes) {
  if (crypto_sign_verify_detached(sig.signature.data(), signed_bytes.data(), signed_bytes.size(),
                                  key.public_key.data()) != 0) {
    return fail("signature does not match the package");
  }
  // The first signature says nothing about the trusted comment. The second covers the 64 signature
  // bytes followed by the comment, which ties the comment to this very signature and keeps one
  // from another release from being swapped in.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0) {
    return fail("trusted comment is not signed");
  }
  // Must stay after the global check: until that passes, the comment is unsigned text and its
  // version proves nothing.
  return check_signed_version(sig.trusted_comment, version);
}

struct Checked {
  MinisignKey key;
  MinisignSignature sig;
};

Result<Checked> parse_both(std::string_view key_text, std::string_view signature_text) {
  if (!sodium_ready()) return fail("no crypto library");
  auto key = parse_minisign_key(key_text);
  if (!key) return fail(key.error());
  auto sig = parse_minisign_signature(signature_text);
  if (!sig) return fail(sig.error());
  if (key->id != sig->id) return fail("signed with another key");
  return Checked{*key, *sig};
}

}  // namespace

Result<MinisignKey> parse_minisign_key(std::string_view key_text) {
  auto line = key_text_line(key_text);
  if (!line) return fail("key is not a minisign key file");
  const std::string_view tags[] = {"Ed"};
  auto blob = decode_base64_strict(*line);
  // 42 bytes are the tag (2), the key id (8) and the public key (32). minisign_key_id enforces
  // that length, which keeps the fixed-range copies below in bounds.
  if (!blob || !minisign_key_id(*line, 42, tags)) return fail("key blob is malformed");
  MinisignKey key;
  std::copy(blob->begin() + 2, blob->begin() + 10, key.id.begin());
  std::copy(blob->begin() + 10, blob->end(), key.public_key.begin());
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view signature_text) {
  auto file = decode_base64_strict(signature_text);
  if (!file) return fail("signature is not base64");
  std::string text(file->begin(), file->end());
  auto lines = lines_of(text);
  if (lines.size() < 4) return fail("signature file is incomplete");
  const std::string_view tags[] = {"ED", "Ed"};
  auto blob = decode_base64_strict(lines[1]);
  if (!blob || !minisign_key_id(lines[1], 74, tags)) return fail("signature blob is malformed");
  if (lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) return fail("no trusted comment");
  auto global = decode_base64_strict(lines[3]);
  if (!global || global->size() != 64) return fail("global signature is malformed");

  MinisignSignature sig;
  // Both accepted tags begin with 'E', so the second byte alone tells them apart.
  sig.prehashed = (*blob)[1] == 'D';
  std::copy(blob->begin() + 2, blob->begin() + 10, sig.id.begin());
  std::copy(blob->begin() + 10, blob->end(), sig.signature.begin());
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::copy(global->begin(), global->end(), sig.global_signature.begin());
  return sig;
}

Status check_signed_version(std::string_view trusted_comment, std::string_view offered_version) {
  constexpr std::string_view kField = "version:";
  std::size_t start = 0;
  while (start <= trusted_comment.size()) {
    std::size_t tab = trusted_comment.find('\t', start);
    std::string_view field =
        trusted_comment.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    // For "timestamp:5\tversion:1.2.0" and the offer "v1.2.0", the first field is passed over and
    // the second leaves "1.2.0", which same_version accepts. A mismatch fails at once, without
    // looking at later fields.
    if (field.substr(0, kField.size()) == kField) {
      if (same_version(field.substr(kField.size()), offered_version)) return ok_status();
      return fail("signed for another version");
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fail("signature names no version");
}

Status verify_minisign(std::string_view key_text, std::string_view signature_text,
                       std::string_view offered_version, std::span<const std::uint8_t> bytes) {
  auto both = parse_both(key_text, signature_text);
  if (!both) return fail(both.error());
  if (!both->sig.prehashed) return check_signatures(both->key, both->sig, offered_version, bytes);
  // The prehashed form signs the full 64-byte digest, libsodium's largest; a shorter one would not
  // match.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
  return check_signatures(both->key, both->sig, offered_version, digest);
}

Status verify_minisign_file(std::string_view key_text, std::string_view signature_text,
                            std::string_view offered_version, const std::filesystem::path& file) {
  auto both = parse_both(key_text, signature_text);
  if (!both) return fail(both.error());
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("package cannot be read");
  if (!both->sig.prehashed) {
    in.close();
    auto bytes = read_file_bytes(file, kMaxPackageBytes);
    if (!bytes) return fail("package cannot be read");
    return check_signatures(both->key, both->sig, offered_version, *bytes);
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> chunk(1 << 20);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = in.gcount();
    // The read that reaches the end sets the stream's fail state yet still delivers a short chunk,
    // so that chunk is hashed before the loop tests the stream again.
    if (got > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                                static_cast<unsigned long long>(got));
    }
  }
  // End of file also stops the loop; bad() marks a real read error, where the digest would cover
  // just part of the package.
  if (in.bad()) return fail("package cannot be read");
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return check_signatures(both->key, both->sig, offered_version, digest);
}

}  // namespace bramble::updates
