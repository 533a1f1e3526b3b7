/*
 * Builds a JSON-RPC "setToolsProvider" request around the tools/list text and POSTs it through an
 * HTTP client function installed at run time. MCP_SetHttpPost stores that function, and
 * ProactiveRegister reads it on each call. ProactiveRegister takes the cached tool list,
 * rebuilding it when the cache read returns true, wraps it with RequestBody, sends it, and maps
 * the outcome to a result code.
 */
#include "server/rpc/registration_push.h"

#include <atomic>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/tools/tools_list.h"
#include "server/tools/tools_list_cache.h"
#include "server/util/text_util.h"

namespace {

// Atomic so that installing and reading the client from different threads is no data race.
std::atomic<MCP_HttpPostFn> g_httpPost{nullptr};

// The registration request; empty when it cannot be made.
std::string RequestBody(const std::string& tools) {
  const JsonDoc doc(W_JSON_ParseString(u"{}"));
  if (!doc) return {};
  W_JSON_ObjectSetStringByPath(doc.Get(), u"jsonrpc", u"2.0");
  W_JSON_ObjectSetStringByPath(doc.Get(), u"method", u"setToolsProvider");
  W_JSON_ObjectSetNumberByPath(doc.Get(), u"id", 1);
  W_JSON_EnsureObjectAtPath(doc.Get(), u"params");
  // The tool list goes in as raw JSON, not as a quoted string; any nonzero rc leaves the body
  // empty, which ProactiveRegister reports as MCP_kRegisterNoToolList.
  std::int32_t rc = W_JSON_SetRawJsonByPath(doc.Get(), u"params.tools", INT_Utf8ToWstr(tools));
  return rc == 0 ? INT_WstrToUtf8(W_JSON_ToString(doc.Get(), 0, 0)) : std::string();
}

}  // namespace

void MCP_SetHttpPost(MCP_HttpPostFn post) { g_httpPost = post; }

MCP_HttpPostFn MCP_GetHttpPost() { return g_httpPost; }

std::int32_t ProactiveRegister(std::u16string_view url) {
  if (url.empty()) {
    MCP_Log(3, "ProactiveRegister: Empty URL. Skipping.");
    return MCP_kRegisterNoUrl;
  }
  std::string url8 = INT_WstrToUtf8(url);
  MCP_Log(2, "Attempting proactive registration with: " + url8);

  std::string tools;
  if (INT_ToolsListCacheRead(tools)) {
    MCP_Log(3, "ProactiveRegister: Cache is dirty. Rebuilding...");
    // The cache's own rebuild keeps it dirty when the tools change meanwhile.
    tools = MCP_ToolsListText();
    if (tools.empty()) {
      MCP_Log(1, "ProactiveRegister: Failed to rebuild tool cache.");
      return MCP_kRegisterNoToolList;
    }
  }
  std::string body = RequestBody(tools);
  if (body.empty()) return MCP_kRegisterNoToolList;

  const std::string headers[] = {"Content-Type: application/json; charset=utf-8"};
  std::string error = "No HTTP client in this program.";
  MCP_HttpPostFn post = MCP_GetHttpPost();
  // Status 0 covers both a missing client, where error keeps the preset text, and a failed post.
  std::int32_t status = post == nullptr ? 0 : post(url8, body, std::span<const std::string>(headers), &error);
  if (status == 0) {
    MCP_Log(1, "ProactiveRegister: Network Error. " + error);
    return MCP_kRegisterNetworkError;
  }
  // By the post contract only 200..299 reach here, so 204, for example, yields
  // MCP_kRegisterRejected.
  if (status != 200) {
    MCP_Log(4, "ProactiveRegister: Host Rejected (" + SRV_SignBlank(status) + ").");
    return MCP_kRegisterRejected;
  }
  MCP_Log(2, "ProactiveRegister: Success.");
  return MCP_kRegisterOk;
}
