// The SystemTools handlers and what the two dispatchers share. Every handler
// takes the request document, reads its arguments under "params.arguments."
// and answers a new tool result document; it never fails past the
// dispatcher. Each handler lives in the file of its concern; a handler whose
// concern is not built yet answers as an unknown function
// (SYS_NotBuiltAnswer), so its row of the dispatch table stays in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The dispatch key: "params.name" as UTF-8, lower-cased, the text between the
// first and the second "::" (to the end when there is no second); "" when the
// name has no "::".
std::string SYS_DispatchKey(std::int32_t request);

// The SystemTools UNKNOWN_FUNCTION answer for the request's key.
std::int32_t SYS_NotBuiltAnswer(std::int32_t request);

// Environment.
std::int32_t FM_System_GetEnvironmentVariable(std::int32_t request);
// Command execution. The runners answer the command execution summary, or
// the text of why nothing ran; they block until the run is over.
std::u16string INT_ExecuteCommand(std::string_view command, std::int32_t timeout_ms, std::string_view input,
                                  std::int32_t priority, std::int32_t hide, std::int32_t use_shell);
std::u16string INT_RunBatchScript(std::string_view script, std::int32_t timeout_ms);
std::u16string INT_RunPowerShellScript(std::string_view script, std::int32_t timeout_ms);
std::int32_t FM_System_ExecuteCommand(std::int32_t request);
std::int32_t FM_System_RunPowerShell(std::int32_t request);
std::int32_t FM_System_RunBatchFile(std::int32_t request);
// Processes.
std::int32_t FM_System_ListProcesses(std::int32_t request);
// Services.
std::int32_t FM_System_ListServices(std::int32_t request);
std::int32_t FM_System_StartService(std::int32_t request);
std::int32_t FM_System_StopService(std::int32_t request);
std::int32_t FM_System_RestartService(std::int32_t request);
std::int32_t FM_System_GetServiceDetails(std::int32_t request);
// Host-process identification.
std::int32_t FM_System_IdentifySvchostService(std::int32_t request);
std::int32_t FM_System_IdentifyConhostParent(std::int32_t request);
// Registry.
std::int32_t FM_System_ListRegistryKeys(std::int32_t request);
std::int32_t FM_System_ListRegistryValues(std::int32_t request);
std::int32_t FM_System_CreateRegistryKey(std::int32_t request);
std::int32_t FM_System_DeleteRegistryValue(std::int32_t request);
std::int32_t FM_System_DeleteRegistryKey(std::int32_t request);
std::int32_t FM_System_WriteRegistryValue(std::int32_t request);
