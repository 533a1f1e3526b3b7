/*
 * Tests the split helpers, which fill an output vector whose slot 0 is always an empty string
 * followed by the pieces. Splitting by a whole delimiter string and by any one of a set of
 * characters is checked on empty texts, empty delimiters and adjacent or edge delimiters, in
 * narrow and UTF-16 forms, and with inputs that live inside the output vector.
 */
#include "json/split.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(Split, ByStringAndByAnyChar) {
  struct Case {
    std::string text, delim;
    bool any;
    Pieces pieces;  // slot 0 included
  };
  const Case cases[] = {
      {"a,,b", ",", false, {"", "a", "", "b"}},
      {",a,", ",", false, {"", "", "a", ""}},
      {"", ",", false, {""}},
      {"a,b", "", false, {"", "a,b"}},
      {"a::b::c", "::", false, {"", "a", "b", "c"}},
      {"abc", "x", false, {"", "abc"}},
      {"a b,c", " ,", true, {"", "a", "b", "c"}},
      {"a, b", " ,", true, {"", "a", "", "b"}},
      {"", " ,", true, {""}},
      {"a b", "", true, {"", "a b"}},
  };
  for (const auto& c : cases) {
    // The output starts filled with stale entries to show each call replaces its contents.
    Pieces out = {"old", "stuff"};
    if (c.any) INT_SplitByAnyChar_S(c.text, c.delim, out);
    else INT_SplitByString_S(c.text, c.delim, out);
    EXPECT_EQ(out, c.pieces) << c.text << " / " << c.delim;
    if (!c.any) {
      INT_SplitByStringCopy_S(c.text, c.delim, out);
      EXPECT_EQ(out, c.pieces);
    }
  }
}

TEST(Split, WideAndTextsThatLiveInTheResult) {
  std::vector<std::u16string> w;
  // Matches are taken left to right without overlap, so "aaa" splits into "" and "a".
  INT_SplitByString_W(u"aaa", u"aa", w);
  EXPECT_EQ(w, (std::vector<std::u16string>{u"", u"", u"a"}));
  INT_SplitByString_W(u"x\u00E9y\u00E9", u"\u00E9", w);
  EXPECT_EQ(w, (std::vector<std::u16string>{u"", u"x", u"y", u""}));

  // Text and delimiter are elements of the output vector itself, so the split must not lose them
  // while rewriting it.
  Pieces p = {"", "a;b;c", ";"};
  INT_SplitByStringCopy_S(p[1], p[2], p);
  EXPECT_EQ(p, (Pieces{"", "a", "b", "c"}));
  p = {"", "a;b", ";"};
  INT_SplitByString_S(p[1], p[2], p);
  EXPECT_EQ(p, (Pieces{"", "a", "b"}));
}

}  // namespace
