#include "platform/textcase.h"

#include <gtest/gtest.h>

#include <string>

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
