// SystemTools handlers whose concerns are not built yet: each answers as an
// unknown function until its own file defines it (and its line here goes).
#include "tools/system/sys_handlers_internal.h"

// Each line here forwards the whole request to SYS_NotBuiltAnswer, whose answer is built from the
// request's dispatch key. The handler keeps its dispatch row, and the caller gets the
// UNKNOWN_FUNCTION answer rather than a failure.
std::int32_t FM_System_ListProcesses(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_ListServices(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_StartService(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_StopService(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_RestartService(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_GetServiceDetails(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
// Both host-process handlers answer the same way here; the request is not read beyond its key, so
// no argument is checked.
std::int32_t FM_System_IdentifySvchostService(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_IdentifyConhostParent(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
// The six registry tools follow the same rule: nothing in the store is opened or changed, whatever
// the arguments say.
std::int32_t FM_System_ListRegistryKeys(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_ListRegistryValues(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_CreateRegistryKey(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_DeleteRegistryValue(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_DeleteRegistryKey(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
std::int32_t FM_System_WriteRegistryValue(std::int32_t request) { return SYS_NotBuiltAnswer(request); }
