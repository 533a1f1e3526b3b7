/*
 * Table test of SYS_SplitCommandLine: each line must split into exactly the listed arguments under
 * Windows quoting rules, and a blank line gives none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/system/command_line.h"

TEST(SplitCommandLine, WindowsQuotingRules) {
  using V = std::vector<std::string>;
  // Backslashes are literal unless a quote follows them: two before a quote give one and the quote
  // toggles quoting, while three give one and a literal quote.
  struct Case {
    const char* line;
    V args;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a\tb  ", {"prog", "a", "b"}},
      {R"("C:\Program Files\x.exe" "a b" c)", {R"(C:\Program Files\x.exe)", "a b", "c"}},
      // Backslashes in the program name stand as they are.
      {R"(C:\dir\ a)", {R"(C:\dir\)", "a"}},
      {R"(p a\\b \\\\)", {"p", R"(a\\b)", R"(\\\\)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
      {R"(p "" x)", {"p", "", "x"}},
      {R"(p "unclosed tail)", {"p", "unclosed tail"}},
      {R"(p a"b c"d)", {"p", "ab cd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SYS_SplitCommandLine(c.line), c.args) << c.line;
}
