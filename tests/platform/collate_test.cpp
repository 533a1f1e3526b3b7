/*
 * Checks case-insensitive collation through a wrapper that maps the result to -1, 0 or 1. The
 * cases cover case folding across scripts, a full user-facing order that must also survive
 * std::sort, accents that decide only between equal letters, ignored soft hyphens, and surrogate
 * pairs treated as one character.
 */
#include "platform/collate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These tests expect PLT_CompareNoCase to answer 1, 2 or 3, so subtracting 2 gives -1, 0 or 1.
int Cmp(std::u16string_view a, std::u16string_view b) { return PLT_CompareNoCase(a, b) - 2; }

TEST(Collate, CaseIsIgnored) {
  struct Case {
    std::u16string a, b;
  } cases[] = {
      {u"abc", u"ABC"},           {u"\u00e9t\u00e9", u"\u00c9T\u00c9"},
      {u"\u0394\u03b5\u03bb\u03c4\u03b1", u"\u0394\u0395\u039b\u03a4\u0391"},
      {u"\u0436\u0443\u043a", u"\u0416\u0423\u041a"},
      {u"\u03c3\u03bf\u03c2", u"\u03a3\u039f\u03a3"},  // final sigma folds to sigma
      {u"\uff21", u"\uff41"},     {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cmp(c.a, c.b), 0) << std::string(c.a.begin(), c.a.end());
}

TEST(Collate, OrdersAsAUserExpects) {
  // Each text orders strictly before the next one.
  std::vector<std::u16string> order = {
      u"",      u" ",          u"!",          u"-x",   u"0",          u"10",
      u"9",     u"a",          u"A b",        u"ab",   u"Apfel",      u"\u00c4rger",
      u"B",     u"b\u00e4r",   u"bar2",       u"e",    u"\u00e9",     u"f",
      u"Zebra", u"\u03b1",     u"\u0430",     u"\u4e2d",
  };
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    EXPECT_EQ(Cmp(order[i], order[i + 1]), -1) << i;
    EXPECT_EQ(Cmp(order[i + 1], order[i]), 1) << i;
  }
  // Sorting the reversed list must restore the order, so Cmp has to be consistent enough to serve
  // as std::sort's ordering.
  std::vector<std::u16string> shuffled(order.rbegin(), order.rend());
  std::sort(shuffled.begin(), shuffled.end(),
            [](const std::u16string& x, const std::u16string& y) { return Cmp(x, y) < 0; });
  EXPECT_EQ(shuffled, order);
}

TEST(Collate, AccentsDecideOnlyBetweenEqualLetters) {
  EXPECT_EQ(Cmp(u"e\u0301", u"\u00e9"), 0);  // combining mark = precomposed letter
  EXPECT_EQ(Cmp(u"\u00e9a", u"eb"), -1);     // letters first, accents after
  // ß and SS count as equal letters, and the accent-like difference then puts ß after. Against
  // "strasset", the extra letter decides first.
  EXPECT_EQ(Cmp(u"stra\u00dfe", u"STRASSE"), 1);
  EXPECT_EQ(Cmp(u"stra\u00dfe", u"strasset"), -1);
  EXPECT_EQ(Cmp(u"a\u00adb", u"ab"), 0);     // soft hyphen does not count
  // An embedded zero unit counts as a character, so the comparison goes by size and not up to a
  // terminator.
  EXPECT_EQ(Cmp(std::u16string(u"a\0b", 3), u"ab"), -1);  // zero units take part
}

TEST(Collate, SurrogatePairsAreOneCharacter) {
  EXPECT_EQ(Cmp(u"\U00010400", u"\U00010428"), 0);  // Deseret upper and lower
  // U+10000 is compared as a code point above U+FFFF, not by its first unit D800.
  EXPECT_EQ(Cmp(u"\uffff", u"\U00010000"), -1);
}

}  // namespace
