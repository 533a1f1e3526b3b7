#include "server/rpc/jsonrpc.h"

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/core/groups.h"
#include "server/rpc/log_redact.h"
#include "server/rpc/mcp_methods.h"
#include "server/tools/tools_list.h"
#include "server/util/text_util.h"

namespace {

constexpr std::size_t kRecvExcerpt = 200;
constexpr std::size_t kSendExcerpt = 1000;

std::u16string Hex(std::int64_t v) { return INT_Utf8ToWstr(INT_HexHandle(static_cast<std::uint32_t>(v))); }

// The id member's value as compact JSON text.
MCP_RequestId IdText(std::int32_t doc) {
  std::int32_t node = W_JSON_FindNodeByPath(doc, u"id");
  if (node == 0) return u"null";
  switch (W_JSON_Node_GetType(node)) {
    case kJsonString:
      return u"\"" + INT_JsonEscapeW(W_JSON_GetStringByNode(node), 0) + u"\"";
    case kJsonNull:
      return u"null";
    case kJsonObject:
    case kJsonArray:
      return W_JSON_GetObjectAsString(doc, u"id");
    default:
      return W_JSON_GetValueAsString(doc, u"id");
  }
}

// The reply to "tools/list" is put together as text so that the cached
// array goes out byte for byte.
std::string ToolsListReply(const MCP_RequestId& id) {
  return "{\"id\":" + INT_WstrToUtf8(id) + ",\"jsonrpc\":\"2.0\",\"result\":{\"tools\":" +
         MCP_ToolsListText() + "}}";
}

std::string FallbackError(const MCP_RequestId& id, std::string_view message) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + INT_WstrToUtf8(id) +
         ",\"error\":{\"code\":-32603,\"message\":\"" + std::string(message) + "\"}}";
}

std::string Encode(const std::u16string& text, std::int32_t utf8) {
  if (utf8 == 0) return INT_WstrToByteString(text);
  return INT_WstrToUtf8(text);
}

// The envelope's member count after the result went in (a trace line).
void LogEnvelopeCount(std::int32_t envelope) {
  std::int32_t env_root = W_JSON_Node_GetRootNode(envelope);
  std::uint32_t tree = JSON_ObjTree_GetHandle(env_root);
  if (tree != 0) {
    INT_LogW(3, u"INT_BuildJsonRpcResponse: Envelope NodeID " + INT_SignBlankNumberW(env_root) +
                   u" tree count AFTER W_JSON_ReplaceNode: " + INT_SignBlankNumberW(JSON_ObjTree_GetCount(tree)));
  } else {
    INT_LogW(3, u"INT_BuildJsonRpcResponse: Could not get envelope tree handle (NodeID " +
                   INT_SignBlankNumberW(env_root) + u") after W_JSON_ReplaceNode.");
  }
}

}  // namespace

// Parses and checks one message. On success (1) the caller owns *doc. On
// failure (0) *is_request and *id tell whether and how to answer -32700.
static std::int32_t ParseAndValidate(std::string_view message, std::int32_t* doc, std::string* method,
                              MCP_RequestId* id, std::int32_t* is_request) {
  *doc = 0;
  method->clear();
  *id = u"null";
  *is_request = 0;
  JsonDoc parsed(W_JSON_ParseString(INT_Utf8ToWstr(message)));
  if (!parsed) {
    INT_LogW(1, u"ParseAndValidate: Failed to parse request body into a valid JSON document.");
    *is_request = 1;
    return 0;
  }
  bool has_id = W_JSON_FindNodeByPath(parsed.Get(), u"id") != 0;
  if (has_id) *id = IdText(parsed.Get());
  std::u16string name = W_JSON_GetStringByPath(parsed.Get(), u"method");
  if (W_JSON_GetLastError() != 0 || name.empty()) {
    INT_LogW(1, u"ParseAndValidate: Request is missing required 'method' field.");
    *is_request = has_id ? 1 : 0;
    return 0;
  }
  *method = INT_WstrToUtf8(name);
  *is_request = has_id ? 1 : 0;
  *doc = parsed.Release();
  return 1;
}

std::string INT_BuildJsonRpcResponse(const MCP_RequestId& id, std::int32_t result,
                                     std::int32_t utf8) {
  if (MCP_GetLogLevel() >= 3)
    INT_LogW(3, u"INT_BuildJsonRpcResponse: Building response for ID " + id + u", payload handle " + Hex(result));
  const JsonDoc doc(W_JSON_ParseString(u"{}"));
  const std::int32_t envelope = doc.Get();
  if (envelope == 0) {
    INT_LogW(1, u"INT_BuildJsonRpcResponse: CRITICAL - Failed to create base response object.");
    return Encode(INT_Utf8ToWstr(FallbackError(id, "Internal JSON builder error")), utf8);
  }
  W_JSON_ObjectSetStringByPath(envelope, u"jsonrpc", u"2.0");
  W_JSON_SetRawJsonByPath(envelope, u"id", id);
  W_JSON_ObjectSetNullByPath(envelope, u"result");
  std::int32_t root = result == 0 ? 0 : W_JSON_Node_GetRootNode(result);
  if (root == 0) {
    INT_LogW(1, u"INT_BuildJsonRpcResponse: Invalid payload handle " + Hex(result) +
                   u"; 'result' remains null.");
  } else {
    // A copy goes in, not the result document's own root: the caller frees
    // that document afterwards, and a root moved out of it would be released
    // a second time, by then perhaps as another request's node.
    std::int32_t value = W_JSON_Node_DuplicateSubtree(root, -1);
    std::int32_t rc = W_JSON_ReplaceNode(envelope, u"result", value);
    if (MCP_GetLogLevel() >= 3) {
      INT_LogW(3, u"INT_BuildJsonRpcResponse: W_JSON_ReplaceNode result: " + INT_SignBlankNumberW(rc) +
                     u". Attempted to move NodeID " + INT_SignBlankNumberW(value) + u" into envelope " +
                     Hex(envelope) + u" as 'result'.");
      LogEnvelopeCount(envelope);
    }
  }
  std::u16string text = W_JSON_ToString(envelope, 0, 0);
  std::string reply = Encode(text, utf8);
  if (utf8 != 0 && reply.empty() && !text.empty()) {
    INT_LogW(1, u"INT_BuildJsonRpcResponse: UTF-8 conversion failed.");
    reply = FallbackError(id, "UTF-8 conversion failed");
  }
  return reply;
}

void INT_BuildJsonRpcError(const MCP_RequestId& id, std::string* reply, std::int32_t code,
                           std::u16string_view message, std::u16string_view data) {
  const JsonDoc owner(W_JSON_ParseString(u"{}"));
  const std::int32_t doc = owner.Get();
  if (doc == 0) {
    *reply = "{\"error\":\"Internal JSON builder failed\"}";
    return;
  }
  W_JSON_ObjectSetStringByPath(doc, u"jsonrpc", u"2.0");
  W_JSON_SetRawJsonByPath(doc, u"id", id);
  W_JSON_EnsureObjectAtPath(doc, u"error");
  W_JSON_ObjectSetNumberByPath(doc, u"error.code", code);
  W_JSON_ObjectSetStringByPath(doc, u"error.message", message);
  if (!data.empty()) W_JSON_ObjectSetStringByPath(doc, u"error.data", data);
  *reply = INT_WstrToUtf8(W_JSON_ToString(doc, 0, 0));
}

std::string INT_ProcessCommand(std::string_view message) {
  // The trace lines copy the whole body twice: built only when they are kept.
  if (MCP_GetLogLevel() >= 3) {
    // Secrets in arguments never reach the log.
    std::string shown = INT_TraceRequestBody(message);
    INT_LogW(3, u"[RECV] " + INT_Utf8ToWstr(shown));
    INT_LogW(3, u"INT_ProcessCommand: Received request: " +
                   INT_Utf8ToWstr(shown.substr(0, kRecvExcerpt)) +
                   (shown.size() > kRecvExcerpt ? u"..." : u""));
  }

  std::string reply;
  {
    std::int32_t parsed = 0;
    std::string method;
    MCP_RequestId id;
    std::int32_t is_request = 0;
    const bool valid = ParseAndValidate(message, &parsed, &method, &id, &is_request) != 0;
    // Both documents go at the end of this block, before the reply is logged.
    const JsonDoc doc(parsed);
    JsonDoc result;
    if (!valid) {
      if (is_request != 0) {
        INT_BuildJsonRpcError(id, &reply, -32700, u"Parse error", u"The server could not parse the JSON request.");
      }
    } else if (is_request == 0) {
      INT_LogW(3, u"INT_ProcessCommand: Handling as a NOTIFICATION for method: " + INT_Utf8ToWstr(method));
      std::u16string lower = PLT_LowerCaseW(INT_Utf8ToWstr(method));
      if (lower == u"notifications/cancelled") {
        INT_HandleCancelledNotification(doc.Get());
      } else if (lower == u"notifications/initialized") {
        if (auto handler = MCP_Groups().initialized_notification) handler(doc.Get());
      }
    } else {
      std::u16string wmethod = INT_Utf8ToWstr(method);
      INT_LogW(3, u"INT_ProcessCommand: Handling as a REQUEST for method: " + wmethod + u", ID: " + id);
      std::u16string lower = PLT_LowerCaseW(wmethod);
      if (lower == u"initialize") {
        INT_HandleInitialize(doc.Get(), id, &reply);
      } else if (lower == u"tools/list") {
        reply = ToolsListReply(id);
      } else if (lower == u"tools/call") {
        result.Reset(INT_HandleToolsCall(doc.Get(), id));
        reply = INT_BuildJsonRpcResponse(id, result.Get(), 1);
      } else if (lower == u"ping") {
        // Either side may ping; the answer is an empty result.
        result.Reset(W_JSON_ParseString(u"{}"));
        reply = INT_BuildJsonRpcResponse(id, result.Get(), 1);
      } else {
        INT_BuildJsonRpcError(id, &reply, -32601, u"Method not found", wmethod);
      }
    }
  }

  if (MCP_GetLogLevel() == 3) {
    if (reply.empty()) {
      INT_LogW(3, u"[SEND] (No Content - Notification)");
    } else {
      INT_LogW(3, u"[SEND] " + INT_Utf8ToWstr(INT_TraceReplyBody(reply).substr(0, kSendExcerpt)));
    }
  }
  return reply;
}
