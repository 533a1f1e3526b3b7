/*
 * Tests the text helpers: bounded replacement with a start position and a count, number checking
 * that rewrites its argument, wildcard matching with *, ? and #, searching in either direction
 * regardless of case, and replace-all regardless of case. Each table row pairs inputs with the
 * result expected for them.
 */
#include "foundation/text_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(TextHelpers, ReplaceText) {
  struct Case {
    std::string text, find, repl;
    int start, max, nocase;
    std::string out;
  };
  const Case cases[] = {
      {"aaa", "a", "b", 0, 0, 0, "bbb"},
      {"aaa", "a", "b", 0, 2, 0, "bba"},
      {"aaa", "a", "b", 3, 0, 0, "aab"},
      {"aaa", "a", "b", -5, -7, 0, "bbb"},
      {"aaa", "a", "", 0, 0, 0, ""},
      {"xax", "A", "b", 0, 0, 1, "xbx"},
      {"xax", "A", "b", 0, 0, 0, "xax"},
      {"aa", "a", "aa", 0, 0, 0, "aaaa"},
      {"abab", "ab", "", 0, 0, 0, ""},
      {"", "a", "b", 0, 0, 0, ""},
      {"abc", "", "x", 0, 0, 0, "abc"},
      {"abc", "c", "x", 4, 0, 0, "abc"},
      {"caf\xC9 caf\xE9", "CAF\xC9", "tea", 0, 0, 1, "tea tea"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(X_ReplaceText(c.text, c.find, c.repl, c.start, c.max, c.nocase), c.out)
        << c.text << " / " << c.find << " / " << c.repl;
}

TEST(TextHelpers, IsNumericNormalisesInPlace) {
  std::string t = " - 12.5 ";
  EXPECT_EQ(X_IsNumeric(t), 1);
  // Blanks are removed, including the blank between the sign and the digits.
  EXPECT_EQ(t, "-12.5");
  // A sign alone passes; a trailing point, a second point, an exponent or a hex prefix fails.
  for (std::string ok : {"0", "+7", ".5", "+", "-", "  42  "}) EXPECT_EQ(X_IsNumeric(ok), 1) << ok;
  for (std::string bad : {"1.2.3", "5.", "1-2", "++1", "", "   ", "1e5", "0x1", "1 2"})
    EXPECT_EQ(X_IsNumeric(bad), 0) << bad;
}

TEST(TextHelpers, WildcardMatch) {
  struct Case {
    const char *text, *mask;
    int match;
  };
  const Case cases[] = {
      {"FILETOOLS::READ", "filetools::*", 1}, {"name.txt", "*.TXT", 1}, {"name.txt", "n?me.*", 1},
      {"A1", "A#", 1},   {"AB", "A#", 0},      {"XAY", "*A*", 1},        {"XAY", "*A?", 1},
      {"", "*", 1},      {"", "", 1},          {"", "?", 0},             {"a", "", 0},
      {"abc", "a*c*", 1}, {"abcbd", "*b?", 1}, {"abcbx", "a*b#", 0},     {"ab12", "*##", 1},
      {"mississippi", "m*iss*ppi", 1}, {"mississippi", "m*iss*ppx", 0}, {"\xE9t\xE9", "\xC9T?", 1},
  };
  // "*" matches any run, "?" one character and "#" one digit; matching ignores case, and an empty
  // mask matches only empty text.
  for (const auto& c : cases) EXPECT_EQ(X_WildcardMatch(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
  // Many stars against a long text that does not match stay cheap.
  EXPECT_EQ(X_WildcardMatch(std::string(5000, 'a'), "*a*a*a*a*a*a*a*a*b"), 0);
}

TEST(TextHelpers, FindNoCase) {
  struct Case {
    const char *text, *find;
    int backwards;
    unsigned start;
    int at;
  };
  const Case cases[] = {
      {"abcb", "B", 0, 0, 2},  {"abcb", "B", 0, 3, 4},  {"abcb", "B", 1, 0, 4},   {"abcb", "B", 1, 2, 2},
      {"abcb", "B", 1, 3, 2},  {"abcb", "B", 1, 4, 0},  {"abcb", "CB", 1, 0, 3},  {"abcb", "CB", 1, 2, 0},
      {"abcb", "B", 0, 5, 0},  {"abcb", "", 0, 0, 0},   {"", "a", 0, 0, 0},       {"abc", "abcd", 1, 0, 0},
      {"x \xC9t\xC9", "\xE9T\xE9", 0, 0, 3},
  };
  // Results count from 1, and 0 means not found. Forward, start 3 begins at "c" and finds the B at
  // 4; backwards, start 0 searches the whole text and start 4 finds nothing in "abcb".
  for (const auto& c : cases)
    EXPECT_EQ(X_FindNoCase(c.text, c.find, c.backwards, c.start), c.at)
        << c.text << " / " << c.find << " " << c.backwards << " " << c.start;
}

TEST(TextHelpers, ReplaceAllNoCase) {
  std::string t = "floor(floor(x))";
  // The return value is the number of replacements made.
  EXPECT_EQ(X_ReplaceAllNoCase(t, "FLOOR(", "fix("), 2);
  EXPECT_EQ(t, "fix(fix(x))");
  t = "aXa";
  EXPECT_EQ(X_ReplaceAllNoCase(t, "x", "xx"), 1);  // one pass, no endless growth
  EXPECT_EQ(t, "axxa");
  t = "abAB";
  EXPECT_EQ(X_ReplaceAllNoCase(t, "ab", ""), 2);
  EXPECT_EQ(t, "");
  t = "abc";
  // An empty search text replaces nothing and returns 0.
  EXPECT_EQ(X_ReplaceAllNoCase(t, "", "x"), 0);
  EXPECT_EQ(X_ReplaceAllNoCase(t, "z", "x"), 0);
  EXPECT_EQ(t, "abc");
}

}  // namespace
