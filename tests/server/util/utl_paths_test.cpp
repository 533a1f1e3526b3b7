#include <gtest/gtest.h>

#include "foundation/log.h"
#include "server/util/utl_paths.h"
#include "tests/support/utl_fixture.h"

namespace {

// Narrows unit by unit for readable failure output; ASCII text survives intact.
std::string A(std::u16string_view s) { return std::string(s.begin(), s.end()); }

class UtlPaths : public ::testing::Test {
 protected:
  void SetUp() override { Inject(u"C:\\work\\base\\"); }
  void TearDown() override { UTL_SetPathSources({}); }
  static void Inject(std::u16string base) {
    UTL_PathSources s;
    s.base_dir = [base] { return base; };
    s.config_folder = [] { return std::u16string(u"C:\\conf\\"); };
    s.program_folder = [] { return std::u16string(u"C:\\prog\\"); };
    s.current_folder = [] { return std::u16string(u"E:\\cur"); };
    s.special_folder = [](std::int32_t csidl) {
      if (csidl == 36 || csidl == 37) return std::u16string(u"\\");
      return u"C:\\sf" + std::u16string(1, static_cast<char16_t>(u'0' + csidl / 10)) +
             std::u16string(1, static_cast<char16_t>(u'0' + csidl % 10)) + u"\\";
    };
    UTL_SetPathSources(std::move(s));
  }
};

TEST_F(UtlPaths, ResolutionRules) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      // drive paths and UNC paths stay
      {u"C:/Data/x.txt", u"C:\\Data\\x.txt"},
      {u"  D:\\a  ", u"D:\\a"},
      {u"\\\\server\\share\\f.txt", u"\\\\server\\share\\f.txt"},
      {u"c:\\x", u"c:\\x"},
      // root-relative goes to the current drive
      {u"\\logs\\a.txt", u"E:\\logs\\a.txt"},
      {u"/tmp/x", u"E:\\tmp\\x"},
      {u"\\", u"C:\\"},
      // placeholders, only before a separator or the end
      {u"${BaseDir}/out/r.txt", u"C:\\work\\base\\out\\r.txt"},
      {u"%basedir%\\out\\r.txt", u"C:\\work\\base\\out\\r.txt"},
      {u"$BASEDIR\\x", u"C:\\work\\base\\x"},
      {u"basedir\\x", u"C:\\work\\base\\x"},
      {u"basedir", u"C:\\work\\base"},
      {u"basedirectory\\x", u"C:\\work\\base\\basedirectory\\x"},
      {u"basedir2.txt", u"C:\\work\\base\\basedir2.txt"},
      {u"${basedir}x", u"C:\\work\\base\\${basedir}x"},
      // named folders
      {u"?desktop\\a.txt", u"C:\\sf00\\a.txt"},
      {u"?DeskTop\\a.txt", u"C:\\sf00\\a.txt"},
      {u"?sysfolder(5)\\x", u"C:\\sf05\\x"},
      {u"?temp\\x", u"C:\\sf28\\Temp\\x"},
      {u"?appdata\\x", u"C:\\sf26\\x"},
      {u"?curdir\\x", u"E:\\cur\\x"},
      {u"?pfad\\x", u"C:\\conf\\x"},
      {u"?exepath\\x", u"C:\\prog\\x"},
      {u"?basepath\\x", u"C:\\work\\base\\x"},
      {u"?wi\\x", u"\\x"},  // a folder this machine lacks is the lone "\"
      {u"?sysfolder(0)\\x", u"C:\\work\\base\\?sysfolder(0)\\x"},
      {u"?nosuch\\x", u"C:\\work\\base\\?nosuch\\x"},
      {u"?desktop", u"C:\\work\\base\\?desktop"},
      // relative names
      {u"report.txt", u"C:\\work\\base\\report.txt"},
      {u"sub/dir/f", u"C:\\work\\base\\sub\\dir\\f"},
      {u"", u"C:\\work\\base\\"},
      {u"   ", u"C:\\work\\base\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(A(UTL_ResolvePath(c.in)), A(c.out)) << A(c.in);
}

TEST_F(UtlPaths, BaseDirTextIsCleanedAndAnEmptyOneFallsBack) {
  Inject(u" \r\nC:/w/b\r\n");
  EXPECT_EQ(A(UTL_ResolvePath(u"x")), "C:\\w\\b\\x");
  EXPECT_EQ(A(UTL_ResolvePath(u"")), "C:\\w\\b\\");
  EXPECT_EQ(A(UTL_ResolvePath(u"%basedir%\\x")), "C:\\w\\b\\x");
  Inject(u"");
  // Old lines are dropped so lines[0] is the first line this resolution logs.
  MCP_DiscardLogLines();
  // An empty base falls back to the program folder and logs an error.
  EXPECT_EQ(A(UTL_ResolvePath(u"x")), "C:\\prog\\x");
  EXPECT_EQ(A(UTL_ResolvePath(u"")), "C:\\prog\\");
  auto lines = MCP_TakeLogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(A(lines[0]).find("UTL_ResolvePath_BaseDir: ERROR - BaseDir empty."), std::string::npos);
}

TEST_F(UtlPaths, SpecialFolderNames) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"\\tmp", u"C:\\sf28\\Temp\\"}, {u"\\TMP\\", u"C:\\sf28\\Temp\\"}, {u"/home", u"C:\\sf05\\"},
      {u"\\var\\", u"C:\\sf26\\"},     {u"\\etc", u"C:\\prog\\"},          {u"\\", u"C:\\"},
      {u"\\tmp\\a\\b", u"C:\\sf28\\Temp\\a\\b"}, {u"/home/u", u"C:\\sf05\\u"},
      {u"\\Tmp\\a", u"\\Tmp\\a"},       {u"/basedir/x", u"C:\\work\\base\\x"}, {u"?x", u"?x"},
      {u"plain", u"plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(A(UTL_ResolvePath_SpecialFolders(c.in)), A(c.out)) << A(c.in);
}

TEST_F(UtlPaths, DebugLevelTracesTheSteps) {
  std::int32_t old = MCP_GetLogLevel();
  MCP_StoreLogLevel(3);
  // Discarding first leaves only this resolution's lines; the level is restored before they are
  // taken.
  MCP_DiscardLogLines();
  EXPECT_EQ(A(UTL_ResolvePath(u" a/b ")), "C:\\work\\base\\a\\b");
  MCP_StoreLogLevel(old);
  std::string all;
  for (const auto& l : MCP_TakeLogLines()) all += A(l) + "\n";
  for (const char* line : {"UTL_ResolvePath: Input path: ' a/b ' -> Trimmed: 'a/b'",
                           "UTL_ResolvePath: Replaced '/' with '\\'. Now: 'a\\b'",
                           "isAbsDrive=0, isAbsRootRel=0, isAbsUnc=0", "UTL_ResolvePath: len=3, leading='a\\b'",
                           "UTL_ResolvePath_BaseDir: Combined='C:\\work\\base\\a\\b'",
                           "UTL_ResolvePath: Final resolved path: 'C:\\work\\base\\a\\b'"})
    EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
}

// Joining trims blanks, turns /, and puts one backslash between the parts whatever separators they
// bring; an empty folder leaves the name alone and a blank name leaves the folder alone.
TEST(UtlPathRoutines, JoinNameAbsolute) {
  const struct {
    const char16_t* folder;
    const char16_t* name;
    const char* path;
  } joins[] = {
      {u"C:\\", u"x", "C:\\x"}, {u"C:\\dir\\", u"\\x", "C:\\dir\\x"}, {u"", u"x", "x"},
      {u"C:\\d", u"  ", "C:\\d"}, {u" C:/d/ ", u"/y/z", "C:\\d\\y\\z"},
  };
  for (const auto& c : joins) EXPECT_EQ(A(UTL_JoinPath(c.folder, c.name)), c.path) << c.path;
  EXPECT_EQ(A(UTL_FileNameOfPath(u"C:\\a\\b.txt")), "b.txt");
  EXPECT_EQ(A(UTL_FileNameOfPath(u"b")), "b");
  EXPECT_EQ(A(UTL_FileNameOfPath(u"C:\\a\\")), "");
  // A drive letter needs a separator after it to count as absolute; leading blanks are skipped and
  // "\\" also counts.
  EXPECT_EQ(UTL_IsAbsolutePath(u"  c:\\x"), 1);
  EXPECT_EQ(UTL_IsAbsolutePath(u"\\\\s\\x"), 1);
  EXPECT_EQ(UTL_IsAbsolutePath(u"\\x"), 0);
  EXPECT_EQ(UTL_IsAbsolutePath(u"C:x"), 0);
}

TEST(UtlPathRoutines, ValidatePath) {
  MCP_DiscardLogLines();
  struct Case {
    std::u16string in;
    int ok;
    std::string why;
  } cases[] = {
      {u"C:\\a\\", 0, "cannot end with a backslash"},
      {u"C:\\", 0, "empty or just a drive specifier"},
      {u"abc", 0, "empty or just a drive specifier"},
      {u"C:\\" + std::u16string(253, u'a'), 0, "exceeds maximum length (255 characters)"},
      {u"C:\\a?b", 0, "invalid character '?' after drive specifier"},
      {u"C:\\a\"b", 0, "invalid character '\"' after drive specifier"},
      {u"C:\\a\tb", 0, "invalid control character (ASCII 9)"},
      {u"C:\\a:b", 1, ""},
      {u"C:\\a.txt", 1, ""},
      {u"C:\\" + std::u16string(252, u'a'), 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UTL_ValidatePath(c.in), c.ok) << A(c.in);
    auto lines = MCP_TakeLogLines();
    if (c.ok) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(A(lines[0]).find("[ERROR] UTL_ValidatePath: Path ") != std::string::npos && A(lines[0]).find(c.why), std::string::npos) << A(lines[0]);
    }
  }
}

TEST(UtlPathRoutines, SanitizeFileNameAndNormalizeExtension) {
  // Characters not allowed in file names and control characters are removed, then blanks and dots
  // are trimmed from both ends.
  EXPECT_EQ(A(UTL_SanitizeFileName(u" ..a:b*c.. ")), "abc");
  EXPECT_EQ(A(UTL_SanitizeFileName(u"a\\b/c<d>e|f\"g?h\x01i")), "abcdefghi");
  EXPECT_EQ(A(UTL_SanitizeFileName(u"...")), "");
  // Cut to 240 before trimming: the blank at 240 goes, the rest was cut.
  EXPECT_EQ(A(UTL_SanitizeFileName(std::u16string(239, u'a') + u" " + std::u16string(60, u'b'))),
            std::string(239, 'a'));
  // Only the last dot of the last component counts (.tar.gz gives .gz, a dot in a folder gives
  // nothing); the result is trimmed and lower-cased, and a colon after the dot gives no extension.
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"TXT", u".txt"},          {u".txt", u".txt"},         {u"C:\\dir\\file.TXT", u".txt"},
      {u".", u"."},               {u"readme", u""},           {u" .Md ", u".md"},
      {u".tar.gz", u".gz"},       {u"C:\\a.b\\file", u""},    {u".toolongext", u".toolongext"},
      {u"", u""},                 {u"x.y:z", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(A(UTL_NormalizeExtension(c.in)), A(c.out)) << A(c.in);
}

}  // namespace

namespace {

class UtlMakeAllDirs : public UtlTempFolder {};

// Doubled and mixed separators collapse and a trailing one is ignored; an existing chain succeeds
// again, while a file in the way or a "*" in the name fails, and each failure logs one line.
TEST_F(UtlMakeAllDirs, CreatesTheChainOrSaysWhy) {
  MCP_DiscardLogLines();
  std::u16string base = P("");
  EXPECT_EQ(UTL_MakeAllDirs(base + u"a\\\\b//c\\"), 1);
  EXPECT_TRUE(std::filesystem::is_directory(N("a/b/c")));
  EXPECT_EQ(UTL_MakeAllDirs(base + u"a\\b"), 1);  // already there
  Put("file", "x");
  EXPECT_EQ(UTL_MakeAllDirs(base + u"file\\sub"), 0);
  EXPECT_EQ(UTL_MakeAllDirs(base + u"w*"), 0);
  EXPECT_FALSE(std::filesystem::exists(N("w*")));
  auto lines = MCP_TakeLogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(A(lines[1]).substr(23), "UTL_MakeAllDirs: Could not ccreate Folder: " + A(base) + "w* .");
}

}  // namespace
