// The UserTools dispatcher: a recipe called as a tool runs as a synchronous
// job with its placeholders filled; a script with syntax errors is answered
// with the validation report and never queued.
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_states_json.h"
#include "tasks/execution.h"
#include "tasks/jobs.h"
#include "tasks/recipes.h"
#include "tasks/validator.h"

std::int32_t FM_User_Dispatcher(std::int32_t request_doc) {
  const std::string name = INT_GetToolNameParam(request_doc);
  const std::size_t first = name.find("::");
  std::string part = name;
  if (first != std::string::npos) {
    const std::size_t next = name.find("::", first + 2);
    part = name.substr(first + 2, next == std::string::npos ? std::string::npos : next - first - 2);
  }
  McpUserRecipe recipe;
  if (!INT_FindRecipeByToolName(part, recipe) || recipe.script_code.empty()) return 0;
  std::string script = recipe.script_code;
  std::string refused;
  if (!InjectParameters(script, recipe, request_doc, refused)) return INT_BuildUnsafeArgumentError(refused);
  const std::string report = INT_ValidateScript(INT_CutScriptLines(script));
  if (report.find(kValidationErrorsMark) != std::string::npos) {
    const std::int32_t doc = W_JSON_ParseString(INT_Utf8ToWstr(report));
    if (doc != 0) return doc;
    return MCP_BuildErrorResult(u"FAILED", u"Script failed validation, and the report could not be parsed.");
  }
  return ExecuteAndManageScript(script, 1, MCP_GetScriptExecTimeout(), MCP_GetSyncWaitTimeout());
}

MCP_ToolGroup TSK_UserToolsGroup() { return {"UserTools", FM_User_Dispatcher, nullptr}; }
