/*
 * Tests the shell file operations against a real temporary folder: deletion into a
 * freedesktop-style Trash folder under a temporary HOME, and moves and renames, including across
 * file systems. The fixture points HOME at a folder inside the temp folder before each test, so
 * everything a test trashes lands in trash_. Paths go to the functions in Windows form with
 * backslashes, built by TempFolder helpers.
 */
#include "json/shell_ops.h"

#include <gtest/gtest.h>


#include "tests/support/env_guard.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A temporary home with its own data folder, so the Trash folder is ours.
class ShellOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // XDG_DATA_HOME is cleared so the trash location comes from HOME alone, giving
    // HOME/.local/share/Trash.
    std::string home = dir_.native("home");
    env_.Set("HOME", &home);
    env_.Set("XDG_DATA_HOME", nullptr);
    fs::create_directories(dir_.path() / "home");
    trash_ = dir_.path() / "home" / ".local" / "share" / "Trash";
  }
  TempFolder dir_;
  EnvGuard env_;
  fs::path trash_;
};

TEST_F(ShellOps, DoubleNullList) {
  // Four characters plus two terminating nulls gives the expected length of 6; an empty path still
  // yields the two nulls.
  EXPECT_EQ(INT_DoubleNullW(u"C:\\a"), std::u16string(u"C:\\a\0\0", 6));
  EXPECT_EQ(INT_DoubleNullW(u""), std::u16string(2, u'\0'));
}

TEST_F(ShellOps, DeleteGoesToTheTrashFolder) {
  dir_.put("doc one.txt", "content");
  ASSERT_EQ(INT_ShellDeleteW(dir_.wide("doc one.txt")), 0);
  EXPECT_FALSE(fs::exists(dir_.path() / "doc one.txt"));
  EXPECT_EQ(TempFolder::ReadFile(trash_ / "files" / "doc one.txt"), "content");
  std::string info = TempFolder::ReadFile(trash_ / "info" / "doc one.txt.trashinfo");
  // rfind with a start of 0 only matches at the front, so this checks the info text begins with
  // the header and Path key.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // The space in the name must appear as %20 in the recorded path.
  EXPECT_NE(info.find("/doc%20one.txt\nDeletionDate="), std::string::npos) << info;
  EXPECT_EQ(info.find(dir_.native("doc one.txt")), std::string::npos);  // the path is escaped

  // A second item of the same name gets a name of its own; folders go whole.
  dir_.put("doc one.txt", "second");
  fs::create_directories(dir_.path() / "folder" / "sub");
  dir_.put("folder/sub/f", "x");
  EXPECT_EQ(INT_ShellDeleteW(dir_.wide("doc one.txt")), 0);
  // A trailing backslash on a folder path is still accepted and the whole tree is trashed.
  EXPECT_EQ(INT_ShellDeleteW(dir_.wide("folder") + u"\\"), 0);
  // The clashing name gets the suffix .2, and its info file follows the same name.
  EXPECT_EQ(TempFolder::ReadFile(trash_ / "files" / "doc one.txt.2"), "second");
  EXPECT_TRUE(fs::exists(trash_ / "info" / "doc one.txt.2.trashinfo"));
  EXPECT_EQ(TempFolder::ReadFile(trash_ / "files" / "folder" / "sub" / "f"), "x");
  EXPECT_FALSE(fs::exists(dir_.path() / "folder"));
}

TEST_F(ShellOps, DeleteFailures) {
  EXPECT_EQ(INT_ShellDeleteW(dir_.wide("missing")), 2);
  EXPECT_EQ(INT_ShellDeleteW(u"D:\\x"), 3);
  EXPECT_EQ(INT_ShellDeleteW(u"C:\\"), 87);  // never the root
  EXPECT_EQ(INT_ShellDeleteW(u""), 2);
  // Failed deletes must leave no info entry behind; an absent info folder also passes.
  EXPECT_FALSE(fs::exists(trash_ / "info") && !fs::is_empty(trash_ / "info"));
}

TEST_F(ShellOps, MoveRenamesCreatesFoldersAndMovesInto) {
  dir_.put("a.txt", "A");
  // Missing intermediate folders new and deep are created for the destination.
  EXPECT_EQ(INT_ShellMoveW(dir_.wide("a.txt"), dir_.wide("new\\deep\\b.txt")), 0);
  EXPECT_EQ(dir_.get("new/deep/b.txt"), "A");
  EXPECT_FALSE(fs::exists(dir_.path() / "a.txt"));
  // Into an existing folder.
  fs::create_directories(dir_.path() / "target");
  // An existing folder as destination receives the item under its own name.
  EXPECT_EQ(INT_ShellMoveW(dir_.wide("new\\deep\\b.txt"), dir_.wide("target")), 0);
  EXPECT_EQ(dir_.get("target/b.txt"), "A");
  // A folder, replacing nothing; and over an existing file.
  EXPECT_EQ(INT_ShellMoveW(dir_.wide("new"), dir_.wide("renamed")), 0);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "renamed" / "deep"));
  dir_.put("c.txt", "C");
  // An existing destination file is replaced.
  EXPECT_EQ(INT_ShellMoveW(dir_.wide("c.txt"), dir_.wide("target\\b.txt")), 0);
  EXPECT_EQ(dir_.get("target/b.txt"), "C");

  EXPECT_EQ(INT_ShellMoveW(dir_.wide("missing"), dir_.wide("x")), 2);
  EXPECT_EQ(INT_ShellMoveW(dir_.wide("target"), u"D:\\x"), 3);
}

TEST_F(ShellOps, MoveAcrossFileSystemsCopiesAndDeletes) {
  fs::path shm = "/dev/shm";
  std::error_code ec;
  if (!fs::is_directory(shm, ec) || fs::status(shm).permissions() == fs::perms::none)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // A random suffix keeps runs from clashing in the shared /dev/shm.
  fs::path src = shm / ("vrk_move_" + std::to_string(std::random_device{}()));
  fs::create_directories(src / "sub");
  std::ofstream(src / "sub" / "f", std::ios::binary) << "payload";
  fs::create_symlink("sub/f", src / "link");
  std::u16string from = PLT_PathFromNative(src.string());
  int rc = INT_ShellMoveW(from, dir_.wide("moved"));
  // Cleanup runs before the assertion, since a failing ASSERT returns early and would leave the
  // source behind.
  if (fs::exists(src)) fs::remove_all(src, ec);
  ASSERT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(src));
  EXPECT_EQ(dir_.get("moved/sub/f"), "payload");
  // The symlink must arrive as a link, not as a copy of its target.
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "moved" / "link"));
}

}  // namespace
