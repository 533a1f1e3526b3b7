#include "platform/file_beneath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A folder "root" with files and links, and beside it a secret and a
// sibling whose name starts like the root's.
struct FolderBeneath : ::testing::Test {
  TempFolder dir;
  void SetUp() override {
    fs::create_directories(dir.path() / "root" / "sub");
    fs::create_directories(dir.path() / "root2");
    dir.put("root/a.txt", "alpha");
    dir.put("root/sub/b.txt", "bee");
    dir.put("root2/x", "sibling");
    dir.put("secret", "secret bytes");
    fs::create_symlink("a.txt", dir.path() / "root" / "rel_in");
    fs::create_symlink("../a.txt", dir.path() / "root" / "sub" / "up_in");
    fs::create_symlink(dir.path() / "root" / "sub" / "b.txt", dir.path() / "root" / "abs_in");
    fs::create_symlink(dir.path() / "secret", dir.path() / "root" / "abs_out");
    fs::create_symlink("../secret", dir.path() / "root" / "rel_out");
    fs::create_symlink("../root2/x", dir.path() / "root" / "sibling");
    fs::create_symlink(dir.path() / "root", dir.path() / "root" / "self");
    fs::create_symlink("nothing", dir.path() / "root" / "dangling");
    fs::create_symlink(dir.path() / "nothing", dir.path() / "root" / "abs_dangling");
    ASSERT_EQ(mkfifo((dir.path() / "root" / "fifo").c_str(), 0600), 0);
  }
  // The whole content of an open file.
  static std::string Content(PLT_File& f, std::uint64_t size) {
    std::string out(size, '\0');
    std::size_t got = 0;
    EXPECT_EQ(f.Read(out.data(), out.size(), got), 0u);
    out.resize(got);
    return out;
  }
};

}  // namespace

TEST_F(FolderBeneath, OpensWhatLiesInTheFolderOnly) {
  PLT_FolderBeneath folder;
  ASSERT_EQ(folder.Open(dir.wide("root")), 0u);
  const struct {
    const char16_t* relative;
    PLT_Beneath found;
    std::string content;
    std::uint32_t error;
  } cases[] = {
      {u"a.txt", PLT_Beneath::Opened, "alpha", 0},
      {u"sub\\b.txt", PLT_Beneath::Opened, "bee", 0},
      {u"sub/b.txt", PLT_Beneath::Opened, "bee", 0},
      {u"\\a.txt", PLT_Beneath::Opened, "alpha", 0},         // a leading separator stays below
      {u"rel_in", PLT_Beneath::Opened, "alpha", 0},          // links that stay inside
      {u"sub\\up_in", PLT_Beneath::Opened, "alpha", 0},
      {u"abs_in", PLT_Beneath::Opened, "bee", 0},            // absolute, pointing inside
      {u"self\\a.txt", PLT_Beneath::Opened, "alpha", 0},
      {u"abs_out", PLT_Beneath::Outside, "", 5},             // links that lead out
      {u"rel_out", PLT_Beneath::Outside, "", 5},
      {u"sibling", PLT_Beneath::Outside, "", 5},
      {u"missing", PLT_Beneath::Missing, "", 2},
      {u"nodir\\x", PLT_Beneath::Missing, "", 3},
      {u"a.txt\\x", PLT_Beneath::Missing, "", 3},
      {u"dangling", PLT_Beneath::Missing, "", 2},
      {u"abs_dangling", PLT_Beneath::Missing, "", 2},
      {u"sub", PLT_Beneath::NotAFile, "", 5},
      {u"", PLT_Beneath::NotAFile, "", 5},
      {u"fifo", PLT_Beneath::NotAFile, "", 5},               // opened without waiting for a writer
  };
  for (const auto& c : cases) {
    PLT_File f;
    std::uint64_t size = 99;
    std::uint32_t error = 99;
    const std::string name = PLT_Utf16ToUtf8(c.relative);
    EXPECT_EQ(folder.OpenFile(c.relative, f, size, error), c.found) << name;
    EXPECT_EQ(error, c.error) << name;
    EXPECT_EQ(f.IsOpen(), c.found == PLT_Beneath::Opened) << name;
    EXPECT_EQ(f.IsOpen() ? Content(f, size) : std::to_string(size), f.IsOpen() ? c.content : "0") << name;
  }
}

TEST_F(FolderBeneath, OpenNeedsAFolder) {
  PLT_FolderBeneath folder;
  EXPECT_EQ(folder.Open(dir.wide("nothing")), 3u);
  EXPECT_EQ(folder.Open(dir.wide("secret")), 267u);
  EXPECT_FALSE(folder.IsOpen());
  PLT_File f;
  std::uint64_t size = 0;
  std::uint32_t error = 0;
  EXPECT_EQ(folder.OpenFile(u"a.txt", f, size, error), PLT_Beneath::Missing);
  EXPECT_EQ(error, 3u);
  EXPECT_FALSE(folder.IsStillAt());
}

// The folder is held, not its path: renamed, it still gives its own files,
// and the path no longer names it, nor does a new folder put there.
TEST_F(FolderBeneath, AHeldFolderStaysItselfWhenItsPathChanges) {
  PLT_FolderBeneath folder;
  fs::create_symlink(dir.path() / "root" / "a.txt", dir.path() / "root" / "abs_a");
  ASSERT_EQ(folder.Open(dir.wide("root")), 0u);
  EXPECT_TRUE(folder.IsStillAt());
  PLT_FolderBeneath by_link;  // links resolved
  fs::create_directory_symlink(dir.path() / "root", dir.path() / "link");
  ASSERT_EQ(by_link.Open(dir.wide("link")), 0u);
  EXPECT_TRUE(by_link.IsStillAt());
  fs::rename(dir.path() / "root", dir.path() / "moved");
  EXPECT_FALSE(folder.IsStillAt());
  EXPECT_FALSE(by_link.IsStillAt());
  fs::create_directories(dir.path() / "root");
  dir.put("root/a.txt", "new");
  EXPECT_FALSE(folder.IsStillAt());  // another folder at the path
  EXPECT_FALSE(by_link.IsStillAt());
  PLT_File f;
  std::uint64_t size = 0;
  std::uint32_t error = 0;
  ASSERT_EQ(folder.OpenFile(u"a.txt", f, size, error), PLT_Beneath::Opened);
  EXPECT_EQ(Content(f, size), "alpha");
  // An absolute link into the folder's old place no longer leads into it.
  EXPECT_EQ(folder.OpenFile(u"abs_a", f, size, error), PLT_Beneath::Outside);
}

// A name that flips between a file inside and a link out is never served
// from outside: the file judged is the file opened.
TEST_F(FolderBeneath, AFileSwappedForALinkOutIsNeverOpened) {
  PLT_FolderBeneath folder;
  ASSERT_EQ(folder.Open(dir.wide("root")), 0u);
  dir.put("root/inside", "inside");
  fs::create_symlink(dir.path() / "secret", dir.path() / "root" / "link_out");
  fs::copy_file(dir.path() / "root" / "inside", dir.path() / "root" / "spare");
  fs::copy_file(dir.path() / "root" / "inside", dir.path() / "root" / "name");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // "name" is a file inside, then the link out, then the file again.
    for (int i = 0; !stop; ++i) {
      std::error_code ec;
      fs::create_symlink(dir.path() / "secret", dir.path() / "root" / "next", ec);
      fs::rename(dir.path() / "root" / "next", dir.path() / "root" / "name", ec);
      fs::copy_file(dir.path() / "root" / "spare", dir.path() / "root" / "next", ec);
      fs::rename(dir.path() / "root" / "next", dir.path() / "root" / "name", ec);
    }
  });
  // Until both forms were met many times (at most 200,000 opens).
  int opened = 0, outside = 0;
  for (int i = 0; i < 200000 && (opened < 500 || outside < 500); ++i) {
    PLT_File f;
    std::uint64_t size = 0;
    std::uint32_t error = 0;
    const PLT_Beneath found = folder.OpenFile(u"name", f, size, error);
    if (found == PLT_Beneath::Opened) {
      ++opened;
      ASSERT_EQ(Content(f, size), "inside");
    }
    outside += found == PLT_Beneath::Outside;
  }
  stop = true;
  swapper.join();
  EXPECT_GE(opened, 500);
  EXPECT_GE(outside, 500);
}
