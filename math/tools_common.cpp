// Argument readers and answers of the MathTools handlers.
#include "json/encoding.h"
#include "json/json.h"
#include "math/math_tools.h"
#include "math/tools_internal.h"
#include "server/rpc/tool_results.h"

namespace {

std::string ArgPath(std::string_view name) { return "params.arguments." + std::string(name); }

}  // namespace

std::string MTH_ArgString(std::int32_t request, std::string_view name) {
  std::string out;
  std::int32_t error = 0;
  // On a read error the result is empty, the same as an absent argument.
  JSON_ExtractString(request, ArgPath(name), out, 0, 0, 0, 0, 0, 1, ",", error);
  return error == 0 ? out : std::string();
}

bool MTH_ArgLong(std::int32_t request, std::string_view name, std::int32_t def, std::int32_t& value) {
  std::int32_t error = 0;
  const bool ok = JSON_ExtractLong(request, ArgPath(name), value, 0, 0, 2147483647, 0, 0, 0, 1, def, error) != 0;
  // The default is written back on failure, so callers may ignore the result, as LoopCalc does for
  // step_value.
  if (!ok) value = def;
  return ok;
}

double MTH_ArgDouble(std::int32_t request, std::string_view name, double def) {
  double value = def;
  std::int32_t error = 0;
  JSON_ExtractDouble(request, ArgPath(name), value, 0, 0, 0, 0, 0, 0, 0, def, error);
  return error == 0 ? value : def;
}

std::int32_t MTH_Answer(std::string_view status, std::string_view text) {
  return UTL_BuildClientResponse(INT_Utf8ToWstr(status), INT_Utf8ToWstr(text));
}

std::int32_t MTH_Failure(std::string_view kind, std::string_view message) {
  return MCP_BuildErrorResult(INT_Utf8ToWstr(kind), INT_Utf8ToWstr(message));
}

std::string MTH_WorkRefusal(std::size_t formula_length, std::int64_t steps) {
  // Example: a 1000-character formula over 100000 rows is exactly 10^8 and passes; one more row is
  // refused.
  if (static_cast<std::int64_t>(formula_length) * steps <= kMathMaxWork) return {};
  return "The formula is too long for " + std::to_string(steps) + " evaluations (at most " +
         std::to_string(kMathMaxWork) + " characters of formula text per call).";
}
