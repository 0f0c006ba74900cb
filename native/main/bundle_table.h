// The page bundle as the build packs it into the program (see
// tools/pack_bundle.cpp): Brotli-compressed files in one blob, sorted by path.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace bramble {

struct BundleFile {
  std::string_view path;  // relative, '/'-separated, no leading slash
  std::uint64_t offset;   // into the blob
  std::uint32_t packed_size;
  std::uint32_t size;
  // 'sha256-…' sources of the page's inline scripts (HTML pages only).
  std::span<const std::string_view> script_hashes;
};

struct BundleTable {
  std::span<const BundleFile> files;
  const unsigned char* blob;
  std::uint64_t total_size;
};

}  // namespace bramble
