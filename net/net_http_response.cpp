// The general HTTP response writer: a status line, Content-Length or the
// chunked coding, the caller's header lines and the body. Texts that could
// end a line early (CR, LF, NUL) are refused, so no caller's text can add a
// header or a response of its own.
#include <algorithm>

#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_protocols_internal.h"

namespace {

constexpr std::size_t kChunk = 65536;
// A response this large or smaller goes out in one send: a second small
// send would wait for the peer's delayed acknowledgement.
constexpr std::size_t kOneSend = 65536;

// Header text is lines joined by CR LF: no lone CR or LF, no NUL, no empty
// line (which would end the head).
bool header_text_ok(std::string_view text) {
  if (text.find('\0') != text.npos) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
    if (line.empty() || INT_Http_HasLineBreak(line)) return false;
    if (end == text.npos) return true;
    start = end + 2;
  }
}

constexpr std::string_view kChunkedEnd = "0\r\n\r\n";

// One piece of the chunked coding: its size in upper-case hexadecimal, the
// bytes, CR LF.
void append_piece(std::string& out, std::string_view piece) {
  char digits[16];
  int i = 0;
  std::size_t n = piece.size();
  do digits[i++] = "0123456789ABCDEF"[n & 0xF];
  while ((n >>= 4) != 0);
  while (i > 0) out += digits[--i];
  out.append("\r\n").append(piece).append("\r\n");
}

}  // namespace

std::int32_t INT_Http_ValidateResponse(NW_Socket s, std::int32_t status, std::string_view reason,
                                       std::string_view headers) {
  if (s == NW_kInvalidSocket || status < 100 || status >= 600) return 0;
  if (TextTrimBlanks(reason).empty() || INT_Http_HasLineBreak(reason)) return 0;
  headers = TextTrimBlanks(headers);
  return headers.empty() || header_text_ok(headers) ? 1 : 0;
}

std::string INT_Http_BuildResponseHead(std::int32_t status, std::string_view reason, std::string_view headers,
                                       std::int64_t length, bool chunked) {
  headers = TextTrimBlanks(headers);
  std::string head;
  head.reserve(64 + reason.size() + headers.size());
  head.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(TextTrimBlanks(reason)).append("\r\n");
  if (chunked)
    head.append("Transfer-Encoding: chunked\r\n");
  else
    head.append("Content-Length: ").append(std::to_string(length)).append("\r\n");
  if (!headers.empty()) head.append(headers).append("\r\n");
  head.append("\r\n");
  return head;
}

void INT_Http_AppendChunked(std::string& out, std::string_view body) {
  for (std::size_t at = 0; at < body.size(); at += kChunk) append_piece(out, body.substr(at, kChunk));
  out.append(kChunkedEnd);
}

std::int32_t INT_Http_SendHead(NW_Socket s, std::string_view head, std::int32_t timeout) {
  if (TextTrimBlanks(head).empty()) return 0;
  return NW_Send(s, head, timeout) > 0 ? 1 : 0;
}

std::int32_t INT_Http_SendBody(NW_Socket s, std::string_view body, std::int32_t timeout) {
  if (body.empty()) return 1;
  return NW_Send(s, body, timeout) > 0 ? 1 : 0;
}

std::int32_t INT_Http_SendChunkedBody(NW_Socket s, std::string_view body, std::int32_t timeout) {
  // One piece at a time in one reused buffer: never a second copy of the body.
  std::string frame;
  frame.reserve(std::min(body.size(), kChunk) + 16);
  for (std::size_t at = 0;; at += kChunk) {
    frame.clear();
    const std::string_view piece = body.substr(std::min(at, body.size()), kChunk);
    const bool last = at + kChunk >= body.size();
    if (!piece.empty()) append_piece(frame, piece);
    if (last) frame.append(kChunkedEnd);
    if (NW_Send(s, frame, timeout) <= 0) return 0;
    if (last) return 1;
  }
}

std::int32_t NW_SendHttpResponse(NW_Socket s, std::int32_t status, std::string_view reason,
                                 std::string_view headers, std::string_view body, std::int32_t timeout,
                                 std::int32_t chunked) {
  if (!NW_CheckInit(1)) return -1;
  if (!INT_Http_ValidateResponse(s, status, reason, headers)) return 0;
  std::string head = INT_Http_BuildResponseHead(status, reason, headers, static_cast<std::int64_t>(body.size()),
                                                chunked != 0);
  if (body.size() <= kOneSend) {
    if (chunked)
      INT_Http_AppendChunked(head, body);
    else
      head.append(body);
    return INT_Http_SendHead(s, head, timeout);
  }
  if (!INT_Http_SendHead(s, head, timeout)) return 0;
  return chunked ? INT_Http_SendChunkedBody(s, body, timeout) : INT_Http_SendBody(s, body, timeout);
}
