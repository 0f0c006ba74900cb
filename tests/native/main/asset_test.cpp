/*
 * Checks what serve_app_asset returns for a path: status, content type, body and the
 * Content-Security-Policy header. Tests build an AppConfig, request a page and take the policy
 * apart with csp_of and sources. Where exact page text matters, OnePageBundle packs a page and
 * replaces the config's bundle, and a callback supplies known nonces. Content types and UTF-8
 * repair are checked by direct calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include <brotli/encode.h>

#include "main/asset.h"

namespace bramble {
namespace {

// A missing header reads as an empty policy, so tests about its absence ask header() itself.
std::string csp_of(const shell::AssetResponse& r) {
  const std::string* h = r.header("Content-Security-Policy");
  return h != nullptr ? *h : "";
}

// The sources of one directive of a policy header.
std::vector<std::string> sources(const std::string& csp, const std::string& name) {
  // Splits at semicolons and then at white space; the first word of a part is the directive's name
  // and the rest are its sources. For "default-src 'self'; img-src 'self' data:" and the name
  // img-src, the result is 'self' and data:. An absent name gives an empty list.
  std::vector<std::string> out;
  std::stringstream ss(csp);
  std::string part;
  while (std::getline(ss, part, ';')) {
    std::stringstream ws(part);
    std::string w;
    ws >> w;
    if (w != name) continue;
    while (ws >> w) out.push_back(w);
  }
  return out;
}

TEST(Serve, EachNonceOfStageHtmlIsFreshAndNamedInItsOwnHeader) {
  const AppConfig c = build_app_context();
  const auto a = serve_app_asset(c, "/stage.html");
  const auto b = serve_app_asset(c, "/stage.html");
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, "text/html");
  // The matches refer to the text of a.body and b.body, so both responses must live as long as
  // they do.
  std::smatch ma, mb;
  const std::regex nonce_attr(R"re(nonce="(\d+)")re");
  ASSERT_TRUE(std::regex_search(a.body, ma, nonce_attr));
  ASSERT_TRUE(std::regex_search(b.body, mb, nonce_attr));
  // Both responses come from the same config, so a nonce kept along with the page would show up
  // here as equal.
  EXPECT_NE(ma[1].str(), mb[1].str());
  EXPECT_EQ(a.body.find("__SHELL_STYLE_NONCE__"), std::string::npos);
  EXPECT_EQ(sources(csp_of(a), "style-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + ma[1].str() + "'"}));
  EXPECT_EQ(sources(csp_of(b), "style-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + mb[1].str() + "'"}));
  EXPECT_EQ(sources(csp_of(a), "script-src"), std::vector<std::string>{"'self'"});
}

TEST(Serve, PoliciesByPage) {
  const AppConfig c = build_app_context();
  for (const char* page : {"/team.html", "/arena/arena.html"}) {
    SCOPED_TRACE(page);
    const auto r = serve_app_asset(c, page);
    ASSERT_EQ(r.status, 200);
    const std::string csp = csp_of(r);
    EXPECT_EQ(sources(csp, "style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
    EXPECT_EQ(sources(csp, "script-src"), std::vector<std::string>{"'self'"});
    EXPECT_EQ(sources(csp, "default-src"), std::vector<std::string>{"'self'"});
    EXPECT_EQ(sources(csp, "img-src"), (std::vector<std::string>{"'self'", "data:"}));
  }
  // A companion page: its one inline module script's hash, and one nonce.
  const auto r = serve_app_asset(c, "/3d/hero-jolter/index.html");
  const auto script = sources(csp_of(r), "script-src");
  ASSERT_EQ(script.size(), 2u);
  EXPECT_EQ(script[0], "'self'");
  // A SHA-256 digest has 32 bytes, which Base64 writes as 43 characters and one equals sign.
  EXPECT_TRUE(std::regex_match(script[1], std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')"))) << script[1];
  EXPECT_EQ(sources(csp_of(r), "style-src").size(), 3u);
}

// A one-page bundle packed at test time.
struct OnePageBundle {
  std::string blob;
  std::vector<std::string_view> hashes;
  std::vector<BundleFile> files;
  // Gets the address of the bytes in blob, so the object must stay in place and alive while a
  // config uses it.
  BundleTable table{};

  OnePageBundle(std::string_view path, const std::string& raw) {
    // size goes in as the room available and comes back as the length written, hence the second
    // resize that cuts blob to the real data.
    size_t size = BrotliEncoderMaxCompressedSize(raw.size());
    blob.resize(size);
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                          reinterpret_cast<const uint8_t*>(raw.data()), &size,
                          reinterpret_cast<uint8_t*>(blob.data()));
    blob.resize(size);
    // The path is stored without the leading slash that a request carries: two.html is requested
    // as /two.html.
    files.push_back({path, 0, static_cast<uint32_t>(size), static_cast<uint32_t>(raw.size()), {}});
    table = {files, reinterpret_cast<const unsigned char*>(blob.data()), raw.size()};
  }
};

TEST(Serve, TwoPlaceholdersGetTwoNoncesInOrder) {
  OnePageBundle b("two.html",
                  "<style nonce=\"__SHELL_STYLE_NONCE__\">a{}</style><style nonce=\"__SHELL_STYLE_NONCE__\">b{}</style>");
  AppConfig c = build_app_context();
  c.bundle = &b.table;
  std::uint64_t next = 0;
  // The largest 64-bit number shows that all 20 digits reach the body and the header. The callback
  // has one value for each placeholder, so a third call would run past the array.
  const std::uint64_t values[] = {18446744073709551615ull, 7};
  const auto r = serve_app_asset(c, "/two.html", [&] { return values[next++]; });
  EXPECT_EQ(r.body,
            "<style nonce=\"18446744073709551615\">a{}</style><style nonce=\"7\">b{}</style>");
  EXPECT_EQ(sources(csp_of(r), "style-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-18446744073709551615'", "'nonce-7'"}));
}

TEST(Serve, StyleSrcIsAddedWhenThePolicyLacksIt) {
  OnePageBundle b("p.html", "<style nonce=\"__SHELL_STYLE_NONCE__\"></style>");
  AppConfig c = build_app_context();
  c.bundle = &b.table;
  // This policy names neither style-src nor script-src, yet both must appear in the header: 'self'
  // and the nonce for styles, 'self' for scripts.
  c.csp = {{"default-src", {"'none'"}}};
  const auto r = serve_app_asset(c, "/p.html", [] { return 5ull; });
  EXPECT_EQ(sources(csp_of(r), "style-src"), (std::vector<std::string>{"'self'", "'nonce-5'"}));
  EXPECT_EQ(sources(csp_of(r), "script-src"), std::vector<std::string>{"'self'"});
}

TEST(Serve, BinaryFilesByteForByteWithoutPolicy) {
  const AppConfig c = build_app_context();
  const auto r = serve_app_asset(c, "/favicon.ico");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "image/vnd.microsoft.icon");
  EXPECT_EQ(r.header("Content-Security-Policy"), nullptr);
  // Opened as binary so that no line ending is translated and the comparison covers the exact
  // bytes.
  std::ifstream in(std::string(BRAMBLE_DIST_DIR) + "/favicon.ico", std::ios::binary);
  std::stringstream disk;
  disk << in.rdbuf();
  EXPECT_EQ(r.body, disk.str());
  // Three PNG images of 16, 32 and 48 pixels.
  ASSERT_GE(r.body.size(), 6u + 3 * 16);
  // An icon file has a 6-byte header with the image count at byte 4, then one 16-byte record for
  // each image. A record starts with the width and holds the image's offset at its byte 12, so the
  // second image has its width at byte 22 and its offset at byte 34.
  EXPECT_EQ(r.body[4], 3);
  for (int i = 0; i < 3; ++i) {
    const unsigned char w = static_cast<unsigned char>(r.body[6 + 16 * i]);
    EXPECT_EQ(w, (std::array<int, 3>{16, 32, 48})[i]);
    uint32_t offset = 0;  // little-endian, at no particular alignment
    std::memcpy(&offset, r.body.data() + 6 + 16 * i + 12, sizeof offset);
    EXPECT_EQ(r.body.substr(offset, 4), "\x89PNG");
  }
}

TEST(Serve, PathsOutsideTheBundleAreNotFound) {
  const AppConfig c = build_app_context();
  // The page itself can be served, so it is the spelling that fails here: dot segments, plain or
  // encoded, extra slashes, an encoded backslash or zero byte, a broken escape, a missing leading
  // slash or other letter case.
  const char* refused[] = {
      "/../dist/stage.html", "/%2e%2e/stage.html", "/%2E%2E%2Fstage.html", "/arena/../stage.html",
      "/./stage.html",       "//stage.html",       "/stage.html/",         "/arena%2f..%2fstage.html",
      "/..%5cstage.html",    "/stage.html%00",     "/%zz",                  "stage.html",
      "/",                   "",                   "/etc/passwd",           "/STAGE.HTML",
  };
  for (const char* p : refused) {
    SCOPED_TRACE(p);
    const auto r = serve_app_asset(c, p);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.header("Content-Security-Policy"), nullptr);
  }
  EXPECT_EQ(serve_app_asset(c, "/arena/arena%2Ecss").status, 200);  // an encoded plain name is fine
}

TEST(Serve, ContentTypes) {
  // A name without an extension gets the general binary type.
  const std::pair<const char*, const char*> rows[] = {
      {"a.html", "text/html"},        {"a.js", "text/javascript"},       {"a.mjs", "text/javascript"},
      {"a.css", "text/css"},          {"a.json", "application/json"},   {"a.ico", "image/vnd.microsoft.icon"},
      {"a.png", "image/png"},         {"a.webp", "image/webp"},         {"a.glb", "model/gltf-binary"},
      {"a", "application/octet-stream"},
  };
  for (const auto& [path, type] : rows) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(Serve, InvalidUtf8BecomesReplacementCharacters) {
  // Each byte that cannot belong to a valid sequence gets its own replacement character: C0 AF
  // gives two and the surrogate ED A0 80 gives three. The literal is split after \xFF because the
  // b would otherwise be read as another hex digit.
  const std::pair<std::string, std::string> rows[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},                                     // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // surrogate
      {"\xF0\x9F\x8C\xB1", "\xF0\x9F\x8C\xB1"},                     // four bytes
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(to_valid_utf8(in), out);
}

}  // namespace
}  // namespace bramble
