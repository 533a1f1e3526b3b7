/*
 * Checks format detection, file analysis, line counting and the byte and UTF-16 line readers
 * against small files written into a temporary folder. The fixture helpers open a UTL_LineFile at
 * a byte offset and pull lines until the reader answers zero, so each test can compare what
 * detection, analysis and counting report with what the readers actually yield. Cases cover each
 * byte-order mark, line ends split across the 8192-byte chunk, odd trailing bytes, missing or
 * locked files, and separate read-ahead for files read side by side or on several threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "server/util/utl_file_format.h"
#include "tests/support/utl_fixture.h"

namespace {

class UtlFileFormat : public UtlTempFolder {
 protected:
  // Opens at byte offset start (3 steps over a UTF-8 mark) and collects lines; an Open result
  // other than 0 fails the test, but the loop still runs.
  std::vector<std::string> Lines(const std::string& name, std::uint64_t start = 0) {
    UTL_LineFile f;
    EXPECT_EQ(f.Open(P(name), start), 0);
    std::vector<std::string> out;
    std::string line;
    while (UTL_ReadNextLine(f, line)) out.push_back(line);
    // Once the reader answers zero, the line it leaves behind must be empty, so stale text cannot
    // pass for a last line.
    EXPECT_EQ(line, "");
    return out;
  }
  // The UTF-16 twin of Lines; callers pass start 2 to step over an FF FE mark.
  std::vector<std::u16string> WLines(const std::string& name, std::uint64_t start = 0) {
    UTL_LineFile f;
    EXPECT_EQ(f.Open(P(name), start), 0);
    std::vector<std::u16string> out;
    std::u16string line;
    while (UTL_ReadNextLineW(f, line)) out.push_back(line);
    return out;
  }
  // Writes each code unit as two bytes, low byte first: u"ab" gives 61 00 62 00.
  static std::string Utf16(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return out;
  }
};

// Each row lists the bytes, what detection should report (code, line-end name, mark flag) and what
// analysis should report (code, line count); only the unmarked UTF-16 row gets a different code
// from analysis (4) than from detection (5).
TEST_F(UtlFileFormat, DetectAndAnalyzeEveryMark) {
  struct Case {
    std::string bytes;
    int detect_code;
    std::u16string le;
    int mark, analyze_code, lines;
  } cases[] = {
      {"\xEF\xBB\xBF" "a\r\nb\r\n", 2, u"CRLF", 1, 2, 2},
      {"\xFF\xFE" + Utf16(u"a\r\nb"), 3, u"CRLF", 1, 3, 2},
      {"\xFF\xFE" + Utf16(u"a\nb\n"), 3, u"LF", 1, 3, 2},
      {Utf16(u"ab\ncd"), 5, u"LF", 0, 4, 2},  // guessed UTF-16 only by the analysis
      {"a\nb\nc", 5, u"LF", 0, 5, 3},
      {"abc", 5, u"CRLF", 0, 5, 1},
      {"x", 5, u"CRLF", 0, 5, 1},
      {"", 5, u"CRLF", 0, 5, 0},
      {"\xFF", 5, u"CRLF", 0, 5, 1},
      {"a" + Utf16(u"bc"), 5, u"CRLF", 0, 5, 1},  // odd length: no UTF-16 guess
  };
  // The same file name is rewritten each round, so every row reads fresh bytes.
  for (const auto& c : cases) {
    Put("f", c.bytes);
    // Outputs start at -1 or junk text so a field the call never writes cannot pass by chance.
    std::int32_t code = -1, mark = -1, done = -1, lines = -1;
    std::u16string le = u"junk";
    UTL_DetectFileFormat(P("f"), code, le, mark, done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(code, c.detect_code) << c.bytes;
    EXPECT_EQ(le, c.le) << c.bytes;
    EXPECT_EQ(mark, c.mark);
    EXPECT_EQ(UTL_AnalyzeFile(P("f"), code, lines), 1);
    EXPECT_EQ(code, c.analyze_code) << c.bytes;
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

// Counting holds no line: it must still count exactly the lines the readers
// give, for byte and UTF-16 files alike.
TEST_F(UtlFileFormat, CountsAgreeWithTheLineReaders) {
  const std::string texts[] = {"",          "a",        "a\n",        "a\r\n\r\nb", "\r\r\n\n",
                               "x\ry",      "\n",       std::string(8191, 'a') + "\r\nb",
                               std::string(20000, 'c')};
  for (const std::string& t : texts) {
    Put("b", t);
    EXPECT_EQ(UTL_CountFileLines(P("b")), static_cast<std::int32_t>(Lines("b").size())) << t.size();
    // Widening each byte to one unit keeps the same line structure, so the wide count is checked
    // on identical texts.
    const std::u16string w(t.begin(), t.end());
    Put("w", "\xFF\xFE" + Utf16(w));
    std::int32_t code = 0, lines = -1;
    ASSERT_EQ(UTL_AnalyzeFile(P("w"), code, lines), 1);
    EXPECT_EQ(lines, static_cast<std::int32_t>(WLines("w", 2).size())) << t.size();
  }
  // An odd last byte of a UTF-16 file is a line of its own reading.
  Put("odd", "\xFF\xFE" + Utf16(u"a\n") + "z");
  // The trailing "z" leaves an odd byte count; analysis must treat it as WLines does.
  std::int32_t code = 0, lines = -1;
  ASSERT_EQ(UTL_AnalyzeFile(P("odd"), code, lines), 1);
  EXPECT_EQ(lines, static_cast<std::int32_t>(WLines("odd", 2).size()));
}

// When the file cannot be opened, detection zeroes every number and empties the line-end name,
// while analysis and counting answer 0.
TEST_F(UtlFileFormat, MissingOrLockedFilesAreNotExamined) {
  std::int32_t code = 9, mark = 9, done = 9, lines = 9;
  std::u16string le = u"x";
  UTL_DetectFileFormat(P("missing"), code, le, mark, done);
  EXPECT_EQ(code + mark + done, 0);
  EXPECT_EQ(le, u"");
  EXPECT_EQ(UTL_AnalyzeFile(P("missing"), code, lines), 0);
  EXPECT_EQ(UTL_CountFileLines(P("missing")), 0);
  Put("f", "a\nb");
  PLT_File writer;
  // An exclusive write lock keeps readers out, so every examiner below must report nothing.
  ASSERT_EQ(writer.Open(P("f"), PLT_kOpenWrite | PLT_kOpenLockExclusive), 0u);
  EXPECT_EQ(UTL_AnalyzeFile(P("f"), code, lines), 0);
  EXPECT_EQ(code + lines, 0);
  UTL_DetectFileFormat(P("f"), code, le, mark, done);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(UTL_CountFileLines(P("f")), 0);
  writer.Close();
  // After Close the same file counts two lines, showing the zeros came from the lock.
  EXPECT_EQ(UTL_CountFileLines(P("f")), 2);
}

// CR, LF and CRLF each end one line, a final line end adds no empty line, and "a\r\rb\n" gives an
// empty line between the two CRs.
TEST_F(UtlFileFormat, ByteLineReader) {
  Put("a", "a\r\nb");
  EXPECT_EQ(Lines("a"), (std::vector<std::string>{"a", "b"}));
  Put("b", "a\r\rb\n");
  EXPECT_EQ(Lines("b"), (std::vector<std::string>{"a", "", "b"}));
  Put("c", "\n\nx\r");
  EXPECT_EQ(Lines("c"), (std::vector<std::string>{"", "", "x"}));
  Put("d", "\xEF\xBB\xBFx\ny");
  EXPECT_EQ(Lines("d", 3), (std::vector<std::string>{"x", "y"}));
}

TEST_F(UtlFileFormat, CrLfAcrossTheChunkBoundaryEndsOneLine) {
  // The CR is the last byte of the first 8192-byte chunk, its LF the first of the next.
  std::string first(8191, 'a');
  Put("f", first + "\r\nb\r\n" + std::string(9000, 'c'));
  auto lines = Lines("f");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "b");
  EXPECT_EQ(lines[2].size(), 9000u);
  // The counter must also join the split CRLF, else it would report 4.
  EXPECT_EQ(UTL_CountFileLines(P("f")), 3);

  // The same for UTF-16LE: the CR unit ends the chunk.
  std::u16string wfirst(4095, u'x');
  // 4095 units take 8190 bytes, so the CR unit fills bytes 8190 and 8191 and its LF opens the next
  // chunk.
  Put("w", Utf16(wfirst + u"\r\ny\r\n" + std::u16string(5000, u'z')));
  auto wl = WLines("w");
  ASSERT_EQ(wl.size(), 3u);
  EXPECT_EQ(wl[0], wfirst);
  EXPECT_EQ(wl[1], u"y");
  EXPECT_EQ(wl[2].size(), 5000u);
  // A CR at the very end of the file needs no look past it.
  Put("e", std::string(8191, 'a') + "\r");
  // The final CR ends the only line; no empty second line follows it.
  EXPECT_EQ(Lines("e").size(), 1u);
}

// Line ends are matched on whole units, so bytes 0D 00 0A spread over two units form neither CR
// nor LF.
TEST_F(UtlFileFormat, WideLineReader) {
  Put("a", "\xFF\xFE" + Utf16(u"\u00E9t\u00E9\r\n\rb\nlast"));
  EXPECT_EQ(WLines("a", 2), (std::vector<std::u16string>{u"\u00E9t\u00E9", u"", u"b", u"last"}));
  // U+0D30 U+0A00 holds the bytes 0D 00 0A at an odd offset: no line end.
  Put("b", Utf16(u"\u0D30\u0A00x\n"));
  EXPECT_EQ(WLines("b"), (std::vector<std::u16string>{u"\u0D30\u0A00x"}));
  Put("c", Utf16(u"ab") + "c");  // an odd last byte is not used
  EXPECT_EQ(WLines("c"), (std::vector<std::u16string>{u"ab"}));
}

// Each UTL_LineFile keeps its own buffered bytes, so interleaved reads of two files never mix
// their lines.
TEST_F(UtlFileFormat, EachOpenFileKeepsItsOwnReadAhead) {
  Put("x", "x1\nx2\nx3\n");
  Put("y", "y1\ny2\ny3\n");
  UTL_LineFile fx, fy;
  ASSERT_EQ(fx.Open(P("x")), 0);
  ASSERT_EQ(fy.Open(P("y")), 0);
  std::string a, b;
  std::string got;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(UTL_ReadNextLine(fx, a), 1);
    ASSERT_EQ(UTL_ReadNextLine(fy, b), 1);
    got += a + b + " ";
  }
  EXPECT_EQ(got, "x1y1 x2y2 x3y3 ");
  EXPECT_EQ(UTL_ReadNextLine(fx, a), 0);

  // Threads reading files of their own never see each other's bytes.
  for (int t = 0; t < 4; ++t) Put("t" + std::to_string(t), std::string(30000, static_cast<char>('a' + t)) + "\n" +
                                                            std::string(30000, static_cast<char>('a' + t)));
  std::vector<std::thread> threads;
  std::vector<int> clean(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        UTL_LineFile f;
        // A failed Open returns early, leaving clean[t] below 10 and failing the final check.
        if (f.Open(P("t" + std::to_string(t))) != 0) return;
        std::string line;
        int lines = 0;
        bool pure = true;
        while (UTL_ReadNextLine(f, line)) {
          ++lines;
          // Each line of 30000 letters spans several chunks, so bytes from another thread's buffer
          // would break the match.
          pure = pure && line == std::string(30000, static_cast<char>('a' + t));
        }
        // Each thread writes only its own slot of clean, so the vector needs no lock.
        clean[t] += pure && lines == 2;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(clean, (std::vector<int>{10, 10, 10, 10}));
}

}  // namespace
