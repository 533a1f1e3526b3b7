// The MathTools category: ResolveFormula, LoopCalc, SmartSequence,
// RootFinder, Optimizer, Integrate and MonteCarlo over the formula
// evaluator. The program's entry puts the group into the server's group
// table; the data tools reach LoopCalc and its description from here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "server/core/groups.h"
#include "server/tools/tool_directory.h"

// (request document) -> tool result document. The handler is picked by the
// lower-cased function part of "params.name"; an unknown part answers the
// tool error object UNKNOWN_FUNCTION.
std::int32_t FM_Math_Dispatcher(std::int32_t request);

// The seven definitions in their order.
void INT_RegisterTools_MathTools(std::int32_t& tool_count);

// The group-table entry of the category.
MCP_ToolGroup MTH_MathToolsGroup();

// MEM's view of the memory store: the group table's recall once the server
// is initialised, else nothing.
std::u16string MTH_RecallForEval(std::u16string_view key);

// The handlers, each (request document) -> tool result document.
std::int32_t FM_Math_ResolveFormula(std::int32_t request);
std::int32_t FM_Math_LoopCalc(std::int32_t request);
std::int32_t FM_Math_SmartSequence(std::int32_t request);
std::int32_t FM_Math_RootFinder(std::int32_t request);
std::int32_t FM_Math_Optimizer(std::int32_t request);
std::int32_t FM_Math_Integrate(std::int32_t request);
std::int32_t FM_Math_MonteCarlo(std::int32_t request);

// Test seam: SmartSequence's arrays for a target index plus iterations of
// exactly `size` cannot be had, as if memory had run out (0: none).
void INT_SetSequenceAllocFailure(std::int64_t size);

// Bounds of the tools' loops.
constexpr std::int64_t kLoopCalcMaxRows = 10000;
constexpr std::int32_t kIntegrateMaxIntervals = 100000;
constexpr std::int32_t kMonteCarloMaxTrials = 100000;
constexpr std::int32_t kSequenceMaxSize = 1000000;  // target index + iterations
constexpr std::int32_t kSearchMaxIterations = 100;   // bisection and golden section
// The characters of formula text one call may hand to the evaluator in all
// (formula length times evaluations), and the size of a LoopCalc table.
constexpr std::int64_t kMathMaxWork = 100000000;
constexpr std::size_t kLoopCalcMaxText = 8 * 1024 * 1024;

// The LoopCalc description, also the data tools' LoopCalc description.
std::string INT_LoopCalcDescription();
// The LoopCalc parameters, also the data tools' LoopCalc parameters.
std::span<const McpParamSpec> INT_LoopCalcParams();
std::string INT_MathAnalysisFeaturesText();
