// MathTools::SmartSequence: a recursive sequence up to a target index; as
// soon as the tuple of the last terms repeats, the target is projected from
// the period instead of computed.
#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/split.h"
#include "math/evaluator.h"
#include "math/formula.h"
#include "math/math_tools.h"
#include "math/tools_internal.h"

namespace {

std::string Num(std::int64_t n) { return Eval_NumberText(static_cast<long double>(n)); }

// terms[j] is term j (1-based); the terms before j put in for #val(n-i)
// and #value.
std::string EvalSequenceTerm(std::string_view formula, std::int64_t j, const std::vector<std::string>& terms) {
  // For term j, #val(n-i) becomes term j - i for i up to 5 and up to j - 1, and #value becomes
  // term j - 1; for j = 4, #val(n-1) gets term 3 and #val(n-2) term 2.
  std::string w(formula);
  for (std::int64_t i = 1; i <= 5 && i <= j - 1; ++i)
    w = X_ReplaceText(w, "#val(n-" + Num(i) + ")", MTH_ValueOperand(terms[static_cast<std::size_t>(j - i)]), 1, 0, 0);
  w = X_ReplaceText(w, "#value", MTH_ValueOperand(terms[static_cast<std::size_t>(j - 1)]), 1, 0, 0);
  std::string notes;
  return INT_EvalFormula(INT_ApplyFormulaCompat(w, notes), kEvalRadians);
}

std::int32_t SequenceResult(std::string_view headline, std::int64_t target, std::string_view value,
                            std::string_view analysis, std::string_view hints) {
  std::string text = std::string(headline) + "\r\nValue at Index " + Num(target) + ": " + std::string(value) + "\r\n";
  if (!analysis.empty()) text += std::string(analysis) + "\r\n";
  if (!hints.empty()) text += "\r\n" + std::string(hints);
  return MTH_Answer("COMPLETED", text);
}

// When nonzero and equal to T + M, RunSequence throws bad_alloc so the MEMORY_ERROR path can be
// reached on demand; 0 turns this off.
std::atomic<std::int64_t> g_failing_size{0};

// Terms n + 1 .. min(T, M + n - 1) are all a run can compute: the term and
// state lists get that room at once (an allocation that fails is an answer,
// not a failed call).
std::int32_t RunSequence(std::string_view formula, const std::vector<std::string>& fields, std::int64_t n,
                         std::int64_t T, std::int64_t M) {
  if (g_failing_size != 0 && g_failing_size == T + M) throw std::bad_alloc();
  // terms[0] is a placeholder so terms[j] is term j; last is the highest index the loop below can
  // reach.
  const std::int64_t last = std::min(T, M + n - 1);
  std::vector<std::string> terms(1);
  terms.reserve(static_cast<std::size_t>(std::max(last, n) + 1));
  for (std::int64_t i = 1; i <= n; ++i) terms.emplace_back(TextTrimBlanks(fields[static_cast<std::size_t>(i)]));
  std::string hints;
  INT_MathUsageHints(hints, formula, INT_HasModPrecedenceRisk(formula), 1);
  // The earliest index of every state seen, by its key.
  std::unordered_map<std::string, std::int64_t> seen;
  if (last > n) seen.reserve(static_cast<std::size_t>(last - n));
  std::int64_t j = n + 1;
  for (; j <= T && j < M + n; ++j) {
    std::string key;
    // The state is the last n terms, newest first, each followed by "|"; terms 1 and 2 give "2|1|"
    // at j = 3.
    for (std::int64_t i = 1; i <= n; ++i) key += terms[static_cast<std::size_t>(j - i)] + "|";
    if (const auto it = seen.find(key); it != seen.end()) {
      // Equal states give equal futures, so terms repeat from m with period j - m, and projected
      // is at most j - 1, which is already computed; m = 3, period 4 and T = 100 give projected =
      // 3 + 97 % 4 = 4.
      const std::int64_t m = it->second, period = j - m, projected = m + (T - m) % period;
      const std::string analysis = "State at Index " + Num(j) + " repeats Index " + Num(m) + ".\r\nPeriod Length: " +
                                   Num(period) + ".\r\nProjection: Index " + Num(T) + " maps to " + Num(projected) +
                                   ".";
      return SequenceResult("Analysis Completed: Cycle Detected.", T, terms[static_cast<std::size_t>(projected)],
                            analysis, hints);
    }
    seen.emplace(std::move(key), j);
    std::string t = EvalSequenceTerm(formula, j, terms);
    if (t.rfind("Error:", 0) == 0)
      return MTH_Failure("EVAL_ERROR", "Calculation failed at index " + Num(j) + ": " + t);
    terms.push_back(std::move(t));
  }
  // j passed T, so term T was computed or given; a target at or below the order returns an initial
  // value, e.g. target 1 with "1, 2" gives 1.
  if (j > T)
    return SequenceResult("Analysis Completed: Target Reached (No Cycle Detected).", T,
                          terms[static_cast<std::size_t>(T)], "", hints);
  // The iteration limit ended the loop first; T = 5000, M = 1000 and order 2 stop at j = 1002.
  return MTH_Failure("ITERATION_LIMIT", "Maximum iterations reached.");
}

}  // namespace

void INT_SetSequenceAllocFailure(std::int64_t size) { g_failing_size = size; }

std::int32_t FM_Math_SmartSequence(std::int32_t request) {
  const std::string formula = MTH_ArgString(request, "formula");
  const std::string initial = MTH_ArgString(request, "initial_values");
  std::int32_t target = 0, iterations = 1000;
  MTH_ArgLong(request, "target_index", 0, target);
  MTH_ArgLong(request, "max_iterations", 1000, iterations);
  if (formula.empty() || initial.empty()) return MTH_Failure("INVALID_PARAMS", "Missing formula or initial_values.");
  if (target < 1) return MTH_Failure("INVALID_PARAMS", "Target index must be positive.");
  std::vector<std::string> fields;
  INT_SplitByAnyChar_S(initial, ",", fields);
  // Fields from index 1 on are the initial values, so the order is the count of fields past index
  // 0.
  const std::int64_t n = static_cast<std::int64_t>(fields.size()) - 1;
  if (n < 1 || n > 5) return MTH_Failure("INVALID_PARAMS", "Order must be between 1 and 5.");
  const std::int64_t T = target, M = iterations;
  // T + M bounds the work before the formula size check and before RunSequence reserves its lists.
  if (T + M > kSequenceMaxSize) return MTH_Failure("INVALID_PARAMS", "Sequence size too large.");
  if (const std::string refusal = MTH_WorkRefusal(formula.size(), T + M); !refusal.empty())
    return MTH_Failure("INVALID_PARAMS", refusal);
  try {
    return RunSequence(formula, fields, n, T, M);
  } catch (const std::bad_alloc&) {
    return MTH_Failure("MEMORY_ERROR", "Insufficient memory to allocate sequence arrays.");
  }
}
