// The registration driver: every tool group adds its records in one fixed
// order, which is also the order of the tools/list text.
#include "server/tools/tool_registration.h"

#include "foundation/log.h"
#include "server/core/groups.h"
#include "server/tools/tool_defs_files.h"
#include "server/tools/tool_defs_funcmem.h"
#include "server/tools/tool_defs_memory.h"
#include "server/tools/tool_defs_system.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_directory_internal.h"
#include "server/util/text_util.h"

namespace {

void RunGroup(std::string_view category, std::int32_t& tool_count) {
  if (McpToolRegistrar registrar = INT_GroupRegistrar(category)) registrar(tool_count);
}

}  // namespace

McpToolRegistrar INT_GroupRegistrar(std::string_view category) {
  const MCP_GroupTable& table = MCP_Groups();
  for (std::size_t i = 0; i < table.group_count; ++i) {
    const MCP_ToolGroup& group = table.groups[i];
    if (group.category && category == group.category) return group.registrar;
  }
  return nullptr;
}

static void INT_RegisterTools_TaskTools(std::int32_t& tool_count) { RunGroup("TaskTools", tool_count); }

// Every group in the fixed order: Assistant, TaskTools, DataTools, TextTools,
// MathTools, MemoryTools, FunctionalMemoryTools, FileTools, ClipboardTools,
// WebTools, SystemTools, UserRecipes. A group whose registrar is not in the
// group table registers nothing. TaskTools' registrar adds its five records;
// SystemTools' adds RunPowerShell and RunBatchFile, which come third and
// fourth in that group.
static void INT_RunToolRegistration(std::int32_t& tool_count) {
  MCP_Log(2, "--- DIAGNOSTIC: START TOOL REGISTRATION with: " + SRV_SignBlank(tool_count));
  INT_RegisterTools_Assistant(tool_count);
  INT_RegisterTools_TaskTools(tool_count);
  RunGroup("DataTools", tool_count);
  RunGroup("TextTools", tool_count);
  RunGroup("MathTools", tool_count);
  INT_RegisterTools_MemoryTools(tool_count);
  INT_RegisterTools_FunctionalMemoryTools(tool_count);
  INT_RegisterTools_FileTools(tool_count);
  INT_RegisterTools_ClipboardTools(tool_count);
  RunGroup("WebTools", tool_count);
  INT_RegisterTools_SystemTools(tool_count);
  INT_RegisterTools_UserRecipes(tool_count);
  MCP_Log(2, "--- DIAGNOSTIC: END TOOL REGISTRATION with: " + SRV_SignBlank(tool_count));
}

void INT_RegisterAllTools() {
  std::int32_t tool_count = 0;
  INT_InitToolRegistrationState(tool_count);
  INT_RunToolRegistration(tool_count);
  INT_ApplySecurityFilter(tool_count);
  INT_FinalizeToolListArray(tool_count);
}
