/*
 * Runs the one-time copy of an application's old data folder to its new name against real folders
 * under /tmp. Most tests build an old folder inside a roaming or local root, call the copy through
 * the fixture, and compare whole folder trees and the error text. A marker file inside the new
 * folder records a finished copy, and temporary folders beside it hold a copy in progress, so the
 * tests check both after success, refusal and failure. The folder helpers and the lookup of the
 * roots from the environment are tested at the end.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "carry/carry.h"

namespace bramble::carry {
namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, so a test can name a deep path directly. The stream
// closes at the end of the statement, which makes the contents visible to the code under test.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below a folder: relative path -> "dir", "link", "fifo" or the
// file's contents.
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // A missing folder gives an empty map, just as an empty folder does, so tests that care about
  // the difference check existence separately.
  if (!fs::exists(fs::symlink_status(folder))) return out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // The status is that of the entry itself, not of a link's target, and the iterator doesn't
    // enter linked folders by default. A copied link therefore shows up as "link" instead of
    // passing for a real file or folder.
    const auto st = it->symlink_status();
    const std::string rel = fs::relative(it->path(), folder).string();
    if (fs::is_symlink(st)) out[rel] = "link";
    else if (fs::is_directory(st)) out[rel] = "dir";
    else if (fs::is_fifo(st)) out[rel] = "fifo";
    else out[rel] = read_file(it->path());
  }
  return out;
}

// Call this after the contents are in place: adding an entry to a folder sets its modification
// time to now again.
void set_age(const fs::path& p, std::chrono::minutes age) {
  const auto t = fs::file_time_type::clock::now() - age;
  fs::last_write_time(p, t);
}

class CarryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the name must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/bramble-carry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    roaming_ = base_ / "roaming";
    local_ = base_ / "local";
    fs::create_directories(roaming_);
    fs::create_directories(local_);
  }
  void TearDown() override { fs::remove_all(base_); }

  // Returns what the copy reported; an empty string means it had no complaint, which covers both a
  // finished copy and a root that was rightly skipped.
  std::string run() {
    std::ostringstream err;
    carry_over_app_data({roaming_, local_}, err);
    return err.str();
  }
  static fs::path old_of(const fs::path& root) { return root / "app.quillmote.desktop"; }
  static fs::path new_of(const fs::path& root) { return root / "com.bramble.app"; }
  // The marker lies inside the new folder, so it appears as an extra empty file in the tree
  // comparisons.
  static fs::path marker_of(const fs::path& root) { return new_of(root) / "com.bramble.app.carried"; }
  // Names in the root other than the old and new folders (temporary ones).
  static std::vector<std::string> leftovers(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root)) {
      const std::string name = e.path().filename().string();
      if (name != "app.quillmote.desktop" && name != "com.bramble.app") out.push_back(name);
    }
    return out;
  }

  fs::path base_, roaming_, local_;
};

TEST_F(CarryTest, CarriesEachOldFolderOverOnce) {
  write_file(old_of(roaming_) / "updates.json", "{\"tries\":1}");
  write_file(old_of(roaming_) / "team" / "place.json", "{\"dock\":\"left\"}");
  fs::create_directories(old_of(roaming_) / "empty");
  // This snapshot serves twice: the new folder must equal it plus the marker, and the old folder
  // must still equal it, because the data is copied and not moved.
  const auto before = tree(old_of(roaming_));

  EXPECT_EQ(run(), "");
  auto expected = before;
  expected["com.bramble.app.carried"] = "";
  EXPECT_EQ(tree(new_of(roaming_)), expected);
  EXPECT_EQ(tree(old_of(roaming_)), before);
  EXPECT_TRUE(leftovers(roaming_).empty());
  // The root without an old folder gets nothing.
  EXPECT_TRUE(fs::is_empty(local_));

  // Done once: the root is not looked at again, not even for leftovers.
  write_file(old_of(roaming_) / "updates.json", "{\"tries\":2}");
  fs::create_directories(roaming_ / "com.bramble.app.copying-9-9");
  // Five hours is well past the age at which such a folder is swept in a root without a marker, so
  // its survival shows that the second run stopped at the marker.
  set_age(roaming_ / "com.bramble.app.copying-9-9", std::chrono::hours(5));
  EXPECT_EQ(run(), "");
  EXPECT_EQ(read_file(new_of(roaming_) / "updates.json"), "{\"tries\":1}");
  EXPECT_TRUE(fs::exists(roaming_ / "com.bramble.app.copying-9-9"));
}

// Each root gets its own marker, so one root being done says nothing about the other.
TEST_F(CarryTest, BothRootsInOrder) {
  write_file(old_of(roaming_) / "a", "roaming");
  write_file(old_of(local_) / "webview" / "storage", "local");
  EXPECT_EQ(run(), "");
  EXPECT_EQ(read_file(new_of(roaming_) / "a"), "roaming");
  EXPECT_EQ(read_file(new_of(local_) / "webview" / "storage"), "local");
  EXPECT_TRUE(fs::exists(marker_of(roaming_)));
  EXPECT_TRUE(fs::exists(marker_of(local_)));
}

TEST_F(CarryTest, CopiesFilesAndFoldersOnly) {
  const fs::path old_dir = old_of(roaming_);
  write_file(old_dir / "settings.json", "{}");
  write_file(base_ / "outside" / "secret", "not ours");
  fs::create_symlink(base_ / "outside" / "secret", old_dir / "file-link");
  fs::create_symlink(base_ / "outside", old_dir / "folder-link");
  fs::create_directories(old_dir / "sub");
  ASSERT_EQ(mkfifo((old_dir / "sub" / "pipe").c_str(), 0600), 0);  // reading it would block

  EXPECT_EQ(run(), "");
  // The whole tree is compared, so a link copied as a link, or as the contents of its target,
  // would add an entry and fail. The folder that held only the pipe is still carried, now empty.
  EXPECT_EQ(tree(new_of(roaming_)), (std::map<std::string, std::string>{
                                        {"settings.json", "{}"},
                                        {"sub", "dir"},
                                        {"com.bramble.app.carried", ""},
                                    }));
}

TEST_F(CarryTest, NewFolderThatHoldsDataIsLeftAlone) {
  struct Row {
    const char* label;
    std::function<void(const fs::path&)> make_new;
    bool carried;
  };
  // Only a new folder without any files may be filled: empty folders inside it don't count as data
  // and are gone afterwards. A link counts as data even when it points nowhere, and so does a link
  // standing where the new folder should be.
  const std::vector<Row> rows = {
      {"absent", [](const fs::path&) {}, true},
      {"empty", [](const fs::path& n) { fs::create_directories(n); }, true},
      {"empty folders only", [](const fs::path& n) { fs::create_directories(n / "a" / "b"); fs::create_directories(n / "c"); },
       true},
      {"one file deep down", [](const fs::path& n) { write_file(n / "a" / "b" / "x", "mine"); }, false},
      {"a link only", [](const fs::path& n) {
         fs::create_directories(n / "a");
         fs::create_symlink("/nowhere", n / "a" / "l");
       },
       false},
      {"a link in its place", [](const fs::path& n) {
         fs::create_directories(n.parent_path() / "elsewhere");
         fs::create_directory_symlink(n.parent_path() / "elsewhere", n);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // This removes the root itself as well; write_file makes it again along with the old folder.
    fs::remove_all(roaming_);
    write_file(old_of(roaming_) / "settings.json", "{\"old\":true}");
    row.make_new(new_of(roaming_));
    const auto before = tree(new_of(roaming_));

    // The second start checks that the outcome is stable: a finished copy isn't repeated, and a
    // refused one is refused again without a message.
    for (int start = 0; start < 2; ++start) {
      EXPECT_EQ(run(), "");
      if (row.carried) {
        EXPECT_EQ(tree(new_of(roaming_)), (std::map<std::string, std::string>{
                                              {"settings.json", "{\"old\":true}"},
                                              {"com.bramble.app.carried", ""},
                                          }));
      } else {
        EXPECT_EQ(tree(new_of(roaming_)), before);
      }
      // A refusal leaves no marker, so the decision is made afresh at each start.
      EXPECT_EQ(fs::exists(marker_of(roaming_)), row.carried);
    }
    std::vector<std::string> left = leftovers(roaming_);
    // The link row makes this folder in the root as its target, so it isn't a leftover of the
    // copy.
    std::erase(left, "elsewhere");
    EXPECT_TRUE(left.empty());
  }
}

TEST_F(CarryTest, NothingWithoutARealOldFolder) {
  write_file(base_ / "outside" / "a", "x");
  // Both roots have something at the old name, but one is a link to a folder and the other a plain
  // file. Neither is followed or reported.
  fs::create_directory_symlink(base_ / "outside", old_of(roaming_));
  write_file(old_of(local_), "a file, not a folder");
  EXPECT_EQ(run(), "");
  // Looking at the entry itself also catches a dangling link, which a plain exists check would
  // miss.
  EXPECT_FALSE(fs::exists(fs::symlink_status(new_of(roaming_))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(new_of(local_))));
}

TEST_F(CarryTest, StaleTemporaryFoldersAreSwept) {
  write_file(old_of(roaming_) / "a", "x");
  // The limit lies between 30 and 61 minutes. Names match by their beginning, so the one ending in
  // "copyingfile" goes too, and it is a plain file rather than a folder; a name with another
  // beginning stays however old it is.
  const std::map<std::string, std::pair<int, bool>> entries = {
      // name -> (age in minutes, still there afterwards)
      {"com.bramble.app.copying-77-0", {30, true}},
      {"com.bramble.app.copying-77-1", {120, false}},
      {"com.bramble.app.copying", {61, false}},
      {"com.bramble.app.copyingfile", {120, false}},
      {"other.copying-1-0", {120, true}},
  };
  for (const auto& [name, e] : entries) {
    if (name.find("file") != std::string::npos) {
      write_file(roaming_ / name, "");
    } else {
      write_file(roaming_ / name / "half" / "copied", "y");
    }
    // The age is set last because writing the contents above would make the folder look new.
    set_age(roaming_ / name, std::chrono::minutes(e.first));
  }
  EXPECT_EQ(run(), "");
  for (const auto& [name, e] : entries) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::exists(roaming_ / name), e.second);
  }
  // Sweeping doesn't take the place of the copy: the same run also carries the data over.
  EXPECT_TRUE(fs::exists(marker_of(roaming_)));
}

// A path that fits in the old folder but not in the temporary one (whose
// name is longer) makes the copy fail part-way.
TEST_F(CarryTest, FailedCopyLeavesNothingAndIsTriedAgain) {
  const fs::path old_dir = old_of(roaming_);
  write_file(old_dir / "a", "x");
  // Each step adds a 200-character name, below the usual limit of 255 for a single name, until the
  // path has at least 3800 characters.
  fs::path deep = old_dir;
  while (deep.string().size() < 3800) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  // The file name fills the path up to 4094 characters, the 1 being the slash. With the fixture's
  // 55-character old folder, 19 steps give 3874, leaving 219. Linux allows 4095 plus the ending
  // zero, and the temporary name is at least 2 characters longer than the old one, so the same
  // file no longer fits there.
  const std::size_t room = 4094 - deep.string().size() - 1;
  write_file(deep / std::string(room, 'f'), "deep");
  // Reading it back proves that the source path is valid, so the error below must come from the
  // copy.
  ASSERT_EQ(read_file(deep / std::string(room, 'f')), "deep");

  // The second start fails in the same way, which shows that the first left no marker and the copy
  // was really tried again.
  for (int start = 0; start < 2; ++start) {
    const std::string err = run();
    EXPECT_NE(err.find("File name too long"), std::string::npos) << err;
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message. The line count after it allows one line per failed root.
    EXPECT_EQ(err.rfind("not carried over from " + old_dir.string() + ": ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(new_of(roaming_)));
    EXPECT_TRUE(leftovers(roaming_).empty());
  }
}

TEST(DirTree, HasFiles) {
  char tmpl[] = "/tmp/bramble-tree-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path base = tmpl;
  struct Row {
    const char* label;
    std::function<void(const fs::path&)> make;
    bool has_files;
  };
  // Anything that isn't a folder counts as a file, including an empty file, a link to a folder and
  // a pipe.
  const std::vector<Row> rows = {
      {"empty", [](const fs::path&) {}, false},
      {"folders only", [](const fs::path& d) { fs::create_directories(d / "a" / "b"); }, false},
      {"file deep down", [](const fs::path& d) { write_file(d / "a" / "b" / "f", ""); }, true},
      {"link to a folder", [](const fs::path& d) { fs::create_directory_symlink("/", d / "l"); }, true},
      {"pipe", [](const fs::path& d) { mkfifo((d / "p").c_str(), 0600); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const fs::path d = base / row.label;
    fs::create_directories(d);
    row.make(d);
    // The question comes before the removal, which would otherwise change the answer. Removal
    // succeeds only for a tree made of folders alone; with anything else inside, it fails and the
    // top folder stays.
    EXPECT_EQ(dir_tree_has_files(d), row.has_files);
    EXPECT_EQ(remove_dir_tree(d).ok(), !row.has_files);
    EXPECT_EQ(fs::exists(fs::symlink_status(d)), row.has_files);
  }
  // A folder that can't be looked into counts as holding files, so a caller doesn't take it for an
  // empty one that may be replaced.
  EXPECT_TRUE(dir_tree_has_files(base / "missing"));
  fs::remove_all(base);
}

TEST_F(CarryTest, UsesTheUsersRoots) {
  write_file(old_of(roaming_) / "a", "roaming");
  write_file(old_of(local_) / "b", "local");
  // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
  // variable is kept apart from an empty one so that it can be unset again.
  const auto saved = [](const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  };
  const auto appdata = saved("APPDATA"), localappdata = saved("LOCALAPPDATA");
  setenv("APPDATA", roaming_.c_str(), 1);
  setenv("LOCALAPPDATA", local_.c_str(), 1);
  // Without arguments the roots come from the two variables set above, which must be in place
  // before this call.
  carry_over_app_data();
  // The variables belong to the whole process, so they go back to their old values before the
  // results are checked.
  restore("APPDATA", appdata);
  restore("LOCALAPPDATA", localappdata);
  EXPECT_EQ(read_file(new_of(roaming_) / "a"), "roaming");
  EXPECT_EQ(read_file(new_of(local_) / "b"), "local");
}

}  // namespace
}  // namespace bramble::carry
