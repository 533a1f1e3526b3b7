/*
 * Unit tests for the text inspection helpers in utl_text_view.h: counting line endings, line feeds
 * and lines, showing line ends as markers, head-and-tail previews, and the hex dump with its byte
 * limit. The line-feed counter is checked over every length up to 70, with a CR placed at either
 * end and a run of line feeds longer than a byte counter can hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/util/utl_text_view.h"

namespace {

TEST(UtlTextView, LineCounts) {
  std::int32_t crlf, cr, lf;
  // The CR LF pair counts once as CRLF, not as one CR plus one LF.
  UTL_CountLineEndings(u"\n\r\n\r", crlf, cr, lf);
  EXPECT_EQ(crlf, 1);
  EXPECT_EQ(cr, 1);
  EXPECT_EQ(lf, 1);
  // A trailing LF starts a further, empty line. Empty text has no lines.
  EXPECT_EQ(UTL_CountTextLines(u"a\n"), 2);
  EXPECT_EQ(UTL_CountTextLines(u""), 0);
  EXPECT_EQ(UTL_CountTextLines(u"a\r\nb\rc"), 3);
}

// Line feeds are counted many bytes a step, in byte counters: every length
// around a step, a CR at either end, and more LF in a row than one counter
// holds.
TEST(UtlTextView, LineFeedCountsAndCr) {
  for (std::size_t n = 0; n <= 70; ++n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += i % 3 == 0 ? '\n' : 'x';
    // The line feeds sit at indices 0, 3, 6 and so on, giving ceil(n/3). For example, n = 4 puts
    // them at indices 0 and 3, so (4+2)/3 = 2.
    const std::size_t lf = (n + 2) / 3;
    // The flag is preset to true so the test can see that the counter writes false.
    bool cr = true;
    EXPECT_EQ(UTL_CountLineFeeds(text, &cr), lf) << n;
    EXPECT_FALSE(cr) << n;
    EXPECT_EQ(UTL_CountLineFeeds(text), lf) << n;
    if (n == 0) continue;
    for (std::size_t at : {std::size_t{0}, n - 1}) {
      std::string with_cr = text;
      with_cr[at] = '\r';
      // Overwriting an LF with the CR removes one from the count, while overwriting an 'x' leaves
      // it unchanged.
      EXPECT_EQ(UTL_CountLineFeeds(with_cr, &cr), lf - (text[at] == '\n' ? 1 : 0)) << n << " " << at;
      EXPECT_TRUE(cr) << n << " " << at;
    }
  }
  bool cr = true;
  EXPECT_EQ(UTL_CountLineFeeds(std::string(100000, '\n') + "\r", &cr), 100000u);
  EXPECT_TRUE(cr);
}

TEST(UtlTextView, ShowLineEndsAndPreview) {
  std::string t = std::string("a\r\nb\rc\nd\te\x01\x7F", 12);
  UTL_ShowLineEnds(t);
  // Tab is kept, while the control bytes 0x01 and 0x7F each become '.'.
  EXPECT_EQ(t, "a<CRLF>b<CR>c<LF>d\te..");
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  // The first 10 and last 10 characters are kept, and the note counts the 80 left out.
  EXPECT_EQ(UTL_PreviewText(text, 10, 10), text.substr(0, 10) + "...<omitted 80 of 100>..." + text.substr(90));
  EXPECT_EQ(UTL_PreviewText(text, 40, 30), text);
  // A negative tail length keeps no tail, so 50 of the 100 are omitted.
  EXPECT_EQ(UTL_PreviewText(text, 50, -5), text.substr(0, 50) + "...<omitted 50 of 100>...");
  // Zero lengths return the whole text, with its line ends shown as markers.
  EXPECT_EQ(UTL_PreviewText("a\nb", 0, 0), "a<LF>b");
}

TEST(UtlTextView, HexDump) {
  EXPECT_EQ(UTL_HexDump("", "title", 0), "  (HexDump: String is empty)");
  // Each row holds 16 bytes: an 8-digit hex offset, two groups of 8 bytes, and a character column
  // padded to 16. Rows are joined by CRLF with none at the end.
  EXPECT_EQ(UTL_HexDump("ABCDEFGHIJKLMNOPQ", "T", 0),
            "T\r\n"
            "00000000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  |ABCDEFGHIJKLMNOP|\r\n"
            "00000010  51                                                |Q               |");
  EXPECT_EQ(UTL_HexDump(std::string("\x00\xFF", 2), "", 0),
            "00000000  00 FF                                             |..              |");
  std::string hundred(100, 'x');
  // The 64-byte limit gives four rows, which means three row breaks plus the break before the
  // note.
  std::string dump = UTL_HexDump(hundred, "", 64);
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 4);
  EXPECT_NE(dump.find("\r\n  (... dumped 64 of 100 bytes ...)"), std::string::npos);
  // A limit of 0, or one above the length, dumps all 100 bytes: seven rows, six breaks and no
  // note.
  for (int limit : {0, 200}) {
    dump = UTL_HexDump(hundred, "", limit);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 6);
    EXPECT_EQ(dump.find("dumped"), std::string::npos);
  }
}

}  // namespace
