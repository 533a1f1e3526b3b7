// The system tools: the FileTools and SystemTools categories. The program's
// entry puts the two dispatchers, and the registrar of the SystemTools
// script tools, into the server's group table.
#pragma once

#include <cstdint>

#include "server/core/groups.h"

// The category dispatchers: (request document) -> tool result document.
// The handler is picked by the lower-cased function part of "params.name";
// an unknown part answers the tool error object UNKNOWN_FUNCTION.
std::int32_t FM_File_Dispatcher(std::int32_t request);
std::int32_t FM_System_Dispatcher(std::int32_t request);

// The two SystemTools definitions this group owns, RunPowerShell then
// RunBatchFile; the server's SystemTools registration calls this third and
// fourth in the group.
void INT_RegisterTools_SystemScriptTools(std::int32_t& tool_count);
void INT_DefineTool_SystemTools_RunPowerShell(std::int32_t& tool_count);
void INT_DefineTool_SystemTools_RunBatchFile(std::int32_t& tool_count);

// At start-up: removes the temporary files that writes of the registry store
// and the service table cut short by the end of the process left, logging
// each (the group table's remove_interrupted_writes).
void SYS_RemoveInterruptedWrites();

// The group-table entries of the two categories.
MCP_ToolGroup SYS_FileToolsGroup();
MCP_ToolGroup SYS_SystemToolsGroup();
