// Text helpers for the presence server: UTF-8 checks and white space as
// Unicode defines it (requests are read as UTF-8 text, not as bytes).
#pragma once

#include <string>
#include <string_view>

#include "shell/text.h"

namespace bramble::overlay {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Trimming and splitting at Unicode White_Space; the text must be valid UTF-8.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);
// The first white-space-separated word, empty when there is none.
std::string_view first_word(std::string_view text);

using shell::ascii_iequals;

}  // namespace bramble::overlay
