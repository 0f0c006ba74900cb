// The GL renderer this desktop gives a web view, asked once of a throwaway
// EGL context on an X connection of its own (web pages see only a masked
// name, and the shared display's EGL state is left alone).
#pragma once

#include <string>

namespace bramble::shell {

// "" when no context can be made.
std::string gl_renderer_name();

}  // namespace bramble::shell
