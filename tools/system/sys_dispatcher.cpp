// The SystemTools dispatcher: one fixed table from function key to handler.
#include <string_view>

#include "json/encoding.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_states_json.h"
#include "server/util/utl_params.h"
#include "tools/system/sys_handlers_internal.h"
#include "tools/system/system_tools.h"

namespace {

struct SystemRow {
  std::string_view key;
  std::int32_t (*handler)(std::int32_t request);
};

constexpr SystemRow kSystemRows[] = {
    {"getenvironmentvariable", FM_System_GetEnvironmentVariable},
    {"executecommand", FM_System_ExecuteCommand},
    {"runpowershell", FM_System_RunPowerShell},
    {"runbatchfile", FM_System_RunBatchFile},
    {"listprocesses", FM_System_ListProcesses},
    {"listservices", FM_System_ListServices},
    {"startservice", FM_System_StartService},
    {"stopservice", FM_System_StopService},
    {"restartservice", FM_System_RestartService},
    {"getservicedetails", FM_System_GetServiceDetails},
    {"identifysvchostservice", FM_System_IdentifySvchostService},
    {"identifyconhostparent", FM_System_IdentifyConhostParent},
    {"listregistrysubkeys", FM_System_ListRegistryKeys},
    {"listregistryvalues", FM_System_ListRegistryValues},
    {"createregistrykey", FM_System_CreateRegistryKey},
    {"deleteregistryvalue", FM_System_DeleteRegistryValue},
    {"deleteregistrykey", FM_System_DeleteRegistryKey},
    {"writeregistryvalue", FM_System_WriteRegistryValue},
};

std::int32_t UnknownFunction(std::string_view key) {
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"The function '" + INT_Utf8ToWstr(key) +
                                                     u"' is not a valid function in the 'SystemTools' category.");
}

}  // namespace

std::string SYS_DispatchKey(std::int32_t request) { return INT_GetToolFunctionPart(request); }

std::int32_t SYS_NotBuiltAnswer(std::int32_t request) { return UnknownFunction(SYS_DispatchKey(request)); }

std::int32_t FM_System_Dispatcher(std::int32_t request) {
  const std::string key = SYS_DispatchKey(request);
  for (const SystemRow& row : kSystemRows) {
    if (row.key == key) return row.handler(request);
  }
  return UnknownFunction(key);
}

MCP_ToolGroup SYS_SystemToolsGroup() {
  return {"SystemTools", FM_System_Dispatcher, INT_RegisterTools_SystemScriptTools};
}
