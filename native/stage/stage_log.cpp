/*
 * Cleans, shortens and appends text for a log kept in two files. The functions do not call one
 * another: append_stage_log writes its bytes as given, so cleaning and cutting come before it.
 */
#include "stage/stage_log.h"

#include <cstdio>
#include <system_error>

#include "shell/paths.h"

namespace bramble::stage {

std::string sanitize_log_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7f) {
      out.push_back(' ');
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F are two bytes, C2 80..C2 9F.
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
  return out;
}

std::string_view cut_utf8(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte left out. With max 2, the bytes 61 E2 82 AC are cut to 61: 82
  // continues a character, E2 starts it.
  size_t end = max;
  // Back off continuation bytes to the start of the character holding byte max.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void append_stage_log(std::string_view line, const std::optional<std::filesystem::path>& folder) {
  namespace fs = std::filesystem;
  const auto dir = folder ? folder : shell::app_log_dir();
  if (!dir) return;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  const fs::path log = *dir / "stage.log";
  const auto size = fs::file_size(log, ec);
  // Checked before the write, so one line may carry the file past the limit. The rename replaces
  // an older stage.old.log; a missing log sets ec and skips it.
  if (!ec && size > kStageLogLimit) fs::rename(log, *dir / "stage.old.log", ec);
  FILE* f = std::fopen(log.c_str(), "ab");
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

}  // namespace bramble::stage
