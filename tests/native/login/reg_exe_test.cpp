/*
 * Covers the text around calls to reg.exe for the login item: the argument lists, the path of the
 * tool, the program path in the output of a query and the message of a failed run. Inputs and
 * expected results are spelled out as literals, so there is no registry to prepare.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "login/reg_exe.h"

namespace bramble::login::reg {
namespace {

using Args = std::vector<std::string>;

TEST(RegExe, ArgumentLists) {
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  EXPECT_EQ(query_args("Bramble"), (Args{"query", key, "/v", "Bramble"}));
  EXPECT_EQ(query_args("Quillmote"), (Args{"query", key, "/v", "Quillmote"}));
  // add_args takes the data but no name and writes to Bramble, while query and delete can name
  // Quillmote too. The /f switch stops reg.exe from asking for confirmation.
  EXPECT_EQ(add_args("\"C:\\Apps\\Bramble\\bramble.exe\""),
            (Args{"add", key, "/v", "Bramble", "/t", "REG_SZ", "/d", "\"C:\\Apps\\Bramble\\bramble.exe\"",
                  "/f"}));
  EXPECT_EQ(delete_args("Bramble"), (Args{"delete", key, "/v", "Bramble", "/f"}));
  EXPECT_EQ(delete_args("Quillmote"), (Args{"delete", key, "/v", "Quillmote", "/f"}));
}

TEST(RegExe, WindowsFolderFromSystemRoot) {
  struct Row {
    std::optional<std::string> system_root;
    std::string folder;
  };
  const std::vector<Row> rows = {
      {"D:\\WinNT\\", "D:\\WinNT\\System32\\reg.exe"},
      {"D:\\WinNT\\\\\\", "D:\\WinNT\\System32\\reg.exe"},
      {"c:\\W", "c:\\W\\System32\\reg.exe"},
      {"D:\\Windows\\System", "C:\\Windows\\System32\\reg.exe"},
      {"D:\\..", "C:\\Windows\\System32\\reg.exe"},
      {"D:\\Win..dows", "C:\\Windows\\System32\\reg.exe"},
      {"D:\\Win\"dows", "C:\\Windows\\System32\\reg.exe"},
      {"C:", "C:\\Windows\\System32\\reg.exe"},
      {"C:\\", "C:\\Windows\\System32\\reg.exe"},
      {"1:\\Windows", "C:\\Windows\\System32\\reg.exe"},
      {"\\\\server\\share", "C:\\Windows\\System32\\reg.exe"},
      {"", "C:\\Windows\\System32\\reg.exe"},
      {std::nullopt, "C:\\Windows\\System32\\reg.exe"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.system_root.value_or("(unset)"));
    const auto root = row.system_root ? std::optional<std::string_view>(*row.system_root) : std::nullopt;
    EXPECT_EQ(windows_dir(root, "System32\\reg.exe"), row.folder);
  }
}

TEST(RegExe, LoginItemPathFromQueryOutput) {
  struct Row {
    const char* label;
    std::string output;
    std::optional<std::string> path;
  };
  const std::string head = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n";
  // The type column selects the line: REG_DWORD and REG_BINARY are passed over, and the first
  // REG_SZ or REG_EXPAND_SZ line decides, so C:\a.exe wins over C:\b.exe. Variables such as
  // %LOCALAPPDATA% are returned unexpanded.
  const std::vector<Row> rows = {
      {"quoted path", head + "    Bramble    REG_SZ    \"C:\\Apps\\My Bramble\\bramble.exe\"\r\n\r\n",
       "C:\\Apps\\My Bramble\\bramble.exe"},
      {"expand type, unquoted with arguments",
       head + "    Bramble    REG_EXPAND_SZ    %LOCALAPPDATA%\\bramble.exe --quiet\r\n",
       "%LOCALAPPDATA%\\bramble.exe"},
      {"quote never closed", head + "    Bramble    REG_SZ    \"C:\\Apps\\bramble.exe\r\n", std::nullopt},
      {"empty data", head + "    Bramble    REG_SZ    \r\n", std::nullopt},
      {"empty quotes", head + "    Bramble    REG_SZ    \"\"\r\n", std::nullopt},
      {"other type skipped", head + "    Bramble    REG_DWORD    0x1\r\n", std::nullopt},
      {"first passing line decides",
       head + "    Bramble    REG_BINARY    00\r\n    Bramble    REG_SZ    C:\\a.exe\r\n"
              "    Bramble    REG_SZ    C:\\b.exe\r\n",
       "C:\\a.exe"},
      {"bare line feeds", "Bramble REG_SZ C:\\x.exe\n", "C:\\x.exe"},
      {"not our value", head + "    Quillmote    REG_SZ    \"C:\\q.exe\"\r\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(login_item_path(row.output), row.path);
  }
}

TEST(RegExe, ErrorTextIsTrimmedStandardError) {
  // The message comes from the third field alone; text in the second is not used even when the
  // third trims to nothing.
  EXPECT_EQ(error_text({1, "", "ERROR: Access is denied.\r\n"}), "ERROR: Access is denied.");
  EXPECT_EQ(error_text({1, "ignored", " \r\n"}), "");
  // The byte FF is not valid UTF-8 and turns into U+FFFD, written as EF BF BD.
  EXPECT_EQ(error_text({1, "", "bad \xFF byte\n"}), "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace bramble::login::reg
