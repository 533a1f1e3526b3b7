#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
  std::string bytes;
  std::u16string text;
};

TEST(Codepage, Utf8DecodeReplacesEachInvalidSequence) {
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
  EXPECT_EQ(PLT_Utf16ToAnsi(PLT_AnsiToUtf16(all)), all);
  EXPECT_EQ(PLT_AnsiToUtf16("\x80\x9F"), u"\u20AC\u0178");
  EXPECT_EQ(PLT_Utf16ToAnsi(u"\u20ACx\u4E2D\U0001F600"), "\x80x??");
}

}  // namespace

namespace {

TEST(Codepage, AnsiCaseMapping) {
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
