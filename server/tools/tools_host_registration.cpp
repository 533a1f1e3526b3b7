// Registration of the tool list with an outside tools host named by the
// environment variable "LMSTUDIO_MCP_HOST". Nothing in the server calls it
// on its own.
#include "server/tools/tools_host_registration.h"

#include <cstdlib>
#include <span>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/registration_push.h"
#include "server/tools/tool_directory_internal.h"
#include "server/tools/tools_list_cache.h"
#include "server/util/text_util.h"

namespace {

// {"method":"setToolsProvider","params":{"tools":TOOLS}}; empty when the
// document cannot be made.
std::string RequestBody(const std::string& tools) {
  // A document that cannot be parsed leaves the handle empty, and the empty body that follows
  // makes the caller return false.
  const JsonDoc doc(W_JSON_ParseString(u"{}"));
  if (!doc) return {};
  W_JSON_ObjectSetStringByPath(doc.Get(), u"method", u"setToolsProvider");
  W_JSON_EnsureObjectAtPath(doc.Get(), u"params");
  // The tools text is set as raw JSON, so the array is embedded as it stands rather than as a
  // quoted string.
  W_JSON_SetRawJsonByPath(doc.Get(), u"params.tools", INT_Utf8ToWstr(tools));
  return INT_WstrToUtf8(W_JSON_ToString(doc.Get(), 0, 0));
}

}  // namespace

bool INT_RegisterWithToolsHost(std::string_view host) {
  // With no host there is nothing to do, and skipping counts as success.
  if (host.empty()) {
    MCP_Log(3, "LMSTUDIO_MCP_HOST env var not found. Skipping proactive registration.");
    return true;
  }
  MCP_Log(2,
          "LM Studio host detected. Proactively registering as a Tools Provider via "
          "MCP.RegisterLMStudio command...");
  std::string tools;
  INT_ToolsListCacheRead(tools);
  // An empty cache is sent as an empty array, so the body stays valid JSON.
  if (tools.empty()) tools = "[]";
  const std::string body = RequestBody(tools);
  if (body.empty()) return false;

  const std::string headers[] = {"Content-Type: application/json"};
  // This text is logged only when there is no post function, because status then stays 0.
  std::string error = "No HTTP client in this program.";
  const MCP_HttpPostFn post = MCP_GetHttpPost();
  // A missing post function gives status 0, and so does a post call that fails. Any status other
  // than 200 returns false.
  const std::int32_t status = post ? post(host, body, std::span<const std::string>(headers), &error) : 0;
  if (status == 200) {
    MCP_Log(2, "Successfully registered tools with LM Studio.");
    return true;
  }
  if (status == 0) {
    MCP_Log(1, "Failed to register with LM Studio. HTP_HTTPRequest failed. " + error);
  } else {
    MCP_Log(1, "Failed to register with LM Studio. Host returned status: " + SRV_SignBlank(status));
  }
  return false;
}

bool INT_RegisterWithLmStudio() {
  // An unset variable becomes an empty host, which skips registration and returns true.
  const char* host = std::getenv("LMSTUDIO_MCP_HOST");
  return INT_RegisterWithToolsHost(host ? host : "");
}
