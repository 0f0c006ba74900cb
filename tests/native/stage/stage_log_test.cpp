/*
 * Covers the three steps a log line depends on: control characters become spaces, long text is cut
 * without splitting a UTF-8 character, and the file is rotated once it has grown past its limit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "stage/stage_log.h"

namespace bramble::stage {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(StageLog, ControlCodePointsBecomeSpaces) {
  // The row with a NUL passes its length, 5, because the string would otherwise end at that byte.
  // U+0085 and U+009F take two bytes each and become one space.
  const std::pair<std::string, std::string> rows[] = {
      {"a\tb\nc\rd", "a b c d"},
      {std::string("nul\0x", 5), "nul x"},
      {"del\x7f", "del "},
      {"nel\xC2\x85!", "nel !"},        // U+0085
      {"c1 end\xC2\x9F", "c1 end "},    // U+009F
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},  // U+00A0 stays
      {"caf\xC3\xA9 \xF0\x9F\x90\xA6", "caf\xC3\xA9 \xF0\x9F\x90\xA6"},
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(sanitize_log_text(in), out);
}

TEST(StageLog, LinesAreCutOnACharacterBoundary) {
  EXPECT_EQ(cut_utf8(std::string(500, 'a'), 400).size(), 400u);
  // 399 + 2 bytes make 401, so the two-byte character is dropped whole; with 398 before it, it
  // just fits.
  EXPECT_EQ(cut_utf8(std::string(399, 'a') + "\xC3\xA9", 400).size(), 399u);
  EXPECT_EQ(cut_utf8(std::string(398, 'a') + "\xC3\xA9", 400).size(), 400u);
  EXPECT_EQ(cut_utf8(std::string(398, 'a') + "\xF0\x9F\x90\xA6", 400).size(), 398u);
  EXPECT_EQ(cut_utf8("short", 400), "short");
}

TEST(StageLog, RotatesOnlyPastTwoMebibytes) {
  // The process id keeps runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("bramble-log-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  append_stage_log("first", dir);  // creates the folder and the file
  EXPECT_EQ(slurp(dir / "stage.log"), "first\n");

  { std::ofstream(dir / "stage.log", std::ios::trunc) << std::string(kStageLogLimit, 'x'); }
  append_stage_log("at the limit", dir);
  EXPECT_FALSE(fs::exists(dir / "stage.old.log"));
  // The size is checked before writing, so a file exactly at the limit still takes the 12
  // characters and their line break.
  EXPECT_EQ(fs::file_size(dir / "stage.log"), kStageLogLimit + 13);

  append_stage_log("past it", dir);
  EXPECT_EQ(fs::file_size(dir / "stage.old.log"), kStageLogLimit + 13);
  EXPECT_EQ(slurp(dir / "stage.log"), "past it\n");
  fs::remove_all(dir);

  // A folder that cannot be made drops the line without a word.
  append_stage_log("dropped", fs::path("/proc/no-such/dir"));
}

}  // namespace
}  // namespace bramble::stage
