#include "server/http/http_request.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "platform/clock.h"
#include "server/core/mcp.h"
#include "server/core/settings.h"
#include "server/rpc/log_redact.h"
#include "server/util/text_util.h"
#include "server/util/utl_text_view.h"

namespace {

thread_local std::int32_t t_read_failure_status = 400;

// Bytes of request bodies being read or served across all connections, and
// what the calling thread holds of them.
std::atomic<std::size_t> g_body_bytes{0};
thread_local std::size_t t_body_bytes = 0;

// Takes n more bytes of the shared body budget for this thread's request;
// false (nothing taken) when the budget cannot hold them.
bool take_body_budget(std::size_t n) {
  std::size_t have = g_body_bytes.load();
  do {
    if (have + n > INT_HTP_kMaxBodyBytesInFlight) return false;
  } while (!g_body_bytes.compare_exchange_weak(have, have + n));
  t_body_bytes += n;
  return true;
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// A Content-Length value: decimal digits only, nothing else (no sign, no
// blanks inside, no fraction); -1 when it is not one or does not fit.
std::int64_t content_length_value(std::string_view text) {
  if (text.empty() || text.size() > 18) return -1;
  std::int64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return -1;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// Calls f with the value of every header of that name (case-insensitive),
// in order of arrival, until f returns false: the one finder behind every
// header lookup. Nothing is copied: a request's headers are looked up
// several times each.
template <class F>
void INT_HTP_ForEachHeader(const INT_HTP_Headers& h, std::string_view name, F f) {
  for (std::size_t i = 0; i < h.Count(); ++i)
    if (TextEqualsNoCaseAscii(TextTrimBlanks(h.names[i]), name) && !f(h.values[i])) return;
}

// The last value of that header, empty when none.
std::string_view INT_HTP_LastHeader(const INT_HTP_Headers& h, std::string_view name) {
  std::string_view last;
  INT_HTP_ForEachHeader(h, name, [&](std::string_view v) {
    last = v;
    return true;
  });
  return last;
}

// Header values that carry credentials never reach the log.
bool secret_header(std::string_view name) {
  std::string u = TextUpperAscii(name);
  return u == "AUTHORIZATION" || u == "PROXY-AUTHORIZATION" || u == "X-API-KEY" || u == "COOKIE";
}

std::string shown_value(std::string_view name, std::string_view value, std::int32_t head) {
  return secret_header(name) ? std::string("***") : UTL_PreviewText(value, head, 0);
}

// The request line with the values of credential-like query keys hidden.
std::string shown_request_line(std::string_view line) {
  std::string out(line);
  std::size_t q = out.find('?');
  if (q == std::string::npos) return out;
  std::size_t pos = q + 1;
  while (pos < out.size()) {
    std::size_t amp = out.find_first_of("& ", pos);
    if (amp == std::string::npos) amp = out.size();
    std::size_t eq = out.find('=', pos);
    if (eq != std::string::npos && eq < amp) {
      std::string key = TextUpperAscii(std::string_view(out).substr(pos, eq - pos));
      if (key.find("KEY") != std::string::npos || key.find("TOKEN") != std::string::npos ||
          key.find("AUTH") != std::string::npos || key.find("PASSWORD") != std::string::npos) {
        out.replace(eq + 1, amp - eq - 1, "***");
        amp = eq + 4;
      }
    }
    if (amp >= out.size() || out[amp] == ' ') break;
    pos = amp + 1;
  }
  return out;
}

}  // namespace

std::int32_t INT_HTP_ReadFailureStatus() { return t_read_failure_status; }

void INT_HTP_ReleaseBodyBudget() {
  g_body_bytes -= t_body_bytes;
  t_body_bytes = 0;
}

std::size_t INT_HTP_BodyBytesInFlight() { return g_body_bytes.load(); }

std::int32_t INT_HTP_ReadRequestLine(SRV_Conn c, std::string& method, std::string& path, std::string& version,
                                     std::int32_t time_out_sec) {
  method.clear();
  path.clear();
  version.clear();
  t_read_failure_status = 0;  // nothing to answer unless a request line came
  if (time_out_sec == 0) time_out_sec = MCP_GetSessionTimeoutSec();
  const std::uint64_t deadline = PLT_TickMs() + static_cast<std::uint64_t>(time_out_sec < 0 ? 0 : time_out_sec) * 1000;
  std::string line;
  for (;;) {
    if (MCP_IsStopRequested()) return 0;
    std::uint64_t now = PLT_TickMs();
    if (now >= deadline) {
      MCP_Log(1, "INT_HTP_ReadRequestLine: Manual timeout waiting for request line on Handle " + SRV_SignBlank(c));
      return 0;
    }
    // One wait for the whole remaining time: a shut-down closes the
    // connection, which ends the wait, so an idle connection never wakes.
    std::int64_t slice = static_cast<std::int64_t>(deadline - now);
    std::string got;
    std::int32_t e = SRV_ConnRecv(c, INT_HTP_kMaxRequestLine + 1 - line.size(), got, slice);
    if (e == SRV_kConnTimeout) continue;
    if (e == SRV_kConnNoConnection) {
      if (MCP_GetLogLevel() >= 3) MCP_Log(3, "Client disconnected early (Empty Socket) on Handle " + SRV_SignBlank(c));
      return 0;
    }
    if (e) {
      MCP_Log(1, "INT_HTP_ReadRequestLine: TCP RECV failed for Handle " + SRV_SignBlank(c) + ". Error: " +
                     SRV_SignBlank(e));
      return 0;
    }
    if (got.empty()) {
      // End of stream: the client closed, nothing more can come.
      if (MCP_GetLogLevel() >= 3) MCP_Log(3, "Client disconnected early (Empty Socket) on Handle " + SRV_SignBlank(c));
      return 0;
    }
    std::size_t lf = got.find('\n');
    if (lf != std::string::npos) {
      // Bytes after the LF belong to the headers: hand them back.
      line.append(got, 0, lf + 1);
      SRV_ConnUnread(c, std::string_view(got).substr(lf + 1));
    } else {
      line += got;
    }
    if (line.back() != '\n') {
      if (line.size() > INT_HTP_kMaxRequestLine) {
        MCP_Log(1, "Request line too long on Handle " + SRV_SignBlank(c));
        return 0;
      }
      continue;
    }
    std::string_view v(line);
    while (!v.empty() && (v.front() == '\r' || v.front() == '\n')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.remove_suffix(1);
    if (v.empty()) return 0;
    if (MCP_GetLogLevel() >= 3)
      MCP_Log(3, "INT_HTP_ReadRequestLine: Raw request line for Handle " + SRV_SignBlank(c) + ": " +
                     shown_request_line(v));
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
      std::size_t sp = v.find(' ', start);
      fields.push_back(v.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
      if (sp == std::string_view::npos) break;
      start = sp + 1;
    }
    if (fields.size() >= 1) method = fields[0];
    if (fields.size() >= 2) path = fields[1];
    if (fields.size() >= 3) version = fields[2];
    if (method.empty() || path.empty() || version.empty()) {
      t_read_failure_status = 400;
      return 0;
    }
    // Only the versions this reader speaks; anything else would be framed
    // by rules it does not know.
    if ((version != "HTTP/1.1" && version != "HTTP/1.0") || fields.size() > 3 || has_nul(v)) {
      MCP_Log(1, "INT_HTP_ReadRequestLine: Malformed request line on Handle " + SRV_SignBlank(c));
      t_read_failure_status = 400;
      return 0;
    }
    return 1;
  }
}

std::int32_t INT_HTP_ReadHeaders(SRV_Conn c, INT_HTP_Headers& h) {
  h.names.clear();
  h.values.clear();
  t_read_failure_status = 400;
  if (MCP_GetLogLevel() >= 3) MCP_Log(3, "INT_HTP_ReadHeaders: Start. Handle=" + SRV_Plain(c));
  // The whole head within its deadline, however slowly its bytes come.
  SRV_ConnSetDeadline(c, PLT_TickMs() + INT_HTP_kHeadDeadlineMs);
  struct ClearDeadline {
    SRV_Conn c;
    ~ClearDeadline() { SRV_ConnSetDeadline(c, 0); }
  } clear{c};
  std::size_t lines = 0, bytes = 0;
  for (;;) {
    std::string line;
    std::int32_t e = SRV_ConnRecvLine(c, line);
    if (e == 0 && SRV_ConnDeadlinePassed(c)) e = SRV_kConnTimeout;  // a line cut short by the deadline
    if (e) {
      if (MCP_GetLogLevel() >= 3)
        MCP_Log(3, "INT_HTP_ReadHeaders: TCP LINE INPUT failed. Handle=" + SRV_Plain(c) + " ERR=" + SRV_Plain(e));
      if (e == SRV_kConnTimeout) t_read_failure_status = 408;
      return 0;
    }
    if (!line.empty()) {
      bytes += line.size() + 2;
      ++lines;
    }
    if (lines > INT_HTP_kMaxHeaderLines || bytes > INT_HTP_kMaxHeaderBytes) {
      MCP_Log(1, "INT_HTP_ReadHeaders: Header block too large. Handle=" + SRV_Plain(c) + " Lines=" +
                     SRV_Plain(static_cast<std::int64_t>(lines)) + " Bytes=" +
                     SRV_Plain(static_cast<std::int64_t>(bytes)));
      return 0;
    }
    std::string_view t = TextTrimBlanks(line);
    if (t.empty()) {
      if (MCP_GetLogLevel() >= 3) {
        auto last = [&](std::string_view name) {
          return UTL_PreviewText(std::string(INT_HTP_LastHeader(h, name)), 80, 0);
        };
        MCP_Log(3, "INT_HTP_ReadHeaders: Done. Handle=" + SRV_Plain(c) + " Count=" +
                       SRV_Plain(static_cast<std::int64_t>(h.Count())) + " | CL=" + last("CONTENT-LENGTH") +
                       " | TE=" + last("TRANSFER-ENCODING") + " | Expect=" + last("EXPECT") +
                       " | CT=" + last("CONTENT-TYPE") + " | UA=" + last("USER-AGENT"));
      }
      return 1;
    }
    std::size_t colon = t.find(':');
    if (colon == std::string_view::npos || colon == 0 || has_nul(line)) {
      MCP_Log(1, "INT_HTP_ReadHeaders: Malformed header line. Handle=" + SRV_Plain(c));
      return 0;
    }
    h.names.emplace_back(TextTrimBlanks(t.substr(0, colon)));
    h.values.emplace_back(TextTrimBlanks(t.substr(colon + 1)));
    if (h.Count() <= 12 && MCP_GetLogLevel() >= 3)
      MCP_Log(3, "INT_HTP_ReadHeaders: HDR[" + SRV_Plain(static_cast<std::int64_t>(h.Count())) + "] " +
                     h.names.back() + ": " + shown_value(h.names.back(), h.values.back(), 160));
  }
}

std::int32_t INT_HTP_ParseHexSize(std::string_view text) {
  std::int64_t v = 0;
  for (char ch : text) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else
      break;
    v = v * 16 + d;
    if (v > 0x7FFFFFFF) return -1;
  }
  return static_cast<std::int32_t>(v);
}

namespace {

void INT_HTP_SendContinue(const INT_HTP_Headers& h, SRV_Conn c) {
  if (INT_HTP_ExpectsContinue(h)) SRV_ConnSend(c, "HTTP/1.1 100 Continue\r\n\r\n");
}

// 0 with the failure status set when the body is not well framed, too large
// for its bound or for the bytes of bodies in flight.
std::int32_t INT_HTP_ReadChunkedBody(SRV_Conn c, std::string& body) {
  body.clear();
  for (;;) {
    std::string line;
    if (SRV_ConnRecvLine(c, line)) return 0;
    std::string_view t = line;
    std::size_t semi = t.find(';');
    if (semi != std::string_view::npos) t = t.substr(0, semi);
    t = TextTrimBlanks(t);
    // Hex digits and nothing else: a size that a reader in front of this
    // server could read differently is a way to smuggle a request.
    if (t.empty() || t.size() > 8 || t.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
      return 0;
    std::int32_t size = INT_HTP_ParseHexSize(t);
    if (size < 0) return 0;
    if (size == 0) {
      for (std::size_t trailers = 0;; ++trailers) {
        std::string trailer;
        if (SRV_ConnRecvLine(c, trailer)) return 0;
        if (TextTrimBlanks(trailer).empty()) return 1;
        if (trailers >= INT_HTP_kMaxHeaderLines) return 0;
      }
    }
    if (body.size() + static_cast<std::size_t>(size) > INT_HTP_kMaxBodyBytes) {
      t_read_failure_status = 413;
      return 0;
    }
    if (!take_body_budget(static_cast<std::size_t>(size))) {
      t_read_failure_status = 503;
      return 0;
    }
    body.reserve(body.size() + static_cast<std::size_t>(size));
    std::size_t want = static_cast<std::size_t>(size);
    while (want > 0) {
      std::string piece;
      if (SRV_ConnRecv(c, want, piece)) return 0;
      if (piece.empty()) return 0;  // the client closed inside a chunk
      body += piece;
      want -= piece.size();
    }
    std::string crlf;
    if (SRV_ConnRecvLine(c, crlf) || !crlf.empty()) return 0;
  }
}

void INT_HTP_TraceData(SRV_Conn c, std::string_view label, std::string_view data) {
  if (MCP_GetLogLevel() < 3) return;
  std::string line = "TCP [H:" + SRV_Plain(c) + "] - " + std::string(label);
  if (!data.empty())
    line += " | DataLen=" + SRV_Plain(static_cast<std::int64_t>(data.size())) + " | Data: " + UTL_PreviewText(INT_TraceRequestBody(data), 240, 120);
  MCP_Log(3, line);
}

}  // namespace

std::int32_t INT_HTP_ReadBody(SRV_Conn c, const INT_HTP_Headers& h, std::string& body) {
  body.clear();
  t_read_failure_status = 400;
  INT_HTP_ReleaseBodyBudget();
  const auto count = static_cast<std::int64_t>(h.Count());
  const bool debug = MCP_GetLogLevel() >= 3;
  if (debug)
    MCP_Log(3, "INT_HTP_ReadBody: Start. Handle=" + SRV_Plain(c) + " | HdrLB=" + SRV_Plain(count ? 1 : 0) +
                   " | HdrUB=" + SRV_Plain(count ? count : -1) + " | HdrCount=" + SRV_Plain(count));
  INT_HTP_BodyFraming framing;
  if (!INT_HTP_GetBodyFraming(h, framing)) {
    MCP_Log(1, "INT_HTP_ReadBody: Ambiguous or malformed body framing. Handle=" + SRV_Plain(c));
    return 0;
  }
  const std::int64_t length = framing.length;
  const bool chunked = framing.chunked;
  std::string cl_text, te_text, expect_text;
  if (!debug) {
    // The texts below only feed the debug lines.
  } else if (count == 0) {
    MCP_Log(3, "INT_HTP_ReadBody: Header arrays empty/unallocated. Handle=" + SRV_Plain(c));
  } else {
    cl_text = INT_HTP_LastHeader(h, "CONTENT-LENGTH");
    te_text = INT_HTP_LastHeader(h, "TRANSFER-ENCODING");
    expect_text = INT_HTP_LastHeader(h, "EXPECT");
  }
  if (debug)
    MCP_Log(3, "INT_HTP_ReadBody: Summary. Handle=" + SRV_Plain(c) + " | CL=" + UTL_PreviewText(cl_text, 80, 0) +
                   " | TE=" + UTL_PreviewText(te_text, 80, 0) + " | Expect=" + UTL_PreviewText(expect_text, 80, 0));
  if (count > 0 && length == 0 && !chunked && debug) {
    std::string diag = "INT_HTP_ReadBody: DIAG headers (no CL/TE detected):";
    const std::size_t base = diag.size();
    for (std::size_t i = 0; i < h.Count(); ++i) {
      diag += " [" + SRV_Plain(static_cast<std::int64_t>(i + 1)) + "]K='" + UTL_PreviewText(h.names[i], 40, 0) + "'" +
              " V='" + shown_value(h.names[i], h.values[i], 60) + "'";
      if (diag.size() - base > 700) break;
    }
    MCP_Log(3, diag);
  }
  if (static_cast<std::uint64_t>(length) > INT_HTP_kMaxBodyBytes) {
    MCP_Log(1, "INT_HTP_ReadBody: Body too large. Handle=" + SRV_Plain(c) + " Content-Length=" + SRV_Plain(length));
    t_read_failure_status = 413;
    return 0;
  }
  if (!take_body_budget(static_cast<std::size_t>(length))) {
    MCP_Log(1, "INT_HTP_ReadBody: Bodies in flight at their bound; refused. Handle=" + SRV_Plain(c));
    t_read_failure_status = 503;
    return 0;
  }
  if (count > 0) INT_HTP_SendContinue(h, c);
  // The whole body within its deadline, however slowly its bytes come.
  SRV_ConnSetDeadline(c, PLT_TickMs() + INT_HTP_kBodyDeadlineMs);
  struct ClearDeadline {
    SRV_Conn c;
    ~ClearDeadline() { SRV_ConnSetDeadline(c, 0); }
  } clear{c};
  if (chunked) {
    if (debug) MCP_Log(3, "INT_HTP_ReadBody: Reading chunked body. Handle=" + SRV_Plain(c));
    if (!INT_HTP_ReadChunkedBody(c, body)) {
      if (SRV_ConnDeadlinePassed(c)) t_read_failure_status = 408;
      MCP_Log(1, "INT_HTP_ReadBody: Chunked read FAILED. Handle=" + SRV_Plain(c) + " ERR=" +
                     SRV_Plain(SRV_ConnLastError(c)));
      return 0;
    }
    INT_HTP_TraceData(c, "HTTP Body (chunked)", body);
    return 1;
  }
  if (length < 1) {
    if (debug) MCP_Log(3, "INT_HTP_ReadBody: No body (no chunked, no Content-Length>0). Handle=" + SRV_Plain(c));
    return 1;
  }
  if (debug)
    MCP_Log(3, "INT_HTP_ReadBody: Reading Content-Length=" + SRV_Plain(length) + " bytes. Handle=" + SRV_Plain(c));
  // Received straight into the body's one buffer, as large as announced
  // (its bound and the budget were checked above), each receive taking all
  // that has arrived. The buffer is made ready (zeroed, so its pages are
  // touched) at most INT_HTP_kBodyStepBytes ahead of the bytes that came: a
  // client that announces a large body and sends little holds little.
  const auto want = static_cast<std::size_t>(length);
  body.reserve(want);
  std::size_t have = 0;
  while (have < want) {
    std::size_t got = 0;
    const std::size_t rem = want - have;
    if (body.size() == have) body.resize(have + std::min(rem, INT_HTP_kBodyStepBytes));
    if (std::int32_t e = SRV_ConnRecvInto(c, body.data() + have, body.size() - have, &got)) {
      if (e == SRV_kConnTimeout && SRV_ConnDeadlinePassed(c)) t_read_failure_status = 408;
      MCP_Log(1, "INT_HTP_ReadBody: TCP RECV FAILED. Handle=" + SRV_Plain(c) + " ERR=" + SRV_Plain(e) +
                     " Rem=" + SRV_Plain(static_cast<std::int64_t>(rem)));
      body.resize(have);
      return 0;
    }
    if (got == 0) break;
    have += got;
  }
  body.resize(have);
  if (body.size() < want && debug)
    MCP_Log(3, "INT_HTP_ReadBody: WARNING short body read. Handle=" + SRV_Plain(c) + " Want=" + SRV_Plain(length) +
                   " Got=" + SRV_Plain(static_cast<std::int64_t>(body.size())));
  INT_HTP_TraceData(c, "HTTP Body (Content-Length)", body);
  return 1;
}

bool INT_HTP_GetBodyFraming(const INT_HTP_Headers& h, INT_HTP_BodyFraming& out) {
  out = {};
  // Every Content-Length must be a plain decimal and all must agree.
  bool have_length = false, ok = true;
  INT_HTP_ForEachHeader(h, "CONTENT-LENGTH", [&](std::string_view v) {
    std::int64_t n = content_length_value(TextTrimBlanks(v));
    ok = n >= 0 && (!have_length || n == out.length);
    out.length = n;
    have_length = true;
    return ok;
  });
  if (!ok) return false;
  // Exactly one Transfer-Encoding, "chunked", and then no Content-Length.
  std::size_t codings = 0;
  INT_HTP_ForEachHeader(h, "TRANSFER-ENCODING", [&](std::string_view v) {
    ok = ++codings == 1 && TextEqualsNoCaseAscii(TextTrimBlanks(v), "chunked") && !have_length;
    return ok;
  });
  if (!ok) return false;
  out.chunked = codings == 1;
  return true;
}

std::string INT_HTP_FindHeader(const INT_HTP_Headers& h, std::string_view name) {
  std::string_view first;
  bool found = false;
  INT_HTP_ForEachHeader(h, name, [&](std::string_view v) {
    first = v;
    found = true;
    return false;
  });
  return found ? std::string(first) : std::string();
}

bool INT_HTP_ExpectsContinue(const INT_HTP_Headers& h) {
  bool found = false;
  INT_HTP_ForEachHeader(h, "EXPECT", [&](std::string_view v) {
    found = TextEqualsNoCaseAscii(v, "100-CONTINUE");
    return !found;
  });
  return found;
}

std::string INT_HTP_StripQuery(std::string_view path) { return std::string(path.substr(0, path.find('?'))); }

bool INT_HTP_HasHeader(const INT_HTP_Headers& h, std::string_view name) {
  bool found = false;
  INT_HTP_ForEachHeader(h, name, [&](std::string_view) {
    found = true;
    return false;
  });
  return found;
}
