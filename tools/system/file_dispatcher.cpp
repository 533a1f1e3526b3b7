// The FileTools dispatcher: one fixed table from function key to handler.
#include <string_view>

#include "foundation/log.h"
#include "json/encoding.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "tools/system/file_handlers_internal.h"
#include "tools/system/sys_handlers_internal.h"
#include "tools/system/system_tools.h"

namespace {

// WriteFile and AppendToFile share one writer, whose second argument picks overwrite (0) or append
// (1), so the table holds only one-argument handlers.
std::int32_t WriteFile(std::int32_t request) { return FM_File_WriteFile(request, 0); }
std::int32_t AppendToFile(std::int32_t request) { return FM_File_WriteFile(request, 1); }

struct FileRow {
  std::string_view key;
  std::int32_t (*handler)(std::int32_t request);
};

// Rows are found by a linear scan with an exact, case-sensitive comparison against the key from
// SYS_DispatchKey; the first matching row wins, so a later row with the same key would never run.
constexpr FileRow kFileRows[] = {
    {"getinfo", FM_File_GetInfo},
    {"getlines", FM_File_GetLines},
    {"readfile", FM_File_ReadFile},
    {"findtext", FM_File_FindText},
    {"writefile", WriteFile},
    {"appendtofile", AppendToFile},
    {"delete", FM_File_Delete},
    {"move", FM_File_Move},
    {"createdirectory", FM_File_CreateDirectory},
    {"getdirectorylisting", FM_File_GetDirectoryListing},
};

}  // namespace

std::int32_t FM_File_Dispatcher(std::int32_t request) {
  const std::string key = SYS_DispatchKey(request);
  MCP_Log(3, "FM_File_Dispatcher: Parsed function name: '" + key + "', Request Handle: " +
                 INT_HexHandle(static_cast<std::uint32_t>(request)));
  for (const FileRow& row : kFileRows) {
    if (row.key != key) continue;
    MCP_Log(3, "FM_File_Dispatcher: Calling handler for '" + key + "'.");
    const std::int32_t result = row.handler(request);
    MCP_Log(3, "FM_File_Dispatcher: Handler returned " + INT_HexHandle(static_cast<std::uint32_t>(result)));
    return result;
  }
  // A key that matches no row yields an UNKNOWN_FUNCTION error document instead of a handler
  // result.
  MCP_Log(3, "FM_File_Dispatcher: UNKNOWN function '" + key + "', generating error payload.");
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"FileTools function not found: " + INT_Utf8ToWstr(key));
}

// The group pairs the name "FileTools" with the dispatcher and leaves its third member null.
MCP_ToolGroup SYS_FileToolsGroup() { return {"FileTools", FM_File_Dispatcher, nullptr}; }
