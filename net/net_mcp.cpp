// A small MCP endpoint on the socket library: one JSON-RPC POST to "/mcp"
// (initialize or tools/list) answered through the server core's handlers
// with one chunked JSON response, then the connection closes. The reply
// carries the request's id as its JSON text, so a client that matches
// replies by id finds its own ("7" stays a string, null when none was read).
#include <new>

#include "foundation/log_line.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "net/net_protocols_internal.h"
#include "server/rpc/jsonrpc.h"
#include "server/rpc/mcp_methods.h"

namespace {

constexpr const char* kExtract = "NW_Internal_ExtractJsonValue";
constexpr std::int32_t kSendSeconds = 10;
constexpr std::int32_t kRuntimeError = 7;

// The parse of the request text: a document, or 0 with "Invalid JSON: "
// on the JSON error channel.
std::int32_t parse(std::string_view json) {
  const std::int32_t doc = W_JSON_ParseUtf8(json);
  if (doc == 0) W_JSON_SetError(kExtract, "Invalid JSON: " + INT_WstrToAnsi(W_JSON_GetLastErrorMessage()), 8);
  return doc;
}

// Why a value cannot be used, for the JSON error channel.
struct Refusal {
  std::string text;
  std::int32_t code = 0;
  void Report() const { W_JSON_SetError(kExtract, text, code); }
};

// The node of "method" or "id" in a parsed request, or 0 and the reason.
std::int32_t find_value(std::int32_t doc, std::string_view key, Refusal& why) {
  const std::int32_t node = W_JSON_FindNodeByPathEx(doc, INT_AnsiToWstr(key), 0);
  if (node == 0) {
    why = {"Key '" + std::string(key) + "' not found", 2};
    return 0;
  }
  const std::int32_t type = W_JSON_Node_GetType(node);
  if (key == "method") {
    if (type == kJsonString) return node;
    why = {"Method must be a string", 5};
    return 0;
  }
  if (key == "id") {
    if (type == kJsonString || type == kJsonNumber || type == kJsonNull) return node;
    why = {"ID must be string, number, or null", 5};
    return 0;
  }
  why = {"Unsupported key: " + std::string(key), 1};
  return 0;
}

// The value text: a string without its quotes, a number's JSON text, "null".
std::string value_text(std::int32_t node) {
  switch (W_JSON_Node_GetType(node)) {
    case kJsonString:
      return INT_WstrToAnsi(W_JSON_GetStringByNode(node));
    case kJsonNull:
      return "null";
    default:
      return INT_WstrToAnsi(W_JSON_Node_ToString(node, 0, 0));
  }
}

struct Reply {
  std::int32_t status = 400;
  std::string text;
};

Reply error_reply(const MCP_RequestId& id, std::int32_t status, std::int32_t code, std::u16string_view message,
                  std::u16string_view data) {
  Reply r{status, {}};
  INT_BuildJsonRpcError(id, &r.text, code, message, data);
  return r;
}

std::u16string received(std::string_view what) { return u"Received: " + INT_AnsiToWstr(what); }

Reply answer(NW_Socket s, std::string_view method, std::string_view path, std::string_view body) {
  const MCP_RequestId unread = u"null";
  if (s == 0) return error_reply(unread, 400, -32600, u"Invalid client socket", {});
  if (TextUpperAscii(method) != "POST") return error_reply(unread, 405, -32600, u"Method must be POST", received(method));
  if (TextUpperAscii(path) != "/MCP") return error_reply(unread, 404, -32600, u"Path must be /mcp", received(path));
  if (body.empty()) return error_reply(unread, 400, -32700, u"Empty request body", {});
  // One parse serves the checks and the handlers (initialize reads the
  // client's hints from it).
  const JsonDoc doc(parse(body));
  Refusal why;
  const std::int32_t method_node = doc ? find_value(doc.Get(), "method", why) : 0;
  if (method_node == 0) {
    if (doc) why.Report();
    return error_reply(unread, 400, -32600, u"Missing or invalid method", W_JSON_GetLastErrorMessage());
  }
  const std::string name = value_text(method_node);
  const std::int32_t id_node = find_value(doc.Get(), "id", why);
  if (id_node == 0) {
    why.Report();
    return error_reply(unread, 400, -32600, u"Missing or invalid ID", W_JSON_GetLastErrorMessage());
  }
  MCP_RequestId id = W_JSON_Node_ToString(id_node, 0, 0);
  if (id.empty()) id = unread;
  const std::string upper = TextUpperAscii(name);
  if (upper == "INITIALIZE") {
    Reply r{200, {}};
    INT_HandleInitialize(doc.Get(), id, &r.text);
    return r;
  }
  if (upper == "TOOLS/LIST") {
    const JsonDoc tools(INT_HandleToolsList(doc.Get()));
    if (!tools) return error_reply(id, 500, -32603, u"Failed to process TOOLS/LIST", W_JSON_GetLastErrorMessage());
    return Reply{200, INT_BuildJsonRpcResponse(id, tools.Get(), 1)};
  }
  return error_reply(id, 404, -32601, u"Method not found", received(name));
}

}  // namespace

std::string NW_Internal_ExtractJsonValue(std::string_view json, std::string_view key) {
  try {
    if (json.empty()) return W_JSON_SetError(kExtract, "Empty JSON string", 1), std::string();
    if (key.empty()) return W_JSON_SetError(kExtract, "Empty key name", 1), std::string();
    // Both texts are not empty, and their UTF-16 forms never are: an invalid
    // sequence becomes a replacement character, not nothing.
    std::string value;
    Refusal why;
    {
      const JsonDoc doc(parse(json));
      if (!doc) return {};
      if (const std::int32_t node = find_value(doc.Get(), key, why)) value = value_text(node);
    }
    // Releasing the document clears the channel: the reason goes on after it.
    if (why.code != 0) why.Report();
    return value;
  } catch (const std::bad_alloc&) {
    W_JSON_SetError(kExtract, "Runtime error: " + X_SignBlankText(kRuntimeError), 7);
    return {};
  }
}

void NW_HandleMcpRequest(NW_Socket s, std::string_view method, std::string_view path, std::string_view body) {
  Reply reply;
  try {
    reply = answer(s, method, path, body);
  } catch (const std::bad_alloc&) {
    reply = error_reply(u"null", 500, -32603, u"Internal server error", u"Error code: " + INT_AnsiToWstr(X_SignBlankText(kRuntimeError)));
  }
  NW_SendHttpResponse(s, reply.status, reply.status == 200 ? "OK" : "ERROR", "Content-Type: application/json",
                      reply.text, kSendSeconds, 1);
  NW_CloseSocket(s);
}
