/*
 * Checks path mapping between drive-letter paths and native ones. C: and rooted paths map under /,
 * and relative paths stay relative. Other drives, UNC shares and non-letter drives fail with 3.
 * Native paths come back under C:\.
 */
#include "platform/vdrive.h"

#include <gtest/gtest.h>

namespace {

TEST(Vdrive, WindowsPathsToLinux) {
  struct Case {
    std::u16string in;
    std::uint32_t err;
    std::string out;
  } cases[] = {
      {u"C:\\a\\b", 0, "/a/b"},  {u"c:\\a", 0, "/a"},     {u"C:\\", 0, "/"},
      {u"\\tmp\\x", 0, "/tmp/x"}, {u"a\\b", 0, "a/b"},     {u"C:a\\b", 0, "a/b"},
      {u"C:/a/b", 0, "/a/b"},    {u"\\\\?\\C:\\x", 0, "/x"}, {u"D:\\a", 3, ""},
      {u"\\\\server\\share", 3, ""}, {u"1:\\a", 3, ""},
      {u"C:\\\u00E9", 0, "/\xC3\xA9"},
  };
  for (const auto& c : cases) {
    // Starts as "junk" so the test shows that a failure empties the output.
    std::string native = "junk";
    EXPECT_EQ(PLT_PathToNative(c.in, native), c.err);
    EXPECT_EQ(native, c.out);
  }
}

TEST(Vdrive, LinuxPathsAsTheProgramSeesThem) {
  EXPECT_EQ(PLT_PathFromNative("/tmp/x"), u"C:\\tmp\\x");
  EXPECT_EQ(PLT_PathFromNative("rel/x"), u"rel\\x");
  std::u16string prog = PLT_ProgramFolder();
  EXPECT_EQ(prog.substr(0, 3), u"C:\\");
  EXPECT_EQ(prog.back(), u'\\');
  EXPECT_EQ(PLT_CurrentFolder().substr(0, 3), u"C:\\");
}

}  // namespace
