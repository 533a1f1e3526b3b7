// MathTools::LoopCalc (and DataTools::LoopCalc): one formula for every value
// of a counter, as a markdown table; the formula may use the results of
// earlier rows (#value, #valueA .. #valueZ).
#include <array>
#include <vector>

#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/encoding.h"
#include "json/json.h"
#include "json/split.h"
#include "math/evaluator.h"
#include "math/formula.h"
#include "math/math_tools.h"
#include "math/tools_internal.h"

namespace {

// Slot 0 is #valueA (and #value), the newest result; slot 25 is #valueZ.
using History = std::array<std::string, 26>;

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with) {
  return X_ReplaceText(text, find, with, 1, 0, 0);
}

// A whole ResolveFormula call object sent as the formula gives its inner
// formula.
std::string UnwrapFormulaJson(std::string_view text) {
  const std::string t(TextTrimBlanks(text));
  const std::string lower = TextLowerAscii(t);
  const std::size_t open = t.find('{'), close = t.rfind('}');
  if (lower.find("mathtools") == std::string::npos || lower.find("resolveformula") == std::string::npos ||
      open == std::string::npos || close == std::string::npos || open > close)
    return t;
  const JsonDoc doc(W_JSON_ParseString(INT_Utf8ToWstr(std::string_view(t).substr(open, close - open + 1))));
  if (!doc || W_JSON_GetTypeByPath(doc.Get(), u"formula") != kJsonString) return t;
  const std::string inner = INT_WstrToUtf8(W_JSON_GetStringByPath(doc.Get(), u"formula"));
  return inner.empty() ? t : inner;
}

std::string NormalizeLoopFormula(std::string_view formula) {
  std::string f = UnwrapFormulaJson(formula);
  // "#value = #value*2", "a_n = ...", "f(x) = ..." keep only the right side.
  const std::size_t a = f.find('=');
  if (a != std::string::npos && a > 0 && (a + 1 >= f.size() || f[a + 1] != '=') && f[a - 1] != '=' &&
      f[a - 1] != '>' && f[a - 1] != '<') {
    const std::string_view lhs = TextTrimBlanks(std::string_view(f).substr(0, a));
    if (lhs == "#loop" || lhs == "#value" || lhs.substr(0, 2) == "a_" || lhs.substr(0, 2) == "f(")
      f = std::string(TextTrimBlanks(std::string_view(f).substr(a + 1)));
  }
  if (f.find('?') != std::string::npos && f.find(':') != std::string::npos) {
    f = ReplaceAll(f, "==", "=");
    f = ReplaceAll(f, "||", " OR ");
    f = ReplaceAll(f, "&&", " AND ");
  }
  return ReplaceAll(f, "==", "=");
}

// Initial values in chronological order: the last one is the newest. Of
// more than 26, the newest 26 are kept.
void LoadInitialValues(std::int32_t request, History& history) {
  std::string s = MTH_ArgString(request, "initial_values");
  if (s.empty()) s = MTH_ArgString(request, "initial_value");
  if (s.empty()) return;
  std::vector<std::string> fields;
  INT_SplitByAnyChar_S(s, ",", fields);
  const std::size_t n = fields.size() - 1;
  for (std::size_t slot = 0; slot < history.size() && slot < n; ++slot)
    history[slot] = std::string(TextTrimBlanks(fields[n - slot]));
}

std::string SubstituteLoopValues(std::string w, const History& history) {
  for (int k = 25; k >= 0; --k) {
    const std::string name = std::string("#value") + static_cast<char>('A' + k);
    const std::string operand = MTH_ValueOperand(history[static_cast<std::size_t>(k)]);
    w = ReplaceAll(w, name + "#", operand);
    w = ReplaceAll(w, name, operand);
  }
  const std::string newest = MTH_ValueOperand(history[0]);
  w = ReplaceAll(w, "#value#", newest);
  return ReplaceAll(w, "#value", newest);
}

// Where the counter goes in a formula compiled once for every row.
constexpr char kCounterMark = '\x01';

// The formula with "#loop#" and "#loop" marked, as each row replaces them,
// compiled once: null where a row must be evaluated from its own text (the
// formula reads earlier results, holds "{" placeholders or the mark itself,
// a counter may be negative, or the evaluator refuses to compile it).
// `marked` gets the marked formula for the rows' texts.
EvalCounterFormulaPtr CompileRows(std::string_view formula, bool uses_history, std::int64_t start, std::int32_t step,
                                  std::string& marked) {
  if (uses_history || start < 0 || step <= 0 || formula.find('{') != std::string_view::npos ||
      formula.find(kCounterMark) != std::string_view::npos)
    return nullptr;
  const std::string_view mark(&kCounterMark, 1);
  marked = ReplaceAll(ReplaceAll(formula, "#loop#", mark), "#loop", mark);
  // The compatibility rewrites match letters and "(" only, so rewriting the
  // marked formula once is rewriting each row's text.
  std::string notes;
  return Eval_CompileCounterFormula(INT_ApplyFormulaCompat(TextTrimBlanks(marked), notes), kCounterMark,
                                    kEvalRadians);
}

}  // namespace

std::int32_t FM_Math_LoopCalc(std::int32_t request) {
  History history;
  history.fill("0");
  const std::string raw = MTH_ArgString(request, "formula");
  if (raw.empty()) return MTH_Answer("ERROR", "Error: Required 'formula' is missing.");
  std::int32_t start = 0, end = 0, step = 1;
  if (!MTH_ArgLong(request, "start_value", 0, start)) return MTH_Answer("ERROR", "Error: Missing 'start_value'.");
  if (!MTH_ArgLong(request, "end_value", 0, end)) return MTH_Answer("ERROR", "Error: Missing 'end_value'.");
  MTH_ArgLong(request, "step_value", 1, step);
  if (step == 0) step = 1;
  if (end < start) return MTH_Answer("ERROR", "Error: Invalid range.");
  if ((static_cast<std::int64_t>(end) - start) / step + 1 > kLoopCalcMaxRows)
    return MTH_Answer("ERROR", "Error: The range has more than " + std::to_string(kLoopCalcMaxRows) +
                                   " rows; split it into several calls.");
  const std::string formula = NormalizeLoopFormula(raw);
  const std::int64_t rows = (static_cast<std::int64_t>(end) - start) / step + 1;
  if (const std::string refusal = MTH_WorkRefusal(formula.size(), rows); !refusal.empty())
    return MTH_Answer("ERROR", "Error: " + refusal);
  const bool uses_history = formula.find("#value") != std::string::npos;
  if (uses_history) LoadInitialValues(request, history);
  std::string out;
  INT_MathUsageHints(out, formula, INT_HasModPrecedenceRisk(formula), 1);
  out += "| **#loop** | **Formula** | **Result** |\r\n|:---:|:---:|:---:|\r\n";
  std::string marked;
  const EvalCounterFormulaPtr compiled = CompileRows(formula, uses_history, start, step, marked);
  for (std::int64_t i = start; i <= end; i += step) {
    const std::string counter = Eval_NumberText(static_cast<long double>(i));
    std::string w, r;
    if (compiled) {
      w = ReplaceAll(marked, std::string_view(&kCounterMark, 1), counter);
      r = INT_DisplayText(Eval_RunCounterFormula(*compiled, static_cast<std::uint32_t>(i)));
    } else {
      w = UTL_ExpandLoopPlaceholders(formula, static_cast<long double>(i), "#loop");
      w = ReplaceAll(w, "#loop#", counter);
      w = ReplaceAll(w, "#loop", counter);
      w = ReplaceAll(w, "{i}", counter);
      if (uses_history) w = SubstituteLoopValues(w, history);
      r = INT_EvalFormula(w, kEvalRadians);
    }
    const bool failed = r.rfind("Error:", 0) == 0;
    if (failed) {
      r = r.find("ASC:  63") != std::string::npos ? "**Error: Use IIF(), not '?'**" : "**" + r + "**";
      if (uses_history) r += " (Stopped)";
    } else if (uses_history) {
      for (std::size_t k = history.size() - 1; k > 0; --k) history[k] = history[k - 1];
      history[0] = r;
    }
    out += "| " + counter + " | `" + w + "` | " + r + " |\r\n";
    if (out.size() > kLoopCalcMaxText)
      return MTH_Answer("ERROR", "Error: The table grew past " + std::to_string(kLoopCalcMaxText) + " bytes at row " +
                                     counter + "; use fewer rows or a shorter formula.");
    if (uses_history && failed) break;
  }
  return MTH_Answer("COMPLETED", out);
}
