#include "server/rpc/router.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Router, CategoryIsTheWholeTextBeforeTheSeparator) {
  struct Case {
    std::u16string_view name;
    std::int32_t index;
  } cases[] = {
      {u"tasktools::runcodesync", 0},
      {u"FileTools::ReadFile", 4},
      {u"filetools::", 4},
      {u"webtools", 6},  // no function part: the group answers for it
      {u"functionalmemorytools::read", 10},
      {u"clipboardtools::write", 9},
      {u"tasktoolsx::runcodesync", -1},
      {u"filetoolsreadfile", -1},
      {u"functionalmemory::read", -1},
      {u" filetools::readfile", -1},
      {u"", -1},
      {u"::readfile", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(INT_ToolCategoryIndex(c.name), c.index)
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST(Router, ServerMethodsGetAHintAndNoSuggestions) {
  std::vector<std::u16string> candidates = {u"resources/lists"};
  EXPECT_EQ(INT_ToolNotFoundText(u"Resources/List", candidates),
            u"Error: Tool 'Resources/List' not found. This is a valid server method, but it cannot "
            u"be used with 'tools/call'. Suggestion: Call the method 'Resources/List' directly.");
  EXPECT_NE(INT_ToolNotFoundText(u"resources/templates/list", {}).find(u"valid server method"),
            std::u16string::npos);
}

TEST(Router, SuggestionsByDistanceWithLengthLimits) {
  // Limits: 1 + length / 2, halves to even: 3 -> 2, 4 -> 3, 5 -> 4.
  EXPECT_EQ(INT_ToolNotFoundText(u"zz", {u"abc"}), u"Error: Tool 'zz' not found.");  // d 3 > 2
  EXPECT_EQ(INT_ToolNotFoundText(u"z", {u"abc"}), u"Error: Tool 'z' not found.");    // d 3 > 2
  EXPECT_EQ(INT_ToolNotFoundText(u"ab", {u"abc"}),
            u"Error: Tool 'ab' not found. Did you mean 'abc'?");
  EXPECT_EQ(INT_ToolNotFoundText(u"a", {u"abcd"}),
            u"Error: Tool 'a' not found. Did you mean 'abcd'?");  // d 3 <= 3
  EXPECT_EQ(INT_ToolNotFoundText(u"", {u"abcd"}), u"Error: Tool '' not found.");  // d 4 > 3
  EXPECT_EQ(INT_ToolNotFoundText(u"a", {u"abcde"}),
            u"Error: Tool 'a' not found. Did you mean 'abcde'?");  // d 4 <= 4
  // Case differences are edits.
  EXPECT_EQ(INT_ToolNotFoundText(u"x", {u"ABC"}), u"Error: Tool 'x' not found.");
  // Never at distance 7 or more, however long the candidate.
  EXPECT_EQ(INT_ToolNotFoundText(u"abcdefghijklmnopqrst", {u"abcdefghijklmXXXXXXX"}),
            u"Error: Tool 'abcdefghijklmnopqrst' not found.");
}

// A body may carry a name of megabytes: comparing it with every tool name in
// full took seconds of CPU per megabyte; it must stay a single quick pass.
TEST(Router, HugeUnknownNameIsAnsweredAtOnce) {
  std::vector<std::u16string> candidates(200, u"memorytools::read_something_long");
  std::u16string name(4u << 20, u'm');
  auto started = std::chrono::steady_clock::now();
  std::u16string text = INT_ToolNotFoundText(name, candidates);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(text, u"Error: Tool '" + name + u"' not found.");
  // Near misses in length are still compared.
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::read_something_longer", {candidates[0]}),
            u"Error: Tool 'memorytools::read_something_longer' not found. Did you mean "
            u"'memorytools::read_something_long'?");
}

TEST(Router, SuggestionListNearestFirstAtMostThree) {
  std::vector<std::u16string> candidates = {u"memorytools::readx", u"memorytools::read",
                                            u"memorytools::reads", u"memorytools::xread",
                                            u"memorytools::delete"};
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::read", {candidates[1]}),
            u"Error: Tool 'memorytools::read' not found. Did you mean 'memorytools::read'?");
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::rea", {candidates[0], candidates[1]}),
            u"Error: Tool 'memorytools::rea' not found. Did you mean 'memorytools::read' or "
            u"'memorytools::readx'?");
  EXPECT_EQ(INT_ToolNotFoundText(u"memorytools::rea", candidates),
            u"Error: Tool 'memorytools::rea' not found. Did you mean 'memorytools::read', "
            u"'memorytools::readx' or 'memorytools::reads'?");
}
