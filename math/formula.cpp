// Formulas between the tools and the evaluator: display text, rewrites,
// hints, values put in for names, loop placeholders.
#include "math/formula.h"

#include <atomic>

#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "math/evaluator.h"

namespace {

struct Rewrite {
  std::string_view from, to;
};

// Names other calculators use, in the order they are applied: the hyperbolic
// names go before "asin(" and friends, which they contain.
constexpr Rewrite kRewrites[] = {
    {"ceiling(", "ceil("},  {"asinh(", "arcsinh("}, {"acosh(", "arccosh("}, {"atanh(", "arctanh("},
    {"asin(", "arcsin("},   {"acos(", "arccos("},   {"atan(", "arctan("},
};

// Modular hint blocks written since the start; a "%" formula gets the block
// only while this is below 2.
std::atomic<std::uint8_t> g_mod_hints{0};

// Unlike the tokeniser's rule, lower-case letters count here. This is the whole-name test of
// MTH_PutValue.
bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// 1-based position of `part` in `text`, 0 when absent.
std::size_t Pos(std::string_view text, std::string_view part) {
  // Being 1-based lets 0 mean absent in the comparisons of INT_HasModPrecedenceRisk.
  const std::size_t at = text.find(part);
  return at == std::string_view::npos ? 0 : at + 1;
}

void AddNote(std::string& notes, std::string_view note) {
  if (!notes.empty()) notes += "\r\n";
  notes += note;
}

}  // namespace

// A "CVE:" result is recognised first. Otherwise the first four characters select the kind. A text
// shorter than four characters gets an empty rest and ends as the internal error.
std::string INT_DisplayText(std::string_view result) {
  long double value = 0;
  if (Eval_ResultValue(result, value)) return Eval_NumberText(value);
  const std::string_view head = result.substr(0, 4), rest = result.substr(result.size() < 4 ? result.size() : 4);
  if (head == "RES:") return std::string(rest);
  if (head == "ERR:") return "Error: " + std::string(rest);
  return "Error: Internal evaluation error.";
}

std::string INT_EvalFormula(std::string_view formula, std::int32_t angle_mode) {
  const std::string_view f = TextTrimBlanks(formula);
  if (f.empty()) return "Error: Formula is empty.";
  std::string notes;
  // The rewrite notes are dropped here; only the result is shown.
  return INT_DisplayText(Eval(INT_ApplyFormulaCompat(f, notes), angle_mode));
}

// Rewrites apply in table order: "asinh(" becomes "arcsinh(" before the "asin(" rule runs, and
// "arcsinh(" no longer contains "asin(".
std::string INT_ApplyFormulaCompat(std::string_view formula, std::string& notes) {
  notes.clear();
  std::string text(formula);
  for (const Rewrite& r : kRewrites) {
    if (X_ReplaceAllNoCase(text, r.from, r.to) > 0)
      AddNote(notes, "Replaced '" + std::string(r.from) + "' with '" + std::string(r.to) + "' for compatibility.");
  }
  if (Contains(text, "%")) {
    // Every "%" becomes " mod ", so "7%3" reads "7 mod 3". One note is written however many were
    // replaced.
    X_ReplaceAllNoCase(text, "%", " mod ");
    AddNote(notes, "Replaced operator '%' with ' mod ' for compatibility.");
  }
  return text;
}

void INT_MathUsageHints(std::string& hints, std::string_view formula, std::int32_t risk, std::int32_t loop_tool) {
  const std::string u = TextUpperAscii(formula);
  if (loop_tool == 0 && (Contains(u, "#LOOP") || Contains(u, "#VALUE") || Contains(u, "#VAL("))) {
    hints +=
        "**Tool Usage Error:**\r\n"
        "You are using loop variables (`#loop`, `#value`, `#val(...)`) in a static calculation tool.\r\n"
        "This tool (`ResolveFormula`, `RootFinder`, etc.) calculates a single result and does not support "
        "history or iteration.\r\n"
        "**Fix:** Use `MathTools::LoopCalc` or `MathTools::SmartSequence` for recursive/iterative problems.\r\n"
        "\r\n";
  }
  if (risk != 0) {
    hints +=
        "**WARNING: Potential Operator Precedence Error Detected.**\r\n"
        "Your formula contains Addition/Subtraction and Modulo without parentheses (e.g., 'A+B%C').\r\n"
        "This calculates as 'A + (B%C)'. If you meant '(A+B)%C', please add parentheses.\r\n"
        "\r\n"
        "**Correct Operator Syntax Reference:**\r\n"
        "* **Arithmetic:** `+`, `-`, `*`, `/`, `\\` (Integer Div), `^` (Power), `MOD` (Remainder).\r\n"
        "* **Relational:** `=`, `<>`, `<`, `>`, `<=`, `>=`.\r\n"
        "* **Note:** Use `( )` to enforce order. `MOD` is evaluated BEFORE `+` and `-`.\r\n"
        "\r\n";
  }
  // A " MOD " formula always gets the block. A "%" formula gets it only while fewer than two
  // blocks have been written. Each block written counts, whichever test let it in.
  if (Contains(u, " MOD ") || (Contains(u, "%") && g_mod_hints.load() < 2)) {
    hints +=
        "**Math Context Hint:**\r\n"
        "You are performing modular arithmetic. Be aware that:\r\n"
        "1. **Periodicity:** Recursive sequences modulo N are periodic (Pisano Period).\r\n";
    if (Contains(u, " MOD 10") || Contains(u, "% 10") || Contains(u, "%10")) {
      hints +=
          "2. **Mod 10 Specifics:** The Fibonacci sequence Modulo 10 has a period of **60**.\r\n"
          "   (Do not assume a shorter period like 12 or 24 based on a small sample).\r\n";
    }
    hints += "\r\n";
    g_mod_hints.fetch_add(1);
  }
}

std::int32_t INT_HasModPrecedenceRisk(std::string_view formula) {
  const std::string u = TextUpperAscii(formula);
  // " MOD " is searched first; "%" only when there is none. Example "A+B%C": m = 4 and p = 2, and
  // with no "(" the result is 1.
  std::size_t m = Pos(u, " MOD ");
  if (m == 0) m = Pos(u, "%");
  if (m == 0) return 0;
  std::size_t p = Pos(u, "+");
  // A "-" is tried when no "+" stands before the modulo operator.
  if (p == 0 || p > m) p = Pos(u, "-");
  if (p == 0 || p > m) return 0;
  const std::size_t c = Pos(u, "(");
  // "(A+B)%C" has "(" at 1, before the "+" at 3, and starts with "(", so it gives 0. "X*(A+B)%C"
  // has "(" before the sign but starts with "X", so it gives 1.
  if (c == 0 || c > p) return 1;
  const std::string_view trimmed = TextTrimBlanks(u);
  return !trimmed.empty() && trimmed.front() == '(' ? 0 : 1;
}

std::string MTH_ValueOperand(std::string_view value_text) {
  const std::string_view v = TextTrimBlanks(value_text);
  // The blanks are trimmed only for the test and in the negative case. " -3 " becomes "(-3)",
  // while " 4 " is returned unchanged.
  if (!v.empty() && v.front() == '-') return "(" + std::string(v) + ")";
  return std::string(value_text);
}

std::string MTH_PutValue(std::string_view formula, std::string_view name, std::string_view value_text) {
  // An empty name would match at every position, so the formula is returned as it is.
  if (name.empty()) return std::string(formula);
  const std::string operand = MTH_ValueOperand(value_text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = formula.find(name); at != std::string_view::npos; at = formula.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    // Example: name "x" in "exp(x)". At 1 the 'e' before it is a name character, so it is skipped.
    // At 4 it is between "(" and ")", so it is replaced.
    const bool whole = (at == 0 || !IsNameChar(formula[at - 1])) && (end >= formula.size() || !IsNameChar(formula[end]));
    if (!whole) continue;
    out.append(formula.substr(from, at - from));
    out += operand;
    from = end;
    // The next search begins just past the replaced name, so matches never overlap a replacement.
    at = end - 1;
  }
  out.append(formula.substr(from));
  return out;
}

std::string UTL_ExpandLoopPlaceholders(std::string_view text, long double counter, std::string_view token) {
  const std::string_view tok = token.empty() ? std::string_view("#value") : token;
  // A negative counter goes in parenthesised, so "#value^2" at -3 reads "(-3)^2".
  const std::string operand = MTH_ValueOperand(Eval_NumberText(counter));
  // One pass, the answer built as it goes: each placeholder costs its own
  // length, never a copy of the rest of the text. The next "}" is kept, so
  // a run of "{" before it is not searched again for each one.
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0, close = 0;
  bool closed = true;
  for (std::size_t open; (open = text.find('{', at)) != std::string_view::npos;) {
    // The "}" is searched again only when the kept one lies before this "{".
    if (closed && close <= open) {
      close = text.find('}', open + 1);
      closed = close != std::string_view::npos;
    }
    if (!closed) {
      out.append(text.substr(at, open - at)).append("[[ERROR: UNCLOSED PLACEHOLDER]]");
      // The final append adds the text from this "{" on, unexpanded, after the marker.
      at = open;
      break;
    }
    const std::string_view content = text.substr(open + 1, close - open - 1);
    // For a group that is not "i:", only its "{" is copied, so an "{i:...}" inside it is still
    // found. Example: in "{a{i:#value}", the outer "{" is kept and the inner group is evaluated.
    if (content.substr(0, 2) != "i:") {
      out.append(text.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    const std::string expr = X_ReplaceText(content.substr(2), tok, operand, 1, 0, 0);
    // A failed expression shows inline as its "Error: ..." text.
    out.append(text.substr(at, open - at)).append(INT_EvalFormula(expr, kEvalRadians));
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}
