#include "server/rpc/mcp_methods.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/core/mcp.h"
#include "server/core/signals.h"
#include "server/http/sessions.h"
#include "server/rpc/assistant.h"
#include "server/rpc/router.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_states.h"
#include "server/tools/tools_list.h"
#include "server/tools/user_recipes.h"
#include "server/util/text_util.h"
#include "server/util/utl_guid.h"
#include "server/util/utl_number.h"

namespace {

constexpr std::u16string_view kServerName = u"Varkel MCP-Server";
constexpr std::u16string_view kServerVersion = u"1.2";

// Cancellations are mostly the clients' own aborts; they are summed up in
// one line at most every ten seconds.
constexpr std::chrono::seconds kCancelSummaryEvery{10};
std::atomic<std::int32_t> g_cancelTotal{0};
std::atomic<std::int32_t> g_cancelSinceSummary{0};
std::atomic<std::int64_t> g_cancelLastSummaryNs{0};  // 0 = none yet

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Blanks around the whole name and around its two parts go, so that the
// name whose state is checked, the category that is routed and the function
// that the group's dispatcher reads are the same text.
std::u16string CanonicalToolName(std::u16string_view raw) {
  std::u16string_view name = TextTrimBlanks(raw);
  std::size_t sep = name.find(u"::");
  if (sep == std::u16string_view::npos) return std::u16string(name);
  return std::u16string(TextTrimBlanks(name.substr(0, sep))) + u"::" +
         std::u16string(TextTrimBlanks(name.substr(sep + 2)));
}

// Asks the operator whether a tool in the "ask" state may run this once.
// No operator, No, Cancel, a full queue or a time-out all mean no.
bool OperatorAllowsRun(std::u16string_view name) {
  std::u16string answer;
  std::u16string payload = u"0|The client asks to run the tool '" + std::u16string(name) +
                           u"', which needs your confirmation. Allow this one run?";
  if (MCP_RequestStatus(answer, MCP_kAskToolTimeoutMs, payload) != 0) return false;
  std::u16string code(TextTrimBlanks(answer));
  return code == u"1" || code == u"2";
}

}  // namespace

std::string_view MCP_NegotiateProtocolVersion(std::u16string_view requested) {
  for (std::string_view met : MCP_kMetProtocolVersions)
    if (requested.size() == met.size() && std::equal(met.begin(), met.end(), requested.begin())) return met;
  return MCP_kOwnProtocolVersion;
}

bool MCP_IsServedProtocolVersion(std::string_view version) {
  return version == MCP_kOwnProtocolVersion ||
         std::find(std::begin(MCP_kMetProtocolVersions), std::end(MCP_kMetProtocolVersions), version) !=
             std::end(MCP_kMetProtocolVersions);
}

bool MCP_IsDraftProtocolVersion(std::string_view version) {
  if (version.size() != 10) return false;
  for (std::size_t i = 0; i < version.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? version[i] != '-' : (version[i] < '0' || version[i] > '9')) return false;
  }
  // Written as dates, the versions' texts sort as the dates.
  return version > std::end(MCP_kMetProtocolVersions)[-1];
}

bool MCP_VersionAcceptsWith202(std::string_view version) {
  // Versions are dates written YYYY-MM-DD, so their texts sort as the dates.
  return MCP_IsServedProtocolVersion(version) && version >= "2025-03-26";
}

std::int32_t Initialize(std::int32_t request) {
  std::u16string proto = W_JSON_GetStringByPath(request, u"params.protocolVersion");
  if (!TextTrimBlanks(proto).empty()) {
    INT_LogW(3, u"Initialize: Detected modern client '' (proto=" + proto +
                    u"). Using structured JSON responses.");
    return 1;
  }
  std::u16string name = PLT_UpperCaseW(W_JSON_GetStringByPath(request, u"params.clientInfo.name"));
  bool modern = name.find(u"LMSTUDIO") != std::u16string::npos || name == u"ROO CODE" ||
                name == u"LMSTUDIO-MCP-BRIDGE";
  if (modern) {
    INT_LogW(3, u"Initialize: Detected modern client '" + name + u"' (proto=" + proto +
                    u"). Using structured JSON responses.");
    return 1;
  }
  INT_LogW(3, u"Initialize: Client '" + name + u"' (proto=" + proto +
                  u") unknown. Defaulting to legacy responses for safety.");
  return 0;
}

// Adds "capabilities" to the initialize result document for a client that
// was answered the given version. The system's own clients keep the object
// they have always had. A client of a released revision is promised only
// what is served (no resources, no prompts), and no list changes: the tool
// states and recipes are read at start-up and nothing changes the tool list
// while the server runs, so such a notification would never come.
static void INT_BuildCapabilities(std::int32_t result, std::string_view version) {
  const bool own = version == MCP_kOwnProtocolVersion;
  W_JSON_EnsureObjectAtPath(result, u"capabilities");
  W_JSON_ObjectSetBooleanByPath(result, u"capabilities.tools.list", 1);
  W_JSON_ObjectSetBooleanByPath(result, u"capabilities.tools.call", 1);
  W_JSON_ObjectSetBooleanByPath(result, u"capabilities.tools.listChanged", own ? 1 : 0);
  if (!own) return;
  W_JSON_ObjectSetBooleanByPath(result, u"capabilities.resources.list", 1);
  W_JSON_ObjectSetBooleanByPath(result, u"capabilities.resources.get", 1);
  if (MCP_UserRecipeCount() > 0) {
    W_JSON_ObjectSetBooleanByPath(result, u"capabilities.prompts.list", 1);
  }
}

void INT_HandleInitialize(std::int32_t request, const MCP_RequestId& id, std::string* reply) {
  std::int32_t level = Initialize(request);
  MCP_SetCompatLevel(level);
  // The session remembers the client's level; its id is not sent.
  INT_RegisterSession(UTL_NewGuidText(), 0, level);
  const JsonDoc result(W_JSON_ParseString(u"{}"));
  if (!result) {
    INT_BuildJsonRpcError(id, reply, -32603, u"Internal error in initialize", u"code=0");
    return;
  }
  // A version the request names but not as a text counts as none.
  const std::u16string requested = W_JSON_GetTypeByPath(request, u"params.protocolVersion") == kJsonString
                                       ? W_JSON_GetStringByPath(request, u"params.protocolVersion")
                                       : std::u16string();
  const std::string_view version = MCP_NegotiateProtocolVersion(requested);
  std::int32_t failure =
      W_JSON_ObjectSetStringByPath(result.Get(), u"protocolVersion", std::u16string(version.begin(), version.end()));
  if (failure == 0) failure = W_JSON_ObjectSetStringByPath(result.Get(), u"serverInfo.name", kServerName);
  if (failure == 0) {
    failure = W_JSON_ObjectSetStringByPath(result.Get(), u"serverInfo.version", kServerVersion);
  }
  if (failure != 0) {
    INT_BuildJsonRpcError(id, reply, -32603, u"Internal error in initialize",
                          u"code=" + INT_PlainNumberW(failure));
    return;
  }
  INT_BuildCapabilities(result.Get(), version);
  *reply = INT_BuildJsonRpcResponse(id, result.Get(), 1);
}

namespace {

std::int32_t ToolsCall(std::int32_t request, std::u16string& name) {
  const std::u16string given = CanonicalToolName(W_JSON_GetStringByPath(request, u"params.name"));
  name = PLT_LowerCaseW(given);
  if (name.empty()) return UTL_BuildClientResponse(u"FAILED", u"Missing 'name' in tools/call params.");
  MCP_LogLine(2) << u"Handling tool call: '" << name << u"'";
  // Resolved before any case mapping: lower-casing "\u212A" gives "k".
  INT_ToolTarget tool;
  if (!INT_ResolveToolName(given, tool)) {
    INT_LogW(2, u"INT_HandleToolsCall: '" + name + u"' names no tool; not run.");
    return INT_BuildToolNotFoundResult(name);
  }
  if (name == MCP_kAssistantName) return INT_HandleServerAssistant(request);
  // The group's dispatcher reads the name again from the request.
  W_JSON_ObjectSetStringByPath(request, u"params.name", name);

  std::string utf8_name = INT_WstrToUtf8(tool.judged);
  std::int32_t state = MCP_GetToolEnabled(utf8_name);
  if (state == kToolStateDisabled) {
    return MCP_BuildErrorResult(u"DISABLED_BY_ADMIN",
                                u"The function '" + name + u"' is currently disabled.");
  }
  // A tool in the "ask" state is enabled and on the confirmation list; it
  // runs only with the operator's yes.
  bool ask = state == kToolStateAsk ||
             (state == kToolStateEnabled && MCP_IsToolInConfirmList(utf8_name));
  if (ask && !OperatorAllowsRun(name)) {
    INT_LogW(2, u"INT_HandleToolsCall: The operator did not confirm '" + name + u"'; not run.");
    return MCP_BuildErrorResult(
        u"CONFIRMATION_DENIED",
        u"The function '" + name +
            u"' needs the operator's confirmation, which was not given. The operator can enable "
            u"it by setting its entry in \"featureFlags\" of mcp_config.json to \"1\".");
  }
  std::int32_t result = INT_DispatchCategorizedTool(name, request);
  if (result == 0) return INT_BuildToolNotFoundResult(name);
  return result;
}

}  // namespace

std::int32_t INT_HandleToolsCall(std::int32_t request, const MCP_RequestId& /*id*/) {
  std::u16string name;
  std::int32_t failure = 0;
  try {
    return INT_CompleteToolResult(ToolsCall(request, name));
  } catch (const std::bad_alloc&) {
    failure = 7;  // out of memory
  } catch (...) {
    failure = 51;  // internal error
  }
  INT_LogW(1, u"An unexpected error occurred in INT_HandleToolsCall for tool: '" + name +
                  u"' - Error: " + INT_PlainNumberW(failure));
  return INT_CompleteToolResult(
      UTL_BuildClientResponse(u"FAILED", u"An unexpected error occurred in INT_HandleToolsCall."));
}

void INT_HandleCancelledNotification(std::int32_t request) {
  bool has_id = false;
  std::int64_t request_id = 0;
  bool has_reason = false;
  std::u16string reason;
  if (W_JSON_Node_GetRootNode(request) != 0) {
    std::int32_t node = W_JSON_FindNodeByPath(request, u"params.requestId");
    if (node != 0) {
      has_id = true;
      if (W_JSON_Node_GetType(node) == kJsonNumber) {
        std::string num = INT_WstrToUtf8(W_JSON_GetNumberByPath(request, u"params.requestId"));
        request_id = UTL_LeadingNumber(num);
      }
    }
    if (W_JSON_FindNodeByPath(request, u"params.reason") != 0) {
      has_reason = true;
      reason = W_JSON_GetStringByPath(request, u"params.reason");
    }
  }
  ++g_cancelTotal;
  ++g_cancelSinceSummary;
  if (has_reason && PLT_UpperCaseW(reason).find(u"ABORTERROR") == std::u16string::npos) {
    std::u16string line = u"notifications/cancelled received";
    if (has_id) line += u" (requestId=" + INT_PlainNumberW(request_id) + u")";
    INT_LogW(3, line + u" reason=\"" + reason + u"\"");
    return;
  }
  std::int64_t now = NowNs();
  std::int64_t last = g_cancelLastSummaryNs.load();
  bool due = last == 0 ||
             now - last >= std::chrono::duration_cast<std::chrono::nanoseconds>(kCancelSummaryEvery)
                               .count();
  // One thread wins the right to write the summary.
  if (due && g_cancelLastSummaryNs.compare_exchange_strong(last, now)) {
    std::int32_t since = g_cancelSinceSummary.exchange(0);
    INT_LogW(3, u"notifications/cancelled: +" + INT_PlainNumberW(since) + u" (total=" +
                   INT_PlainNumberW(g_cancelTotal.load()) + u", reason~=AbortError)");
  }
}

std::int32_t INT_HandleToolsList(std::int32_t /*request*/) {
  // The array is put together as text by the one tools/list builder, the
  // assistant's definition first.
  const INT_ToolDefinitions list = INT_JoinToolDefinitions(true, INT_BuildAssistantToolDefinition());
  for (std::int32_t i : list.failed)
    INT_LogW(1, u"INT_HandleToolsList: Failed to build JSON for enabled tool index " + INT_SignBlankNumberW(i));
  const std::u16string& tools = list.array;
  JsonDoc result(W_JSON_ParseString(u"{}"));
  if (!result || W_JSON_SetRawJsonByPath(result.Get(), u"tools", tools) != 0) {
    INT_LogW(1, u"INT_HandleToolsList: Critical failure building tool list.");
    return W_JSON_ParseString(u"{\"tools\":[]}");
  }
  return result.Release();
}
