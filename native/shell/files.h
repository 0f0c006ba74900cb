// Writing a file so that a reader never sees half of it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "shell/result.h"

namespace bramble::shell {

// "<path>.tmp" beside a file.
std::filesystem::path tmp_sibling(const std::filesystem::path& path);

// Writes the file through its ".tmp" sibling (created with `mode`, less the
// umask), synced, then renames it over the target. A failed rename leaves the
// sibling behind.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

// Makes the folder (with its parents) and sees that it can take `bytes` more:
// a file of that size is given its blocks, synced and removed again. The
// error names the folder and the system's reason (a full disk, a read-only
// one, no permission).
Status check_folder_takes_write(const std::filesystem::path& dir, std::size_t bytes);

}  // namespace bramble::shell
