// Packs a built page bundle folder into the program: every file Brotli-
// compressed into one blob (embedded with .incbin), plus a generated C++ table
// of paths, offsets, sizes and each HTML page's inline-script SHA-256 hashes.
//
//   bramble_pack_bundle <bundle-dir> <out.cpp> <out.S> <out.blob> <symbol>
//
// Deterministic: files in byte order of their paths, fixed quality.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The bodies of <script> elements without a src attribute, as the page holds
// them (the hash covers exactly these bytes).
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  const std::string lc = lower(html);
  size_t pos = 0;
  while ((pos = lc.find("<script", pos)) != std::string::npos) {
    const size_t after_name = pos + 7;
    if (after_name < lc.size() && lc[after_name] != '>' && !std::isspace(static_cast<unsigned char>(lc[after_name]))) {
      pos = after_name;
      continue;
    }
    const size_t tag_end = lc.find('>', after_name);
    if (tag_end == std::string::npos) break;
    const std::string attrs = lc.substr(after_name, tag_end - after_name);
    const size_t close = lc.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    bool has_src = false;
    for (size_t a = 0; (a = attrs.find("src", a)) != std::string::npos; a += 3) {
      const bool start_ok = a == 0 || std::isspace(static_cast<unsigned char>(attrs[a - 1]));
      size_t e = a + 3;
      while (e < attrs.size() && std::isspace(static_cast<unsigned char>(attrs[e]))) ++e;
      if (start_ok && e < attrs.size() && attrs[e] == '=') has_src = true;
    }
    if (!has_src) out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close + 8;
  }
  return out;
}

std::string sha256_source(const std::string& text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::string compress(const std::string& raw) {
  size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
  if (out_size == 0) out_size = raw.size() + 1024;
  std::string out(out_size, '\0');
  // Quality 11 on large binaries costs minutes for little gain.
  const int quality = raw.size() > (1u << 20) ? 9 : BROTLI_MAX_QUALITY;
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(out_size);
  return out;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// An output that cannot be written must fail the build, or a stale file of
// that name would be compiled in its place.
int unwritten(const char* path) {
  std::cerr << "cannot write " << path << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: bramble_pack_bundle <bundle-dir> <out.cpp> <out.S> <out.blob> <symbol>\n";
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const fs::path root = argv[1];
  const std::string symbol = argv[5];
  if (!fs::is_directory(root)) {
    std::cerr << "not a folder: " << root << "\n";
    return 1;
  }

  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) paths.push_back(fs::relative(e.path(), root).generic_string());
  }
  std::sort(paths.begin(), paths.end());

  std::ofstream blob(argv[4], std::ios::binary | std::ios::trunc);
  std::ostringstream table, hashes;
  uint64_t offset = 0, raw_total = 0;
  size_t n = 0;
  for (const auto& rel : paths) {
    const std::string raw = read_file(root / rel);
    const std::string packed = compress(raw);
    blob.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    std::string hash_ref = "{}";
    if (rel.size() > 5 && rel.substr(rel.size() - 5) == ".html") {
      auto scripts = inline_scripts(raw);
      if (!scripts.empty()) {
        hashes << "const std::string_view kHashes" << n << "[] = {";
        for (const auto& s : scripts) hashes << cpp_string(sha256_source(s)) << ", ";
        hashes << "};\n";
        hash_ref = "{kHashes" + std::to_string(n) + ", " + std::to_string(scripts.size()) + "}";
      }
    }
    table << "    {" << cpp_string(rel) << ", " << offset << "u, " << packed.size() << "u, " << raw.size() << "u, "
          << hash_ref << "},\n";
    offset += packed.size();
    raw_total += raw.size();
    ++n;
  }
  blob.close();
  if (!blob) return unwritten(argv[4]);

  std::ofstream cpp(argv[2], std::ios::trunc);
  cpp << "// Generated by tools/pack_bundle.cpp from the built bundle; do not edit.\n"
      << "#include \"main/bundle_table.h\"\n\n"
      << "extern \"C\" const unsigned char " << symbol << "_blob[];\n"
      << "namespace {\n"
      << hashes.str() << "const bramble::BundleFile kFiles[] = {\n"
      << table.str() << "};\n}  // namespace\n\n"
      << "extern const bramble::BundleTable " << symbol << ";\n"
      << "const bramble::BundleTable " << symbol << "{{kFiles, " << n << "}, " << symbol << "_blob, " << raw_total
      << "u};\n";
  cpp.close();
  if (!cpp) return unwritten(argv[2]);

  std::ofstream asm_out(argv[3], std::ios::trunc);
  asm_out << "/* Generated by tools/pack_bundle.cpp; do not edit. */\n"
          << "  .section .rodata\n  .global " << symbol << "_blob\n  .balign 16\n"
          << symbol << "_blob:\n  .incbin \"" << fs::absolute(argv[4]).string() << "\"\n  .byte 0\n"
          << "  .section .note.GNU-stack,\"\",@progbits\n";
  asm_out.close();
  if (!asm_out) return unwritten(argv[3]);
  std::cout << "packed " << n << " files, " << raw_total << " bytes into " << offset << " bytes\n";
  return 0;
}
