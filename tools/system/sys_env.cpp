// SystemTools::GetEnvironmentVariable: a value of the server's own
// environment; a variable that is not set is an empty text, not an error.
#include <cstdlib>

#include "json/encoding.h"
#include "foundation/log.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "tools/system/sys_handlers_internal.h"

std::int32_t FM_System_GetEnvironmentVariable(std::int32_t request) {
  std::string name;
  std::int32_t error = 0;
  if (!JSON_ExtractString(request, "params.arguments.variable_name", name, 0, 1, 0, 0, 0, 1, "", error)) {
    return INT_BuildErrorJson(u"MISSING_PARAMETER",
                              u"The required 'variable_name' parameter was not provided or is invalid.");
  }
  // A name holding "=" or NUL names no variable (getenv would cut it short).
  const char* value = nullptr;
  if (name.find_first_of(std::string_view("=\0", 2)) == std::string::npos) value = std::getenv(name.c_str());
  // Built without the response builder's log line, which would show the
  // value's beginning: values are logged by length only.
  const std::u16string text = value ? INT_Utf8ToWstr(value) : std::u16string();
  MCP_Log(3, "FM_System_GetEnvironmentVariable: value length: " + std::to_string(text.size()));
  const std::int32_t doc = UTL_NewResultDoc(u"COMPLETED");
  if (doc == 0) return 0;
  W_JSON_ArrayAppendRaw(doc, u"content", u"{\"text\":\"" + INT_JsonEscapeW(text, 0) + u"\",\"type\":\"text\"}");
  return doc;
}
