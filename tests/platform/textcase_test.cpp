#include "platform/textcase.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

// Upper, lower and folded forms come from one set of tables, so a pair that
// maps one way also folds alike.
TEST(TextCase, OneUnitAtATimeAndFoldingFromTheSameTables) {
  EXPECT_EQ(PLT_UpperCaseW(u"stra\u00dfe \u00e9\u0127\u0253"), u"STRA\u00dfE \u00c9\u0126\u0181");
  EXPECT_EQ(PLT_LowerCaseW(u"\u0130I\u0181"), u"ii\u0253");  // no change of length
  EXPECT_EQ(PLT_UpperCaseW(u"\U00010428"), u"\U00010428");    // surrogate halves stay
  struct Fold {
    char32_t c, folded;
  } folds[] = {
      {U'A', U'a'},           {U'\u0178', U'\u00ff'}, {U'\u1e9e', U'\u00df'}, {U'\u00b5', U'\u03bc'},
      {U'\u03c2', U'\u03c3'}, {U'\u0181', U'\u0253'}, {U'\u0130', U'\u0130'}, {U'\u0131', U'\u0131'},
      {U'\U00010400', U'\U00010428'},
  };
  for (const Fold& f : folds) EXPECT_EQ(PLT_CaseFold(f.c), f.folded) << std::hex << static_cast<unsigned>(f.c);
  for (char16_t c : {u'\u0181', u'\u00c9', u'\u0416'})
    EXPECT_EQ(PLT_CaseFold(PLT_UpperChar(c)), PLT_CaseFold(PLT_LowerChar(c))) << static_cast<unsigned>(c);
}

// The UTF-8 forms for ASCII search texts find what the UTF-16 upper case or
// folding finds: letters in runs of eight and alone, characters beyond ASCII
// whose case is an ASCII letter ("\u0131", "\u017f") and those whose is not.
TEST(TextCase, AsciiSearchFormsFindWhatTheUtf16FormsFind) {
  struct Case {
    const char* line;
    const char* find;
  } cases[] = {
      {"Gr\u00f6\u00dfe der Zeile, Needle and more text", "needle"},
      {"abcdefghijklmnopqrstuvwxyz0123456789@[`{", "XYZ0123456789@[`{"},
      {"\u0131nd\u017fide", "INDSIDE"},
      {"stra\u00dfe", "STRASSE"},
      {"\u212aelvin", "KELVIN"},
      {"\U00010428x", "X"},
      {"", "A"},
  };
  std::string out;
  for (const Case& c : cases) {
    const std::u16string wide = PLT_UpperCaseW(PLT_Utf8ToUtf16(c.line));
    const bool want = wide.find(PLT_Utf8ToUtf16(c.find)) != std::u16string::npos;
    ASSERT_TRUE(PLT_UpperCaseForAsciiSearch(c.line, out)) << c.line;
    EXPECT_EQ(out.find(c.find) != std::string::npos, want) << c.line;
  }
  // The characters that fold onto an ASCII letter are found wherever they
  // stand, at every place in a step of sixteen bytes and in the tail; other
  // characters beyond ASCII, their lead bytes' neighbours and a cut
  // sequence at the end are not such.
  EXPECT_FALSE(PLT_HoldsCharFoldingToAscii("Hello WORLD, Stra\u00dfe \u00c4RGER abcdefghIJKLMNOP"));
  for (const char* refused : {"x\u0131", "ABCDEFGH\u017f", "\u212a"})
    EXPECT_TRUE(PLT_HoldsCharFoldingToAscii(refused)) << refused;
  for (std::size_t shift = 0; shift < 40; ++shift) {
    std::string text(shift, 'Q');
    for (int c = 0x20; c < 0x80; ++c) {
      text += static_cast<char>(c);
      if (c % 5 == 0) text += "\u00c1\u0139\u0141\u2129\u212b";
    }
    EXPECT_FALSE(PLT_HoldsCharFoldingToAscii(text)) << shift;
    EXPECT_FALSE(PLT_HoldsCharFoldingToAscii(text + "\xC4")) << shift;
    for (const char* special : {"\u0131", "\u017f", "\u212a"}) {
      EXPECT_TRUE(PLT_HoldsCharFoldingToAscii(text.substr(0, shift) + special + "abc")) << shift;
      EXPECT_TRUE(PLT_HoldsCharFoldingToAscii(text + special)) << shift;
    }
  }
}
