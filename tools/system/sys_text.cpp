#include <cstdio>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_params.h"
#include "tools/system/sys_text_internal.h"

namespace {

std::string ArgPath(std::string_view name) { return "params.arguments." + std::string(name); }

}  // namespace

bool SYS_ArgString(std::int32_t request, std::string_view name, bool required, std::string& out) {
  std::int32_t error = 0;
  if (JSON_ExtractString(request, ArgPath(name), out, 0, required ? 1 : 0, 0, 0, 0, 1, "", error)) return true;
  out.clear();
  return false;
}

std::string SYS_ArgOr(std::int32_t request, std::string_view name, std::string_view def) {
  std::string out;
  return SYS_ArgString(request, name, false, out) ? out : std::string(def);
}

std::string SYS_ArgRaw(std::int32_t request, std::string_view name, std::string_view def) {
  return INT_WstrToUtf8(UTL_GetParamString(request, INT_Utf8ToWstr(ArgPath(name)), INT_Utf8ToWstr(def)));
}

std::string SYS_FirstArg(std::int32_t request, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::string v;
    if (SYS_ArgString(request, name, false, v) && !v.empty()) return v;
  }
  return {};
}

bool SYS_ArgPid(std::int32_t request, std::string_view name, std::int32_t& out) {
  std::int32_t error = 0;
  out = 0;
  if (JSON_ExtractLong(request, ArgPath(name), out, 0, 0, 2147483647, 1, 0, 0, 1, 0, error)) return true;
  out = 0;
  return false;
}

std::string SYS_ThroughAnsi(std::string_view utf8) {
  return INT_WstrToUtf8(INT_AnsiToWstr(INT_WstrToAnsi(INT_Utf8ToWstr(utf8))));
}

std::string SYS_ToAnsi(std::string_view utf8) { return INT_WstrToAnsi(INT_Utf8ToWstr(utf8)); }

std::string SYS_Trim(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string SYS_Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string SYS_Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string SYS_Hex(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", value);
  return buf;
}

std::string SYS_Padded(std::int64_t value) { return SRV_SignBlank(value); }

void SYS_Log(std::int32_t level, std::string_view utf8) {
  if (MCP_GetLogLevel() < level) return;
  INT_LogW(level, INT_Utf8ToWstr(utf8));
}

std::int32_t SYS_Error(std::string_view code, std::string_view message) {
  return INT_BuildErrorJson(INT_Utf8ToWstr(code), INT_Utf8ToWstr(message));
}

std::int32_t SYS_Response(std::string_view status, std::string_view text) {
  return UTL_BuildClientResponse(INT_Utf8ToWstr(status), INT_Utf8ToWstr(text));
}

std::int32_t SYS_WrappedText(std::string_view text, std::string_view logged_as) {
  const bool logs = !logged_as.empty() && MCP_GetLogLevel() >= 3;
  const std::string me = logs ? std::string(logged_as) + ": " : std::string();
  auto hex = [](std::int32_t handle) { return INT_HexHandle(static_cast<std::uint32_t>(handle)); };
  std::int32_t details = UTL_BuildTextResultJson(INT_Utf8ToWstr(text));
  if (logs) SYS_Log(3, me + "UTL_BuildTextResultJson returned handle: " + hex(details));
  if (details <= 0) {
    if (logs) SYS_Log(3, me + "UTL_BuildTextResultJson failed. Returning internal error.");
    return SYS_Error("INTERNAL_ERROR", "Failed to create response object.");
  }
  if (logs) SYS_Log(3, me + "About to call MCP_WrapToolResultAsContentText with hTextPayload: " + hex(details));
  std::int32_t wrapped = MCP_WrapToolResultAsContentText(details);
  if (logs) SYS_Log(3, me + "MCP_WrapToolResultAsContentText returned handle: " + hex(wrapped));
  W_JSON_FreeHandle(details);
  return wrapped;
}

std::string SYS_TextList(const std::vector<std::string>& ansi_entries, std::string_view heading) {
  return INT_WstrToUtf8(MCP_BuildTextList(ansi_entries, INT_Utf8ToWstr(heading)));
}
