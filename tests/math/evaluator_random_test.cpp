// Random strings of the evaluator's own tokens (and a few foreign bytes):
// every one must end in a well-formed result text, without a crash or a
// sanitizer report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "math/eval_internal.h"
#include "math/evaluator.h"

namespace {

constexpr const char* kPieces[] = {
    "0", "1", "2", "7", ".5", "5.", "1E5", "1E-5", "1E4000", "-1E4000", "3.14159", "99999999999999999999",
    "&HFF", "&H7FFFFFFFFFFFFFFF", "&B101", "&O17", "&H", "&", "+", "-", "*", "/", "\\", "^", "**", "--",
    "MOD", "AND", "OR", "XOR", "EQV", "IMP", "NOT", "=", "<>", "!=", "<", ">", "<=", ">=", "=<", "=>",
    "!", "(", ")", ",", "(", ")", " ", "PI", "E", "PI#", "EARTH_MASS", "INCH_TO_CENTIMETER",
    "CELSIUS_TO_KELVIN", "SIN", "ARCSEC", "ATAN2", "LOG", "EXP", "POW", "SQRT", "ROUND", "SHL", "SAR",
    "GCD", "ISPRIME", "RND", "MAX", "STDEV", "VAR", "NCR", "NPR", "MEM", "HEX", "OCT", "BIN", "BITAND",
    "BITOR", "BITNOT", "ROL", "ROR", "FOO", "_", "#", ".", "%", "\xA0", "\t", "1755", "11357", "-0",
};

struct Rng {
  std::uint64_t s;
  std::uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // One to twelve of the pieces; with a mark, about a third of them are the mark.
  std::string Expression(const char* mark = nullptr) {
    constexpr std::size_t kCount = sizeof kPieces / sizeof kPieces[0];
    std::string expr;
    const int len = 1 + static_cast<int>(Next() % 12);
    for (int j = 0; j < len; ++j) expr += mark && Next() % 3 == 0 ? mark : kPieces[Next() % kCount];
    return expr;
  }
};

TEST(EvalRandom, TokenStringsAlwaysGiveAResultText) {
  Rng rng{0x243F6A8885A308D3ull};
  int numbers = 0, texts = 0, errors = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string expr = rng.Expression();
    // Some strings go into a call, so that the exact bitwise path and the
    // text results get their share.
    static constexpr const char* kCalls[] = {"HEX(", "BITAND(7,", "ROL(", "MAX(1,", "BITNOT("};
    if (rng.Next() % 3 == 0) expr = kCalls[rng.Next() % 5] + expr + ")";
    const std::string r = Eval(expr, static_cast<std::int32_t>(rng.Next() % 2));
    const std::string head = r.substr(0, 4);
    if (head == "CVE:") {
      ASSERT_EQ(r.size(), 14u) << expr;
      ++numbers;
    } else if (head == "RES:") {
      ++texts;
    } else {
      ASSERT_EQ(head, "ERR:") << expr;
      ++errors;
    }
  }
  // The pieces make every kind of answer, not only errors.
  EXPECT_GT(numbers, 1000);
  EXPECT_GT(texts, 100);
  EXPECT_GT(errors, 1000);
}

// Folding the constant steps of a sequence changes nothing its run gives:
// the value's bits, a text result, the failure's message.
TEST(EvalRandom, FoldedSequencesRunAsTheirSequences) {
  Rng rng{0x13198A2E03707344ull};
  int compared = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string expr = rng.Expression();
    const std::int32_t angle = static_cast<std::int32_t>(rng.Next() % 2);
    std::string text, error;
    std::vector<EvalToken> tokens, rpn, folded;
    if (!Eval_Prepare(expr, text, error) || !ETE(text, tokens, error) || Eval_ToRPN(tokens, rpn, error) != 0) continue;
    Eval_FoldConstants(rpn, angle, folded);
    Eval_StringResult().clear();
    const long double want = Eval_RunRPN(rpn, angle, error);
    const std::string want_error = error, want_text = Eval_StringResult();
    Eval_StringResult().clear();
    const long double got = Eval_RunRPN(folded, angle, error);
    ASSERT_EQ(std::memcmp(&got, &want, 10), 0) << expr;
    ASSERT_EQ(error, want_error) << expr;
    ASSERT_EQ(Eval_StringResult(), want_text) << expr;
    ++compared;
  }
  EXPECT_GT(compared, 5000);  // enough sequences get past the scanner
}

// Random token strings with the counter's mark among the pieces: every one
// that compiles answers, for each counter, what Eval answers for its text.
TEST(EvalRandom, CounterFormulasRunAsTheirTexts) {
  Rng rng{0xA4093822299F31D0ull};
  int compiled = 0;
  for (int i = 0; i < 30000; ++i) {
    const std::string expr = rng.Expression("@");
    const std::int32_t angle = static_cast<std::int32_t>(rng.Next() % 2);
    EvalCounterFormulaPtr formula = Eval_CompileCounterFormula(expr, '@', angle);
    if (!formula) continue;
    ++compiled;
    for (const std::uint32_t n : {0u, 1u, 3u, 20u, 1754u, 99999u}) {
      std::string text;
      for (const char c : expr) text += c == '@' ? std::to_string(n) : std::string(1, c);
      ASSERT_EQ(Eval_RunCounterFormula(*formula, n), Eval(text, angle)) << expr << " at " << n;
    }
  }
  EXPECT_GT(compiled, 1000);  // enough strings compile to say something
}

}  // namespace
