/*
 * Answers a request path with a file from the compiled-in bundle. serve_app_asset turns the path
 * into a bundle path, then unpacks that file; if either step fails, or no bundle is configured,
 * the answer is the same plain 404. Files other than .html go out as unpacked. An .html page is
 * made valid UTF-8, gets a number in place of each style placeholder, and carries a policy header
 * built from a copy of the configured directives, so one answer cannot alter the next.
 */
#include "main/asset.h"

#include <brotli/decode.h>
#include <sodium.h>

#include <algorithm>

namespace bramble {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Appends an empty directive when none has this name. The reference points into the vector, and a
// later call that appends may move the elements, so finish with one directive before asking for
// the next.
CspDirective& directive(std::vector<CspDirective>& csp, std::string_view name) {
  for (auto& d : csp) {
    if (d.name == name) return d;
  }
  csp.push_back({std::string(name), {}});
  return csp.back();
}

void ensure_source(CspDirective& d, std::string_view source) {
  if (std::find(d.sources.begin(), d.sources.end(), source) == d.sources.end()) {
    d.sources.insert(d.sources.begin(), std::string(source));
  }
}

}  // namespace

std::optional<std::string> bundle_path(std::string_view request_path) {
  std::string decoded;
  decoded.reserve(request_path.size());
  for (size_t i = 0; i < request_path.size(); ++i) {
    char c = request_path[i];
    if (c == '%') {
      // Both hex digits must lie inside the text: in "/a%2" the percent sign is at 2 and 2 + 2 >=
      // 4, so the path is refused.
      if (i + 2 >= request_path.size()) return std::nullopt;
      const int hi = hex_value(request_path[i + 1]);
      const int lo = hex_value(request_path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tests the decoded byte, so %5C is refused like a typed backslash. Without the cast, bytes
    // from 0x80 up would be negative where char is signed and count as control bytes.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    decoded.push_back(c);
  }
  if (decoded.empty() || decoded.front() != '/') return std::nullopt;
  decoded.erase(0, 1);
  // Every segment must be a plain name.
  size_t start = 0;
  // Splitting after decoding means "/a%2F.." is seen as "a" and ".." and refused. The <= also
  // visits the empty piece after a trailing slash, so "/a/" and "/" are refused too.
  while (start <= decoded.size()) {
    const size_t end = std::min(decoded.find('/', start), decoded.size());
    const std::string_view seg(decoded.data() + start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    start = end + 1;
  }
  return decoded;
}

std::string content_type_for(std::string_view path) {
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row kTypes[] = {
      {".html", "text/html"},        {".js", "text/javascript"},   {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"}, {".ico", "image/vnd.microsoft.icon"},
      {".png", "image/png"},         {".webp", "image/webp"},      {".glb", "model/gltf-binary"},
      {".svg", "image/svg+xml"},     {".wasm", "application/wasm"},
  };
  for (const auto& r : kTypes) {
    if (ends_with(path, r.ext)) return std::string(r.type);
  }
  return "application/octet-stream";
}

std::optional<std::string> read_bundle_file(const BundleTable& bundle, std::string_view path) {
  // The binary search relies on bundle.files being sorted by path in byte order.
  auto it = std::lower_bound(bundle.files.begin(), bundle.files.end(), path,
                             [](const BundleFile& f, std::string_view p) { return f.path < p; });
  if (it == bundle.files.end() || it->path != path) return std::nullopt;
  std::string out(it->size, '\0');
  size_t out_size = out.size();
  const auto r = BrotliDecoderDecompress(it->packed_size, bundle.blob + it->offset, &out_size,
                                         reinterpret_cast<uint8_t*>(out.data()));
  // Success needs both a finished stream and exactly the size in the table.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != it->size) return std::nullopt;
  return out;
}

std::string to_valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    size_t len = 0;
    uint32_t min = 0;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, min = 0x10000;
    }
    bool good = len > 0 && i + len <= in.size();
    // Keeps the payload bits of the lead byte: for len 3 the mask is 0x7F >> 3 = 0x0F, so 0xE2
    // gives 2.
    uint32_t cp = len > 0 ? (b & (0x7F >> len)) : 0;
    for (size_t k = 1; good && k < len; ++k) {
      const auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF. The bytes 0xC0 0xAF give 0x2F,
    // below the two-byte minimum of 0x80, so each of them is replaced.
    if (good && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
    if (good) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      // Byte by byte: each byte that starts no valid sequence is replaced.
      out.append(kReplacement);
      ++i;
    }
  }
  return out;
}

std::uint64_t secure_random_u64() {
  std::uint64_t v = 0;
  randombytes_buf(&v, sizeof v);
  return v;
}

shell::AssetResponse serve_app_asset(const AppConfig& config, std::string_view request_path,
                                     const std::function<std::uint64_t()>& random) {
  static const shell::AssetResponse kNotFound{404, "text/plain", "not found", {}};
  const auto path = bundle_path(request_path);
  if (!path || config.bundle == nullptr) return kNotFound;
  auto body = read_bundle_file(*config.bundle, *path);
  if (!body) return kNotFound;

  shell::AssetResponse r{200, content_type_for(*path), std::move(*body), {}};
  if (!ends_with(*path, ".html")) return r;

  std::string page = to_valid_utf8(r.body);
  std::vector<CspDirective> csp = config.csp;
  // A script-src takes the place of default-src for scripts, so 'self' has to be named again.
  CspDirective& script = directive(csp, "script-src");
  ensure_source(script, "'self'");
  for (auto h : kShellScriptHashes) script.sources.emplace_back(h);
  // The read above already found this path, so the search lands on its entry.
  auto file = std::lower_bound(config.bundle->files.begin(), config.bundle->files.end(), *path,
                               [](const BundleFile& f, std::string_view p) { return f.path < p; });
  for (auto h : file->script_hashes) script.sources.emplace_back(h);

  std::vector<std::string> nonces;
  for (size_t at = page.find(kStyleNoncePlaceholder); at != std::string::npos;
       at = page.find(kStyleNoncePlaceholder, at)) {
    std::string nonce = std::to_string(random());
    page.replace(at, kStyleNoncePlaceholder.size(), nonce);
    at += nonce.size();
    nonces.push_back(std::move(nonce));
  }
  // Browsers ignore 'unsafe-inline' in a directive that has a nonce, so a page without
  // placeholders keeps style-src as configured.
  if (!nonces.empty()) {
    CspDirective& style = directive(csp, "style-src");
    ensure_source(style, "'self'");
    for (const auto& n : nonces) style.sources.push_back("'nonce-" + n + "'");
  }
  r.body = std::move(page);
  r.headers.emplace_back("Content-Security-Policy", csp_text(csp));
  return r;
}

}  // namespace bramble
