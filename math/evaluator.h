// The formula evaluator: one expression text in, one result text out.
//
// The result text says in its first four characters what came out:
//   "CVE:" + 10 bytes  a number, rounded to 12 decimal places, as the 80-bit
//                      x87 extended value (64-bit significand, then the word
//                      of sign and exponent, little-endian)
//   "RES:" + text      a text (HEX, OCT, BIN and the bitwise functions)
//   "ERR:" + message   the evaluation failed
// Numbers are long double throughout. The evaluator has no variables: callers
// put values into a formula as number text. It needs nothing above the JSON
// library, and any number of threads may evaluate at once.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

static_assert(LDBL_MANT_DIG == 64, "the evaluator's results are 80-bit x87 extended values");

// Angle modes: degrees, and anything else means radians.
constexpr std::int32_t kEvalDegrees = 1;
constexpr std::int32_t kEvalRadians = 0;

// Bounds on one expression: longer texts, and exact-path operands nested
// deeper, end in an "ERR:" answer instead of unbounded work.
constexpr std::size_t kEvalMaxLength = 65536;
constexpr int kEvalMaxNesting = 64;

// Evaluates one expression. Never fails outright: every failure is "ERR:".
std::string Eval(std::string_view expression, std::int32_t angle_mode);

// Half away from zero to `places` decimals (clamped to 0..18). A value that
// has no digits at that scale to round (magnitude times 10^places at least
// 2^63, or not finite) comes back unchanged.
long double Eval_Round(long double value, std::int32_t places);

// The value of a "CVE:" result text; false for any other text.
bool Eval_ResultValue(std::string_view result, long double& value);

// Eval for callers that need a number: the value, or 0 with `error` set
// (a text result is an error here too).
long double Eval_ToNumber(std::string_view expression, std::string& error, std::int32_t angle_mode);

// How every MathTools text shows a number: at most 15 significant digits, no
// zero before the point (".5"), scientific form ("1E+15", "1.5E-16") once more
// than 15 digits would stand before or after the point; "INF", "-INF", "NAN".
std::string Eval_NumberText(long double value);

// MEM reads the memory store through this reader (key -> value text, empty
// when there is no entry). Without a reader MEM gives 0, as before the server
// is initialised.
using EvalMemoryReader = std::u16string (*)(std::u16string_view key);
void Eval_SetMemoryReader(EvalMemoryReader reader);

// RND draws from one process-wide generator, seeded once from the time of
// day. While a scope of this kind lives, RND on its thread draws from a
// generator of its own with the given seed instead, so a seeded run repeats
// whatever other threads draw meanwhile.
class EvalRandomScope {
 public:
  explicit EvalRandomScope(std::uint64_t seed);
  ~EvalRandomScope();
  EvalRandomScope(const EvalRandomScope&) = delete;
  EvalRandomScope& operator=(const EvalRandomScope&) = delete;
};

// One formula for many values of a counter, compiled once. `formula` holds
// `mark` where the counter goes; a run answers exactly what Eval answers for
// the formula with each mark replaced by the counter's decimal digits. Null
// when that cannot be promised of a compiled form (the counter's digits would
// join a neighbouring number or name, the formula holds MOD or is a call of
// the exact bitwise path, or the text does not compile): callers then use
// Eval on each text. Runs are not nested in another evaluation.
struct EvalCounterFormula;
struct EvalCounterFormulaFree {
  void operator()(EvalCounterFormula* formula) const;
};
using EvalCounterFormulaPtr = std::unique_ptr<EvalCounterFormula, EvalCounterFormulaFree>;
EvalCounterFormulaPtr Eval_CompileCounterFormula(std::string_view formula, char mark, std::int32_t angle_mode);
std::string Eval_RunCounterFormula(EvalCounterFormula& formula, std::uint32_t counter);

// Width of the exact bitwise path: -1 restores 64, a positive width sets it,
// anything else leaves it.
void SBW_SetWidth(std::int32_t width);
