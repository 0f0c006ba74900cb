/*
 * Runs the start-up step and the on/off switch of start at sign-in inside a temporary home.
 * LoginItemTest builds the folders and a LoginItemContext; its tests seed a store, call
 * maintain_login_item and then look at the entries, the marker file and the lines gathered in
 * err_. FlakyStore replaces the folder-backed store where one chosen operation has to fail.
 * AutostartCommandsTest points XDG_CONFIG_HOME at the same temporary home, because set_autostart
 * and get_autostart take no context.
 */
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "login/desktop_entry.h"
#include "login/login_item.h"

namespace bramble::login {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so only a comparison with non-empty text also
// proves that the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first because an ofstream does not, which lets a test write below a
// config folder it has just removed.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A temporary home: an autostart folder, an app data folder and two
// programs that exist (ours and someone else's).
class LoginItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/bramble-login-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The space in the name means that an entry for our program holds the right path only if it is
    // quoted.
    exe_ = root_ / "bin" / "my bramble";
    other_ = root_ / "bin" / "other";
    // No file is created here, so an entry with this path looks like one whose program has moved.
    gone_ = root_ / "moved-away" / "bramble";
    write_file(exe_, "");
    write_file(other_, "");
    store_.emplace(root_ / "config" / "autostart");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The context points at the store and at err_, and its callback captures the fixture, so it must
  // not outlive any of them.
  LoginItemContext context(LoginItemStore& store) {
    LoginItemContext c;
    c.store = &store;
    c.exe_path = [this]() -> Result<std::string> { return exe_.string(); };
    c.app_data_dir = root_ / "config" / "com.bramble.app";
    c.err = &err_;
    return c;
  }
  LoginItemContext context() { return context(*store_); }

  // Existence is what counts, not content: the rows that start with a marker write it empty and
  // still get no default entry.
  fs::path marker() const { return root_ / "config" / "com.bramble.app" / "autostart-default"; }
  // A failed query fails the test and then reads as no item, so the result is not dereferenced
  // when it holds an error.
  std::optional<std::string> item(std::string_view name) {
    auto r = store_->query(name);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::nullopt;
  }

  fs::path root_, exe_, other_, gone_;
  // Optional because the store needs its folder, which is known only after mkdtemp has picked a
  // name.
  std::optional<XdgAutostartStore> store_;
  std::ostringstream err_;
};

TEST_F(LoginItemTest, StartUpStepFromEachState) {
  struct Row {
    const char* label;
    std::optional<std::string> old_item, item;
    bool marker;
    // after
    std::optional<std::string> item_after;
    // Whether Quillmote is still there after the step.
    bool old_after;
  };
  const std::string ours = quote_exe_path(exe_.string());
  const std::string other = quote_exe_path(other_.string());
  const std::string gone = quote_exe_path(gone_.string());
  // A repair needs a program path that can be read and that no longer exists. The unquoted row
  // yields the missing path before --quiet and is rewritten. The other program exists, and the
  // open quote yields no path at all, so those two entries keep their text.
  const std::vector<Row> rows = {
      {"first start", {}, {}, false, ours, false},
      {"first start, item already there", {}, other, false, other, false},
      {"marker: the user's choice stands", {}, {}, true, {}, false},
      {"old item replaced", other, {}, true, ours, false},
      {"old item dropped, new one kept", other, other, true, other, false},
      {"moved executable repaired", {}, gone, true, ours, false},
      {"moved executable, unquoted with arguments", {}, gone_.string() + " --quiet", true, ours, false},
      {"other program with arguments left alone", {}, other_.string() + " --quiet", true,
       other_.string() + " --quiet", false},
      {"quote never closed left alone", {}, "\"" + gone_.string(), true, "\"" + gone_.string(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Clears the entries and the marker of the row before; the programs under bin stay, as the
    // paths in the rows depend on them.
    fs::remove_all(root_ / "config");
    err_.str("");
    if (row.old_item) {
      ASSERT_TRUE(store_->add("Quillmote", *row.old_item));
    }
    if (row.item) {
      ASSERT_TRUE(store_->add("Bramble", *row.item));
    }
    if (row.marker) write_file(marker(), "");

    maintain_login_item(context());

    EXPECT_EQ(item("Bramble"), row.item_after);
    EXPECT_EQ(item("Quillmote").has_value(), row.old_after);
    EXPECT_EQ(err_.str(), "");
    ASSERT_TRUE(fs::exists(marker()));
    // A marker that was there beforehand is empty, so the text is checked only where the step had
    // to write it.
    if (!row.marker) {
      EXPECT_EQ(read_file(marker()), "start at sign-in was turned on by default once\n");
    }
  }
}

TEST_F(LoginItemTest, MarkerThatCannotBeWrittenIsTriedAgainNextStart) {
  // A plain file where the folder belongs makes it impossible to create the marker below it.
  write_file(root_ / "config" / "com.bramble.app", "a file where the folder should be");
  maintain_login_item(context());
  // The entry is present although the marker failed, so a failed marker does not take the entry
  // back.
  EXPECT_EQ(item("Bramble"), quote_exe_path(exe_.string()));
  const std::string lines = err_.str();
  EXPECT_EQ(lines.rfind("start at sign-in not turned on: ", 0), 0u) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);

  // The user turns it off; the next start only tries the marker again.
  ASSERT_TRUE(set_autostart_registry(context(), false));
  // With no marker the next start goes through its first-start case again. An entry for another
  // existing program shows whether that case overwrites what it finds.
  ASSERT_TRUE(store_->add("Bramble", quote_exe_path(other_.string())));
  err_.str("");
  maintain_login_item(context());
  EXPECT_EQ(item("Bramble"), quote_exe_path(other_.string()));
  EXPECT_EQ(err_.str().rfind("start at sign-in not turned on: ", 0), 0u) << err_.str();
}

TEST_F(LoginItemTest, NoAppDataFolder) {
  ASSERT_TRUE(store_->add("Quillmote", quote_exe_path(other_.string())));
  LoginItemContext c = context();
  // Without this folder there is nowhere to put a marker. Replacing Quillmote does not depend on
  // it, so our path still ends up under Bramble.
  c.app_data_dir.reset();
  maintain_login_item(c);
  EXPECT_EQ(err_.str(), "start at sign-in not turned on: no APPDATA\n");
  EXPECT_EQ(item("Bramble"), quote_exe_path(exe_.string()));  // the earlier steps still ran
  EXPECT_FALSE(item("Quillmote"));
}

TEST_F(LoginItemTest, UnknownExecutableIsReportedAndNothingIsMarked) {
  LoginItemContext c = context();
  c.exe_path = []() -> Result<std::string> { return fail("no such link"); };
  maintain_login_item(c);
  EXPECT_EQ(err_.str(), "start at sign-in not turned on: no such link\n");
  EXPECT_FALSE(item("Bramble"));
  // A marker here would make later starts treat the default as already applied.
  EXPECT_FALSE(fs::exists(marker()));
  // The switch returns the same error to its caller, where the start-up step prints it.
  EXPECT_EQ(set_autostart_registry(c, true).error(), "no such link");
}

// The session could not start such an entry (GLib looks for the program
// before it turns %% into %), so none is written and the start says why.
TEST_F(LoginItemTest, ProgramPathWithPercentIsRefusedInOneLine) {
  LoginItemContext c = context();
  // Nothing exists at this path, yet the message is about the percent sign, so the text of the
  // path is enough for the refusal.
  const std::string pct = (root_ / "100%" / "bramble").string();
  c.exe_path = [&]() -> Result<std::string> { return pct; };
  maintain_login_item(c);
  EXPECT_EQ(err_.str(),
            "start at sign-in not turned on: an autostart entry cannot start a program whose path holds a %: " +
                pct + "\n");
  EXPECT_FALSE(item("Bramble"));
  EXPECT_FALSE(fs::exists(marker()));
  // The refusal comes before anything is written, so not even an empty autostart folder is left.
  EXPECT_FALSE(fs::exists(root_ / "config" / "autostart"));
}

// A store whose operations fail on demand.
class FlakyStore final : public LoginItemStore {
 public:
  std::map<std::string, std::string, std::less<>> values;
  // Maps an item name to the error text its operation returns. The check comes before values is
  // touched, so a failed call changes nothing.
  std::map<std::string, std::string, std::less<>> query_fails, add_fails, remove_fails;

  // A missing name is a success that holds nullopt, which is a different answer from a failed
  // query.
  Result<std::optional<std::string>> query(std::string_view name) override {
    if (auto f = query_fails.find(name); f != query_fails.end()) return fail(f->second);
    auto v = values.find(name);
    return v == values.end() ? std::optional<std::string>() : std::optional<std::string>(v->second);
  }
  Status add(std::string_view name, std::string_view text) override {
    if (auto f = add_fails.find(name); f != add_fails.end()) return fail(f->second);
    values[std::string(name)] = std::string(text);
    return ok_status();
  }
  Status remove(std::string_view name) override {
    if (auto f = remove_fails.find(name); f != remove_fails.end()) return fail(f->second);
    values.erase(std::string(name));
    return ok_status();
  }
};

TEST_F(LoginItemTest, EachFailureIsOneLine) {
  const std::string ours = quote_exe_path(exe_.string());
  const std::string gone = quote_exe_path(gone_.string());
  struct Row {
    const char* label;
    std::function<void(FlakyStore&)> arrange;
    bool marker;
    std::string err;
    std::optional<std::string> old_after;
  };
  const std::vector<Row> rows = {
      {"add fails while the old item waits",
       [&](FlakyStore& s) {
         // One cause gives two lines because both the replacement and the first-start default try
         // to add Bramble. Quillmote keeps its value, as it may go only after the new item is in
         // place.
         s.values["Quillmote"] = "q";
         s.add_fails["Bramble"] = "access denied";
       },
       false,
       "old login item not replaced: access denied\n"
       "start at sign-in not turned on: access denied\n",
       "q"},
      {"old item cannot be deleted",
       [&](FlakyStore& s) {
         // The marker keeps the first-start default out of this row, so the single line comes from
         // the failed removal.
         s.values["Quillmote"] = "q";
         s.remove_fails["Quillmote"] = "in use";
       },
       true, "old login item not replaced: in use\n", "q"},
      {"old item cannot be read: left alone",
       [&](FlakyStore& s) { s.query_fails["Quillmote"] = "unreadable"; }, true, "", std::nullopt},
      {"login item cannot be read",
       [&](FlakyStore& s) { s.query_fails["Bramble"] = "unreadable"; }, true,
       "login item not updated: unreadable\n", std::nullopt},
      {"repair fails",
       [&](FlakyStore& s) {
         // The stored path names a missing program, which leads the step to a repair and so to the
         // failing add.
         s.values["Bramble"] = gone;
         s.add_fails["Bramble"] = "disk full";
       },
       true, "login item not updated: disk full\n", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    fs::remove_all(root_ / "config");
    if (row.marker) write_file(marker(), "");
    err_.str("");
    FlakyStore store;
    row.arrange(store);
    maintain_login_item(context(store));
    EXPECT_EQ(err_.str(), row.err);
    // Looks into the map directly, because a query for this name is set to fail in one of the
    // rows.
    auto old = store.values.find("Quillmote");
    EXPECT_EQ(old == store.values.end() ? std::nullopt : std::optional<std::string>(old->second),
              row.old_after);
    if (!row.marker) {
      EXPECT_FALSE(fs::exists(marker()));
    }
  }
}

TEST_F(LoginItemTest, TurningOffWithoutAnItemOnlyAsks) {
  FlakyStore store;
  // A call to remove would turn the result into this error, so success proves that the switch
  // asked first and stopped when it found no item.
  store.remove_fails["Bramble"] = "must not be called";
  EXPECT_TRUE(set_autostart_registry(context(store), false));
}

// The commands' bodies on this user's autostart folder.
class AutostartCommandsTest : public LoginItemTest {
 protected:
  void SetUp() override {
    LoginItemTest::SetUp();
    const char* old = getenv("XDG_CONFIG_HOME");
    // Copies the text before setenv runs, since the pointer from getenv may not stay valid after
    // the variable changes.
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  // A variable that was absent is unset again and not left empty. The base class goes last, as it
  // deletes the folder the variable points to.
  void TearDown() override {
    if (saved_) setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    LoginItemTest::TearDown();
  }
  std::optional<std::string> saved_;
};

TEST_F(AutostartCommandsTest, SwitchWritesAndDeletesTheEntry) {
  const fs::path entry = root_ / "config" / "autostart" / "Bramble.desktop";
  // Turning off what is not on succeeds and creates no file.
  EXPECT_TRUE(set_autostart(false));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(*get_autostart());

  ASSERT_TRUE(set_autostart(true));
  EXPECT_TRUE(*get_autostart());
  const auto exe = current_exe_path();
  ASSERT_TRUE(exe);
  // The switch finds the running executable by itself, so the expected entry names this test
  // program and not exe_.
  EXPECT_EQ(read_file(entry), desktop_entry_text("Bramble", quote_exec_argument(*exe)));
  EXPECT_EQ(first_exec_argument(*parse_desktop_entry(read_file(entry))), *exe);

  ASSERT_TRUE(set_autostart(false));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(*get_autostart());
}

TEST_F(AutostartCommandsTest, FailureTextReachesTheCaller) {
  write_file(root_ / "config" / "autostart", "a file where the folder should be");
  const Status on = set_autostart(true);
  ASSERT_FALSE(on);
  EXPECT_NE(on.error().find((root_ / "config" / "autostart").string()), std::string::npos) << on.error();
  EXPECT_FALSE(*get_autostart());
}

TEST_F(AutostartCommandsTest, SwitchedOffEntryCountsAsOff) {
  // The file exists but is hidden, so being on depends on its content. Turning it on must replace
  // that content, or Hidden=true would keep it off.
  write_file(root_ / "config" / "autostart" / "Bramble.desktop",
             "[Desktop Entry]\nExec=/usr/bin/x\nHidden=true\n");
  EXPECT_FALSE(*get_autostart());
  ASSERT_TRUE(set_autostart(true));
  EXPECT_TRUE(*get_autostart());
}

}  // namespace
}  // namespace bramble::login
