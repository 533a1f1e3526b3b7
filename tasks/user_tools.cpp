// The UserTools dispatcher: a recipe called as a tool runs as a synchronous
// job with its placeholders filled; a script with syntax errors is answered
// with the validation report and never queued.
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/router.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_states_json.h"
#include "tasks/execution.h"
#include "tasks/jobs.h"
#include "tasks/recipes.h"
#include "tasks/validator.h"

std::int32_t FM_User_Dispatcher(std::int32_t request_doc) {
  // The recipe is the one the name resolves to, the tool whose state was
  // judged; a name that resolves to none runs nothing.
  const std::string name = INT_GetToolNameParam(request_doc);
  INT_ToolTarget tool;
  if (!INT_ResolveToolName(INT_Utf8ToWstr(name), tool)) return 0;
  const std::size_t sep = name.find("::");
  const std::string part = sep == std::string::npos ? name : name.substr(sep + 2);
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
