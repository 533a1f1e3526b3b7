// The definitions of the SystemTools group. The group's two shell-script
// tools (RunPowerShell, RunBatchFile) are defined by the system-tools group
// itself and come in third and fourth place through its registrar.
#include "server/tools/tool_defs_system.h"

#include "server/tools/tool_directory.h"
#include "server/tools/tool_directory_internal.h"

namespace {

#define VRK_ROOT_KEY "The root registry key (e.g., HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER)."
#define VRK_VIEW \
  "Optional. The registry view to use (e.g., \"DEFAULT\", \"32BIT\", \"64BIT\"). Default is \"DEFAULT\"."

constexpr McpParamSpec kEnvParams[] = {
    {"variable_name", "string", true,
     "The name of the environment variable to retrieve (e.g., 'PATH', 'TEMP')."},
};

constexpr McpParamSpec kExecuteParams[] = {
    {"command", "string", true,
     "The full command line to execute (e.g., 'ping.exe -n 4 example.com')."},
    {"timeout_ms", "integer", false,
     "Optional. The maximum time to wait in milliseconds. Defaults to 60000 (60 seconds). "
     "Process is killed if it exceeds this."},
    {"hide_window", "boolean", false,
     "Optional. If true (default), the console window is hidden. Set to false to show it."},
    {"use_shell", "boolean", false,
     "Optional. If true (default), prepends 'cmd /c' to run via shell. Set false to run a binary "
     "directly."},
    {"initial_input", "string", false,
     "Optional. Text to send to the Standard Input (Stdin) immediately after starting. Useful for "
     "prompts (e.g. answering 'Y')."},
};

constexpr McpParamSpec kProcessesParams[] = {
    {"filter_pattern", "string", false,
     "Optional. A wildcard pattern to filter the process names (e.g., \"chrome*\", "
     "\"*_service.exe\"). If omitted, all processes are listed."},
};

constexpr McpParamSpec kServicesParams[] = {
    {"filter_pattern", "string", false,
     "Optional. A wildcard pattern to filter the service display names (e.g., \"Windows*\"). If "
     "omitted, all services are listed."},
};

constexpr McpParamSpec kStartParams[] = {
    {"service_name", "string", true,
     "Required. The internal name of the Windows service to start (e.g., \"Spooler\")."},
    {"timeout_ms", "integer", false,
     "Optional. Maximum time in milliseconds to wait for the service to start. Default is 30000 "
     "(30 seconds)."},
};

constexpr McpParamSpec kStopParams[] = {
    {"service_name", "string", true,
     "Required. The internal name of the Windows service to stop (e.g., \"Spooler\")."},
    {"timeout_ms", "integer", false,
     "Optional. Maximum time in milliseconds to wait for the service to stop. Default is 30000 "
     "(30 seconds)."},
};

constexpr McpParamSpec kRestartParams[] = {
    {"service_name", "string", true,
     "Required. The internal name of the Windows service to restart (e.g., \"Spooler\")."},
    {"stop_timeout_ms", "integer", false,
     "Optional. Maximum time in milliseconds to wait for the service to stop. Default is 30000 "
     "(30 seconds)."},
    {"start_timeout_ms", "integer", false,
     "Optional. Maximum time in milliseconds to wait for the service to start after stopping. "
     "Default is 30000 (30 seconds)."},
};

constexpr McpParamSpec kDetailsParams[] = {
    {"service_name", "string", true,
     "Required. The internal name of the Windows service to query (e.g., 'Spooler', 'Themes')."},
};

constexpr McpParamSpec kSvchostParams[] = {
    {"pid", "integer", false,
     "Optional. The Process ID (PID) of the svchost.exe process to investigate. If provided, "
     "process_name is ignored."},
    {"process_name", "string", false,
     "Optional. The name of the process to investigate (e.g., 'svchost.exe'). The first matching "
     "PID will be used. Ignored if 'pid' is provided."},
};

constexpr McpParamSpec kConhostParams[] = {
    {"pid", "integer", true,
     "Required. The Process ID (PID) of the conhost.exe process to investigate."},
};

constexpr McpParamSpec kSubKeysParams[] = {
    {"root_key", "string", true, VRK_ROOT_KEY},
    {"subkey_path", "string", true,
     "The path to the parent registry key relative to the root (e.g., SOFTWARE\\Microsoft)."},
    {"filter", "string", false,
     "Optional. A wildcard pattern to filter subkey names (e.g., \"Windows*\"). If omitted, all "
     "subkeys are listed."},
    {"view", "string", false, VRK_VIEW},
};

constexpr McpParamSpec kValuesParams[] = {
    {"root_key", "string", true, VRK_ROOT_KEY},
    {"subkey_path", "string", true,
     "The path to the parent registry key relative to the root (e.g., Environment)."},
    {"filter", "string", false,
     "Optional. A wildcard pattern to filter value names (e.g., \"Path*\", \"*TEMP*\"). If "
     "omitted, all values are listed."},
    {"view", "string", false, VRK_VIEW},
};

constexpr McpParamSpec kCreateKeyParams[] = {
    {"root_key", "string", true, VRK_ROOT_KEY},
    {"subkey_path", "string", true,
     "The path to the new or existing registry key relative to the root (e.g., "
     "SOFTWARE\\MyNewKey)."},
    {"view", "string", false, VRK_VIEW},
};

constexpr McpParamSpec kDeleteValueParams[] = {
    {"root_key", "string", true, VRK_ROOT_KEY},
    {"subkey_path", "string", true,
     "The path to the parent registry key relative to the root (e.g., Environment)."},
    {"value_name", "string", true, "The name of the value to delete."},
    {"view", "string", false, VRK_VIEW},
};

constexpr McpParamSpec kDeleteKeyParams[] = {
    {"root_key", "string", true, VRK_ROOT_KEY},
    {"subkey_path", "string", true,
     "The path to the registry key to delete relative to the root (e.g., "
     "SOFTWARE\\MyUnwantedKey)."},
    {"view", "string", false, VRK_VIEW},
};

constexpr McpParamSpec kWriteValueParams[] = {
    {"root_key", "string", true, VRK_ROOT_KEY},
    {"subkey_path", "string", true,
     "The path to the registry key relative to the root (e.g., SOFTWARE\\MyApp\\Settings)."},
    {"value_name", "string", true,
     "The name of the registry value to write (e.g., 'MyValueName')."},
    {"data", "string", true,
     "The data to write. For REG_BINARY, provide as a hex string (e.g., '48656C6C6F' for "
     "'Hello'). For REG_MULTI_SZ, separate lines with '\\r\\n'. For other types, provide as a "
     "string."},
    {"data_type", "string", false,
     "Optional. The registry data type (e.g., \"REG_SZ\", \"REG_DWORD\", \"REG_BINARY\", "
     "\"REG_QWORD\", \"REG_MULTI_SZ\"). Default is \"REG_SZ\"."},
    {"view", "string", false, VRK_VIEW},
};

#undef VRK_ROOT_KEY
#undef VRK_VIEW

// Before the shell-script pair.
constexpr McpToolSpec kSystemToolsHead[] = {
    {"SystemTools::GetEnvironmentVariable", "Get Environment Variable",
     "Retrieves the value of an environment variable from the server's operating system.",
     kEnvParams},
    {"SystemTools::ExecuteCommand", "Execute Shell Command",
     "Executes a command-line program using the enhanced process engine. "
     "Captures StdOut and StdErr, supports timeouts to prevent freezing, and handles encoding "
     "correctly. "
     "By default, runs via 'cmd /c', allowing built-ins like 'dir' or 'echo'. "
     "For complex scripts, consider using 'RunPowerShell' or 'RunBatchFile'.",
     kExecuteParams, "{'type':'object','properties':{'text':{'type':'string'}}}"},
};

// After the shell-script pair.
constexpr McpToolSpec kSystemToolsTail[] = {
    {"SystemTools::ListProcesses", "List Running Processes",
     "Returns a list of all currently running processes on the system, optionally filtered by a "
     "wildcard pattern.",
     kProcessesParams},
    {"SystemTools::ListServices", "List System Services",
     "Returns a list of all system services and their current status, optionally filtered by a "
     "wildcard pattern.",
     kServicesParams},
    {"SystemTools::StartService", "Start a System Service",
     "Attempts to start the specified Windows service and waits for it to reach the 'running' "
     "state, with an optional timeout.",
     kStartParams},
    {"SystemTools::StopService", "Stop a System Service",
     "Attempts to stop the specified Windows service and waits for it to reach the 'stopped' "
     "state, with an optional timeout.",
     kStopParams},
    {"SystemTools::RestartService", "Restart a System Service",
     "Stops and then starts the specified Windows service, with separate configurable timeouts "
     "for stop and start phases.",
     kRestartParams},
    {"SystemTools::GetServiceDetails", "Get Service Details",
     "Retrieves detailed information about a specific Windows service, including its "
     "description, status, start type, associated process ID (if running), start name, and "
     "binary path.",
     kDetailsParams},
    {"SystemTools::IdentifySvchostService", "Identify Svchost Service",
     "Identifies the specific Windows service running inside a given svchost.exe process by "
     "matching the process's PID or name against service configurations.",
     kSvchostParams},
    {"SystemTools::IdentifyConhostParent", "Identify Conhost Parent",
     "Identifies the parent process that created a given conhost.exe process by retrieving its "
     "Parent Process ID (PPID) and finding the name of the parent process.",
     kConhostParams},
    {"SystemTools::ListRegistrySubKeys", "List Registry SubKeys",
     "Returns a list of subkeys within a specified registry key, optionally filtered by a "
     "wildcard pattern. Supports 32-bit and 64-bit registry views.",
     kSubKeysParams},
    {"SystemTools::ListRegistryValues", "List Registry Values",
     "Returns a list of values within a specified registry key, including their names and types, "
     "optionally filtered by a wildcard pattern. Supports 32-bit and 64-bit registry views.",
     kValuesParams},
    {"SystemTools::CreateRegistryKey", "Create Registry Key",
     "Creates a new registry key or opens an existing one. Requires confirmation or explicit "
     "enabling due to security risk.",
     kCreateKeyParams},
    {"SystemTools::DeleteRegistryValue", "Delete Registry Value",
     "Deletes a specified value from a registry key. Requires confirmation or explicit enabling "
     "due to security risk.",
     kDeleteValueParams},
    {"SystemTools::DeleteRegistryKey", "Delete Registry Key",
     "Deletes a registry key and all its subkeys and values. Requires confirmation or explicit "
     "enabling due to high security risk.",
     kDeleteKeyParams},
    {"SystemTools::WriteRegistryValue", "Write Registry Value",
     "Writes a value to the Windows registry. Requires confirmation or explicit enabling due to "
     "security risk.",
     kWriteValueParams},
};

}  // namespace

void INT_RegisterTools_SystemTools(std::int32_t& tool_count) {
  for (const McpToolSpec& def : kSystemToolsHead) INT_DefineTool(def, tool_count);
  if (McpToolRegistrar shell_pair = INT_GroupRegistrar("SystemTools")) shell_pair(tool_count);
  for (const McpToolSpec& def : kSystemToolsTail) INT_DefineTool(def, tool_count);
}
