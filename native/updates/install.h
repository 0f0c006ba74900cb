// Starting the quiet installer: the verified bytes go to a private (0700)
// temporary file that is started detached, in a session of its own, with
// "--quiet"; it outlives this program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "shell/result.h"

namespace bramble::updates {

// `dir` empty: the system's temp folder. The file is removed again when it
// cannot be started.
Status start_quiet_installer(std::span<const std::uint8_t> verified, const std::filesystem::path& dir);

}  // namespace bramble::updates
