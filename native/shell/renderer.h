// Whether the desktop's GL renderer draws on the processor.
#pragma once

#include <string_view>

namespace bramble::shell {

// By its GL_RENDERER name; an unknown or empty name counts as a graphics card.
bool is_software_renderer(std::string_view gl_renderer);

}  // namespace bramble::shell
