#include <atomic>
#include <cstdio>
#include <exception>

#include "foundation/cont_core.h"
#include "foundation/http_state.h"
#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "server/core/config.h"
#include "server/core/mcp.h"
#include "server/core/resident.h"
#include "server/core/settings.h"
#include "server/http/client.h"
#include "server/http/http_request.h"
#include "server/http/http_response.h"
#include "server/http/sessions.h"
#include "server/rpc/jsonrpc.h"
#include "server/rpc/mcp_methods.h"
#include "server/util/text_util.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_guid.h"

namespace {

// Lines of the debug level are built only when they will be written: the
// accept path does no formatting that the log level drops.
bool Debugging() { return MCP_GetLogLevel() >= 3; }

// The Host forms that name this server on loopback; looked at on every
// request, so nothing is copied.
bool own_host(std::string_view host, std::int32_t port) {
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(port));
  const std::string_view p(digits, n > 0 ? static_cast<std::size_t>(n) : 0);
  for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
    if (host.size() == name.size() + 1 + p.size() && TextEqualsNoCaseAscii(host.substr(0, name.size()), name) &&
        host[name.size()] == ':' && host.substr(name.size() + 1) == p)
      return true;
    if (port == 80 && TextEqualsNoCaseAscii(host, name)) return true;
  }
  return false;
}

// Compares every byte whatever differs first, so the time taken does not
// tell how much of a guessed token was right.
bool same_token(std::string_view given, std::string_view token) {
  if (token.empty() || given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

bool listed_origin(std::string_view origin) {
  for (const std::string& o : MCP_GetAllowedOrigins())
    if (o == origin) return true;
  return false;
}

}  // namespace

static std::int32_t INT_CheckRequestAccess(SRV_Conn c, std::string_view method, const INT_HTP_Headers& headers) {
  const std::string origin = INT_HTP_FindHeader(headers, "Origin");
  if (MCP_GetLocalOnly()) {
    const std::string host = INT_HTP_FindHeader(headers, "Host");
    if (!host.empty() && !own_host(host, MCP_GetPort())) return 403;
    if (!origin.empty()) {
      std::string_view o = origin;
      bool own = o.substr(0, 7) == "http://" && own_host(o.substr(7), MCP_GetPort());
      if (!own && !listed_origin(origin)) return 403;
      SRV_ConnSetOrigin(c, origin);
    }
    return 0;
  }
  // Beyond loopback every request but a preflight carries the bearer token.
  if (TextUpperAscii(method) != "OPTIONS") {
    const std::string auth = INT_HTP_FindHeader(headers, "Authorization");
    std::string_view given = auth;
    if (given.size() < 7 || TextUpperAscii(given.substr(0, 7)) != "BEARER ") return 401;
    given.remove_prefix(7);
    while (!given.empty() && given.front() == ' ') given.remove_prefix(1);
    if (!same_token(given, MCP_GetAuthToken())) return 401;
  }
  if (!origin.empty() && listed_origin(origin)) SRV_ConnSetOrigin(c, origin);
  return 0;
}

// A client names in MCP-Protocol-Version the protocol version it speaks; a
// request naming one the server does not speak (or none, with the header
// empty) is refused with 400 and the connection closed. False when refused.
// The refusal is a JSON-RPC error, so it carries the id of the message in
// `body` (a POST's, read before the check), else null. With `body_unread`
// the client may still be sending a body: the close lingers to drop it.
static bool INT_CheckProtocolVersionHeader(SRV_Conn c, const INT_HTP_Headers& headers, std::string_view body = {},
                                           bool body_unread = false) {
  if (!INT_HTP_HasHeader(headers, "MCP-Protocol-Version")) return true;
  const std::string version = INT_HTP_FindHeader(headers, "MCP-Protocol-Version");
  if (MCP_IsServedProtocolVersion(version)) return true;
  // Clients try a draft revision first and fall back on this answer: that
  // is no fault of anyone's, so it is no error line on every connection.
  if (MCP_IsDraftProtocolVersion(version))
    MCP_Log(2, "INT_ClientHandler: Request refused with 400 (Handle " + SRV_Plain(c) + "): MCP-Protocol-Version " +
                   version + " is a draft revision.");
  else
    MCP_Log(1, "INT_ClientHandler: Request refused with 400 (Handle " + SRV_Plain(c) +
                   "): unsupported MCP-Protocol-Version.");
  if (body_unread) SRV_ConnLingerOnClose(c, {INT_HTP_kMaxBodyBytes, INT_HTP_kLingerSilenceMs, INT_HTP_kLingerMs});
  std::string supported = "\"" + std::string(MCP_kOwnProtocolVersion) + "\"";
  for (std::string_view v : MCP_kMetProtocolVersions) supported += ",\"" + std::string(v) + "\"";
  INT_HTP_SendResponse(c, 400, "Bad Request",
                       "{\"error\":{\"code\":-32600,\"data\":{\"supported\":[" + supported +
                           "]},\"message\":\"Unsupported MCP-Protocol-Version\"},\"id\":" +
                           INT_WstrToUtf8(INT_RequestIdOf(body)) + ",\"jsonrpc\":\"2.0\"}",
                       0);
  return false;
}

// The status of a POST's answer. A message that wants no reply is taken
// with 202 Accepted where the client's transport says so: always for a
// client's responses; for notifications when the client names a protocol
// version from 2025-03-26 on, or names none but accepts an event stream (as
// every client of that transport must). Otherwise 200, with the reply or
// with an empty body.
static std::int32_t INT_AcceptedStatus(const INT_RpcReply& reply, const INT_HTP_Headers& headers) {
  if (reply.Size() != 0) return 200;
  if (reply.kind == INT_RpcKind::kResponse) return 202;
  if (reply.kind != INT_RpcKind::kNotification) return 200;
  if (INT_HTP_HasHeader(headers, "MCP-Protocol-Version"))
    return MCP_VersionAcceptsWith202(INT_HTP_FindHeader(headers, "MCP-Protocol-Version")) ? 202 : 200;
  return TextUpperAscii(INT_HTP_FindHeader(headers, "Accept")).find("TEXT/EVENT-STREAM") != std::string::npos
             ? 202
             : 200;
}

static void INT_HandleSseHandshake(SRV_Conn c, std::string_view, std::string_view, const INT_HTP_Headers&) {
  MCP_Log(2, "   GET request received for SSE stream handshake.");
  std::u16string id = UTL_NewGuidText();
  INT_RegisterSession(id, c, 1);
  std::string events = "event: mcp_session_created\r\ndata: {\"session_id\":\"" + INT_WstrToUtf8(id) +
                       "\"}\r\n\r\nevent: tools/listChanged\r\ndata: {}\r\n\r\n";
  INT_HTP_SendSseHandshake(c, events);
  MCP_Log(3, "   Handshake complete. Sent consolidated session and tools/listChanged events.");
}

static std::int32_t INT_HandleUnsupportedRequest(SRV_Conn c, std::string_view method, const INT_HTP_Headers& headers) {
  MCP_Log(1, "INT_HandleUnsupportedRequest: Unsupported method '" + std::string(method) + "' received for Handle " +
                 SRV_SignBlank(c));
  // A body that is not read must never be taken for the next request: with
  // one, the connection ends after the answer.
  INT_HTP_BodyFraming framing;
  const bool framed = INT_HTP_GetBodyFraming(headers, framing);
  const std::int32_t keep = framed && framing.length == 0 && !framing.chunked ? 1 : 0;
  if (!framed)
    INT_HTP_SendResponse(c, 400, "Bad Request", "", 0);
  else if (TextUpperAscii(method) == "OPTIONS")
    INT_HTP_SendResponse(c, 200, "OK", "", keep);
  else
    INT_HTP_SendResponse(c, 405, "Method Not Allowed", "{}", keep);
  return keep;
}

// Holds the event stream open until the session time-out, the shut-down, or
// the client's hang-up, whichever comes first; the socket is watched the
// whole time, so a client that has gone frees its thread at once.
static void INT_HoldEventStream(SRV_Conn c, std::uint64_t deadline) {
  for (;;) {
    const std::uint64_t now = PLT_TickMs();
    if (MCP_IsStopRequested() || now >= deadline) return;
    std::string got;
    const std::int32_t e = SRV_ConnRecv(c, 4096, got, static_cast<std::int64_t>(deadline - now));
    if (e == SRV_kConnTimeout) continue;
    if (e != 0 || got.empty()) {
      if (Debugging()) MCP_Log(3, "INT_ClientHandler: Event stream closed by the client (Handle " + SRV_Plain(c) + ").");
      return;
    }
    // Whatever a client sends on its stream is not read as a request.
  }
}

namespace {

// One request; false ends the connection.
bool serve_one(SRV_Conn c) {
  const std::uint64_t start = PLT_TickMs();
  const std::uint64_t deadline = start + static_cast<std::uint64_t>(std::max(MCP_GetSessionTimeoutSec(), 0)) * 1000;
  std::string method, target, version;
  // The bytes of a body count against the bodies in flight until its
  // answer has gone.
  struct BodyBudget {
    ~BodyBudget() { INT_HTP_ReleaseBodyBudget(); }
  } budget;
  if (!INT_HTP_ReadRequestLine(c, method, target, version, MCP_GetSessionTimeoutSec())) {
    if (INT_HTP_ReadFailureStatus() == 400) {
      INT_HTP_SendResponse(c, 400, "Bad Request", "", 0);
      return false;
    }
    if (!Debugging()) return false;
    const std::int32_t e = SRV_ConnLastError(c);
    if (e == SRV_kConnNoConnection || !SRV_ConnIsOpen(c))
      MCP_Log(3, "INT_ClientHandler: Client disconnected (Handle " + SRV_Plain(c) + ").");
    else
      MCP_Log(3, "INT_ClientHandler: Failed to read request line (Handle " + SRV_Plain(c) + ").");
    return false;
  }
  const std::string as_received = method;
  method = TextUpperAscii(method);
  if (Debugging())
    MCP_Log(3, "INT_ClientHandler: " + method + " " + INT_HTP_StripQuery(target) + " (Handle " + SRV_Plain(c) + ")");
  INT_HTP_Headers headers;
  if (!INT_HTP_ReadHeaders(c, headers)) {
    const std::int32_t status = INT_HTP_ReadFailureStatus();
    INT_HTP_SendResponse(c, status, INT_HTP_StatusReason(status), "", 0);
    return false;
  }
  SRV_ConnSetOrigin(c, "");  // each request names its own origin
  if (std::int32_t refuse = INT_CheckRequestAccess(c, method, headers)) {
    MCP_Log(1, "INT_ClientHandler: Request refused with " + SRV_Plain(refuse) + " (Handle " + SRV_Plain(c) +
                   (refuse == 401 ? "): missing or wrong bearer token." : "): Host or Origin not allowed."));
    INT_HTP_SendResponse(c, refuse, refuse == 401 ? "Unauthorized" : "Forbidden", "", 0);
    return false;
  }
  // Clients look for OAuth metadata under /.well-known/ before they connect,
  // at the root and under the endpoint's own path: the server publishes
  // none, and no event stream is ever wanted there.
  if (method == "GET" && INT_HTP_StripQuery(target).find("/.well-known/") != std::string::npos) {
    INT_HTP_SendResponse(c, 404, "Not Found", "{}", 0);
    return false;
  }
  if (method == "GET" && !INT_CheckProtocolVersionHeader(c, headers)) return false;
  if (method == "POST") {
    // A client that waits for "100 Continue" before it sends its body is
    // refused at once, with no id since no body was read; the close lingers
    // so that the body of a client that sent it anyway is dropped, not met
    // with a reset that could take the answer with it.
    if (INT_HTP_ExpectsContinue(headers) && !INT_CheckProtocolVersionHeader(c, headers, {}, true)) return false;
    std::string body;
    if (!INT_HTP_ReadBody(c, headers, body)) {
      const std::int32_t status = INT_HTP_ReadFailureStatus();
      INT_HTP_SendResponse(c, status, INT_HTP_StatusReason(status), "", 0);
      return false;
    }
    if (!INT_CheckProtocolVersionHeader(c, headers, body)) return false;
    std::int32_t level = 1;
    std::u16string sid = INT_GetSessionIdFromQuery(target);
    if (!sid.empty()) INT_TouchSession(sid, level);
    MCP_SetCompatLevel(level);
    if (Debugging())
      MCP_Log(3, "INT_ClientHandler (Handle " + SRV_Plain(c) + "): Calling INT_ProcessCommand (Compat=" +
                     SRV_Plain(level) + ")");
    const INT_RpcReply reply = INT_ProcessCommandParts(body);
    const std::string_view parts[] = {reply.head, reply.shared ? std::string_view(*reply.shared) : std::string_view(),
                                      reply.tail};
    const std::int32_t status = INT_AcceptedStatus(reply, headers);
    const INT_HTP_SendResult sent = INT_HTP_SendHeadAndParts(
        c, INT_HTP_JsonHead(status, INT_HTP_StatusReason(status), reply.Size(), INT_HTP_OriginLines(c)), parts);
    if (sent.error && sent.failed_at == std::string::npos) {
      MCP_Log(1, "INT_ClientHandler: Header SEND error " + SRV_Plain(sent.error) + " (Handle " + SRV_Plain(c) + ")");
      return false;
    }
    if (sent.error)
      MCP_Log(1, "INT_ClientHandler: Body SEND error " + SRV_Plain(sent.error) + " (Handle " + SRV_Plain(c) + ")");
    if (Debugging()) {
      char secs[32];
      std::snprintf(secs, sizeof secs, "%.3f", static_cast<double>(PLT_TickMs() - start) / 1000.0);
      MCP_Log(3, "INT_ClientHandler (Handle " + SRV_Plain(c) + "): POST done (" +
                     SRV_Plain(static_cast<std::int64_t>(reply.Size())) + " bytes, " + secs + "s)");
    }
    return false;  // one POST per connection
  }
  if (method == "GET") {
    INT_HandleSseHandshake(c, target, version, headers);
    INT_HoldEventStream(c, deadline);
    return false;
  }
  return INT_HandleUnsupportedRequest(c, as_received, headers) == 1;
}

}  // namespace

static std::int32_t INT_ClientHandler(SRV_Conn c) {
  if (Debugging()) MCP_Log(3, "INT_ClientHandler: Thread started for Handle " + SRV_Plain(c));
  std::int32_t code = 0;
  try {
    while (!MCP_IsStopRequested() && SRV_ConnIsOpen(c)) {
      if (!serve_one(c)) break;
    }
  } catch (const std::exception& ex) {
    const std::int32_t e = SRV_ConnLastError(c);
    if (e != SRV_kConnNoConnection) {
      MCP_Log(1, "INT_ClientHandler CRITICAL (Handle " + SRV_Plain(c) + "): " + ex.what());
      code = -1;
    }
  }
  // What the call grew beyond what the program keeps goes back now (not when
  // this thread next takes a connection), before the close: a client that
  // waits for the close finds the program settled. The last response the
  // HTTP client keeps goes too (the next connection starts without it), and
  // with it its share of the process's budget for response bodies.
  HTP_ReleaseLastResponse();
  MCP_SettleMemoryAfterCall();
  INT_HTP_CloseClient(c);
  return code;
}

// What a connection may leave in its thread's own state (last errors, the
// JSON state, the HTTP client's settings and result, the compatibility
// level) back to a new thread's: run before each connection.
static void INT_ClientThreadReset() {
  PLT_SetLastError(0);
  LibClearError();
  W_JSON_ResetThreadState();
  HTP_Config() = HTP_ThreadConfig{};
  HTP_Result() = HTP_LastResult{};
  UTL_ClearLastFileError();
  MCP_SetCompatLevel(1);
}

namespace {

// Never destroyed: a thread still inside a tool at the end of the process
// must not meet a freed pool.
PLT_ThreadPool& Pool() {
  static auto* pool = new PLT_ThreadPool(PLT_ThreadPoolOptions{
      INT_kClientStackBytes, INT_kMaxClientConnections, INT_kClientIdleMs, INT_ClientThreadReset,
      INT_kClientSpinUs});
  return *pool;
}

}  // namespace

PLT_PoolRun INT_ClientStart(SRV_Conn c) {
  return Pool().Run([c] { INT_ClientHandler(c); });
}

bool INT_ClientStopAll(std::int64_t timeout_ms) { return Pool().Stop(timeout_ms); }

std::int32_t INT_ClientThreadCount() { return Pool().Threads(); }

std::int32_t INT_ClientConnectionCount() {
  PLT_ThreadPool& p = Pool();
  return p.Threads() - p.Idle();
}
