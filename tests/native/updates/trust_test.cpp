/*
 * Checks the rules that decide whether an offer may be used: strict base64, the layout of minisign
 * blobs, allowed download addresses and redirects, the ask URL, and version comparison. The
 * functions are called directly with short values, so no key pair, file or server is needed. Most
 * tests walk a table of inputs and expected verdicts, with SCOPED_TRACE naming the row that fails.
 * The b64 helper wraps raw bytes for the blob tests, which lets them control the exact content and
 * length.
 */
#include <gtest/gtest.h>

#include "updates/minisign.h"
#include "updates/trust.h"

namespace bramble::updates {
namespace {

std::string text_of(const std::optional<Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<none>"; }

// Encodes three bytes at a time into four characters and pads what is left. For "h", 0x68 shifted
// left by 16 gives index 26, 'a', then index 0, 'A', so the result is "aA==".
std::string b64(std::string_view raw) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= raw.size(); i += 3) {
    // Without the unsigned casts a byte such as 0xff could be negative, spoil the other bits and
    // index outside the alphabet.
    const unsigned v = (unsigned char)raw[i] << 16 | (unsigned char)raw[i + 1] << 8 | (unsigned char)raw[i + 2];
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], abc[v & 63]};
  }
  if (raw.size() - i == 1) {
    const unsigned v = (unsigned char)raw[i] << 16;
    out += {abc[v >> 18], abc[(v >> 12) & 63], '=', '='};
  } else if (raw.size() - i == 2) {
    const unsigned v = (unsigned char)raw[i] << 16 | (unsigned char)raw[i + 1] << 8;
    out += {abc[v >> 18], abc[(v >> 12) & 63], abc[(v >> 6) & 63], '='};
  }
  return out;
}

TEST(StrictBase64, AcceptsOnlyTheStandardForm) {
  struct Case {
    const char* in;
    const char* want;  // "<none>" for a refusal
  };
  // White space is dropped at both ends but refused inside. Padding must complete the last group
  // of four, and blank input is valid and decodes to no bytes.
  const Case cases[] = {
      {"aGVsbG8=", "hello"},
      {"  aGVsbG8=\n", "hello"},
      {"aGVsbG8=\r\n", "hello"},
      {"aGk=", "hi"},
      {"aA==", "h"},
      {"", ""},
      {"   ", ""},
      {"aGVs", "hel"},
      {"aG=s", "<none>"},        // "=" before the group's end
      {"a===", "<none>"},        // one character and three "="
      {"aA==aGVs", "<none>"},    // "=" in an earlier group
      {"aGVsbG8=a", "<none>"},
      {"aGVsbG8gd2", "<none>"},  // ten characters
      {"aGV sbG8=", "<none>"},
      {"aGVsbG8-", "<none>"},    // URL alphabet
      {"aGVsbG8_", "<none>"},
      {"====", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(text_of(decode_base64_strict(c.in)), c.want);
  }
}

TEST(MinisignBlobs, SecondLineAndKeyIdNeedExactShape) {
  // Lines are split at "\n" alone, so the "\r" stays in the result, and what follows the second
  // line is ignored.
  EXPECT_EQ(key_text_line(b64("untrusted comment: x\nSECOND\r\nthird")), "SECOND\r");
  EXPECT_EQ(key_text_line(b64("only one line")), std::nullopt);
  // The bad byte is in the first line, yet the whole text is refused.
  EXPECT_EQ(key_text_line(b64("bad \xff utf8\nline")), std::nullopt);
  EXPECT_EQ(key_text_line("not base64!"), std::nullopt);

  // Eight bytes, none of them zero, because a zero would end the string early when it is built
  // from a literal.
  const std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08";
  const std::string_view sig_tags[] = {"ED", "Ed"};
  struct Case {
    std::string blob;
    bool has_id;
  };
  // A signature blob is 2 tag bytes, 8 id bytes and 64 signature bytes, 74 in all. The length must
  // match exactly and the tag is case-sensitive.
  const Case cases[] = {
      {"ED" + id + std::string(64, 's'), true},
      {"Ed" + id + std::string(64, 's'), true},
      {"ED" + id + std::string(63, 's'), false},  // 73 bytes
      {"ED" + id + std::string(65, 's'), false},  // 75 bytes
      {"ed" + id + std::string(64, 's'), false},
      {"EE" + id + std::string(64, 's'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blob.substr(0, 2) + " " + std::to_string(c.blob.size()));
    auto got = minisign_key_id(b64(c.blob), 74, sig_tags);
    ASSERT_EQ(got.has_value(), c.has_id);
    if (got) {
      EXPECT_EQ(std::string(got->begin(), got->end()), id);
    }
  }
  // A public key is 2 + 8 + 32 = 42 bytes. The caller's tag list decides: "ED" passes for
  // signatures but not here.
  const std::string_view key_tags[] = {"Ed"};
  EXPECT_TRUE(minisign_key_id(b64("Ed" + id + std::string(32, 'k')), 42, key_tags));
  EXPECT_FALSE(minisign_key_id(b64("ED" + id + std::string(32, 'k')), 42, key_tags));
}

TEST(DownloadHosts, OnlyPlainHttpsToAnAllowedHost) {
  const std::vector<std::string> hosts = {"bramble.example", "www.bramble.example", "download.bramble.example"};
  struct Case {
    const char* url;
    bool allowed;
  };
  // The host is compared without regard to case and must match as a whole, so a longer name that
  // contains an allowed one fails, as does one with a trailing dot. Port 443 may be written out,
  // other ports may not, and a user name or password rules the URL out even on an allowed host.
  const Case cases[] = {
      {"https://download.bramble.example/pkg/0.7.26.bin", true},
      {"https://DOWNLOAD.Bramble.EXAMPLE/pkg/0.7.26.bin", true},
      {"https://www.bramble.example/x?y=1#z", true},
      {"https://bramble.example:443/pkg", true},
      {"https://bramble.example:8443/pkg", false},
      {"https://user@bramble.example/pkg", false},
      {"https://user:pw@bramble.example/pkg", false},
      {"https://:pw@bramble.example/pkg", false},
      {"http://bramble.example/pkg", false},
      {"ftp://bramble.example/pkg", false},
      {"https://evilbramble.example/pkg", false},
      {"https://bramble.example.evil.test/pkg", false},
      {"https://bramble.example./pkg", false},
      {"https://evil.test/bramble.example", false},
      {"https://evil.test\\@bramble.example/pkg", false},
      {"//bramble.example/pkg", false},
      {"/pkg", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(is_allowed_download_url(c.url, hosts), c.allowed);
  }
}

TEST(DownloadHosts, AtMostFourRedirectsEachToAnAllowedHost) {
  const std::vector<std::string> hosts = {"bramble.example"};
  // The chain holds the first request plus the redirects already followed. It has five entries
  // after the loop, so the next one would be the fifth redirect and is refused even to an allowed
  // host.
  std::vector<std::string> chain = {"https://bramble.example/api/update"};
  for (int redirect = 1; redirect <= 4; ++redirect) {
    SCOPED_TRACE(redirect);
    EXPECT_TRUE(update_redirect_policy("https://bramble.example/next", chain, hosts));
    EXPECT_FALSE(update_redirect_policy("https://other.example/next", chain, hosts));
    chain.push_back("https://bramble.example/next");
  }
  EXPECT_FALSE(update_redirect_policy("https://bramble.example/next", chain, hosts));
}

TEST(UpdateEndpoint, QueryIsLiteralWithBucketAndBadReport) {
  // The names in double braces must come back unreplaced; this function adds just the host, the
  // bucket and the bad report.
  const std::string base = "https://bramble.example/api/update?c=stable&t={{target}}&a={{arch}}&v={{current_version}}";
  EXPECT_EQ(update_endpoint("https://bramble.example", 7, false), base + "&b=7");
  EXPECT_EQ(update_endpoint("https://bramble.example", 7, true), base + "&b=7&bad=1");
  EXPECT_EQ(update_endpoint("https://bramble.example", 0, false), base + "&b=0");
  // A bucket above 99 is reduced to its remainder by 100, so 142 becomes 42.
  EXPECT_EQ(update_endpoint("https://bramble.example", 142, false), base + "&b=42");
  EXPECT_TRUE(is_valid_url(update_endpoint("https://bramble.example", 7, true)));
  EXPECT_FALSE(is_valid_url(update_endpoint("https://bram ble.example", 7, true)));
}

TEST(VersionRules, AnyDifferenceIsAnUpdate) {
  struct Case {
    const char* running;
    const char* offered;
    bool differs;
  };
  // A lower version counts as different too, which permits going back. A leading "v" is ignored,
  // but build metadata is compared. "00.7.25" is no semantic version because of its leading zero,
  // so it is compared as text.
  const Case cases[] = {
      {"0.7.25", "0.7.26", true},
      {"0.7.25", "0.7.24", true},
      {"0.7.25", "0.7.25", false},
      {"0.7.25", "v0.7.25", false},
      {"0.7.25", "0.7.25+build.2", true},
      {"0.7.25+build.1", "0.7.25+build.2", true},
      {"0.7.25", "0.7.25-rc.1", true},
      {"0.7.25-rc.1", "0.7.25-rc.1", false},
      {"0.7.25", "0.7", true},         // not a semantic version: compared as text
      {"nightly", "nightly", false},
      {"0.7.25", "00.7.25", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.running) + " vs " + c.offered);
    EXPECT_EQ(update_version_differs(c.running, c.offered), c.differs);
  }
}

TEST(VersionRules, FirstVersionFieldOfTheTrustedCommentDecides) {
  struct Case {
    const char* comment;
    bool ok;
  };
  // Fields are separated by tabs, and the name must start the field, so "file:version:0.7.26" does
  // not count. Several leading "v" are dropped. A matching second version field cannot make up for
  // a wrong first one.
  const Case cases[] = {
      {"timestamp:1790000000\tfile:bramble.bin\tversion:0.7.26", true},
      {"version:v0.7.26", true},
      {"version:vv0.7.26\tfile:x", true},
      {"version:0.7.25\tversion:0.7.26", false},
      {"version:0.7.26+other", false},
      {"timestamp:1790000000\tfile:bramble.bin", false},
      {"file:version:0.7.26", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    EXPECT_EQ(check_signed_version(c.comment, "0.7.26").ok(), c.ok);
  }
}

}  // namespace
}  // namespace bramble::updates
