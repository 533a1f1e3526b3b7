/*
 * Checks the conversions against fixed cases. It covers UTF-8 decoding with one U+FFFD per
 * rejected piece and UTF-16 encoding with lone surrogates replaced. It also covers Windows-1252 in
 * both directions with '?' for what 1252 lacks, the direct ANSI-to-UTF-8 path against the path
 * through UTF-16, ANSI case mapping, and decoding from numbered code pages.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Utf8Case {
  std::string bytes;
  std::u16string text;
};

TEST(Codepage, Utf8DecodeReplacesEachInvalidSequence) {
  // C0 AF gives two replacements because C0 never starts a sequence and AF is then a stray
  // continuation byte. ED A0 80 gives three because after ED only 80..9F may follow.
  const Utf8Case cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xFF", u"\uFFFD"},
      {"a\xFFz", u"a\uFFFDz"},
      {"\xE2\x82", u"\uFFFD"},             // truncated: one maximal subpart
      {"\xE2\x82x", u"\uFFFDx"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(PLT_Utf8ToUtf16(c.bytes), c.text) << c.bytes;
}

TEST(Codepage, Utf16EncodeReplacesLoneSurrogates) {
  EXPECT_EQ(PLT_Utf16ToUtf8(u"\U0001F600\u00E9"), "\xF0\x9F\x98\x80\xC3\xA9");
  EXPECT_EQ(PLT_Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(PLT_Utf16ToUtf8(std::u16string{char16_t(0xDC00), u'x'}), "\xEF\xBF\xBDx");
}

TEST(Codepage, Windows1252RoundTripAndDefaultChar) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // All 256 bytes are expected to come back unchanged, so the ANSI mapping must be one-to-one on
  // bytes.
  EXPECT_EQ(PLT_Utf16ToAnsi(PLT_AnsiToUtf16(all)), all);
  EXPECT_EQ(PLT_AnsiToUtf16("\x80\x9F"), u"\u20AC\u0178");
  // The CJK character and the emoji each become a single '?', so a surrogate pair counts as one
  // character.
  EXPECT_EQ(PLT_Utf16ToAnsi(u"\u20ACx\u4E2D\U0001F600"), "\x80x??");
}

// The direct way from the ANSI code page to UTF-8 gives what the way through
// UTF-16 gives, for every byte wherever it stands among the eight-byte steps
// over ASCII, within the room of three bytes a byte (0x80 takes all three).
TEST(Codepage, AnsiToUtf8IsTheWayThroughUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Seventeen 0x80 bytes each become U+20AC, which takes three UTF-8 bytes, so the output fills
  // the buffer of three bytes per input byte exactly.
  std::vector<std::string> texts = {"", all, std::string(17, '\x80'), "ASCII only, longer than a step"};
  for (int b = 0; b < 256; ++b)
    for (std::size_t at : {0, 7, 8, 15, 19}) {
      std::string text(20, 'a');
      text[at] = static_cast<char>(b);
      texts.push_back(text);
    }
  for (const std::string& text : texts) {
    const auto out = std::make_unique<char[]>(3 * text.size());
    const std::size_t n = PLT_AnsiToUtf8Into(text, out.get());
    EXPECT_EQ(std::string(out.get(), n), PLT_Utf16ToUtf8(PLT_AnsiToUtf16(text))) << text;
  }
}

}  // namespace

namespace {

TEST(Codepage, AnsiCaseMapping) {
  // Besides ASCII and the Latin-1 letters, 9A/8A, 9C/8C, 9E/8E and FF/9F are 1252's š, œ, ž and ÿ,
  // whose capitals lie below 0xA0.
  const char* lower = "az\xE0\xFE\x9A\x9C\x9E\xFF";
  const char* upper = "AZ\xC0\xDE\x8A\x8C\x8E\x9F";
  for (int i = 0; lower[i]; ++i) {
    EXPECT_EQ(PLT_AnsiToUpper(lower[i]), upper[i]) << i;
    EXPECT_EQ(PLT_AnsiToLower(upper[i]), lower[i]) << i;
  }
  // Neither letters of another case nor symbols change.
  for (char c : {'1', '*', '\xF7', '\xD7', '\xDF', '\xB5', 'A'}) EXPECT_EQ(PLT_AnsiToUpper(c), c);
  for (char c : {'1', '\xF7', '\xD7', '\xDF', 'a'}) EXPECT_EQ(PLT_AnsiToLower(c), c);
}

}  // namespace

// 28591 is Latin-1, 28605 Latin-9, 20127 US-ASCII and 65001 UTF-8. An unsupported code page such
// as 936 must return false.
TEST(Codepage, WindowsCodePagesToUtf16) {
  struct Case {
    std::uint32_t code_page;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {28591, "a\xE9\xA4\x80", u"a\u00E9\u00A4\u0080"},
      {28605, "\xA4\xA6\xA8\xB4\xB8\xBC\xBD\xBE\xE9", u"\u20AC\u0160\u0161\u017D\u017E\u0152\u0153\u0178\u00E9"},
      {20127, "ok\x7F\x80\xFF", u"ok\u007F\uFFFD\uFFFD"},
      {1252, "\x80\x9F", u"\u20AC\u0178"},
      {65001, "\xC3\xA4\xFF", u"\u00E4\uFFFD"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    ASSERT_TRUE(PLT_CodePageToUtf16(c.code_page, c.bytes, out)) << c.code_page;
    EXPECT_EQ(out, c.text) << c.code_page;
  }
  std::u16string out;
  EXPECT_FALSE(PLT_CodePageToUtf16(936, "x", out));
}
