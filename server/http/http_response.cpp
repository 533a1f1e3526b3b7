/*
 * Builds and sends the server's HTTP answers on one connection: JSON responses with CORS and
 * protocol headers, a server-sent-event handshake, event frames, and the close. Each answer's head
 * is assembled as text and sent together with its body, in one parts call for INT_HTP_SendResponse
 * and one plain send elsewhere. INT_HTP_SendHeadAndParts reports whether a failed send broke off
 * in the head or at what offset in the body. The CORS origin lines, shared by the JSON and SSE
 * heads, come only from the origin stored on the connection.
 */
#include "server/http/http_response.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "server/core/settings.h"
#include "server/rpc/log_redact.h"
#include "server/util/text_util.h"
#include "server/util/utl_text_view.h"

INT_HTP_SendResult INT_HTP_SendHeadAndBody(SRV_Conn c, std::string_view head, std::string_view body) {
  return INT_HTP_SendHeadAndParts(c, head, {&body, 1});
}

INT_HTP_SendResult INT_HTP_SendHeadAndParts(SRV_Conn c, std::string_view head,
                                            std::span<const std::string_view> body) {
  std::string_view parts[PLT_kSockMaxParts];
  // The head takes part 0, so at most PLT_kSockMaxParts - 1 body parts fit; more is reported as a
  // head failure (failed_at npos), with nothing sent.
  if (body.size() + 1 > PLT_kSockMaxParts) return {SRV_kConnSocketFailure, std::string::npos};
  parts[0] = head;
  std::copy(body.begin(), body.end(), parts + 1);
  // One call for the whole answer where the socket takes it: every further
  // send is another segment and another wake-up of the client.
  std::size_t sent = 0;
  if (std::int32_t e = SRV_ConnSendParts(c, {parts, body.size() + 1}, sent)) {
    // A failure with fewer bytes out than the head is a head failure; otherwise failed_at is the
    // body offset rounded down to a whole INT_HTP_kSendPiece. With a piece size of 1000, a
    // 200-byte head and 2700 bytes sent, 2500 body bytes went out and failed_at is 2000.
    if (sent < head.size()) return {e, std::string::npos};
    return {e, (sent - head.size()) / INT_HTP_kSendPiece * INT_HTP_kSendPiece};
  }
  return {};
}

// Head for HTP_SendJsonResponse: always Connection: close, with each extra line added before the
// blank line that ends the head.
std::string INT_HTP_JsonHead(std::int32_t status, std::string_view reason, std::size_t body_length,
                             const std::vector<std::string>& extra_lines) {
  std::string head = "HTTP/1.1 " + SRV_Plain(status) + " " + std::string(reason) + "\r\n" +
                     "Content-Type: application/json; charset=utf-8\r\n" +
                     "Content-Length: " + SRV_Plain(static_cast<std::int64_t>(body_length)) + "\r\n" +
                     "Connection: close\r\n";
  for (const std::string& line : extra_lines) head += line + "\r\n";
  head += "\r\n";
  return head;
}

std::vector<std::string> INT_HTP_OriginLines(SRV_Conn c) {
  // Only an origin that passed the access check is named, never "*".
  std::string origin = SRV_ConnOrigin(c);
  // No stored origin means no CORS lines at all, so a browser page gets no cross-origin access.
  if (origin.empty()) return {};
  return {"Access-Control-Allow-Origin: " + origin, "Vary: Origin"};
}

std::string_view INT_HTP_StatusReason(std::int32_t status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 503: return "Service Unavailable";
    // Any status not listed gets the generic "Error".
    default: return "Error";
  }
}

std::int32_t INT_HTP_SendResponse(SRV_Conn c, std::int32_t status, std::string_view reason, std::string body,
                                  std::int32_t keep_alive) {
  // An error status with a blank or "{}" body gets a JSON error naming the status and reason, e.g.
  // 404 gives { "error": "HTTP 404 Not Found" }.
  if (status >= 400 && (TextTrimBlanks(body).empty() || body == "{}"))
    body = "{ \"error\": \"HTTP " + SRV_Plain(status) + " " + std::string(reason) + "\" }";
  std::string head = "HTTP/1.1 " + SRV_Plain(status) + " " + std::string(reason) + "\r\n";
  head += "Server: VRK-MCP-Server/1.0\r\n";
  head += "mcp-protocol-version: 2024-10-07\r\n";
  for (const std::string& line : INT_HTP_OriginLines(c)) head += line + "\r\n";
  head += "Access-Control-Allow-Methods: POST, OPTIONS\r\n";
  // A page that must send the bearer token is told it may.
  head += MCP_GetLocalOnly() ? "Access-Control-Allow-Headers: Content-Type, mcp-protocol-version\r\n"
                             : "Access-Control-Allow-Headers: Content-Type, mcp-protocol-version, Authorization\r\n";
  head += "Access-Control-Expose-Headers: mcp-protocol-version\r\n";
  head += "Cache-Control: no-store\r\n";
  // The challenge tells a client that a bearer token is wanted, so it can
  // tell a missing or wrong token from a server that is broken.
  if (status == 401) head += "WWW-Authenticate: Bearer\r\n";
  head += "Content-Type: application/json; charset=utf-8\r\n";
  head += "Content-Length: " + SRV_Plain(static_cast<std::int64_t>(body.size())) + "\r\n";
  // Only 1 asks for keep-alive; any other value sends Connection: close.
  head += keep_alive == 1 ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  head += "\r\n";
  const INT_HTP_SendResult sent = INT_HTP_SendHeadAndBody(c, head, body);
  // A failed_at of npos means the head itself did not go out.
  if (sent.error && sent.failed_at == std::string::npos) {
    MCP_Log(1, "INT_HTP_SendResponse: Header SEND failed. H=" + SRV_Plain(c) + " ERR=" + SRV_Plain(sent.error));
    return 0;
  }
  if (sent.error) {
    MCP_Log(1, "INT_HTP_SendResponse: Body SEND failed. H=" + SRV_Plain(c) + " ERR=" + SRV_Plain(sent.error) +
                   " Pos=" + SRV_Plain(static_cast<std::int64_t>(sent.failed_at + 1)) +
                   " Len=" + SRV_Plain(static_cast<std::int64_t>(body.size())));
    return 0;
  }
  // The connection is closed here only for 0, and only after a full send; a failed send leaves
  // closing to the caller.
  if (keep_alive == 0) SRV_ConnClose(c);
  return 1;
}

std::int32_t INT_HTP_SendSseHandshake(SRV_Conn c, std::string_view events) {
  // No Content-Length: the stream stays open and events follow the head, the first of them sent
  // right after it.
  std::string text =
      "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
      "Cache-Control: no-cache\r\n";
  for (const std::string& line : INT_HTP_OriginLines(c)) text += line + "\r\n";
  text += "\r\n";
  text += events;
  // The hex dump is made only at log level exactly 3.
  if (MCP_GetLogLevel() == 3)
    MCP_Log(3, "Sending SSE Handshake Response (" + SRV_SignBlank(static_cast<std::int64_t>(text.size())) +
                   " bytes) to Handle " + SRV_SignBlank(c) + ".\r\n" +
                   UTL_HexDump(text, "--- RAW SSE HANDSHAKE BYTES ---", 0));
  return SRV_ConnSend(c, text) == 0 ? 1 : 0;
}

void HTP_SendSseEvent(SRV_Conn c, std::string_view event, std::string_view data) {
  // One event per frame, ended by a blank line; data is put on a single data line as given.
  std::string frame = "event: " + std::string(event) + "\r\ndata: " + std::string(data) + "\r\n\r\n";
  if (std::int32_t e = SRV_ConnSend(c, frame))
    MCP_Log(1, "HTP_SendSseEvent: Failed to send event to handle " + SRV_SignBlank(c) + ". Error: " +
                   SRV_SignBlank(e));
  else
    MCP_Log(3, "HTP_SendSseEvent: Successfully sent event '" + std::string(event) + "' to handle " +
                   SRV_SignBlank(c));
}

void HTP_SendJsonResponse(SRV_Conn c, std::int32_t status, std::string_view reason,
                          const std::vector<std::string>& extra_lines, std::string_view body) {
  // The body is sent as given; only the logged dump is redacted by INT_TraceReplyBody.
  std::string text = INT_HTP_JsonHead(status, reason, body.size(), extra_lines);
  text += body;
  if (MCP_GetLogLevel() == 3) {
    MCP_Log(3, "HTP_SendJsonResponse: Sending final HTTP response (" +
                   SRV_SignBlank(static_cast<std::int64_t>(text.size())) + " bytes). Hexdump of body follows:");
    // The dump shows what [SEND] shows: secrets hidden.
    if (!body.empty()) MCP_Log(3, UTL_HexDump(INT_TraceReplyBody(body), "--- FINAL JSON BODY BYTES (UTF-8) ---", 0));
  }
  // The send result is not checked or logged here.
  SRV_ConnSend(c, text);
}

void INT_HTP_CloseClient(SRV_Conn c) {
  // The handle is still printed after the close, so the log names the connection that ended.
  SRV_ConnClose(c);
  if (MCP_GetLogLevel() >= 3) MCP_Log(3, "Client disconnected: Handle " + SRV_SignBlank(c));
}
