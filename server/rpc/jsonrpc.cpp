#include "server/rpc/jsonrpc.h"

#include <initializer_list>
#include <memory>
#include <vector>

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

// The id member's value as compact JSON text, as the serializer writes it.
MCP_RequestId IdText(std::int32_t node) {
  MCP_RequestId text = W_JSON_Node_ToString(node, 0, 0);
  return text.empty() ? MCP_RequestId(u"null") : text;
}

// {"id":ID,"jsonrpc":"2.0","result":RESULT} around a result already written
// as UTF-8 (given in parts): the members in key order, as a document of them
// would be written. The result is copied once.
std::string EnvelopeHead(const MCP_RequestId& id) {
  return "{\"id\":" + INT_WstrToUtf8(id) + ",\"jsonrpc\":\"2.0\",\"result\":";
}

std::string ResultEnvelope(const MCP_RequestId& id, std::initializer_list<std::string_view> result) {
  std::string out = EnvelopeHead(id);
  std::size_t size = out.size() + 1;
  for (std::string_view part : result) size += part.size();
  out.reserve(size);
  for (std::string_view part : result) out += part;
  out += '}';
  return out;
}

// The cached array of tools/list goes out byte for byte, by reference.
INT_RpcReply ToolsListReply(const MCP_RequestId& id) {
  INT_RpcReply reply;
  reply.head = ResultEnvelope(id, {"{\"tools\":"});
  reply.head.pop_back();  // the envelope's closing brace goes after the array
  reply.shared = MCP_ToolsListShared();
  reply.tail = "}}";
  return reply;
}

}  // namespace

// Parses and checks one message. On success (1) the caller owns *doc. On
// failure (0) *is_request and *id tell whether and how to answer -32700;
// *is_response tells that the message is a client's response to a request
// of the server, which wants no answer.
static std::int32_t ParseAndValidate(std::string_view message, std::int32_t* doc, std::string* method,
                              MCP_RequestId* id, std::int32_t* is_request, bool* is_response) {
  *doc = 0;
  method->clear();
  *id = u"null";
  *is_request = 0;
  *is_response = false;
  // Read straight from the body buffer: no UTF-16 copy of the whole body.
  JsonDoc parsed(W_JSON_ParseUtf8(message));
  if (!parsed) {
    INT_LogW(1, u"ParseAndValidate: Failed to parse request body into a valid JSON document.");
    *is_request = 1;
    return 0;
  }
  const std::int32_t id_node = W_JSON_FindNodeByPath(parsed.Get(), u"id");
  const bool has_id = id_node != 0;
  if (has_id) *id = IdText(id_node);
  std::u16string name = W_JSON_GetStringByPath(parsed.Get(), u"method");
  if (W_JSON_GetLastError() != 0 || name.empty()) {
    // A client answers a request of the server with "result" or "error" and
    // the request's id, and no method: valid JSON-RPC, not a broken request.
    if (has_id && W_JSON_FindNodeByPath(parsed.Get(), u"method") == 0 &&
        (W_JSON_FindNodeByPath(parsed.Get(), u"result") != 0 || W_JSON_FindNodeByPath(parsed.Get(), u"error") != 0)) {
      MCP_LogLine(3) << u"ParseAndValidate: A response of the client (ID: " << *id << u"); nothing to answer.";
      *is_response = true;
      return 0;
    }
    INT_LogW(1, u"ParseAndValidate: Request is missing required 'method' field.");
    *is_request = has_id ? 1 : 0;
    return 0;
  }
  *method = INT_WstrToUtf8(name);
  *is_request = has_id ? 1 : 0;
  *doc = parsed.Release();
  return 1;
}

MCP_RequestId INT_RequestIdOf(std::string_view message) {
  const JsonDoc parsed(W_JSON_ParseUtf8(message));
  if (!parsed) return u"null";
  const std::int32_t root = W_JSON_Node_GetRootNode(parsed.Get());
  if (root == 0 || W_JSON_Node_GetType(root) != kJsonObject) return u"null";
  const std::int32_t id_node = W_JSON_FindNodeByPath(parsed.Get(), u"id");
  return id_node == 0 ? MCP_RequestId(u"null") : IdText(id_node);
}

std::string INT_BuildJsonRpcResponse(const MCP_RequestId& id, std::int32_t result,
                                     std::int32_t utf8) {
  if (MCP_GetLogLevel() >= 3)
    INT_LogW(3, u"INT_BuildJsonRpcResponse: Building response for ID " + id + u", payload handle " + Hex(result));
  std::int32_t root = result == 0 ? 0 : W_JSON_Node_GetRootNode(result);
  if (root == 0) {
    INT_LogW(1, u"INT_BuildJsonRpcResponse: Invalid payload handle " + Hex(result) +
                   u"; 'result' remains null.");
  }
  // A result that cannot be written leaves no reply at all.
  if (utf8 == 0) {
    const std::u16string value = root == 0 ? u"null" : W_JSON_Node_ToString(root, 0, 0);
    if (value.empty()) return {};
    return INT_WstrToByteString(u"{\"id\":" + id + u",\"jsonrpc\":\"2.0\",\"result\":" + value + u"}");
  }
  // Written straight as UTF-8 (a lone surrogate as U+FFFD), so no conversion
  // can fail afterwards, and straight after the envelope's head: a large
  // answer is written once, where it goes.
  if (root == 0) return ResultEnvelope(id, {"null"});
  std::string reply = EnvelopeHead(id);
  if (!W_JSON_Node_AppendUtf8(root, reply)) return {};
  reply += '}';
  return reply;
}

void INT_BuildJsonRpcError(const MCP_RequestId& id, std::string* reply, std::int32_t code,
                           std::u16string_view message, std::u16string_view data) {
  std::u16string text = u"{\"error\":{\"code\":" + INT_PlainNumberW(code);
  if (!data.empty()) text += u",\"data\":" + W_JSON_QuoteString(data);
  text += u",\"message\":" + W_JSON_QuoteString(message) + u"},\"id\":" + id + u",\"jsonrpc\":\"2.0\"}";
  *reply = INT_WstrToUtf8(text);
}

std::string INT_RpcReply::Joined() const {
  if (!shared) return head + tail;
  std::string out;
  out.reserve(Size());
  out += head;
  out += *shared;
  out += tail;
  return out;
}

std::string INT_ProcessCommand(std::string_view message) { return INT_ProcessCommandParts(message).Joined(); }

namespace {

// One message: its reply, and what it held.
INT_RpcReply ProcessOne(std::string_view message) {
  INT_RpcReply parts;
  std::string& reply = parts.head;
  std::int32_t parsed = 0;
  std::string method;
  MCP_RequestId id;
  std::int32_t is_request = 0;
  bool is_response = false;
  const bool valid = ParseAndValidate(message, &parsed, &method, &id, &is_request, &is_response) != 0;
  // Both documents go at the end, before the reply is logged.
  const JsonDoc doc(parsed);
  JsonDoc result;
  if (!valid) {
    if (is_response) parts.kind = INT_RpcKind::kResponse;
    if (is_request != 0) {
      INT_BuildJsonRpcError(id, &reply, -32700, u"Parse error", u"The server could not parse the JSON request.");
    }
  } else if (is_request == 0) {
    parts.kind = INT_RpcKind::kNotification;
    const std::u16string wmethod = INT_Utf8ToWstr(method);
    MCP_LogLine(3) << u"INT_ProcessCommand: Handling as a NOTIFICATION for method: " << wmethod;
    std::u16string lower = PLT_LowerCaseW(wmethod);
    if (lower == u"notifications/cancelled") {
      INT_HandleCancelledNotification(doc.Get());
    } else if (lower == u"notifications/initialized") {
      if (auto handler = MCP_Groups().initialized_notification) handler(doc.Get());
    }
  } else {
    std::u16string wmethod = INT_Utf8ToWstr(method);
    MCP_LogLine(3) << u"INT_ProcessCommand: Handling as a REQUEST for method: " << wmethod << u", ID: " << id;
    std::u16string lower = PLT_LowerCaseW(wmethod);
    if (lower == u"initialize") {
      INT_HandleInitialize(doc.Get(), id, &reply);
    } else if (lower == u"tools/list") {
      parts = ToolsListReply(id);
    } else if (lower == u"tools/call") {
      result.Reset(INT_HandleToolsCall(doc.Get(), id));
      reply = INT_BuildJsonRpcResponse(id, result.Get(), 1);
    } else if (lower == u"ping") {
      // Either side may ping; the answer is an empty result.
      reply = ResultEnvelope(id, {"{}"});
    } else {
      INT_BuildJsonRpcError(id, &reply, -32601, u"Method not found", wmethod);
    }
    parts.kind = INT_RpcKind::kRequest;
  }
  return parts;
}

// A batch is a JSON array of messages; anything else is one message.
bool IsBatch(std::string_view message) {
  const std::size_t first = message.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && message[first] == '[';
}

// Every message of the batch as if it came alone, in order; the replies
// that there are, as one array.
INT_RpcReply ProcessBatch(std::string_view message) {
  INT_RpcReply parts;
  const JsonDoc batch(W_JSON_ParseUtf8(message));
  const std::int32_t root = batch ? W_JSON_Node_GetRootNode(batch.Get()) : 0;
  if (root == 0 || W_JSON_Node_GetType(root) != kJsonArray) return ProcessOne(message);
  std::vector<std::int32_t> items;
  W_JSON_Node_GetChildIDs(root, items);
  if (items.size() > INT_kMaxBatchMessages) {
    INT_LogW(1, u"INT_ProcessCommand: A batch of " + INT_PlainNumberW(static_cast<std::int64_t>(items.size())) +
                    u" messages refused.");
    INT_BuildJsonRpcError(u"null", &parts.head, -32600, u"Invalid Request",
                          u"A batch holds at most " + INT_PlainNumberW(static_cast<std::int64_t>(INT_kMaxBatchMessages)) +
                              u" messages.");
    return parts;
  }
  // An empty batch holds no message, as an object with neither method nor id.
  bool requests = false, notifications = false, others = items.empty();
  for (std::int32_t item : items) {
    const INT_RpcReply one = ProcessOne(W_JSON_Node_ToUtf8(item, 0, 0));
    if (one.Size() != 0) {
      parts.head += parts.head.empty() ? "[" : ",";
      parts.head += one.Joined();
    }
    requests |= one.kind == INT_RpcKind::kRequest;
    notifications |= one.kind == INT_RpcKind::kNotification;
    others |= one.kind == INT_RpcKind::kOther;
  }
  if (!parts.head.empty()) parts.head += "]";
  parts.kind = requests        ? INT_RpcKind::kRequest
               : others        ? INT_RpcKind::kOther
               : notifications ? INT_RpcKind::kNotification
                               : INT_RpcKind::kResponse;
  return parts;
}

}  // namespace

INT_RpcReply INT_ProcessCommandParts(std::string_view message) {
  // The trace lines copy the whole body twice: built only when they are kept.
  if (MCP_GetLogLevel() >= 3) {
    // Secrets in arguments never reach the log.
    std::string shown = INT_TraceRequestBody(message);
    INT_LogW(3, u"[RECV] " + INT_Utf8ToWstr(shown));
    INT_LogW(3, u"INT_ProcessCommand: Received request: " +
                   INT_Utf8ToWstr(shown.substr(0, kRecvExcerpt)) +
                   (shown.size() > kRecvExcerpt ? u"..." : u""));
  }

  INT_RpcReply parts = IsBatch(message) ? ProcessBatch(message) : ProcessOne(message);

  if (MCP_GetLogLevel() == 3) {
    if (parts.Size() == 0) {
      INT_LogW(3, u"[SEND] (No Content - Notification)");
    } else {
      INT_LogW(3, u"[SEND] " + INT_Utf8ToWstr(INT_TraceReplyBody(parts.Joined()).substr(0, kSendExcerpt)));
    }
  }
  return parts;
}
