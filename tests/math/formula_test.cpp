// Formulas between the tools and the evaluator: display texts, rewrites,
// hints, values put in for names and loop placeholders.
#include <gtest/gtest.h>

#include <chrono>

#include <string>

#include "math/evaluator.h"
#include "math/formula.h"

namespace {

TEST(Formula, DisplayText) {
  const struct {
    const char* formula;
    const char* text;
  } cases[] = {
      {"1/3", ".333333333333"},
      {"HEX(255)", "&HFF"},
      {"5/0", "Error: Division by zero."},
      {"   ", "Error: Formula is empty."},
      {"acos(-1)", "3.14159265359"},
      {"floor(-1.5)", "-2"},  // FLOOR keeps its own meaning; it is not rewritten to FIX
  };
  for (const auto& c : cases) EXPECT_EQ(INT_EvalFormula(c.formula, kEvalRadians), c.text) << c.formula;
  EXPECT_EQ(INT_DisplayText("???"), "Error: Internal evaluation error.");
}

TEST(Formula, CompatibilityRewrites) {
  const struct {
    const char* in;
    const char* out;
    const char* notes;
  } cases[] = {
      {"2+3", "2+3", ""},
      {"floor(2.7)", "floor(2.7)", ""},
      {"Ceiling(2.1)", "ceil(2.1)", "Replaced 'ceiling(' with 'ceil(' for compatibility."},
      {"asinh(1)+ASIN(1)", "arcsinh(1)+arcsin(1)",
       "Replaced 'asinh(' with 'arcsinh(' for compatibility.\r\nReplaced 'asin(' with 'arcsin(' for compatibility."},
      {"atan(1)", "arctan(1)", "Replaced 'atan(' with 'arctan(' for compatibility."},
      {"10%3", "10 mod 3", "Replaced operator '%' with ' mod ' for compatibility."},
  };
  for (const auto& c : cases) {
    std::string notes = "old";
    EXPECT_EQ(INT_ApplyFormulaCompat(c.in, notes), c.out) << c.in;
    EXPECT_EQ(notes, c.notes) << c.in;
  }
}

TEST(Formula, ModPrecedenceRisk) {
  const struct {
    const char* formula;
    int risk;
  } cases[] = {
      {"A+B%C", 1}, {"A + B MOD C", 1}, {"(A+B)%C", 0}, {"A%B+C", 0}, {"-5 MOD 3", 1},
      {"2*(3)+4 MOD 2", 1}, {"A MODE B+1", 0}, {"1+2", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(INT_HasModPrecedenceRisk(c.formula), c.risk) << c.formula;
}

TEST(Formula, UsageHints) {
  std::string hints;
  INT_MathUsageHints(hints, "#loop+1", 0, 0);
  EXPECT_EQ(hints.rfind("**Tool Usage Error:**\r\n", 0), 0u);
  EXPECT_EQ(hints.substr(hints.size() - 4), "\r\n\r\n");
  hints.clear();
  INT_MathUsageHints(hints, "#loop+1", 0, 1);
  EXPECT_EQ(hints, "");
  INT_MathUsageHints(hints, "x mod 10", 0, 1);
  EXPECT_NE(hints.find("2. **Mod 10 Specifics:**"), std::string::npos);
  // The "%" form gets the modular block only for the first two blocks of the
  // process; " MOD " always does.
  for (int i = 0; i < 3; ++i) INT_MathUsageHints(hints, "x mod 3", 0, 1);
  hints.clear();
  INT_MathUsageHints(hints, "x % 3", 0, 1);
  EXPECT_EQ(hints, "");
}

TEST(Formula, PutValueReplacesWholeNamesOnly) {
  const struct {
    const char* formula;
    const char* name;
    const char* value;
    const char* out;
  } cases[] = {
      {"x^2 - 4", "x", "-3", "(-3)^2 - 4"},
      {"exp(x)+x1+x", "x", "2", "exp(2)+x1+2"},
      {"2x+x", "x", ".5", "2x+.5"},
      {"price*(1-price)", "price", "10", "10*(1-10)"},
      {"X+x", "x", "1", "X+1"},
      {"y", "", "1", "y"},
  };
  for (const auto& c : cases) EXPECT_EQ(MTH_PutValue(c.formula, c.name, c.value), c.out) << c.formula;
}

TEST(Formula, LoopPlaceholders) {
  EXPECT_EQ(UTL_ExpandLoopPlaceholders("a{i:#loop*10}b", 2, "#loop"), "a20b");
  EXPECT_EQ(UTL_ExpandLoopPlaceholders("{i:#value+1}{x}{i}", 4, ""), "5{x}{i}");
  EXPECT_EQ(UTL_ExpandLoopPlaceholders("{i:#loop^2}", -3, "#loop"), "9");
  EXPECT_EQ(UTL_ExpandLoopPlaceholders("{i:1/0}", 1, "#loop"), "Error: Division by zero.");
  EXPECT_EQ(UTL_ExpandLoopPlaceholders("{i:1} {i:2", 1, "#loop"), "1 [[ERROR: UNCLOSED PLACEHOLDER]]{i:2");
  // The scan goes on behind the inserted text, which is not expanded again.
  EXPECT_EQ(UTL_ExpandLoopPlaceholders("{i:HEX(123)}{i:1+1}", 1, "#loop"), "&H7B2");
  EXPECT_EQ(UTL_ExpandLoopPlaceholders("}{a{i:#loop}}{{", 7, "#loop"), "}{a7}[[ERROR: UNCLOSED PLACEHOLDER]]{{");
}

// Each placeholder once cost a copy of the text behind it, and each "{" a
// search to the next "}": a step of many placeholders took minutes. The
// cost now follows the text's length (generous bound: a quadratic walk takes
// far longer on every machine).
TEST(Formula, ManyLoopPlaceholdersExpandInOnePass) {
  std::string text, want;
  for (int i = 0; i < 200000; ++i) {
    text += "{i:1}-";
    want += "1-";
  }
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(UTL_ExpandLoopPlaceholders(text, 3, "#loop"), want);
  EXPECT_EQ(UTL_ExpandLoopPlaceholders(std::string(1000000, '{') + "}", 3, "#loop"), std::string(1000000, '{') + "}");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
