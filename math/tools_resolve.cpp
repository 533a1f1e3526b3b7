// MathTools::ResolveFormula: formulas typed by a client, one per line,
// answered as a structured text (modern clients, first formula only) or as
// one result line per formula (legacy clients).
#include <vector>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/split.h"
#include "math/evaluator.h"
#include "math/formula.h"
#include "math/math_tools.h"
#include "math/tools_internal.h"
#include "server/http/sessions.h"

namespace {

// One formula line evaluated: the hints and the correction block that stand
// before its result, and the evaluator's result text.
struct LineResult {
  std::string prefix;
  std::string result;
};

// Hints are gathered on the line as typed, before INT_ApplyFormulaCompat rewrites it; a correction
// block is added only when the rewrite left notes, and the rewritten text is what gets evaluated.
LineResult EvalLine(std::string_view line, std::int32_t angle_mode) {
  LineResult out;
  std::string notes;
  INT_MathUsageHints(out.prefix, line, INT_HasModPrecedenceRisk(line), 0);
  const std::string rewritten = INT_ApplyFormulaCompat(line, notes);
  if (!notes.empty()) out.prefix += "**Syntax Corrections Applied:**\r\n" + notes + "\r\n";
  out.result = Eval(rewritten, angle_mode);
  return out;
}

// The lines that are not blank, trimmed.
std::vector<std::string_view> FormulaLines(const std::vector<std::string>& pieces) {
  std::vector<std::string_view> lines;
  // Pieces are read from index 1 on; index 0 is not taken as a line.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string_view line = TextTrimBlanks(pieces[i]);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A structured answer of the first formula only.
std::int32_t Modern(const std::vector<std::string_view>& lines, std::int32_t angle_mode) {
  if (lines.empty()) return MTH_Answer("COMPLETED", "Error: No formula provided");
  const LineResult r = EvalLine(lines.front(), angle_mode);
  std::string text = INT_DisplayText(r.result);
  // Drops the final period of this one message, leaving "Error: Internal evaluation error".
  if (text == "Error: Internal evaluation error.") text.pop_back();
  // Without hints or corrections the display text stands alone; with them it follows the prefix
  // after "Result: ".
  if (!r.prefix.empty()) text = r.prefix + "Result: " + text;
  return MTH_Answer("COMPLETED", text);
}

// One result line per formula.
std::int32_t Legacy(const std::vector<std::string_view>& lines, std::int32_t angle_mode) {
  std::string out;
  for (const std::string_view line : lines) {
    const LineResult r = EvalLine(line, angle_mode);
    const std::string_view head = std::string_view(r.result).substr(0, 4);
    std::string row = "formula: " + std::string(line);
    long double value = 0;
    // A numeric result is reformatted; otherwise RES: and ERR: payloads are shown after their
    // four-character tag, and anything else is reported as malformed.
    if (Eval_ResultValue(r.result, value)) row += ", result: " + Eval_NumberText(value);
    else if (head == "RES:") row += ", result: " + r.result.substr(4);
    else if (head == "ERR:") row += ", error: " + r.result.substr(4);
    else row += ", error: Internal evaluator error: Malformed result.";
    // Rows are joined with CRLF and each row's own hints come before it; with no lines the answer
    // is empty.
    if (!out.empty()) out += "\r\n";
    out += r.prefix + row;
  }
  MCP_Log(3, "FM_Math_ResolveFormula_Legacy: Result payload length " + std::to_string(out.size()));
  return MTH_Answer("COMPLETED", out);
}

}  // namespace

std::int32_t FM_Math_ResolveFormula(std::int32_t request) {
  std::string formula = MTH_ArgString(request, "formula");
  // Falls back to expression and then input only when the earlier argument is empty; a blank but
  // non-empty formula does not fall back and is rejected below.
  if (formula.empty()) formula = MTH_ArgString(request, "expression");
  if (formula.empty()) formula = MTH_ArgString(request, "input");
  if (TextTrimBlanks(formula).empty()) {
    MCP_Log(1, "FM_Math_ResolveFormula: FAILED - Missing 'formula' parameter after checking 'formula', "
               "'expression', 'input'.");
    return MTH_Answer("ERROR", "The required 'formula' parameter was not provided.");
  }
  const std::string options = MTH_ArgString(request, "options");
  const std::int32_t angle_mode = options.find('#') != std::string::npos ? kEvalDegrees : kEvalRadians;
  MCP_Log(3, "FM_Math_ResolveFormula: Formula '" + formula + "', options '" + options +
                 "', Degree flag: " + std::to_string(angle_mode));
  std::string text;
  // CRLF and lone CR both become LF, so "1+1\r\n2*3\r4" splits into three lines.
  for (std::size_t i = 0; i < formula.size(); ++i) {
    if (formula[i] == '\r') {
      text += '\n';
      if (i + 1 < formula.size() && formula[i + 1] == '\n') ++i;
    } else {
      text += formula[i];
    }
  }
  std::vector<std::string> pieces;
  INT_SplitByAnyChar_S(text, "\n", pieces);
  const std::vector<std::string_view> lines = FormulaLines(pieces);
  const std::int32_t level = MCP_GetCompatLevel();
  MCP_Log(3, "FM_Math_ResolveFormula: " + std::to_string(lines.size()) + " formula line(s), compatibility level " +
                 std::to_string(level));
  // Compatibility level 1 answers only the first line; any other level answers every line.
  return level == 1 ? Modern(lines, angle_mode) : Legacy(lines, angle_mode);
}
