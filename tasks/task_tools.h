// TaskTools: the tool group through which clients run VRK scripts as jobs.
// RunCodeSync/RunCodeAsync run script text given in the call,
// RunScriptSync/RunScriptAsync a user recipe or a script file named by
// "task_name", and CheckResult reports a job's state or hands out its result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/groups.h"
#include "server/tools/user_recipes.h"

// The two bytes of the section sign (ANSI code page) stand raw before the
// marker, as the host expects them; 31 bytes in all.
inline constexpr std::string_view kTaskEndMarker = "\xA7\xA7MCP_TASK_ENDED_PROPERLY##PID:";

// Job time-out bounds of the RunCode tools.
inline constexpr std::int32_t kRunCodeMinTimeoutMs = 100;
inline constexpr std::int32_t kRunCodeMaxTimeoutMs = 600000;

std::int32_t FM_Task_Dispatcher(std::int32_t request_doc);
std::int32_t TaskTools_RunCodeSync(std::int32_t request_doc, std::int32_t sync);
std::int32_t TaskTools_RunScriptSync(std::int32_t request_doc, std::int32_t sync);
std::int32_t TaskTools_CheckResult(std::int32_t request_doc);
// The older task handler that runs a script file (nothing calls it).
std::int32_t HandleTaskRun(std::int32_t request_doc);

// The script of "script_code" (an array of lines, or one string), else of
// "script" or "Run"; 1 when it holds a non-blank character.
std::int32_t INT_GetScriptCodeParam(std::int32_t request_doc, std::string& script);
// The elements of the array at the path as texts (strings unchanged, numbers
// and booleans as JSON text, null as "null", containers empty); false when
// the path names no array with at least one element.
bool INT_JsonStringArrayToList(std::int32_t doc, std::u16string_view path, std::vector<std::u16string>& items);
std::int32_t INT_BuildToolInScriptError(std::string_view tool_name);

// The script of a task: a path (holds "\" or "/", or begins with "?") gives
// the run-file script; otherwise the first recipe of that name in any case.
// "" when neither. A path or parameter value that cannot stand in a script
// line leaves the script empty and names the argument in `refused`.
std::string INT_ResolveTaskScript(std::int32_t request_doc, std::string_view task_name, bool& is_recipe,
                                  McpUserRecipe& recipe, std::string& refused);
// The run-file script: one VAR.$$Pnn line per member of "parameters" (key
// order), then the lines that run the file when it exists and return the
// task end marker, or return "File not found: " + path.
std::string INT_BuildRunScriptByPath(std::int32_t request_doc, std::string_view path, std::string& refused);

// The job-state steps of CheckResult; the caller holds the job lock.
// `process_alive` is the caller's one reading of the running job's process
// (an ended one read again after the host's grace period); `close_pid`
// receives a timed-out process to close once the lock is left.
void INT_HandlePendingJobState(std::int32_t position, std::string& status, std::string& text);
void INT_HandleRunningJobState(std::int32_t position, bool process_alive, std::string& status, std::string& text,
                               std::int32_t& close_pid);

void INT_HandleInitializedNotification(std::int32_t request_doc);

// The five definitions, in the group's order, and the group's registrar.
void INT_DefineTool_TaskTools_RunCodeSync(std::int32_t& tool_count);
void INT_DefineTool_TaskTools_RunCodeAsync(std::int32_t& tool_count);
void INT_DefineTool_TaskTools_RunScriptSync(std::int32_t& tool_count);
void INT_DefineTool_TaskTools_RunScriptAsync(std::int32_t& tool_count);
void INT_DefineTool_TaskTools_CheckResult(std::int32_t& tool_count);
void INT_RegisterTaskToolDefinitions(std::int32_t& tool_count);

MCP_ToolGroup TSK_TaskToolsGroup();
