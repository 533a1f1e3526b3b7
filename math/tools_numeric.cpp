// RootFinder (bisection), Optimizer (golden-section search), Integrate
// (Simpson's rule) and MonteCarlo (repeated evaluation with statistics).
// They compute in double; each function value is the formula evaluated with
// the variable's number text put in.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "math/evaluator.h"
#include "math/formula.h"
#include "math/math_tools.h"
#include "math/tools_internal.h"
#include "platform/clock.h"

namespace {

// Number text of x from the evaluator's formatter; the same text is put into formulas by At and
// shown in answers.
std::string Num(double x) { return Eval_NumberText(x); }

// A formula as a function of one variable. A value that fails to evaluate
// leaves the evaluator's text and the point.
struct Function {
  std::string formula;  // as the client wrote it
  std::string variable;
  // The formula after INT_ApplyFormulaCompat, computed once in the constructor so each At call
  // only substitutes and evaluates.
  std::string rewritten;
  // Set by the last failing At call together with failed_at; EvalFailure and BoundFailure read
  // both, so they must be called before any other At call overwrites them.
  std::string failure;
  double failed_at = 0;

  Function(std::string f, std::string v) : formula(std::move(f)), variable(std::move(v)) {
    std::string notes;
    // The compatibility notes are dropped here; only the rewritten text is kept.
    rewritten = INT_ApplyFormulaCompat(formula, notes);
  }

  // Puts the number text of x in place of the variable and evaluates in radians; text starting
  // with "Error:" yields nullopt, any other text is converted to a number.
  std::optional<double> At(double x) {
    const std::string t = INT_EvalFormula(MTH_PutValue(rewritten, variable, Num(x)), kEvalRadians);
    if (t.rfind("Error:", 0) == 0) {
      failure = t;
      failed_at = x;
      return std::nullopt;
    }
    return static_cast<double>(X_TextToNumber(t));
  }
};

// The failure of an evaluation inside the range, with its point.
std::int32_t EvalFailure(const Function& f) {
  return MTH_Failure("EVAL_ERROR", "Calculation failed at x=" + Num(f.failed_at) + ": " + f.failure);
}
// At a bound of Integrate's range the evaluator's text stands alone.
std::int32_t BoundFailure(const Function& f) { return MTH_Failure("EVAL_ERROR", f.failure); }

// Usage hints for the formula as the client wrote it, with the MOD precedence check passed in;
// callers add the text only when it is not empty.
std::string Hints(std::string_view formula) {
  std::string hints;
  INT_MathUsageHints(hints, formula, INT_HasModPrecedenceRisk(formula), 0);
  return hints;
}

// At most `decimals` decimals, rounded; no trailing zeros, no zero before
// the point (".5"), "0" for zero.
std::string Masked(double x, int decimals) {
  // Room for a finite double in fixed notation with the 2 or 4 decimals used here, since DBL_MAX
  // alone has 309 integer digits.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  std::string s = buf;
  // Trailing zeros are cut only when there is a decimal point, so "100" keeps its zeros; 2.5 at 4
  // decimals gives "2.5000" and then "2.5".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value that rounds away, e.g. -0.00001 at 4 decimals, ends as "-0" after
  // trimming and is shown as "0".
  if (s == "-0" || s.empty()) return "0";
  // With the next step, 0.25 becomes ".25" and -0.5 becomes "-.5".
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  return s;
}

// Condition codes: 0 none, 1 ">", 2 "<", 3 ">=", 4 "<=", 5 "=", 6 "<>".
struct Condition {
  int code = 0;
  double threshold = 0;
};

// Two-character operators are tested before one-character ones so ">=5" is not read as ">" with
// the text "=5"; "!=" is taken the same as "<>".
Condition ParseCondition(std::string_view text) {
  const std::string_view c = TextTrimBlanks(text);
  if (c.empty()) return {};
  const auto number = [](std::string_view s) { return static_cast<double>(X_TextToNumber(s)); };
  const std::string_view two = c.substr(0, 2);
  if (two == ">=") return {3, number(c.substr(2))};
  if (two == "<=") return {4, number(c.substr(2))};
  if (two == "<>" || two == "!=") return {6, number(c.substr(2))};
  if (c[0] == '>') return {1, number(c.substr(1))};
  if (c[0] == '<') return {2, number(c.substr(1))};
  if (c[0] == '=') return {5, number(c.substr(1))};
  // A bare number means equality; text that converts to zero counts only when it is exactly "0",
  // so any other text yielding zero leaves no condition.
  const double v = number(c);
  return {v != 0 || c == "0" ? 5 : 0, v};
}

bool Holds(const Condition& c, double v) {
  switch (c.code) {
    case 1: return v > c.threshold;
    case 2: return v < c.threshold;
    case 3: return v >= c.threshold;
    case 4: return v <= c.threshold;
    case 5: return std::fabs(v - c.threshold) < 1E-6;
    case 6: return std::fabs(v - c.threshold) > 1E-6;
    default: return false;
  }
}

}  // namespace

// Bisection on [min_value, max_value]: both ends are evaluated first and must not share a sign; a
// zero at either end passes because the product is then zero.
std::int32_t FM_Math_RootFinder(std::int32_t request) {
  Function f(MTH_ArgString(request, "formula"), MTH_ArgString(request, "variable"));
  if (f.formula.empty() || f.variable.empty())
    return MTH_Failure("INVALID_PARAMS", "Missing formula or variable name.");
  double a = MTH_ArgDouble(request, "min_value", 0), b = MTH_ArgDouble(request, "max_value", 0);
  const double precision = MTH_ArgDouble(request, "precision", static_cast<float>(0.00001));
  const auto fa0 = f.At(a);
  if (!fa0) return EvalFailure(f);
  const auto fb0 = f.At(b);
  if (!fb0) return EvalFailure(f);
  double fa = *fa0, fb = *fb0;
  if (fa * fb > 0)
    return MTH_Failure("INVALID_RANGE", "Error: Invalid Search Range. f(" + Num(a) + ")=" + Num(fa) + " and f(" +
                                            Num(b) + ")=" + Num(fb) + " have the same sign. " +
                                            "The Bisection Method requires the function to cross zero (change "
                                            "signs) within the range.");
  // c and fc start at the lower end so they are defined before the loop; each pass overwrites
  // both.
  double c = a, fc = fa;
  int i = 1;
  for (; i <= kSearchMaxIterations; ++i) {
    c = (a + b) / 2;
    const auto v = f.At(c);
    if (!v) return EvalFailure(f);
    fc = *v;
    // Stops when the midpoint value is within precision of zero or the half-width falls below
    // precision; the answer is that last midpoint, not a narrowed end.
    if (std::fabs(fc) < precision || (b - a) / 2 < precision) break;
    // Keeps the half where the sign changes: for x^2 - 4 on [0, 3], f(1.5) = -1.75 has the sign of
    // f(0) = -4, so a moves to 1.5.
    if (fa * fc < 0) {
      b = c;
      fb = fc;
    } else {
      a = c;
      fa = fc;
    }
  }
  return MTH_Answer("COMPLETED", "Root Found: " + Num(c) + "\r\nFunction Value at Root: " + Num(fc) +
                                     "\r\nIterations: " + Num(i) + "\r\nPrecision Reached: " + Num(precision));
}

std::int32_t FM_Math_Optimizer(std::int32_t request) {
  Function f(MTH_ArgString(request, "formula"), MTH_ArgString(request, "variable"));
  const std::string mode = MTH_ArgString(request, "mode");
  if (f.formula.empty() || f.variable.empty())
    return MTH_Failure("INVALID_PARAMS", "Missing formula or variable name.");
  // Mode is compared trimmed and upper-cased, so " max" is accepted; the answer text shows mode as
  // the client sent it.
  const std::string upper = TextUpperAscii(TextTrimBlanks(mode));
  if (upper != "MIN" && upper != "MAX") return MTH_Failure("INVALID_PARAMS", "Mode must be either 'MIN' or 'MAX'.");
  const bool maximize = upper == "MAX";
  double a = MTH_ArgDouble(request, "min_value", 0), b = MTH_ArgDouble(request, "max_value", 0);
  const double tol = MTH_ArgDouble(request, "precision", static_cast<float>(0.0001));
  const std::string hints = Hints(f.formula);
  // g is about 0.618; on [0, 10] the inner points are c ≈ 3.82 and d ≈ 6.18, and c stays below d
  // while a < b.
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = b - (b - a) * g, d = a + (b - a) * g;
  auto fc = f.At(c);
  if (!fc) return EvalFailure(f);
  auto fd = f.At(d);
  if (!fd) return EvalFailure(f);
  int iterations = 0;
  for (int i = 1; i <= kSearchMaxIterations; ++i) {
    if (std::fabs(b - a) < tol) break;
    // When d is worse than c for the goal the optimum lies in [a, d]: the old c becomes the new d
    // and only the new c is evaluated, so each pass costs one evaluation.
    if ((maximize && *fd < *fc) || (!maximize && *fd > *fc)) {
      b = d;
      d = c;
      fd = fc;
      c = b - (b - a) * g;
      fc = f.At(c);
      if (!fc) return EvalFailure(f);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + (b - a) * g;
      fd = f.At(d);
      if (!fd) return EvalFailure(f);
    }
    // Counts only passes that narrowed the bracket; the pass that breaks on tolerance is not
    // counted.
    iterations = i;
  }
  // The answer is the middle of the final bracket, evaluated once more for the reported value.
  const double x = (a + b) / 2;
  const auto fx = f.At(x);
  if (!fx) return EvalFailure(f);
  std::string text = "Optimization Completed (" + mode + ").\r\nOptimal Input (" + f.variable + "): " + Num(x) +
                     "\r\nOptimal Value f(" + f.variable + "): " + Num(*fx) + "\r\nIterations: " + Num(iterations) +
                     "\r\n";
  if (!hints.empty()) text += "\r\n" + hints;
  return MTH_Answer("COMPLETED", text);
}

std::int32_t FM_Math_Integrate(std::int32_t request) {
  Function f(MTH_ArgString(request, "formula"), MTH_ArgString(request, "variable"));
  if (f.formula.empty() || f.variable.empty())
    return MTH_Failure("INVALID_PARAMS", "Missing formula or variable name.");
  const double a = MTH_ArgDouble(request, "min_value", 0), b = MTH_ArgDouble(request, "max_value", 0);
  std::int32_t n = 100;
  MTH_ArgLong(request, "intervals", 100, n);
  // Intervals are raised to at least 2 and then to the next even count, e.g. 7 becomes 8 and 1
  // becomes 2; the upper limit is checked after this rounding.
  if (n < 2) n = 2;
  if (n % 2) ++n;
  if (n > kIntegrateMaxIntervals)
    return MTH_Failure("INVALID_PARAMS",
                       "Intervals must be at most " + std::to_string(kIntegrateMaxIntervals) + ".");
  // n + 1 evaluations will be made: both ends plus n - 1 inner points.
  if (const std::string refusal = MTH_WorkRefusal(f.formula.size(), n + 1); !refusal.empty())
    return MTH_Failure("INVALID_PARAMS", refusal);
  const std::string hints = Hints(f.formula);
  // h is negative when max_value is below min_value, which flips the sign of the integral.
  const double h = (b - a) / n;
  const auto fa = f.At(a);
  // Failures at the bounds report the evaluator's text alone, while inner failures also name the
  // point.
  if (!fa) return BoundFailure(f);
  const auto fb = f.At(b);
  if (!fb) return BoundFailure(f);
  double sum = *fa + *fb;
  for (std::int32_t i = 1; i < n; ++i) {
    const auto v = f.At(a + h * i);
    if (!v) return EvalFailure(f);
    // Simpson weights 1, 4, 2, 4, ..., 4, 1: odd inner indices get 4 and even ones 2; with n = 2
    // the sum is f(a) + 4 f(mid) + f(b).
    sum += (i % 2 ? 4 : 2) * *v;
  }
  const double integral = h / 3 * sum;
  // The mean value over the range; a range narrower than 1E-7 reports 0 instead of dividing by
  // nearly zero.
  const double average = std::fabs(b - a) > 1E-7 ? integral / (b - a) : 0;
  std::string text = "Integration Completed (Simpson's Rule).\r\nIntegral of `" + f.formula + "` dx from " + Num(a) +
                     " to " + Num(b) + ":\r\n\r\n**Result:** " + Num(integral) + "\r\n**Average Value:** " +
                     Num(average) + "\r\nStep Size (dx): " + Num(h) + " (" + Num(n) + " intervals)\r\n";
  if (!hints.empty()) text += "\r\n" + hints;
  return MTH_Answer("COMPLETED", text);
}

// Evaluates the same formula trials times with no variable put in, so only random functions inside
// it vary the result; it gathers the sum, sum of squares, min, max and the count meeting the
// condition.
std::int32_t FM_Math_MonteCarlo(std::int32_t request) {
  const std::string formula = MTH_ArgString(request, "formula");
  if (formula.empty()) return MTH_Failure("INVALID_PARAMS", "Missing formula.");
  std::int32_t trials = 1000, seed_arg = 0;
  MTH_ArgLong(request, "trials", 1000, trials);
  // Clamped to [10, kMonteCarloMaxTrials], e.g. 3 becomes 10.
  trials = trials < 10 ? 10 : trials > kMonteCarloMaxTrials ? kMonteCarloMaxTrials : trials;
  const std::string condition_text(TextTrimBlanks(MTH_ArgString(request, "condition")));
  const Condition condition = ParseCondition(condition_text);
  if (const std::string refusal = MTH_WorkRefusal(formula.size(), trials); !refusal.empty())
    return MTH_Failure("INVALID_PARAMS", refusal);
  std::uint64_t seed = 0;
  // A seed argument reproduces a run; without one, random bytes from the platform seed it.
  if (MTH_ArgLong(request, "seed", 0, seed_arg)) seed = static_cast<std::uint64_t>(seed_arg);
  else PLT_RandomBytes(&seed, sizeof seed);

  std::string hints = Hints(formula);
  // Checked on the upper-cased formula, so "rnd" also counts; the warning only joins the hints and
  // the run still goes on.
  if (TextUpperAscii(formula).find("RND") == std::string::npos)
    hints += "**Warning:** No `RND` function detected. Simulation results will be identical.\r\n";
  std::string notes;
  // Rewritten once before the loop, since every trial evaluates the same text.
  const std::string w = INT_ApplyFormulaCompat(formula, notes);
  double sum = 0, squares = 0, minimum = DBL_MAX, maximum = -DBL_MAX;
  std::int64_t count = 0;
  {
    // The braces limit random to the trials loop; it is built from the seed before the first
    // evaluation.
    EvalRandomScope random(seed);
    for (std::int32_t trial = 1; trial <= trials; ++trial) {
      const std::string t = INT_EvalFormula(w, kEvalRadians);
      if (t.rfind("Error:", 0) == 0)
        return MTH_Failure("EVAL_ERROR", "Simulation failed at trial " + Num(trial) + ": " + t);
      const double v = static_cast<double>(X_TextToNumber(t));
      sum += v;
      squares += v * v;
      if (minimum > v) minimum = v;
      if (maximum < v) maximum = v;
      if (Holds(condition, v)) ++count;
    }
  }
  // Population standard deviation from E[v^2] - mean^2, with fabs keeping a tiny negative rounding
  // result out of sqrt; values 1 and 3 give mean 2, E[v^2] 5 and sd 1.
  const double mean = sum / trials, sd = std::sqrt(std::fabs(squares / trials - mean * mean));
  // Standard error of the mean: sd divided by the square root of the trial count.
  const double sem = sd / std::sqrt(static_cast<double>(trials));
  std::string text = "Monte Carlo Simulation Completed.\r\nTrials: " + Num(trials) + "\r\nFormula: `" + formula +
                     "`\r\n\r\n**Statistics:**\r\n* **Mean:** " + Masked(mean, 4) + " (SEM: \xC2\xB1" +
                     Masked(sem, 4) + ")\r\n* **Std Dev:** " + Masked(sd, 4) + "\r\n* **Min:** " + Masked(minimum, 4) +
                     "\r\n* **Max:** " + Masked(maximum, 4) + "\r\n";
  // Only a parsed condition adds the probability, the share of trials meeting it as a percentage
  // with 2 decimals.
  if (condition.code != 0)
    text += "\r\n**Probability Analysis:**\r\nCondition (" + condition_text + "): **" +
            Masked(100.0 * static_cast<double>(count) / trials, 2) + "%** chance.\r\n";
  if (!hints.empty()) text += "\r\n" + hints;
  return MTH_Answer("COMPLETED", text);
}
