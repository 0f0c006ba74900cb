// The stage log: stage.log in the app log folder, one line per log message of
// the stage page, moved to stage.old.log once past 2 MiB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bramble::stage {

inline constexpr std::uintmax_t kStageLogLimit = 2097152;
inline constexpr std::size_t kLogLineMax = 400;

// Code points 0-31 and 127-159 become spaces; everything else is kept.
std::string sanitize_log_text(std::string_view text);

// At most `max` bytes, never splitting a UTF-8 character.
std::string_view cut_utf8(std::string_view text, std::size_t max);

// Never fails: a line that cannot be written is dropped. `folder` none: the
// app log folder.
void append_stage_log(std::string_view line, const std::optional<std::filesystem::path>& folder = std::nullopt);

}  // namespace bramble::stage
