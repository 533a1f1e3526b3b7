// Formulas as the math tools and the data tools' loops hand them to the
// evaluator: one formula to display text, the compatibility rewrites, the
// usage hints, values put in for names, and the loop placeholders. Like the
// evaluator, this needs nothing above the JSON library. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The display text of one formula, evaluated after the compatibility
// rewrites: a number as number text, a text result as it is, a failure as
// "Error: " + message ("Error: Formula is empty." for a blank formula).
std::string INT_EvalFormula(std::string_view formula, std::int32_t angle_mode);

// The display text of an evaluator result text.
std::string INT_DisplayText(std::string_view result);

// Names the evaluator does not know rewritten to its own ("ceiling(" to
// "ceil(", "asin(" to "arcsin(", "%" to " mod ", ...); `notes` gets one line
// per rewrite that applied, joined by CR LF.
std::string INT_ApplyFormulaCompat(std::string_view formula, std::string& notes);

// Appends the markdown hint blocks a formula calls for: loop variables in a
// one-shot tool (only when loop_tool is 0), the precedence warning (when
// risk is not 0), modular arithmetic.
void INT_MathUsageHints(std::string& hints, std::string_view formula, std::int32_t risk, std::int32_t loop_tool);

// 1 when the formula mixes "+" or "-" with a modulo operator without
// parentheses around the sum ("A+B%C"), else 0.
std::int32_t INT_HasModPrecedenceRisk(std::string_view formula);

// The formula with every whole occurrence of the name (not inside a longer
// name, such as "x" in "exp") replaced by the value text; a negative value
// goes in parentheses so that "x^2" at -3 reads "(-3)^2".
std::string MTH_PutValue(std::string_view formula, std::string_view name, std::string_view value_text);
// A value text as it is put into a formula: negative ones in parentheses.
std::string MTH_ValueOperand(std::string_view value_text);

// Every "{i:" expression "}" group replaced by the display text of the
// expression, evaluated in radians after each `token` in it (default
// "#value") became the counter's number text; other groups stay. A "{"
// without a "}" gets "[[ERROR: UNCLOSED PLACEHOLDER]]" in front and ends the
// expansion.
std::string UTL_ExpandLoopPlaceholders(std::string_view text, long double counter, std::string_view token);
