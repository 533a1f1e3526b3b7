// The older source convention of some DataTools handlers: one source named
// by its argument, the result put back where it came from.
#include "foundation/log.h"
#include "foundation/log_line.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_paths.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"
#include "tools/io/memory.h"

namespace {

using std::u16string;

}  // namespace

// Fills content from the first non-empty one of file_path, source_memory_key and then the argument
// named by fallback, so a file path wins even when a key is also given. It returns 0 on success;
// otherwise it returns the error JSON built by INT_BuildErrorJson, which callers such as DT_Split
// and DT_SortList turn into their ERROR answer.
std::int32_t INT_GetDataContent_W(std::int32_t request, std::string_view fallback, u16string& content) {
  content.clear();
  u16string path, key, text;
  IO_ArgTextAllowEmpty(request, "file_path", path);
  IO_ArgTextAllowEmpty(request, "source_memory_key", key);
  if (!path.empty()) {
    const u16string resolved = UTL_ResolvePath(path);
    MCP_LogLine(3) << "INT_GetDataContent_W: Source is File: " << IO_U8(resolved);
    if (!UTL_ReadTextFile_W(resolved, content)) {
      // IO_FileReadFailure chooses the code and message, with FILE_READ_ERROR and the unresolved
      // path as the defaults it is given.
      const auto [code, message] = IO_FileReadFailure(resolved, u"FILE_READ_ERROR", u"Failed to read file: " + path);
      return INT_BuildErrorJson(code, message);
    }
    return 0;
  }
  if (!key.empty()) {
    // When X_AU(key) is false, the answer is SOURCE_NOT_FOUND and content stays empty, rather than
    // being recalled as an empty value.
    if (!X_AU(key))
      return INT_BuildErrorJson(u"SOURCE_NOT_FOUND", u"The source '" + key + u"' does not exist as a Memory Key.");
    MCP_LogLine(3) << "INT_GetDataContent_W: Source is Memory Key: " << IO_U8(key);
    content = MCP_MemoryRecall(key);
    return 0;
  }
  // Direct text is read with empties allowed but then tested, so an empty or absent fallback
  // argument ends as MISSING_PARAMETER.
  IO_ArgTextAllowEmpty(request, fallback, content);
  if (content.empty())
    return INT_BuildErrorJson(u"MISSING_PARAMETER", u"No data source provided. Specify 'source_memory_key', a file "
                                                    u"path, or '" + IO_W(fallback) + u"'.");
  MCP_LogLine(3) << "INT_GetDataContent_W: Treating input as direct text.";
  return 0;
}

// Sends content to where the request's source arguments point. With neither file_path nor
// source_memory_key, it puts content under member in a new JSON object returned through
// result_doc. Otherwise it writes to the file or the key, and result_doc stays 0. It returns 1 on
// success, or 0 with message set.
std::int32_t INT_SetDataContent_WA(std::int32_t request, std::u16string_view content, std::string_view member,
                                   u16string& message, std::int32_t& result_doc) {
  message.clear();
  result_doc = 0;
  u16string path, key;
  IO_ArgTextAllowEmpty(request, "file_path", path);
  IO_ArgTextAllowEmpty(request, "source_memory_key", key);
  if (path.empty() && key.empty()) {
    MCP_LogLine(3) << "INT_SetDataContent_WA: Returning content directly via JSON.";
    const std::int32_t doc = W_JSON_ParseString(u"{}");
    if (doc <= 0) {
      message = u"Internal error: Failed to create result object.";
      return 0;
    }
    W_JSON_ObjectSetStringByPath(doc, IO_W(member), content);
    result_doc = doc;
    return 1;
  }
  // file_path takes precedence over source_memory_key, the same order INT_GetDataContent_W reads
  // them in.
  const std::int32_t kind = path.empty() ? kIoKindMemory : kIoKindFile;
  const u16string target = path.empty() ? key : path;
  // A file keeps its encoding, mark and line ends: its facts come from a
  // fresh read, and the write is verified and undone on failure.
  u16string text, code, error;
  std::string pack, bytes;
  if (kind == kIoKindFile) {
    MCP_LogLine(3) << "INT_SetDataContent_WA: Writing back to File: " << IO_U8(target);
    // The fresh read fills pack and bytes, which MCP_IO_WriteResult is then given. A file that
    // cannot be read is reported as a failed write, before anything is written.
    if (!MCP_IO_ReadSourceTextW(kIoKindFile, target, u"", text, pack, bytes, code, error)) {
      message = u"Failed to write updated content to file: " + target;
      return 0;
    }
    MCP_IO_GetFileOutputOptions("utf8", "CRLF", 1, pack);
  } else {
    MCP_LogLine(3) << "INT_SetDataContent_WA: Updating Memory Key: " << IO_U8(target);
    // A key must pass X_AU before it is written; otherwise the call fails and nothing is stored.
    if (!X_AU(target)) {
      message = u"Source '" + target + u"' not found (neither File nor Memory Key).";
      return 0;
    }
  }
  std::string out;
  u16string out_text;
  if (!MCP_IO_WriteResult(kind, target, 1, content, pack, bytes, -1, -1, out, out_text, code, error)) {
    message = kind == kIoKindFile ? u"Failed to write updated content to file: " + target + u" (" + error + u")"
                                  : u"Failed to update memory key: " + target;
    return 0;
  }
  message = kind == kIoKindFile ? u"File '" + target + u"' was updated successfully."
                                : u"Memory key '" + target + u"' was updated successfully.";
  return 1;
}
