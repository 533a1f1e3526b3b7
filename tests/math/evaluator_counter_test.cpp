// Formulas compiled once for a loop counter: each run answers exactly what
// Eval answers for the formula with the counter's digits written in, and
// formulas where the digits would read differently are refused.
#include <gtest/gtest.h>

#include <string>

#include "math/evaluator.h"

namespace {

std::string WithCounter(std::string_view formula, std::uint32_t counter) {
  std::string out;
  for (const char c : formula) {
    if (c == '@') out += std::to_string(counter);
    else out += c;
  }
  return out;
}

constexpr std::uint32_t kCounters[] = {0, 1, 2, 7, 10, 170, 1755, 12345, 4294967295u};

TEST(EvalCounter, RunsAnswerAsEvalOfTheWrittenText) {
  const char* formulas[] = {
      "@^2 + 3*@ - 7", "@", "-@^2", "2-@", "10/@", "sqrt(@)*pi", "sin(@)+cos(@ * 2)", "@!", "max(@, 100, 2^@)",
      "exp(@)", "@ > 5 AND @ < 20", "NOT @", "@ XOR 1", "@ OR 0 AND @", "0 IMP @", "@ foot_to_inch", "log(@, 2)", "hex(@)", "1*bitand(@, 6)", "rnd(0)*@",
      "@ inch_to_centimeter", "(@) celsius_to_kelvin", "10*(1+0.05)^@-10", "sum(1,2,@)/3", "@ = 7", "@\\3",
      "  @  ", "1/(@-7)", "ncr(@, 2)", "@^@", "2**@", "atan2(@, -1)", "@ -- 3", "1E-3*@",
  };
  for (const std::int32_t angle : {kEvalRadians, kEvalDegrees})
    for (const char* f : formulas) {
      EvalCounterFormulaPtr compiled = Eval_CompileCounterFormula(f, '@', angle);
      ASSERT_TRUE(compiled) << f;
      for (const std::uint32_t n : kCounters)
        EXPECT_EQ(Eval_RunCounterFormula(*compiled, n), Eval(WithCounter(f, n), angle)) << f << " at " << n;
    }
}

// Where the digits would join what stands beside them, or something reads
// the digits' text, only the whole path can answer.
TEST(EvalCounter, RefusesWhereTheDigitsReadAsMoreThanANumber) {
  const char* refused[] = {
      "2@",       "@2",     "2 @",       "1.@",      "@.5",     "1E@",     "1E-@",    "@E3",   "X@",
      "&H@",      "@PI",    "7 MOD @",   "@ % 3",    "bitand(@, 1)", "rol(@, 1)", "@(2)",   "",    "   ",
      "1+?",      "sin(",   "#@",      "XAND @",   "@ EQV 1", "PI OR@X",
      "&HFF AND @", "2E AND @", "@ ANDX",
  };
  for (const char* f : refused) EXPECT_FALSE(Eval_CompileCounterFormula(f, '@', kEvalRadians)) << f;
}

}  // namespace
