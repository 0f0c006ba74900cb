/*
 * Covers the text of an autostart entry without touching a session or the disk: quoting a program
 * path for Exec, building the entry around it, reading Exec back and taking its first argument.
 * Two layers of escaping lie on top of each other, one for the argument and one for the file's
 * value text. The tests check each layer by itself and then both in a round trip.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "login/desktop_entry.h"

namespace bramble::login {
namespace {

// An odd install path must stay one argument and reach the session unchanged.
TEST(DesktopEntry, ExecQuotingKeepsAnyPathOneArgument) {
  struct Row {
    std::string path;
    std::string exec;  // as the value text
  };
  // These values hold the argument layer only: a quote, dollar, backtick or backslash gains a
  // backslash and % is doubled, while spaces, line breaks and UTF-8 bytes stay as they are inside
  // the quotes.
  const std::vector<Row> rows = {
      {"/usr/bin/bramble", "\"/usr/bin/bramble\""},
      {"/opt/My Apps/bramble", "\"/opt/My Apps/bramble\""},
      {"/opt/a\"b/bramble", "\"/opt/a\\\"b/bramble\""},
      {"/opt/$(rm -rf ~)/`id`/bramble", "\"/opt/\\$(rm -rf ~)/\\`id\\`/bramble\""},
      {"/opt/back\\slash", "\"/opt/back\\\\slash\""},
      {"/opt/100%/%U", "\"/opt/100%%/%%U\""},
      {"/opt/two\nlines;&|", "\"/opt/two\nlines;&|\""},
      {"/opt/caf\xC3\xA9/bramble", "\"/opt/caf\xC3\xA9/bramble\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::string exec = quote_exec_argument(row.path);
    EXPECT_EQ(exec, row.exec);
    // Through a file and back.
    const auto read = parse_desktop_entry(desktop_entry_text("Bramble", exec));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, exec);
    EXPECT_EQ(first_exec_argument(*read), row.path);
  }
}

TEST(DesktopEntry, FileTextEscapesBackslashesAgain) {
  // One backslash in the path becomes two by quoting and four in the file. The line break is
  // written as a backslash and an n, which keeps Exec on one line.
  EXPECT_EQ(desktop_entry_text("Bramble", quote_exec_argument("/opt/a\\b\n")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Bramble\n"
            "Exec=\"/opt/a\\\\\\\\b\\n\"\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(DesktopEntry, ReadsTheExecOfAnEntryThatIsOn) {
  struct Row {
    const char* label;
    std::string file;
    std::optional<std::string> exec;
  };
  // An entry that is switched off gives nullopt just like one without Exec, so a caller cannot
  // tell the two apart.
  const std::vector<Row> rows = {
      {"plain", "[Desktop Entry]\nType=Application\nExec=/usr/bin/x --y\n", "/usr/bin/x --y"},
      {"blanks around =", "[Desktop Entry]\nExec  =  \"/usr/bin/x\"\n", "\"/usr/bin/x\""},
      {"crlf and comments", "# made by hand\r\n[Desktop Entry]\r\n# Exec=/no\r\nExec=/usr/bin/x\r\n",
       "/usr/bin/x"},
      {"localized keys ignored", "[Desktop Entry]\nExec[de]=/de\nExec=/usr/bin/x\n", "/usr/bin/x"},
      {"hidden", "[Desktop Entry]\nExec=/usr/bin/x\nHidden=true\n", std::nullopt},
      {"switched off", "[Desktop Entry]\nExec=/usr/bin/x\nX-GNOME-Autostart-enabled=false\n", std::nullopt},
      {"switched on", "[Desktop Entry]\nExec=/usr/bin/x\nX-GNOME-Autostart-enabled=true\nHidden=false\n",
       "/usr/bin/x"},
      {"exec of another group", "[Desktop Entry]\nType=Application\n[Desktop Action x]\nExec=/usr/bin/x\n",
       std::nullopt},
      {"no group", "Exec=/usr/bin/x\n", std::nullopt},
      {"no exec", "[Desktop Entry]\nType=Application\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(parse_desktop_entry(row.file), row.exec);
  }
}

TEST(DesktopEntry, FirstArgumentOfAnExecLine) {
  struct Row {
    std::string exec;
    std::optional<std::string> arg;
  };
  // An open quote or an empty argument gives nullopt instead of part of a path.
  const std::vector<Row> rows = {
      {"\"/opt/My Apps/x\" --flag", "/opt/My Apps/x"},
      {"/usr/bin/x --flag", "/usr/bin/x"},
      {"  \t/usr/bin/x", "/usr/bin/x"},
      {"\"/opt/a\\\"b\"", "/opt/a\"b"},
      {"\"/opt/100%%\"", "/opt/100%"},
      {"\"/opt/never closed", std::nullopt},
      {"\"\"", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.exec);
    EXPECT_EQ(first_exec_argument(row.exec), row.arg);
  }
}

}  // namespace
}  // namespace bramble::login
