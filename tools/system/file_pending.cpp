// FileTools handlers not built yet: each answers as an unknown function.
#include "json/encoding.h"
#include "server/rpc/tool_results.h"
#include "tools/system/file_handlers_internal.h"
#include "tools/system/sys_handlers_internal.h"

namespace {
// Gives the same UNKNOWN_FUNCTION code and wording that the dispatcher uses for a key with no row,
// so a client sees no difference between a stub and an absent function.
std::int32_t NotBuilt(std::int32_t request) {
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION",
                            u"FileTools function not found: " + INT_Utf8ToWstr(SYS_DispatchKey(request)));
}
}  // namespace

// Each handler passes the request unchanged to NotBuilt.
std::int32_t FM_File_GetInfo(std::int32_t request) { return NotBuilt(request); }
std::int32_t FM_File_ReadFile(std::int32_t request) { return NotBuilt(request); }
std::int32_t FM_File_GetLines(std::int32_t request) { return NotBuilt(request); }
std::int32_t FM_File_FindText(std::int32_t request) { return NotBuilt(request); }
// The append flag is ignored, so WriteFile and AppendToFile answer alike.
std::int32_t FM_File_WriteFile(std::int32_t request, std::int32_t) { return NotBuilt(request); }
std::int32_t FM_File_CreateDirectory(std::int32_t request) { return NotBuilt(request); }
std::int32_t FM_File_Delete(std::int32_t request) { return NotBuilt(request); }
std::int32_t FM_File_Move(std::int32_t request) { return NotBuilt(request); }
std::int32_t FM_File_GetDirectoryListing(std::int32_t request) { return NotBuilt(request); }
