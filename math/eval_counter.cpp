// A formula compiled once for every value of a loop counter: the counter's
// places become Number tokens whose value each run sets, everything that
// does not read them is folded, and a run answers as Eval would for the
// formula with the counter's digits written in.
#include <algorithm>

#include "math/eval_internal.h"

struct EvalCounterFormula {
  std::vector<EvalToken> rpn;
  std::vector<std::size_t> slots;  // positions in rpn of the counter's tokens
  std::int32_t angle_mode = kEvalRadians;
};

void EvalCounterFormulaFree::operator()(EvalCounterFormula* formula) const { delete formula; }

namespace {

// Stands in for the counter while the text is scanned: a literal no formula
// writes by chance; its count is checked all the same.
constexpr std::string_view kStandIn = "7.0710678118654752440084436210484903928";

// What may stand next to the counter's digits so that they scan as one
// number of their own: before them one of these characters, a word operator
// standing as a word, or nothing; after them one of these characters, a
// letter other than "E" (a unit conversion or a word operator; "E" may start
// an exponent), or nothing.
constexpr std::string_view kBefore = "(,+-*/\\^=<>";
constexpr std::string_view kAfter = "),+-*/\\^=<>!";
constexpr std::string_view kWordsBefore[] = {"AND", "OR", "XOR", "EQV", "IMP", "NOT"};

// A word operator stands as a word where no letter, "_" or "#" touches it
// (digits may: "5AND7" scans as 5, AND, 7).
bool JoinsWord(char c) { return (c >= 'A' && c <= 'Z') || c == '_' || c == '#'; }

bool WordBefore(std::string_view text) {
  for (const std::string_view w : kWordsBefore) {
    if (text.size() < w.size() || text.substr(text.size() - w.size()) != w) continue;
    if (text.size() == w.size() || !JoinsWord(text[text.size() - w.size() - 1])) return true;
  }
  return false;
}

bool StandsAlone(std::string_view text, std::size_t at) {
  if (at > 0) {
    const char before = text[at - 1];
    if (kBefore.find(before) == std::string_view::npos && !WordBefore(text.substr(0, at))) return false;
    // "1E-" + digits would read as the exponent of 1E.
    if ((before == '+' || before == '-') && at > 1 && text[at - 2] == 'E') return false;
  }
  if (at + 1 >= text.size()) return true;
  const char after = text[at + 1];
  return kAfter.find(after) != std::string_view::npos || (after >= 'A' && after <= 'Z' && after != 'E');
}

}  // namespace

EvalCounterFormulaPtr Eval_CompileCounterFormula(std::string_view formula, char mark, std::int32_t angle_mode) {
  Eval_InitTables();
  // Prepared piece by piece: upper case, blanks out and signs reduced never
  // reach across the counter's digits, so the pieces joined by the mark are
  // the prepared text of any row with the mark still in place.
  std::string prepared, piece, error;
  std::size_t marks = 0, at = 0;
  for (;;) {
    const std::size_t next = formula.find(mark, at);
    if (!Eval_Prepare(formula.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at), piece,
                      error))
      return nullptr;
    prepared += piece;
    if (next == std::string_view::npos) break;
    prepared += mark;
    ++marks;
    at = next + 1;
  }
  // A row's text is at most ten digits a mark longer: the length bound must
  // hold for every row alike.
  if (prepared.empty() || formula.size() + marks * 10 > kEvalMaxLength) return nullptr;
  // MOD looks at the literal after it, and the exact bitwise path at the
  // whole text: both read the digits themselves. A based literal ("&H")
  // takes letters as digits, so a word next to it is not sure to stand.
  const std::string_view head = std::string_view(prepared).substr(0, 4);
  if (prepared.find("MOD") != std::string::npos || prepared.find('&') != std::string::npos ||
      head.substr(0, 3) == "BIT" || head == "ROL(" || head == "ROR(")
    return nullptr;
  std::string scanned;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    if (prepared[i] != mark) {
      scanned += prepared[i];
    } else {
      if (!StandsAlone(prepared, i)) return nullptr;
      scanned += kStandIn;
    }
  }
  std::vector<EvalToken> tokens, rpn;
  if (!ETE(scanned, tokens, error) || Eval_ToRPN(tokens, rpn, error) != 0) return nullptr;
  const long double stand_in = Eval_DecimalValue(kStandIn);
  EvalCounterFormulaPtr compiled(new EvalCounterFormula);
  compiled->angle_mode = angle_mode;
  for (std::size_t i = 0; i < rpn.size(); ++i)
    if (rpn[i].kind == EvalTok::Number && rpn[i].value == stand_in) compiled->slots.push_back(i);
  if (compiled->slots.size() != marks) return nullptr;
  Eval_FoldConstants(rpn, angle_mode, compiled->rpn, &compiled->slots);
  return compiled;
}

std::string Eval_RunCounterFormula(EvalCounterFormula& formula, std::uint32_t counter) {
  // The digits' value: every whole number below 2^64 is exact.
  for (const std::size_t slot : formula.slots) formula.rpn[slot].value = static_cast<long double>(counter);
  return Eval_RunToText(formula.rpn, formula.angle_mode);
}
