// The MathTools definitions, their registrar and the category dispatcher.
#include <string_view>

#include "json/encoding.h"
#include "math/math_tools.h"
#include "server/core/mcp.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_states_json.h"

namespace {

// A macro so the same LoopCalc text serves its tool definition and INT_LoopCalcDescription.
#define VRK_LOOPCALC_DESCRIPTION                                                                                 \
  "Performs a mathematical calculation repeatedly over a specified range and returns the results in a table. " \
  "1. Use the placeholder **#loop** for the current loop counter. "                                              \
  "2. For recursion, use **#value** (or **#valueA**) for the last result, **#valueB** for the one before that, " \
  "up to **#valueZ**.\r\n"                                                                                        \
  "**IMPORTANT:** This tool uses a pure mathematical evaluator. "                                                \
  "It does **NOT** support conditional logic (IF, IIF) or ternary operators (?). "                             \
  "Use only standard mathematical operators and functions (ABS, MAX, MIN, etc)."

// Joined onto the ResolveFormula description by string-literal concatenation and also returned by
// INT_MathAnalysisFeaturesText, so both show identical text.
#define VRK_ANALYSIS_FEATURES                                                                               \
  " **Analysis Features:**\r\n"                                                                             \
  "1. **Cycle Detection:** Automatically detects repeating patterns (Pisano Periods) in recursive sequences.\r\n" \
  "2. **Safety Checks:** Warns about operator precedence errors (e.g. 'A+B%C').\r\n"                        \
  "3. **Context Awareness:** Provides specific mathematical hints (e.g. 'Mod 10 sequences have period 60')."

// By their values, entries read as name, type, required flag and description;
// FM_Math_ResolveFormula switches to degrees when options contains '#' anywhere.
constexpr McpParamSpec kResolveParams[] = {
    {"formula", "string", true, "The mathematical formula to resolve."},
    {"options", "string", false, "Optional. Use '#' for degree mode, default is Radians for trig functions."},
};

// Also returned by INT_LoopCalcParams, so a change here changes what that accessor hands out.
constexpr McpParamSpec kLoopParams[] = {
    {"formula", "string", true, "The formula. Use #loop, #value, #valueB...#valueZ."},
    {"start_value", "integer", true, "Start index for #loop."},
    {"end_value", "integer", true, "End index for #loop."},
    {"step_value", "integer", false, "Optional increment."},
    {"initial_values", "string", false,
     "Optional comma-separated list of start values. First value maps to #valueA, second to #valueB, etc."},
};

// The initial values are split on commas and their count, from 1 to 5, sets the order; the
// max_iterations default of 1000 matches FM_Math_SmartSequence.
constexpr McpParamSpec kSequenceParams[] = {
    {"formula", "string", true,
     "The recursive formula. Use #val(n-1), #val(n-2) for history terms. Example: '(#val(n-1) + #val(n-2)) MOD 10'"},
    {"initial_values", "string", true,
     "Comma-separated starting values in chronological order (e.g. '1, 2'). Last value is #val(n-1)."},
    {"target_index", "integer", true, "The Nth term you want to find (e.g. 100 or 1000)."},
    {"max_iterations", "integer", false,
     "Optional. Maximum steps to calculate before stopping (safety limit). Default 1000."},
};

// The precision default stated here is the same one FM_Math_RootFinder passes when the argument is
// absent.
constexpr McpParamSpec kRootParams[] = {
    {"formula", "string", true, "The equation to solve, written as an expression equal to zero (e.g. 'x^2 - 4')."},
    {"variable", "string", true, "The variable name to solve for (e.g. 'x')."},
    {"min_value", "number", true, "The lower bound of the search range."},
    {"max_value", "number", true, "The upper bound of the search range."},
    {"precision", "number", false, "Optional. The target accuracy (tolerance). Default is 0.00001."},
};

// The handler accepts mode in any letter case after trimming blanks; the 0.0001 precision default
// matches its code.
constexpr McpParamSpec kOptimizerParams[] = {
    {"formula", "string", true, "The mathematical function to optimize (e.g. '-4.9*t^2 + 20*t + 5')."},
    {"variable", "string", true, "The variable name to adjust (e.g. 't' or 'price')."},
    {"mode", "string", true, "Optimization goal: 'MIN' to minimize, 'MAX' to maximize."},
    {"min_value", "number", true, "Lower bound of the search range."},
    {"max_value", "number", true, "Upper bound of the search range."},
    {"precision", "number", false, "Target accuracy for the variable. Default 0.0001."},
};

// FM_Math_Integrate rounds odd counts up to the next even number and raises counts below 2 to 2.
constexpr McpParamSpec kIntegrateParams[] = {
    {"formula", "string", true, "The mathematical function to integrate (e.g. 'x^2' or 'sin(x)')."},
    {"variable", "string", true, "The integration variable (e.g. 'x')."},
    {"min_value", "number", true, "The lower limit of integration (a)."},
    {"max_value", "number", true, "The upper limit of integration (b)."},
    {"intervals", "integer", false,
     "Number of slices. Higher is more accurate. Must be even (auto-adjusted if odd). Default 100."},
};

// The handler raises trial counts below 10 to 10, and a given seed makes a repeated call produce
// the same run.
constexpr McpParamSpec kMonteCarloParams[] = {
    {"formula", "string", true, "The stochastic formula to simulate. Must use RND. Example: 'RND(20) + 5'."},
    {"trials", "integer", false,
     "Number of iterations to run. Default is 1000. Higher values increase accuracy but take longer."},
    {"condition", "string", false,
     "Optional check to calculate probability (e.g. '> 10', '<= 0', '= 5'). Returns the % of trials matching this."},
    {"seed", "integer", false,
     "Optional. Seed for the random numbers: the same seed repeats the same run. Default: a fresh random seed."},
};

// One definition per tool, each with its qualified name, title, description and parameter list;
// INT_RegisterTools_MathTools defines them in this order.
constexpr McpToolSpec kDefinitions[] = {
    {"MathTools::ResolveFormula", "Resolve Mathematical Formula",
     "Evaluates a mathematical expression and returns the result."
     " Supports +,-,*,/,^,MOD, trigonometric (SIN, COS, TAN, etc.) and hyperbolic functions, logarithms (LOG, LN),"
     " constants (PI, E), rounding and much more. \r\n"
     " Features include: ROUND(x,places),FIX(),FLOOR(),CEIL(),ISPRIME()."
     " Also ABS(),SGN(),RND(x),GCD(a,b),LCM(a,b), statistics (SUM, AVERAGE, MAX, MIN).\r\n"
     " It also has bitwise operations (BITAND, BITOR, SHL, SHR), and logical comparisons "
     "(=,!=,<>,>,<,>=,<=,AND,OR).\r\n" VRK_ANALYSIS_FEATURES,
     kResolveParams},
    {"MathTools::LoopCalc", "Batch Loop Formula Calculator", VRK_LOOPCALC_DESCRIPTION, kLoopParams},
    {"MathTools::SmartSequence", "Recursive Sequence Analyzer",
     "Calculates recursive sequences and automatically detects patterns (cycles) or convergence. "
     "Use this for modular arithmetic sequences (e.g. Fibonacci mod N) to find large Nth terms instantly. "
     "Use syntax '#val(n-1)' for the previous term, '#val(n-2)' for the term before that, etc.",
     kSequenceParams},
    {"MathTools::RootFinder", "Equation Solver (Root Finder)",
     "Finds the value of a variable (e.g. 'x') for which the formula equals zero. "
     "Uses the Bisection Method, so you must provide a range [min, max] where the function changes sign.",
     kRootParams},
    {"MathTools::Optimizer", "Function Optimizer (Min/Max Finder)",
     "Finds the input value (e.g. 'x') that minimizes or maximizes the formula. "
     "Uses Golden Section Search. Ideal for finding optimal prices, dimensions, or parameters.",
     kOptimizerParams},
    {"MathTools::Integrate", "Numerical Integration (Definite Integral)",
     "Calculates the definite integral of a function f(x) over the range [min, max]. "
     "Uses Simpson's Rule. Useful for calculating areas, probabilities (PDFs), or physics properties.",
     kIntegrateParams},
    {"MathTools::MonteCarlo", "Monte Carlo Simulation",
     "Runs a formula multiple times to determine the probability distribution of results. "
     "The formula MUST contain random functions (e.g. 'RND(100)' or 'RND()'). "
     "Returns statistics (Mean, Min, Max, StdDev) and success probability if a condition is provided.",
     kMonteCarloParams},
};

// A function key and the handler that serves requests for it.
struct Route {
  std::string_view key;
  std::int32_t (*handler)(std::int32_t request);
};

// Keys are lower-case function names; a tool added to kDefinitions also needs a route here, or
// calls to it end in UNKNOWN_FUNCTION.
constexpr Route kRoutes[] = {
    {"resolveformula", FM_Math_ResolveFormula}, {"loopcalc", FM_Math_LoopCalc},
    {"smartsequence", FM_Math_SmartSequence},   {"rootfinder", FM_Math_RootFinder},
    {"optimizer", FM_Math_Optimizer},           {"integrate", FM_Math_Integrate},
    {"montecarlo", FM_Math_MonteCarlo},
};

}  // namespace

// The accessors return the same macro and array text the definitions use, so both stay in step.
std::string INT_LoopCalcDescription() { return VRK_LOOPCALC_DESCRIPTION; }
std::span<const McpParamSpec> INT_LoopCalcParams() { return kLoopParams; }
std::string INT_MathAnalysisFeaturesText() { return VRK_ANALYSIS_FEATURES; }

// Passes each definition with the caller's counter to INT_DefineTool, in table order.
void INT_RegisterTools_MathTools(std::int32_t& tool_count) {
  for (const McpToolSpec& def : kDefinitions) INT_DefineTool(def, tool_count);
}

// Compares the request's function part with each key exactly and in table order; the first match
// handles the request.
std::int32_t FM_Math_Dispatcher(std::int32_t request) {
  const std::string fn = INT_GetToolFunctionPart(request);
  for (const Route& r : kRoutes)
    if (r.key == fn) return r.handler(request);
  // The unknown name is converted from UTF-8 and quoted into a UTF-16 error message.
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"The function '" + INT_Utf8ToWstr(fn) +
                                                     u"' is not a valid function in the 'MathTools' category.");
}

// Bundles the category name, its dispatcher and its registrar into one group.
MCP_ToolGroup MTH_MathToolsGroup() { return {"MathTools", FM_Math_Dispatcher, INT_RegisterTools_MathTools}; }

// Returns empty text when MCP is not initialised or no memory recall hook is set; otherwise it
// returns the hook's answer for key.
std::u16string MTH_RecallForEval(std::u16string_view key) {
  const MCP_GroupTable& groups = MCP_Groups();
  if (!MCP_IsInitialised() || !groups.memory_recall) return {};
  return groups.memory_recall(key);
}
