/*
 * Checks Windows-style name masks and folder searches. Case-insensitive mask matching follows the
 * DOS rules for dots. Searches return 0 or Windows code 3 for a missing path, leave out "." and
 * "..", and can stop early through a callback. Entry kinds follow links, and dangling links and
 * FIFOs are flagged as system entries.
 */
#include "platform/dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

// "*.*" and "a.*" also match names without a dot. The empty mask matches nothing, and doubled
// stars act like one.
TEST(PlatformDir, WindowsMaskRules) {
  struct Case {
    std::u16string mask, name;
    bool match;
  } cases[] = {
      {u"*", u"abc", true},
      {u"*.*", u"abc", true},
      {u"*.*", u"a.b", true},
      {u"a.*", u"a", true},
      {u"a.*", u"ab", false},
      {u"*.TXT", u"x.txt", true},
      {u"?.log", u"c.log", true},
      {u"?.log", u"cc.log", false},
      {u"a*b*c", u"aXXbYYc", true},
      {u"a*b*c", u"aXXbYY", false},
      {u"\u00C9t\u00E9", u"\u00E9T\u00C9", true},
      {u"*.txt", u"txt", false},
      {u"", u"a", false},
      {u"**x", u"x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PLT_MaskMatch(c.mask, c.name), c.match) << std::string(c.mask.begin(), c.mask.end());
}

TEST(PlatformDir, FolderSearch) {
  std::vector<PLT_FindData> found;
  EXPECT_FALSE(PLT_FolderExists(u"C:\\definitely\\not\\here"));
  EXPECT_FALSE(PLT_FolderExists(u"C:\\*"));
  EXPECT_FALSE(PLT_FolderExists(u"D:\\"));
  EXPECT_TRUE(PLT_FolderExists(u"C:\\"));
  // Windows code 3 (path not found) is returned both for a missing folder and for a wildcard in a
  // folder part.
  EXPECT_EQ(PLT_FindFiles(u"C:\\definitely\\not\\here\\*", found), 3u);
  EXPECT_EQ(PLT_FindFiles(u"C:\\*\\x", found), 3u);
  ASSERT_EQ(PLT_FindFiles(u"C:\\*", found), 0u);
  bool tmp = false;
  for (const PLT_FindData& f : found) {
    EXPECT_NE(f.name, u".");
    EXPECT_NE(f.name, u"..");
    if (f.name == u"tmp") tmp = f.directory;
  }
  EXPECT_TRUE(tmp);
}

// A search handed entry by entry keeps none of them and ends when asked.
TEST(PlatformDir, EntriesCanBeVisitedOneByOne) {
  TempFolder t;
  for (const char* f : {"a", "b", "c", "d"}) t.put(f, "");
  std::size_t seen = 0;
  // A callback that returns false stops the walk after that entry. The walk still reports 0.
  EXPECT_EQ(PLT_ForEachFile(t.wide("*"), [&](PLT_FindData&) { return ++seen < 2; }), 0u);
  EXPECT_EQ(seen, 2u);
  seen = 0;
  // The callback always returns true here, so all four entries are visited.
  EXPECT_EQ(PLT_ForEachFile(t.wide("*"), [&](PLT_FindData&) { return ++seen > 0; }), 0u);
  EXPECT_EQ(seen, 4u);
  EXPECT_EQ(PLT_ForEachFile(u"C:\\definitely\\not\\here\\*", [&](PLT_FindData&) { return true; }), 3u);
}

TEST(PlatformDir, EntryKindsFollowLinks) {
  TempFolder t;
  std::filesystem::create_directory(t.path() / "d");
  t.put("f", "x");
  t.put(".h", "");
  std::filesystem::create_directory_symlink(t.path() / "d", t.path() / "to_d");
  std::filesystem::create_symlink(t.path() / "f", t.path() / "to_f");
  std::filesystem::create_symlink(t.path() / "gone", t.path() / "dangling");
  ASSERT_EQ(mkfifo((t.path() / "fifo").c_str(), 0600), 0);
  std::vector<PLT_FindData> found;
  ASSERT_EQ(PLT_FindFiles(t.wide("*"), found), 0u);
  std::map<std::string, std::string> kinds;
  for (const PLT_FindData& f : found)
    kinds[std::string(f.name.begin(), f.name.end())] =
        std::string(f.directory ? "dir" : "file") + (f.system ? "+system" : "") + (f.hidden ? "+hidden" : "");
  // Links are reported by their targets. A dangling link and a FIFO are files flagged as system,
  // and a leading dot makes an entry hidden.
  const std::map<std::string, std::string> want = {
      {"d", "dir"},       {"f", "file"},         {".h", "file+hidden"},          {"to_d", "dir"},
      {"to_f", "file"}, {"dangling", "file+system"}, {"fifo", "file+system"}};
  EXPECT_EQ(kinds, want);
}

}  // namespace
