// Writing a file so that a reader never sees half of it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace bramble::shell {

// "<path>.tmp" beside a file.
std::filesystem::path tmp_sibling(const std::filesystem::path& path);

// Writes the file through its ".tmp" sibling (created with `mode`, less the
// umask), synced, then renames it over the target. A failed rename leaves the
// sibling behind.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600);

}  // namespace bramble::shell
