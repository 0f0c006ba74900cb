#include "shell/renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace bramble::shell {

bool is_software_renderer(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  constexpr std::array<std::string_view, 6> kSoftware{"llvmpipe", "softpipe", "swrast", "software", "swiftshader",
                                                      "lavapipe"};
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

}  // namespace bramble::shell
