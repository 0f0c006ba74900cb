/*
 * Lowercases the renderer name once, then looks for each entry of the generated table anywhere in
 * it, so an entry can match only if it is lowercase itself.
 */
#include "shell/renderer.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "bramble_gen/renderers_table.h"

namespace bramble::shell {

bool is_software_renderer(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(renderers::kSoftware.begin(), renderers::kSoftware.end(),
                     [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

}  // namespace bramble::shell
