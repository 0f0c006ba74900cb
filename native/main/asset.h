// Serving the embedded bundle under the app origin: decompressed files, and
// HTML pages with their policy (script hashes, a fresh style nonce for each
// placeholder).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/config.h"
#include "shell/shell.h"

namespace bramble {

inline constexpr std::string_view kStyleNoncePlaceholder = "__SHELL_STYLE_NONCE__";

// The hashes of the scripts the shell itself puts into pages. Ours run as
// user scripts, which the page policy does not apply to, so there are none.
inline constexpr std::array<std::string_view, 0> kShellScriptHashes{};

// A bundle path from a request path: percent-decoded, without the leading
// slash; none for anything that could leave the bundle or is not plain
// ("..", ".", empty segments, backslashes, control bytes, bad escapes).
std::optional<std::string> bundle_path(std::string_view request_path);

std::string content_type_for(std::string_view path);

// Decompressed bytes of one bundle file; none when the bundle lacks it.
std::optional<std::string> read_bundle_file(const BundleTable& bundle, std::string_view path);

// Invalid UTF-8 sequences become U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// 8 bytes from the system's secure random source.
std::uint64_t secure_random_u64();

// The answer of the app origin to a request path.
shell::AssetResponse serve_app_asset(const AppConfig& config, std::string_view request_path,
                                     const std::function<std::uint64_t()>& random = secure_random_u64);

}  // namespace bramble
