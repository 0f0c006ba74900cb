// The stage window's response hook: its pages (the stage page and the
// character pages in its frames) may compile WebAssembly and use blob: URLs
// for connections and images.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace bramble::stage {

// The widened policy, or none when the value is left as it came (a byte
// outside tab and visible ASCII, or a result that is no valid header value).
std::optional<std::string> widen_stage_csp(std::string_view policy);

// Rewrites the response's Content-Security-Policy header in place.
void stage_csp_hook(shell::AssetResponse& response);

}  // namespace bramble::stage
