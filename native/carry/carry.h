// Earlier versions kept their data under the old identifier. Each root's old
// folder is copied to the new name once, through a temporary folder and a
// rename, so a half-copied new folder never exists and a new folder that
// already holds data is never touched. The old folders are never changed.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "shell/result.h"

namespace bramble::carry {

inline constexpr std::string_view kOldIdentifier = "app.quillmote.desktop";

// On the roaming root, then the local root (an unknown one is skipped);
// failures are printed on standard error.
void carry_over_app_data();
// The same on the given roots, printing to `err`.
void carry_over_app_data(const std::vector<std::filesystem::path>& roots, std::ostream& err);

// Creates `to` with its parents and copies the folders and regular files of
// `from` into it, replacing files that exist. Symbolic links are neither
// followed nor copied; pipes, sockets and devices are left out. Stops at the
// first error.
Status copy_dir_tree(const std::filesystem::path& from, const std::filesystem::path& to);
// True when anything that is not a folder lies anywhere below (a link
// counts), or when the folder or one below it cannot be listed.
bool dir_tree_has_files(const std::filesystem::path& folder);
// Removes a tree of empty folders, deepest first; fails on anything else.
Status remove_dir_tree(const std::filesystem::path& folder);

}  // namespace bramble::carry
