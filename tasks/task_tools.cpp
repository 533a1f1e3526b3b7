// The TaskTools dispatcher, the run handlers, the scripts they build and the
// group's tool definitions.
#include "tasks/task_tools.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "json/split.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_states_json.h"
#include "server/util/text_util.h"
#include "server/util/utl_params.h"
#include "tasks/admission.h"
#include "tasks/execution.h"
#include "tasks/jobs.h"
#include "tasks/recipes.h"
#include "tasks/validator.h"

namespace {

constexpr std::u16string_view kArgs = u"params.arguments.";

// Prefixes the argument path, so Arg(u"timeout_ms") gives "params.arguments.timeout_ms".
std::u16string Arg(std::u16string_view name) { return std::u16string(kArgs) + std::u16string(name); }

// Whether a text would break out of its script line.
bool BreaksScriptLine(std::string_view text) { return text.find_first_of("\r\n|") != std::string_view::npos; }

// CR LF goes only between lines, none after the last, and an empty line makes a blank line: {"a",
// "", "b"} gives "a", CR LF, CR LF, "b".
std::string JoinCrLf(std::initializer_list<std::string_view> lines) {
  std::string out;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) out += "\r\n";
    first = false;
    out += line;
  }
  return out;
}

// Built on the first call and kept for the life of the process. The language runs a function-local
// static's initialisation once, even when first calls overlap.
const std::string& HelpText() {
  static const std::string text = JoinCrLf({
      "ERROR: Missing or invalid 'script_code' argument.",
      "",
      "The 'script_code' parameter is required and MUST be an array of strings, where each string is one line "
      "of the script.",
      "",
      "SOLUTION: Please provide the 'script_code' argument. Here is a valid SYNCHRONOUS example:",
      "",
      "```json",
      "{",
      "  \"tool_name\": \"task_execute\",",
      "  \"arguments\": {",
      "    \"wait_for_result\": true,",
      "    \"script_code\": [",
      "      \"VAR.$$MSG=Success!\",",
      "      \"MCP.ReturnResult|$$MSG\"",
      "    ]",
      "  }",
      "}",
      "```",
  });
  return text;
}


// A JSON String argument as UTF-8; "" for any other type.
std::string StringArg(std::int32_t request_doc, std::u16string_view name) {
  // The type is checked first, so a number, boolean or object given under that name yields ""
  // rather than its text.
  if (W_JSON_GetTypeByPath(request_doc, Arg(name)) != kJsonString) return {};
  return INT_WstrToUtf8(W_JSON_GetStringByPath(request_doc, Arg(name)));
}

// Every line end of the text as CR LF (CR LF, lone CR and lone LF alike).
std::string CrLfLines(std::string_view text) {
  // A CR directly followed by LF counts as one line end, and any other CR or LF counts alone. So
  // "a", CR LF, "b", CR, "c", LF, CR, "d" gives a, b and c each followed by CR LF, then one more
  // CR LF before d.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// Pads to at least two digits: 3 gives "03", 12 gives "12" and 100 gives "100".
std::string TwoDigits(std::size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// ---- Definitions ----

constexpr McpParamSpec kRunCodeParams[] = {
    {"script_code", "array", true, "An array of strings, where each string is a single line of the VRK script."},
    {"timeout_ms", "integer", false, "Optional. Maximum execution time in milliseconds."},
};
// task_name takes a recipe name or a path; INT_ResolveTaskScript tells them apart by a slash, a
// backslash or a leading '?'.
constexpr McpParamSpec kRunScriptParams[] = {
    {"task_name", "string", true, "The name of the recipe or the full path to the .vrx script file."},
    {"timeout_ms", "integer", false, "Optional. Maximum execution time in milliseconds."},
};
// job_id is declared required, though the check handler given none checks the only job when
// exactly one exists.
constexpr McpParamSpec kCheckResultParams[] = {
    {"job_id", "integer", true, "The job_id returned by a previous async call."},
};

// The sync and async specs of each kind share one parameter list, and the dispatcher routes both
// to one handler with a different sync flag.
constexpr McpToolSpec kRunCodeSync = {
    "TaskTools::RunCodeSync", "Execute Code Synchronously",
    "Executes raw VRK script code and waits for it to finish, returning the final result directly.",
    kRunCodeParams};
constexpr McpToolSpec kRunCodeAsync = {
    "TaskTools::RunCodeAsync", "Execute Code Asynchronously",
    "Executes raw VRK script code and returns a 'job_id' immediately. Use 'task_check_result' to get the final "
    "result.",
    kRunCodeParams};
constexpr McpToolSpec kRunScriptSync = {
    "TaskTools::RunScriptSync", "Run Script Synchronously",
    "Runs a pre-defined script from a recipe or file path and waits for it to finish, returning the final result "
    "directly.",
    kRunScriptParams};
constexpr McpToolSpec kRunScriptAsync = {
    "TaskTools::RunScriptAsync", "Run Script Asynchronously",
    "Runs a pre-defined script from a recipe or file path and returns a 'job_id' immediately. Use "
    "'task_check_result' to get the final result.",
    kRunScriptParams};
constexpr McpToolSpec kCheckResult = {
    "TaskTools::CheckResult", "Check Task Result",
    "Checks the status of a script that was started asynchronously via 'TaskTools::RunCodeAsync' or "
    "'TaskTools::RunScriptAsync'.",
    kCheckResultParams};

}  // namespace

// The function part is compared with the lower-case names exactly as written. Sync and async of a
// kind go to one handler with sync 1 or 0, and any other part gets an UNKNOWN_FUNCTION error
// naming it.
std::int32_t FM_Task_Dispatcher(std::int32_t request_doc) {
  const std::string part = INT_GetToolFunctionPart(request_doc);
  if (part == "runcodesync") return TaskTools_RunCodeSync(request_doc, 1);
  if (part == "runcodeasync") return TaskTools_RunCodeSync(request_doc, 0);
  if (part == "runscriptsync") return TaskTools_RunScriptSync(request_doc, 1);
  if (part == "runscriptasync") return TaskTools_RunScriptSync(request_doc, 0);
  if (part == "checkresult") return TaskTools_CheckResult(request_doc);
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"The function '" + INT_Utf8ToWstr(part) +
                                                     u"' is not a valid function in the 'TaskTools' category.");
}

// Returns false for handle 0, an empty path, a value that is not an array, or an empty array. Each
// element is read through W_JSON_GetValueAsString by its indexed path, such as
// "params.arguments.script_code[0]" for the first.
bool INT_JsonStringArrayToList(std::int32_t doc, std::u16string_view path, std::vector<std::u16string>& items) {
  items.clear();
  if (doc == 0 || path.empty() || W_JSON_GetTypeByPath(doc, path) != kJsonArray) return false;
  const std::int32_t n = W_JSON_GetArraySizeByPath(doc, path);
  for (std::int32_t i = 0; i < n; ++i)
    items.push_back(W_JSON_GetValueAsString(doc, std::u16string(path) + u"[" + INT_PlainNumberW(i) + u"]"));
  return !items.empty();
}

// The array form wins: each element loses its trailing CR and LF characters and gets one CR LF, so
// ["a", "b" plus LF] gives "a" and "b" each ended by CR LF. Only when that yields nothing are the
// string arguments script_code, script and Run tried, in that order. The first non-empty one is
// taken with its line ends made CR LF.
std::int32_t INT_GetScriptCodeParam(std::int32_t request_doc, std::string& script) {
  script.clear();
  std::vector<std::u16string> lines;
  if (INT_JsonStringArrayToList(request_doc, Arg(u"script_code"), lines)) {
    for (const std::u16string& line : lines) {
      std::string text = INT_WstrToUtf8(line);
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
      script += text + "\r\n";
    }
  }
  if (script.empty()) {
    for (std::u16string_view name : {u"script_code", u"script", u"Run"}) {
      const std::string text = StringArg(request_doc, name);
      if (!text.empty()) {
        script = CrLfLines(text);
        break;
      }
    }
  }
  return TextTrimBlanks(script).empty() ? 0 : 1;
}

// The FAILED answer for a script that names a tool: it names the tool and shows a tools/call
// request for it instead.
std::int32_t INT_BuildToolInScriptError(std::string_view tool_name) {
  const std::string name(tool_name);
  const std::string text = JoinCrLf({
      "ERROR: Architectural Mismatch. The command '" + name +
          "' is a high-level 'Tool' and cannot be run inside a script with 'Run.CodeSync'.",
      "",
      "SOLUTION: To execute this function, you must call it directly as a tool.",
      "",
      "Correct Example:",
      "```json",
      "{",
      "  \"method\": \"tools/call\",",
      "  \"params\": {",
      "    \"name\": \"" + name + "\",",
      "    \"arguments\": {",
      "      \"...\"",
      "    }",
      "  }",
      "}",
      "```",
  });
  return UTL_BuildClientResponse(u"FAILED", INT_Utf8ToWstr(text));
}

// Steps run in order. No script gives the help text, and a tool name found in the script gives the
// mismatch error before anything runs. The timeout, defaulting to MCP_GetScriptExecTimeout, is
// then held within kRunCodeMinTimeoutMs and kRunCodeMaxTimeoutMs, while the sync fallback wait is
// taken as given.
std::int32_t TaskTools_RunCodeSync(std::int32_t request_doc, std::int32_t sync) {
  std::string script;
  if (INT_GetScriptCodeParam(request_doc, script) == 0)
    return UTL_BuildClientResponse(u"FAILED", INT_Utf8ToWstr(HelpText()));
  std::string tool;
  if (INT_FindToolNameInText(script, tool) == 1) return INT_BuildToolInScriptError(tool);
  const std::int32_t timeout =
      std::clamp(UTL_GetParamLong(request_doc, Arg(u"timeout_ms"), MCP_GetScriptExecTimeout()),
                 kRunCodeMinTimeoutMs, kRunCodeMaxTimeoutMs);
  const std::int32_t wait = UTL_GetParamLong(request_doc, Arg(u"sync_fallback_ms"), MCP_GetSyncWaitTimeout());
  return ExecuteAndManageScript(script, sync, timeout, wait);
}

// Unlike the code runners, this handler passes timeout_ms on without clamping. A refused value is
// reported before the empty-script check because the path builder returns "" when it refuses.
// Recipe scripts get their placeholders filled only after a recipe is found.
std::int32_t TaskTools_RunScriptSync(std::int32_t request_doc, std::int32_t sync) {
  const std::string task(TextTrimBlanks(StringArg(request_doc, u"task_name")));
  if (task.empty()) return MCP_BuildErrorResult(u"FAILED", u"Error: Missing required argument 'task_name'.");
  bool is_recipe = false;
  McpUserRecipe recipe;
  std::string refused;
  std::string script = INT_ResolveTaskScript(request_doc, task, is_recipe, recipe, refused);
  if (!refused.empty()) return INT_BuildUnsafeArgumentError(refused);
  if (script.empty())
    return MCP_BuildErrorResult(u"FAILED",
                                u"Error: Could not find script or recipe named '" + INT_Utf8ToWstr(task) + u"'.");
  if (is_recipe && !InjectParameters(script, recipe, request_doc, refused))
    return INT_BuildUnsafeArgumentError(refused);
  const std::int32_t timeout = UTL_GetParamLong(request_doc, Arg(u"timeout_ms"), MCP_GetScriptExecTimeout());
  const std::int32_t wait = UTL_GetParamLong(request_doc, Arg(u"sync_fallback_ms"), MCP_GetSyncWaitTimeout());
  return ExecuteAndManageScript(script, sync, timeout, wait);
}

// A slash, backslash or leading '?' makes the name a path and builds the file-running script. Any
// other name is looked up as a recipe without regard to letter case, returning its script with
// placeholders still in it, or "" when none matches.
std::string INT_ResolveTaskScript(std::int32_t request_doc, std::string_view task_name, bool& is_recipe,
                                  McpUserRecipe& recipe, std::string& refused) {
  is_recipe = false;
  recipe = McpUserRecipe{};
  refused.clear();
  if (task_name.find_first_of("\\/") != std::string_view::npos || task_name.starts_with("?"))
    return INT_BuildRunScriptByPath(request_doc, task_name, refused);
  if (!INT_FindRecipeByName(task_name, recipe)) return {};
  is_recipe = true;
  return recipe.script_code;
}

std::string INT_BuildRunScriptByPath(std::int32_t request_doc, std::string_view path, std::string& refused) {
  refused.clear();
  // The path and every parameter value go into script lines, so any CR, LF or '|' in them refuses
  // the whole build. refused then names "task_name", or "parameters." plus the key.
  if (BreaksScriptLine(path)) {
    refused = "task_name";
    return {};
  }
  std::string script;
  const std::u16string params = Arg(u"parameters");
  // Each key of a parameters object becomes a variable numbered by its position in the list
  // W_JSON_ObjectGetKeys gives: {"a": "x", "b": "y"} gives "VAR.$$P01=x" and "VAR.$$P02=y". A
  // blank key leaves its number unused.
  if (W_JSON_GetTypeByPath(request_doc, params) == kJsonObject) {
    std::vector<std::string> names;
    INT_SplitByString_S(INT_WstrToUtf8(W_JSON_ObjectGetKeys(request_doc, params)), ",", names);
    for (std::size_t i = 1; i < names.size(); ++i) {
      const std::string_view name = TextTrimBlanks(names[i]);
      if (name.empty()) continue;
      const std::string value =
          INT_WstrToUtf8(W_JSON_GetValueAsString(request_doc, params + u"." + INT_Utf8ToWstr(name)));
      if (BreaksScriptLine(value)) {
        refused = "parameters." + std::string(name);
        return {};
      }
      script += "VAR.$$P" + TwoDigits(i) + "=" + value + "\r\n";
    }
  }
  // The rest of the script sets $$FIL to the path and branches on it. One branch hands back
  // kTaskEndMarker followed by "#LPI#" through MCP_ReturnResult, the other a "File not found" text
  // with the path.
  const std::string p(path);
  script += "VAR.$$FIL=" + p + "\r\n";
  script += "IEF.$$FIL\r\n";
  script += "  JNF.$$FIL\r\n";
  script += "  HTP.MCP_ReturnResult|" + std::string(kTaskEndMarker) + "#LPI#\r\n";
  script += "ELS.\r\n";
  script += "  VAR.$$ERR=File not found: " + p + "\r\n";
  script += "  HTP.MCP_ReturnResult|$$ERR\r\n";
  script += "EIF.\r\n";
  return script;
}

// task_name is always taken as a path here, never as a recipe, and wait_for_result picks the mode,
// defaulting to false.
std::int32_t HandleTaskRun(std::int32_t request_doc) {
  const std::string task(TextTrimBlanks(StringArg(request_doc, u"task_name")));
  if (task.empty()) return MCP_BuildErrorResult(u"FAILED", u"Error: Missing required argument 'task_name'.");
  MCP_Log(3, "HandleTaskRun: Processing as a file path: '" + INT_WstrToAnsi(INT_Utf8ToWstr(task)) + "'.");
  std::string refused;
  const std::string script = INT_BuildRunScriptByPath(request_doc, task, refused);
  if (!refused.empty()) return INT_BuildUnsafeArgumentError(refused);
  const std::int32_t sync = UTL_GetParamBool(request_doc, Arg(u"wait_for_result"), 0);
  const std::int32_t timeout = UTL_GetParamLong(request_doc, Arg(u"timeout_ms"), MCP_GetScriptExecTimeout());
  const std::int32_t wait = UTL_GetParamLong(request_doc, Arg(u"sync_fallback_ms"), MCP_GetSyncWaitTimeout());
  const std::int32_t answer = ExecuteAndManageScript(script, sync, timeout, wait);
  // Only an async answer with status PENDING and a numeric job_id is rewritten; every other
  // answer, errors included, goes back unchanged.
  if (sync || answer == 0 || W_JSON_GetStringByPath(answer, u"status") != u"PENDING" ||
      W_JSON_GetTypeByPath(answer, u"job_id") != kJsonNumber)
    return answer;
  // The job id is read as text and turned back into a number for the new document.
  const double job_id = std::stod(INT_WstrToUtf8(W_JSON_GetNumberByPath(answer, u"job_id")));
  const std::vector<std::string> lines = INT_CutScriptLines(script);
  // The guidance depends on whether INT_IsQuickScript judges the built script's lines quick.
  const std::u16string guidance =
      INT_IsQuickScript(lines)
          ? u"This script appears to be a quick, non-blocking task. For faster results, you can call 'task_run' "
            u"again with the 'wait_for_result' parameter set to true. For now, use 'task_check_result' with this "
            u"job_id to get the result."
          : u"The script has been started asynchronously. To get the result, you MUST make a new call to the "
            u"'task_check_result' tool and provide this 'job_id'.";
  // The new document is made before the old answer is freed, so a failed parse still returns the
  // original answer. On success the reply holds only status, job_id and guidance.
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc == 0) return answer;
  W_JSON_FreeHandle(answer);
  W_JSON_ObjectSetStringByPath(doc, u"status", u"PENDING");
  W_JSON_ObjectSetNumberByPath(doc, u"job_id", job_id);
  W_JSON_ObjectSetStringByPath(doc, u"guidance", guidance);
  return doc;
}

void INT_HandleInitializedNotification(std::int32_t /*request_doc*/) {
  // Takes no action; the log line appears only when the log level is above 2.
  if (MCP_GetLogLevel() > 2) MCP_Log(3, "Received 'notifications/initialized', no action taken.");
}

void INT_DefineTool_TaskTools_RunCodeSync(std::int32_t& tool_count) { INT_DefineTool(kRunCodeSync, tool_count); }
void INT_DefineTool_TaskTools_RunCodeAsync(std::int32_t& tool_count) { INT_DefineTool(kRunCodeAsync, tool_count); }
void INT_DefineTool_TaskTools_RunScriptSync(std::int32_t& tool_count) { INT_DefineTool(kRunScriptSync, tool_count); }
void INT_DefineTool_TaskTools_RunScriptAsync(std::int32_t& tool_count) {
  INT_DefineTool(kRunScriptAsync, tool_count);
}
void INT_DefineTool_TaskTools_CheckResult(std::int32_t& tool_count) { INT_DefineTool(kCheckResult, tool_count); }

// Defines the five TaskTools specs in this order, each call receiving tool_count by reference.
void INT_RegisterTaskToolDefinitions(std::int32_t& tool_count) {
  INT_DefineTool_TaskTools_RunCodeSync(tool_count);
  INT_DefineTool_TaskTools_RunCodeAsync(tool_count);
  INT_DefineTool_TaskTools_RunScriptSync(tool_count);
  INT_DefineTool_TaskTools_RunScriptAsync(tool_count);
  INT_DefineTool_TaskTools_CheckResult(tool_count);
}

// The group entry pairs the name TaskTools with its dispatcher and its definition function.
MCP_ToolGroup TSK_TaskToolsGroup() { return {"TaskTools", FM_Task_Dispatcher, INT_RegisterTaskToolDefinitions}; }
