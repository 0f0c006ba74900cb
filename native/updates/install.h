// Starting the quiet installer: the verified bytes go to a private (0700)
// temporary file that is started detached, in a session of its own, with
// "--quiet"; it outlives this program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "shell/result.h"

namespace bramble::updates {

// Tries each folder in turn (an empty path is the system's temp folder) until
// the copy can be written and started there; a folder mounted without exec
// rights, for one, passes to the next. A copy that cannot be started is removed.
Status start_quiet_installer(std::span<const std::uint8_t> verified,
                             std::span<const std::filesystem::path> folders);

}  // namespace bramble::updates
