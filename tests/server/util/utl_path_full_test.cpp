/*
 * Checks that UTL_PathFull folds . and .. as text, turns / into \, fills in the current folder or
 * its drive for relative and root-relative input, and logs one line at level 3 both for a blank
 * path and for a resolved one.
 */
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "platform/vdrive.h"
#include "server/util/utl_paths.h"

TEST(UtlPathFull, FoldsAsTextAgainstTheCurrentFolder) {
  std::u16string cur = PLT_CurrentFolder();  // "C:\..." without a trailing backslash, or "C:\"
  // Dropping the root's trailing backslash lets every expected value add its own separator.
  if (cur.back() == u'\\') cur.pop_back();
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"C:\\a\\b\\..\\c", u"C:\\a\\c"},
      {u"C:/a/./b/", u"C:\\a\\b\\"},
      {u"C:\\..\\..", u"C:\\"},
      {u"D:\\a\\..\\b", u"D:\\b"},
      {u"\\x\\y", cur.substr(0, 2) + u"\\x\\y"},
      {u"rel\\..\\f.txt", cur + u"\\f.txt"},
      {u"\\\\srv\\share\\a\\..\\..\\b", u"\\\\srv\\share\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(UTL_PathFull(c.in), c.out) << std::string(c.in.begin(), c.in.end());
}

TEST(UtlPathFull, BlankPathIsRefused) {
  // The debug level is put back: later tests count the lines of their own level.
  struct LevelBack {
    std::int32_t level = MCP_GetLogLevel();
    // The destructor restores the level even when an ASSERT leaves the test early.
    ~LevelBack() { MCP_StoreLogLevel(level); }
  } back;
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  EXPECT_EQ(UTL_PathFull(u"   "), u"");
  auto lines = MCP_TakeLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(u"UTL_PathFull: Empty or invalid input path"), std::u16string::npos);
  UTL_PathFull(u"C:\\a");
  lines = MCP_TakeLogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(u"UTL_PathFull: Successfully resolved \"C:\\a\" to \"C:\\a\""), std::u16string::npos);
}
