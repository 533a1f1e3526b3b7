/*
 * Tests the crash-safe whole-file save (UTL_SafeSaveFile_S/_W) and the plain text, wide-text and
 * byte writers (UTL_WriteFile_Text, UTL_WriteFile_TextW, UTL_WriteFileBytes) against real files in
 * a per-test temporary folder. Failures are forced either by PLT_FileFailAfter on write or rename,
 * or by a file-size limit. Each test then checks the returned flag, the file's bytes, the sorted
 * folder listing (so no stray temporary file is left), the last error text or code, and the log
 * lines.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "foundation/http_state.h"
#include "foundation/log.h"
#include "platform/file.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_safe_write.h"
#include "tests/support/utl_fixture.h"

namespace {

namespace fs = std::filesystem;

class UtlSafeWrite : public UtlTempFolder {
 protected:
  // Clearing the last error first keeps text left by an earlier test from satisfying the later
  // find() checks on HTP_GetLastErrorText.
  void SetUp() override { HTP_ClearLastError(1); }
  // Zeros are passed for both write and rename, so a failure armed in one test cannot carry over
  // into the next.
  void TearDown() override {
    PLT_FileFailAfter(PLT_FileOp::Write, 0, 0);
    PLT_FileFailAfter(PLT_FileOp::Rename, 0, 0);
  }
};

TEST_F(UtlSafeWrite, NewAndExistingTargetsLeaveOnlyTheTarget) {
  // The embedded NUL shows the byte saver writes the string's full length and does not stop at a
  // zero byte.
  EXPECT_EQ(UTL_SafeSaveFile_S(P("new.txt"), std::string("a\0b", 3)), 1);
  EXPECT_EQ(Get("new.txt"), std::string("a\0b", 3));
  EXPECT_EQ(Listing(), "new.txt");
  // A newly created target must not be writable by others.
  EXPECT_EQ(fs::status(N("new.txt")).permissions() & fs::perms::others_write, fs::perms::none);

  Put("old.txt", "old content that is longer");
  fs::permissions(N("old.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  // A file under the ".bak" name is the user's: it stays as it was.
  Put("old.txt.bak", "user's own backup");
  EXPECT_EQ(UTL_SafeSaveFile_W(P("old.txt"), u"\u00E9x"), 1);
  // The wide saver writes the two UTF-16 code units low byte first, with no leading mark.
  EXPECT_EQ(Get("old.txt"), std::string("\xE9\0x\0", 4));
  EXPECT_EQ(Get("old.txt.bak"), "user's own backup");
  // The listing is sorted and space separated, so any leftover temporary file would show up here.
  EXPECT_EQ(Listing(), "new.txt old.txt old.txt.bak");
  EXPECT_EQ(fs::status(N("old.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
}

TEST_F(UtlSafeWrite, FailuresKeepTheOldContentAndNoTemporaryFile) {
  Put("t.txt", "old");
  // The write of the save is made to fail. The target must keep "old", and the temporary file must
  // be gone.
  PLT_FileFailAfter(PLT_FileOp::Write, 1, 112);
  EXPECT_EQ(UTL_SafeSaveFile_S(P("t.txt"), "new"), 0);
  EXPECT_EQ(Get("t.txt"), "old");
  EXPECT_EQ(Listing(), "t.txt");
  EXPECT_NE(HTP_GetLastErrorText().find("UTL_SafeSaveFile_S (URL: File save failed for: "), std::string::npos)
      << HTP_GetLastErrorText();

  // This time the final rename fails, after the new content has already been written elsewhere.
  PLT_FileFailAfter(PLT_FileOp::Rename, 1, 5);
  EXPECT_EQ(UTL_SafeSaveFile_W(P("t.txt"), u"new"), 0);
  EXPECT_EQ(Get("t.txt"), "old");
  EXPECT_EQ(Listing(), "t.txt");
  EXPECT_NE(HTP_GetLastErrorText().find("UTL_SafeSaveFile_W (URL: Unicode file save failed for: "), std::string::npos);

  // A folder in the target's place cannot be replaced.
  fs::create_directory(N("dir"));
  EXPECT_EQ(UTL_SafeSaveFile_S(P("dir"), "x"), 0);
  EXPECT_TRUE(fs::is_directory(N("dir")));
  EXPECT_EQ(Listing(), "dir t.txt");

  // The missing folder is named with a backslash separator. Only the code is checked, and nothing
  // may be created.
  EXPECT_EQ(UTL_SafeSaveFile_S(P("missing\\t.txt"), "x"), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 7u);
  EXPECT_EQ(Listing(), "dir t.txt");
}

TEST_F(UtlSafeWrite, TemporaryNames) {
  // Both a name with no folder part and a path longer than the limit yield no temporary name, and
  // the save then refuses with that message.
  for (const std::u16string& path : {std::u16string(u"bare.txt"), u"C:\\" + std::u16string(258, u'x')}) {
    EXPECT_EQ(UTL_MakeTempFileName(path), u"");
    EXPECT_EQ(UTL_SafeSaveFile_S(path, "x"), 0);
    EXPECT_NE(HTP_GetLastErrorText().find("Could not generate a temporary file path."), std::string::npos);
  }
  // A temporary name sits in the target's folder and has the form "~" plus digits and dots plus
  // ".tmp".
  std::u16string name = UTL_MakeTempFileName(P("t.txt"));
  ASSERT_TRUE(name.starts_with(P("~")));
  ASSERT_TRUE(name.ends_with(u".tmp"));
  // Strip the folder-plus-"~" prefix and the four characters of ".tmp" to get the middle part.
  std::u16string middle = name.substr(P("~").size(), name.size() - P("~").size() - 4);
  EXPECT_EQ(middle.find_first_not_of(u"0123456789."), std::u16string::npos);
  // A drive-relative path keeps its "X:" prefix in front of the "~".
  EXPECT_EQ(UTL_MakeTempFileName(u"X:t.txt").substr(0, 3), u"X:~");
  EXPECT_EQ(Listing(), "");  // nothing is created
}

// Four threads each save 100000 copies of their own letter ten times. The final file must be
// exactly one thread's content, never a mix, and no temporary file may be left.
TEST_F(UtlSafeWrite, ConcurrentSavesOfOnePathNeverMix) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      std::string content(100000, static_cast<char>('a' + t));
      for (int i = 0; i < 10; ++i) UTL_SafeSaveFile_S(P("shared"), content);
    });
  for (auto& th : threads) th.join();
  std::string got = Get("shared");
  ASSERT_EQ(got.size(), 100000u);
  EXPECT_EQ(got, std::string(100000, got[0]));
  EXPECT_EQ(Listing(), "shared");
}

TEST_F(UtlSafeWrite, WriteFileTextNormalisesAndVerifies) {
  // Mode 0 overwrites. Both a lone LF and a lone CR become CRLF, and success is reported as -1.
  EXPECT_EQ(UTL_WriteFile_Text(P("a.txt"), "a\nb\rc", 0), -1);
  EXPECT_EQ(Get("a.txt"), "a\r\nb\r\nc");
  EXPECT_EQ(UTL_WriteFile_Text(P("a.txt"), "x\n", 0), -1);
  EXPECT_EQ(Get("a.txt"), "x\r\n");
  // Appending is checked by the growth and the new tail, also when the text
  // already occurs earlier in the file.
  EXPECT_EQ(UTL_WriteFile_Text(P("a.txt"), "x\n", 1), -1);
  EXPECT_EQ(Get("a.txt"), "x\r\nx\r\n");
  // Mode 1 on a file that does not exist yet creates it.
  EXPECT_EQ(UTL_WriteFile_Text(P("new.txt"), "n", 1), -1);
  EXPECT_EQ(Get("new.txt"), "n");
  // Doubled backslashes in the path are collapsed.
  std::u16string doubled = P("a.txt");
  // This inserts a second backslash just before the last separator, giving a path like
  // folder\\a.txt.
  doubled.insert(doubled.rfind(u'\\'), u"\\");
  EXPECT_EQ(UTL_WriteFile_Text(doubled, "y", 1), -1);
  EXPECT_EQ(Get("a.txt"), "x\r\nx\r\ny");
}

TEST_F(UtlSafeWrite, WriteFileTextFailuresAreLogged) {
  // Earlier log lines are dropped so that exactly the two failures below are taken.
  MCP_DiscardLogLines();
  EXPECT_EQ(UTL_WriteFile_Text(P("no\\a.txt"), "x", 0), 0);
  // UTL_LastFileError keeps the OS code of the failed write, and the log line quotes the same
  // number.
  EXPECT_EQ(UTL_LastFileError(), 76);
  Put("a.txt", "keep");
  // The append's write fails. "keep" must survive unchanged, and a second log line is expected.
  PLT_FileFailAfter(PLT_FileOp::Write, 1, 112);
  EXPECT_EQ(UTL_WriteFile_Text(P("a.txt"), "x", 1), 0);
  EXPECT_EQ(UTL_LastFileError(), 61);
  EXPECT_EQ(Get("a.txt"), "keep");
  auto lines = MCP_TakeLogLines();
  ASSERT_EQ(lines.size(), 2u);
  std::string l0(lines[0].begin(), lines[0].end()), l1(lines[1].begin(), lines[1].end());
  EXPECT_NE(l0.find("UTL_WriteFile_Text: Write operation failed for path: '"), std::string::npos);
  EXPECT_NE(l0.find("'. OS Error Code: 76"), std::string::npos);
  EXPECT_NE(l1.find("OS Error Code: 61"), std::string::npos);
}

// A disk that fills in the middle of an append (played by the file size
// limit, which fails a write past it as a full disk does) once left the
// bytes that fitted: the file goes back to its old length, and a file the
// append made goes away.
TEST_F(UtlSafeWrite, AFailedAppendLeavesTheFileAsItWas) {
  // This RAII guard lowers the soft file-size limit to the given number of bytes. SIGXFSZ is
  // ignored so that an oversized write fails with an error instead of killing the process. The
  // destructor restores the old limit.
  struct Limit {
    rlimit old{};
    explicit Limit(rlim_t bytes) {
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      small.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() { setrlimit(RLIMIT_FSIZE, &old); }
  };
  Put("a.txt", "old\r\n");
  // The wide file starts with the FF FE mark and one UTF-16 unit.
  Put("w.txt", std::string("\xFF\xFEo\0", 4));
  {
    // The limit is 64 bytes, and every append below is larger: 100 bytes narrow and 200 bytes
    // wide.
    Limit limit(64);
    EXPECT_EQ(UTL_WriteFile_Text(P("a.txt"), std::string(100, 'x'), 1), 0);
    EXPECT_NE(UTL_LastFileError(), 0);
    EXPECT_EQ(UTL_WriteFile_TextW(P("w.txt"), std::u16string(100, u'y'), 1), 0);
    EXPECT_EQ(UTL_WriteFile_Text(P("new.txt"), std::string(100, 'x'), 1), 0);
  }
  // These checks run after the limit is lifted at the end of the inner scope.
  EXPECT_EQ(Get("a.txt"), "old\r\n");
  EXPECT_EQ(Get("w.txt"), std::string("\xFF\xFEo\0", 4));
  EXPECT_FALSE(std::filesystem::exists(N("new.txt")));
  // With room, the same appends succeed.
  EXPECT_EQ(UTL_WriteFile_Text(P("a.txt"), "x", 1), -1);
  EXPECT_EQ(Get("a.txt"), "old\r\nx");
}

TEST_F(UtlSafeWrite, WideAndByteWriters) {
  Put("w", std::string(100, 'z'));
  // The wide writer returns 1 on success, not -1. An overwrite cuts the 100-byte file down to the
  // mark plus one unit.
  EXPECT_EQ(UTL_WriteFile_TextW(P("w"), u"x", 0), 1);
  EXPECT_EQ(Get("w"), std::string("\xFF\xFEx\0", 4));
  EXPECT_EQ(UTL_WriteFile_TextW(P("w"), u"y", 1), 1);
  EXPECT_EQ(Get("w"), std::string("\xFF\xFEx\0y\0", 6));
  // An append that starts a file gives it its mark.
  EXPECT_EQ(UTL_WriteFile_TextW(P("fresh"), u"a\nb", 1), 1);
  // The LF of "a\nb" becomes CR LF in UTF-16, after the mark.
  EXPECT_EQ(Get("fresh"), std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
  Put("empty", "");
  // An existing empty file counts as new, so the mark is written first.
  EXPECT_EQ(UTL_WriteFile_TextW(P("empty"), u"q", 1), 1);
  EXPECT_EQ(Get("empty"), std::string("\xFF\xFEq\0", 4));
  EXPECT_EQ(UTL_WriteFile_TextW(P("no\\w"), u"q", 0), 0);

  Put("b", "0123456789");
  // The byte writer truncates and writes raw bytes. Empty content still creates an empty file.
  EXPECT_TRUE(UTL_WriteFileBytes(P("b"), std::string("\0\1", 2)));
  EXPECT_EQ(Get("b"), std::string("\0\1", 2));
  EXPECT_TRUE(UTL_WriteFileBytes(P("nb"), ""));
  EXPECT_EQ(Get("nb"), "");
  EXPECT_FALSE(UTL_WriteFileBytes(P("no\\b"), "x"));
  // A reader holding the file shuts the writers out.
  PLT_File reader;
  // Keep a shared-lock read handle open on "b" for the rest of the test.
  ASSERT_EQ(reader.Open(P("b"), PLT_kOpenRead | PLT_kOpenLockShared), 0u);
  EXPECT_FALSE(UTL_WriteFileBytes(P("b"), "x"));
  // The write fails with the OS code stored, and the old bytes stay.
  EXPECT_EQ(UTL_LastFileError(), 70);
  EXPECT_EQ(Get("b"), std::string("\0\1", 2));
}

}  // namespace
