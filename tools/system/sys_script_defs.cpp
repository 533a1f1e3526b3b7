// The definitions of the two script tools of SystemTools, which come third
// and fourth in the group.
#include "server/tools/tool_directory.h"
#include "tools/system/system_tools.h"

namespace {

constexpr McpParamSpec kPowerShellParams[] = {
    {"script_content", "string", true, "The PowerShell code to execute."},
    {"timeout_ms", "integer", false, "Max execution time in milliseconds. Default 60000 (60s)."},
};

constexpr McpParamSpec kBatchParams[] = {
    {"script_content", "string", true, "The Batch script code to execute. Multiline scripts are supported."},
    {"timeout_ms", "integer", false,
     "Optional execution timeout in milliseconds. Default is 60000 (60 seconds). If the script runs longer, it "
     "will be terminated."},
};

constexpr McpToolSpec kPowerShell = {
    "SystemTools::RunPowerShell", "Run PowerShell Script (Safe)",
    "Executes a PowerShell script via a temporary file. Captures Output and Error streams. "
    "Features a safety timeout to prevent freezing (default 60s). The script runs hidden.",
    kPowerShellParams};

constexpr McpToolSpec kBatch = {
    "SystemTools::RunBatchFile", "Run Batch Script",
    "Executes a Windows Batch script (.bat/.cmd) by saving content to a temporary file. "
    "Captures StdOut and StdErr. Supports standard batch logic (GOTO, IF, FOR, etc.). "
    "WARNING: This is a BLOCKING operation, but includes a safety timeout.",
    kBatchParams};

}  // namespace

void INT_DefineTool_SystemTools_RunPowerShell(std::int32_t& tool_count) { INT_DefineTool(kPowerShell, tool_count); }

void INT_DefineTool_SystemTools_RunBatchFile(std::int32_t& tool_count) { INT_DefineTool(kBatch, tool_count); }

void INT_RegisterTools_SystemScriptTools(std::int32_t& tool_count) {
  INT_DefineTool_SystemTools_RunPowerShell(tool_count);
  INT_DefineTool_SystemTools_RunBatchFile(tool_count);
}
