/*
 * Exercises the whole-file readers (raw bytes, UTF-8 converted to the ANSI code page, wide,
 * mark-aware text and the combined Ex reader), the size bound they share, the file error number
 * they leave behind, and the texts that explain why a path could not be read. Files are written
 * into a temporary folder by the fixture; some tests hold an exclusive write lock, grow a sparse
 * file past UTL_kMaxSourceFileBytes, or read one file from eight threads at once. Where no file
 * can be read, each reader is expected to answer zero or false.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_read.h"
#include "tests/support/utl_fixture.h"

namespace {

class UtlFileRead : public UtlTempFolder {};

// An empty file reads as success with empty text; the Ex reader reports code 5, no mark and CRLF
// for it.
TEST_F(UtlFileRead, EmptyAndMarkOnlyFiles) {
  Put("empty", "");
  std::string bytes = "junk";
  std::u16string wide = u"junk";
  EXPECT_EQ(UTL_ReadFileBytes(P("empty"), bytes), 1);
  EXPECT_EQ(bytes, "");
  EXPECT_TRUE(UTL_ReadTextFile_W(P("empty"), wide));
  EXPECT_EQ(wide, u"");
  std::int32_t code, mark, done;
  std::u16string le;
  UTL_ReadTextFileEx(P("empty"), bytes, wide, code, le, mark, done);
  EXPECT_EQ(code, 5);
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(le, u"CRLF");
  EXPECT_EQ(done, 1);

  // A file of only FF FE: the text reader drops the mark and yields nothing, while
  // UTL_ReadFileWide keeps it as U+FEFF.
  Put("ff", "\xFF\xFE");
  EXPECT_TRUE(UTL_ReadTextFile_W(P("ff"), wide));
  EXPECT_EQ(wide, u"");
  EXPECT_EQ(UTL_ReadFileWide(P("ff"), wide), 1);
  EXPECT_EQ(wide, u"\uFEFF");
}

// FF FE selects UTF-16LE and EF BB BF selects UTF-8; unmarked text is decoded as UTF-8 too, with
// an invalid byte becoming U+FFFD.
TEST_F(UtlFileRead, DecodingByMark) {
  std::u16string wide;
  std::string text;
  Put("u16", std::string("\xFF\xFE" "a\0\xE9\0", 6));
  EXPECT_TRUE(UTL_ReadTextFile_W(P("u16"), wide));
  EXPECT_EQ(wide, u"a\u00E9");
  Put("u8bom", "\xEF\xBB\xBF" "caf\xC3\xA9");
  EXPECT_TRUE(UTL_ReadTextFile_W(P("u8bom"), wide));
  EXPECT_EQ(wide, u"caf\u00E9");
  // UTL_ReadFileUtf8 converts to the ANSI code page instead, so é becomes the one byte E9.
  EXPECT_EQ(UTL_ReadFileUtf8(P("u8bom"), text), 1);
  EXPECT_EQ(text, "caf\xE9");  // the ANSI code page
  Put("u8", "\xE2\x82\xAC\xE4\xB8\x80");  // the euro sign has an ANSI form, the CJK letter not
  EXPECT_EQ(UTL_ReadFileUtf8(P("u8"), text), 1);
  EXPECT_EQ(text, "\x80?");
  Put("bad", "a\xFFz");
  EXPECT_TRUE(UTL_ReadTextFile_W(P("bad"), wide));
  EXPECT_EQ(wide, u"a\uFFFDz");
}

// The 5-byte file is read at bounds 5 and 6 and refused at 4 and at 0; a refusal empties the text
// and sets error 75, a success sets 0.
TEST_F(UtlFileRead, BoundedTextReadRefusesALongerFile) {
  Put("five", "\xEF\xBB\xBF" "12");  // the bound counts the mark too
  struct Case {
    std::uint64_t bound;
    bool read;
  } cases[] = {{5, true}, {6, true}, {4, false}, {0, false}};
  for (const Case& c : cases) {
    std::u16string wide = u"junk";
    EXPECT_EQ(UTL_ReadTextFile_W(P("five"), wide, c.bound), c.read) << c.bound;
    EXPECT_EQ(wide, c.read ? u"12" : u"") << c.bound;
    EXPECT_EQ(UTL_LastFileError(), c.read ? 0 : 75) << c.bound;
  }
  // A file that shows no size (as those of /proc do) is cut off while it is
  // read, not after.
  std::u16string status;
  // The bounded read must fail and the unbounded one must return more than 8 units, which shows
  // the bound was applied during the read.
  EXPECT_FALSE(UTL_ReadTextFile_W(u"C:\\proc\\self\\status", status, 8));
  EXPECT_TRUE(UTL_ReadTextFile_W(u"C:\\proc\\self\\status", status));
  EXPECT_GT(status.size(), 8u);
}

// A file longer than a source may be is refused by every reader before a
// byte is read (a sparse file: nothing is written), with one clear text.
TEST_F(UtlFileRead, EveryReaderRefusesAFileBeyondTheSourceBound) {
  // resize_file grows the file to one byte past the bound without writing data, so the refusal
  // must rest on the size alone.
  Put("big", "");
  std::filesystem::resize_file(N("big"), UTL_kMaxSourceFileBytes + 1);
  std::string bytes;
  std::u16string wide;
  EXPECT_EQ(UTL_ReadFileBytes(P("big"), bytes), 0);
  EXPECT_EQ(UTL_LastFileError(), 75);
  EXPECT_EQ(UTL_ReadFileUtf8(P("big"), bytes), 0);
  EXPECT_EQ(UTL_ReadFileWide(P("big"), wide), 0);
  EXPECT_FALSE(UTL_ReadTextFile_W(P("big"), wide));
  std::int32_t code = 0, mark = 0, done = 0, lines = 0;
  std::u16string eol;
  UTL_ReadTextFileEx(P("big"), bytes, wide, code, eol, mark, done);
  EXPECT_EQ(done, 0);
  UTL_LineFile f;
  // Open answers with the file error number itself, 75, rather than a flag.
  EXPECT_EQ(f.Open(P("big")), 75);
  EXPECT_EQ(UTL_AnalyzeFile(P("big"), code, lines), 0);
  const std::u16string text = u"File Too Large: The file at '" + P("big") +
                              u"' holds 268435457 bytes; at most 268435456 bytes are read.";
  EXPECT_EQ(UTL_FileTooLargeText(P("big")), text);
  // The general diagnosis returns the same too-large text for this file.
  EXPECT_EQ(UTL_DiagnoseFileAccess(P("big")), text);
  // At the bound a file is still a source.
  std::filesystem::resize_file(N("big"), UTL_kMaxSourceFileBytes);
  // A size equal to the bound opens and gets no too-large text, so only a larger size is refused.
  EXPECT_EQ(f.Open(P("big")), 0);
  EXPECT_EQ(UTL_FileTooLargeText(P("big")), u"");
}

// FF FE (code 3, mark 1) and unmarked UTF-16 (code 4) fill only the wide output; the UTF-8 mark
// (code 2, mark dropped) and plain bytes (code 5) fill only the byte output; the line-end name is
// CRLF when the text holds no line end.
TEST_F(UtlFileRead, ReadTextFileExCodes) {
  struct Case {
    std::string bytes;
    int code, mark;
    std::u16string le, wide;
    std::string text;
  } cases[] = {
      {std::string("\xFF\xFEx\0\r\0\n\0", 8), 3, 1, u"CRLF", u"x\r\n", ""},
      {"\xEF\xBB\xBFx\ny", 2, 1, u"LF", u"", "x\ny"},
      {std::string("a\0b\0\n\0", 6), 4, 0, u"LF", u"ab\n", ""},
      {std::string("a\0\xE9\x01", 4), 5, 0, u"CRLF", u"", std::string("a\0\xE9\x01", 4)},
      {"x", 5, 0, u"CRLF", u"", "x"},
      {"a\r\nb\n", 5, 0, u"CRLF", u"", "a\r\nb\n"},
  };
  for (const auto& c : cases) {
    Put("f", c.bytes);
    std::string text;
    std::u16string wide, le;
    std::int32_t code, mark, done;
    UTL_ReadTextFileEx(P("f"), text, wide, code, le, mark, done);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(le, c.le);
    EXPECT_EQ(wide, c.wide);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(done, 1);
  }
}

// A folder, a missing file, a name with "*", a missing parent folder and a path on D: all get the
// same not-found text.
TEST_F(UtlFileRead, NoFileMeansEveryReaderAnswersZero) {
  std::filesystem::create_directory(N("dir"));
  Put("a*b", "x");
  for (const std::u16string& path : {P("dir"), P("missing"), P("a*b"), P("nodir\\x"), std::u16string(u"D:\\x")}) {
    std::string bytes = "junk";
    std::u16string wide = u"junk";
    EXPECT_EQ(UTL_ReadFileBytes(path, bytes), 0);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(UTL_ReadFileUtf8(path, bytes), 0);
    EXPECT_EQ(UTL_ReadFileWide(path, wide), 0);
    EXPECT_FALSE(UTL_ReadTextFile_W(path, wide));
    EXPECT_EQ(wide, u"");
    std::int32_t code = 9, mark = 9, done = 9;
    std::u16string le;
    UTL_ReadTextFileEx(path, bytes, wide, code, le, mark, done);
    // Outputs start at 9 and must all come back 0.
    EXPECT_EQ(code + mark + done, 0);
    EXPECT_EQ(UTL_DiagnoseFileAccess(path),
              u"File Not Found: The file does not exist at the specified path '" + path + u"'.");
  }
  // The last failed read in the loop leaves file error 53.
  EXPECT_EQ(UTL_LastFileError(), 53);
}

TEST_F(UtlFileRead, DiagnosisOfLockedAndReadableFiles) {
  Put("f", "data");
  // A file that can be read has no specific cause, so the generic text comes back.
  EXPECT_EQ(UTL_DiagnoseFileAccess(P("f")), u"An unexpected error occurred while trying to access the file: " + P("f"));
  PLT_File writer;
  ASSERT_EQ(writer.Open(P("f"), PLT_kOpenWrite | PLT_kOpenLockExclusive), 0u);
  EXPECT_EQ(UTL_DiagnoseFileAccess(P("f")), u"File Locked: The file at '" + P("f") +
                                               u"' exists but is currently locked by another process and cannot be read.");
  std::string bytes;
  EXPECT_EQ(UTL_ReadFileBytes(P("f"), bytes), 0);
  // A read refused by the lock leaves file error 70, the number Windows code 32 maps to.
  EXPECT_EQ(UTL_LastFileError(), 70);
}

// Eight threads each read a 1 MiB file twenty times; each writes only its own slot of ok.
TEST_F(UtlFileRead, ConcurrentReadsOfOneFileAllSucceed) {
  std::string big(1 << 20, 'x');
  Put("big", big);
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        std::string bytes;
        ok[t] += UTL_ReadFileBytes(P("big"), bytes) == 1 && bytes.size() == big.size();
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 20);
}

// A Windows code with its own text returns it; 61 has none and falls back to the file error text
// of number 61; unknown, over-large and negative codes give an empty string, and 0 gives "No
// Error".
TEST(UtlFileErrors, Texts) {
  EXPECT_EQ(UTL_WinErrorText(183), u"Cannot create a file when that file already exists.");
  EXPECT_EQ(UTL_WinErrorText(5), u"Access is denied. Check permissions or file locks.");
  EXPECT_EQ(UTL_WinErrorText(233), u"No process is on the other end of the pipe.");
  EXPECT_EQ(UTL_WinErrorText(75), u"The directory already exists.");  // its own row comes first
  EXPECT_EQ(UTL_WinErrorText(61), u"Disk full");                      // the file error text of the number
  EXPECT_EQ(UTL_WinErrorText(200), u"");
  EXPECT_EQ(UTL_WinErrorText(0), u"No Error");
  // A failure is never called "No Error".
  EXPECT_EQ(UTL_WinErrorText(99999), u"");
  EXPECT_EQ(UTL_WinErrorText(-5), u"");
  EXPECT_EQ(UTL_WinErrorText(1460), u"This operation returned because the timeout period expired.");
  EXPECT_EQ(UTL_FileErrorFromWinError(2), 53);
  EXPECT_EQ(UTL_FileErrorFromWinError(3), 76);
  EXPECT_EQ(UTL_FileErrorFromWinError(32), 70);
  EXPECT_EQ(UTL_FileErrorFromWinError(0), 0);
  EXPECT_EQ(UTL_FileErrorText(76), u"Path not found");
  EXPECT_EQ(UTL_FileErrorText(1), u"");
}

}  // namespace
