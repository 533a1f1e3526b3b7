/*
 * Tests the regex wrapper. Compile must succeed before Search, which takes a one-based start and
 * reports a one-based byte position and a length. AppendReplacement expands the groups of the last
 * match. The cases cover case folding, refused patterns and a pattern that a backtracking engine
 * could not finish.
 */
#include "platform/regex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One search: the pattern, the subject, a one-based start, and the expected answer, position and
// length, with 0 and 0 when nothing is found.
struct SearchCase {
  const char* pattern;
  const char* subject;
  std::size_t start;
  bool found;
  std::size_t pos, len;
};

TEST(Regex, SearchAnswersOneBasedBytePositions) {
  const SearchCase cases[] = {
      {"[0-9]+", "a1b22c333", 1, true, 2, 1},
      {"[0-9]+", "a1b22c333", 3, true, 4, 2},
      {"[0-9]+", "a1b22c333", 10, false, 0, 0},
      {"[a-z]+", "ABC", 1, true, 1, 3},           // letters ignore case by default
      {"\\c[a-z]+", "ABCdef", 1, true, 4, 3},     // \c makes the pattern case-sensitive
      {"b", "\xC3\xA9" "b", 1, true, 3, 1},        // positions count bytes
      {"^a", "aa", 2, false, 0, 0},               // ^ is the start of the text, not of the search
      {"x*", "abc", 2, true, 2, 0},               // an empty match
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    PLT_Regex re;
    std::string error;
    ASSERT_TRUE(re.Compile(c.pattern, error)) << error;
    // Both start at 9, so the checks show that Search writes them, and writes zeros when nothing
    // matches.
    std::size_t pos = 9, len = 9;
    EXPECT_EQ(re.Search(c.subject, c.start, pos, len), c.found);
    EXPECT_EQ(pos, c.pos);
    EXPECT_EQ(len, c.len);
  }
}

TEST(Regex, RefusedPatternsGiveTheEnginesReason) {
  for (const char* bad : {"(a", "a)", "[b", "a(?=b)", "x{2,1}"}) {
    PLT_Regex re;
    std::string error;
    EXPECT_FALSE(re.Compile(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    std::size_t pos = 0, len = 0;
    // A regex whose compile failed answers false to a search.
    EXPECT_FALSE(re.Search("ab", 1, pos, len));
  }
}

TEST(Regex, ReplacementTakesGroupsAndLiteralBackslashes) {
  PLT_Regex re;
  std::string error;
  ASSERT_TRUE(re.Compile("(\\w+)@(\\w+)", error));
  std::size_t pos = 0, len = 0;
  ASSERT_TRUE(re.Search("mail joe@host now", 1, pos, len));
  std::string out;
  re.AppendReplacement("\\2 at \\1 [\\0] \\7 \\\\ \\x", out);
  EXPECT_EQ(out, "host at joe [joe@host]  \\ x");
}

TEST(Regex, NestedQuantifiersStayLinear) {
  PLT_Regex re;
  std::string error;
  ASSERT_TRUE(re.Compile("(a+)+b", error));
  const std::string subject(100000, 'a');
  std::size_t pos = 0, len = 0;
  // A backtracking engine would not come back from this.
  EXPECT_FALSE(re.Search(subject, 1, pos, len));
}

}  // namespace
