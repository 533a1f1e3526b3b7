// CR LF lines over a connected socket: reading one line within a time-out
// (what follows it stays buffered), writing a text with CR LF, echoing a
// line. The UTF-16 forms speak UTF-8 on the wire.
#include <algorithm>
#include <new>

#include "foundation/log_line.h"
#include "json/encoding.h"
#include "net/net_internal.h"

namespace {

constexpr std::size_t kChunk = 65536;
// A line may hold 75,000,000 bytes: the longest one NW_PrintW sends.
constexpr std::size_t kMaxLine = NW_kMaxLineBytes;
constexpr std::int32_t kPrintLimit = 65536;
constexpr std::int32_t kPrintWLimit = 25000000;
constexpr std::int32_t kRuntimeError = 7;  // out of memory

enum class Found { Line, None, TooLong };

// Splits the first CR LF line off a buffer run. The search goes on from
// where the last one stopped, so a long line arriving in many chunks is
// scanned once. More than max_line units without CR LF are too many.
template <class C>
Found take_line(NetRun<C>& run, std::size_t& scanned, std::basic_string<C>& line, std::size_t max_line) {
  const std::basic_string_view<C> v = run.View();
  const C crlf[2] = {C('\r'), C('\n')};
  const std::size_t at = v.find(std::basic_string_view<C>(crlf, 2), scanned);
  if (at != std::basic_string_view<C>::npos) {
    line.assign(v.data(), at);
    run.Drop(at + 2);
    scanned = 0;
    return Found::Line;
  }
  scanned = v.empty() ? 0 : v.size() - 1;  // a CR at the end may meet its LF
  const std::size_t body = v.size() - (!v.empty() && v.back() == C('\r') ? 1 : 0);
  return body > max_line ? Found::TooLong : Found::None;
}

// The most the next receive may add while the buffer waits for a line end:
// a whole line of max_line units and its CR LF, never more.
std::size_t room(std::size_t buffered, std::size_t max_line) {
  return buffered >= max_line + 2 ? 0 : std::min(kChunk, max_line + 2 - buffered);
}

// Where a UTF-8 text stops being whole: the start of an incomplete last
// sequence (its size when the text ends whole).
std::size_t whole_utf8_end(std::string_view s) {
  const std::size_t n = s.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(s[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  return n;
}

}  // namespace

std::int32_t NW_TakeLine(std::string& text, std::string& line) {
  const std::size_t at = text.find("\r\n");
  if (at == std::string::npos) {
    line.clear();
    return 0;
  }
  line = text.substr(0, at);
  text.erase(0, at + 2);
  return 1;
}

namespace {

// The side a line reader keeps its bytes on.
void make_side(NetBuffer& b, char) { b.MakeAnsi(); }
void make_side(NetBuffer& b, char16_t) { b.MakeWide(); }
NetRun<char>& side_run(NetBuffer& b, char) { return b.a; }
NetRun<char16_t>& side_run(NetBuffer& b, char16_t) { return b.w; }

// The loop of both line readers: a line from the buffer, else a wait for
// the rest of the deadline (in milliseconds) and one receive of what fits.
// `receive(space, now)` adds to the buffer: bytes, 0 closed, -2 nothing came
// although woken, -1 failure. `no_data(e)` logs the end by a close or the
// time running out. -3 (not logged) when more than max_line units came
// without CR LF.
template <class C, class Receive, class NoData>
std::int32_t read_line(const char* name, NW_Socket s, std::basic_string<C>& line, const NetDeadline& deadline,
                       std::size_t max_line, Receive receive, NoData no_data) {
  NetRef r = NW_Internal_Acquire(s);
  for (;;) {
    if (deadline.Exceeded()) {
      MCP_LogLine(1) << name << ": Master timeout exceeded";
      return 0;
    }
    std::size_t space = kChunk;
    if (r) {
      std::lock_guard<std::mutex> lk(r->mu);
      NetBuffer& b = r->buf;
      if (b.side != NetBuffer::Side::None) {
        make_side(b, C());
        NetRun<C>& run = side_run(b, C());
        switch (take_line(run, b.scanned, line, max_line)) {
          case Found::Line:
            return 1;
          case Found::TooLong:
            return -3;
          case Found::None:
            break;
        }
        space = room(run.Size(), max_line);
      }
    }
    std::int32_t e = -1;
    if (r) {
      // A peer that has just connected has most likely sent already: a
      // receive that does not wait saves the wait. When nothing came after
      // all, the thread's last error stays what it was.
      e = -2;
      if (r->fresh.load(std::memory_order_relaxed) && r->fresh.exchange(false, std::memory_order_relaxed)) {
        const std::int32_t before = NW_GetLastError();
        e = receive(*r, space, true);
        if (e == -2) NW_SetLastError(before);
      }
      if (e == -2) {
        const std::int32_t ready = NW_Internal_Wait(*r, PLT_kNetRead, deadline.WaitMs());
        e = ready < 0 ? -1 : ready == 0 ? -2 : receive(*r, space, false);
        if (ready > 0 && e == -2) continue;  // woken without data: wait again
      }
    }
    if (e == -1) {
      MCP_LogLine(1) << name << ": Receive error, WSAError " << MCP_SignBlank{NW_CaptureLastError()};
      return 0;
    }
    if (e <= 0) {
      no_data(e);
      return 0;
    }
  }
}

// One receive for the UTF-16 reader: UTF-8 from the wire, converted, with a
// sequence cut between two receives held back until its end comes.
std::int32_t receive_utf8(NetSocket& r, std::size_t space, bool now, std::string& chunk) {
  chunk.resize(space);
  std::size_t got = 0;
  const std::int32_t rc = PLT_NetRecv(r.fd, chunk.data(), space, got, now);
  NW_Internal_Rearm(r, NW_kFdRead);
  if (rc == NW_kWsaWouldBlock) return -2;
  if (rc != 0) {
    NW_SetLastError(rc);
    return -1;
  }
  if (got > 0) {
    std::lock_guard<std::mutex> lk(r.mu);
    NetBuffer& b = r.buf;
    b.MakeWide();
    std::string data = std::move(b.utf8_tail);
    data.append(chunk.data(), got);
    const std::size_t whole = whole_utf8_end(data);
    b.utf8_tail.assign(data, whole, std::string::npos);
    data.resize(whole);
    b.w.Append(INT_Utf8ToWstr(data));
  }
  return static_cast<std::int32_t>(got);
}

}  // namespace

std::int32_t NW_Internal_LineInput(const char* name, NW_Socket s, std::string& line, const NetDeadline& deadline,
                                   std::size_t max_line) {
  line.clear();
  return read_line(
      name, s, line, deadline, std::min(max_line, kMaxLine),
      [](NetSocket& r, std::size_t space, bool now) { return NW_Internal_ReceiveInto(r, space, false, now); },
      [name](std::int32_t e) {
        MCP_LogLine(1) << name << ": No data received (disconnect?) - Bytes received: " << MCP_SignBlank{e};
      });
}

std::int32_t NW_LineInput(NW_Socket s, std::string& line, std::int32_t seconds) {
  line.clear();
  const NetDeadline deadline = NW_Internal_Deadline(seconds);
  if (s == 0 || s == NW_kInvalidSocket) {
    MCP_LogLine(1) << "NW_LineInput: Invalid socket handle " << MCP_SignBlank{s};
    return 0;
  }
  if (seconds < 0) {
    MCP_LogLine(1) << "NW_LineInput: Invalid timeout " << MCP_SignBlank{seconds};
    return 0;
  }
  const std::int32_t rc = NW_Internal_LineInput("NW_LineInput", s, line, deadline, kMaxLine);
  if (rc != -3) return rc;
  MCP_LogLine(1) << "NW_LineInput: Line exceeds " << kMaxLine << " bytes";
  return 0;
}

std::int32_t NW_LineInputW(NW_Socket s, std::u16string& line, std::int32_t seconds) {
  line.clear();
  const NetDeadline deadline = NW_Internal_Deadline(seconds);
  if (s == 0) {
    MCP_Log(1, "NW_LineInputW: Invalid socket handle");
    return 0;
  }
  if (seconds < 0) {
    MCP_LogLine(1) << "NW_LineInputW: Negative timeout: " << MCP_SignBlank{seconds};
    return 0;
  }
  std::string chunk;
  const std::int32_t rc = read_line(
      "NW_LineInputW", s, line, deadline, kMaxLine,
      [&](NetSocket& r, std::size_t space, bool now) { return receive_utf8(r, space, now, chunk); },
      [](std::int32_t) { MCP_Log(1, "NW_LineInputW: No data received"); });
  if (rc != -3) return rc;
  MCP_LogLine(1) << "NW_LineInputW: Line exceeds " << kMaxLine << " bytes";
  return 0;
}

std::string NW_ValidatePrintInput(NW_Socket s, std::string_view text, std::int32_t limit) {
  if (s == NW_kInvalidSocket) {
    MCP_Log(1, "NW_ValidatePrintInput: Invalid socket handle");
    return "NW_ValidatePrintInput: Invalid socket handle";
  }
  if (text.size() > static_cast<std::size_t>(limit - 2)) {
    std::string reason = "NW_ValidatePrintInput: Text length " + X_SignBlankText(static_cast<std::int64_t>(text.size())) +
                         " exceeds max " + X_SignBlankText(limit - 2);
    MCP_Log(1, reason);
    return reason;
  }
  return {};
}

namespace {

// text + CR LF into `out`; false with the reason when it exceeds the limit.
bool append_crlf(std::string_view text, std::int32_t limit, std::string& reason, std::string& out) {
  reason.clear();
  if (text.size() > static_cast<std::size_t>(limit - 2)) {
    reason = "NW_AppendCrLf: Text length " + X_SignBlankText(static_cast<std::int64_t>(text.size())) +
             " exceeds max " + X_SignBlankText(limit - 2);
    MCP_Log(1, reason);
    return false;
  }
  out.assign(text);
  out.append("\r\n");
  return true;
}

}  // namespace

std::string NW_AppendCrLf(std::string_view text, std::int32_t limit, std::string& reason) {
  std::string out;
  append_crlf(text, limit, reason, out);
  return out;
}

std::string NW_ValidatePrintWInput(NW_Socket s, std::u16string_view text) {
  if (s == 0) return "Invalid socket handle";
  if (text.empty()) return "Empty data string";
  return {};
}

std::u16string NW_AppendWideCrLf(std::u16string_view text, std::int32_t limit, std::string& reason) {
  reason.clear();
  if (limit <= 0) {
    reason = "NW_AppendWideCrLf: Invalid buffer size: " + X_SignBlankText(limit);
    MCP_Log(1, reason);
    return {};
  }
  if (text.size() + 2 > static_cast<std::size_t>(limit)) {
    reason = "NW_AppendWideCrLf: Input too large for buffer: " + X_SignBlankText(static_cast<std::int64_t>(text.size()));
    MCP_Log(1, reason);
    return {};
  }
  std::u16string out;
  out.reserve(text.size() + 2);
  out.append(text);
  out.append(u"\r\n");
  return out;
}

std::int32_t NW_Print(NW_Socket s, std::string_view text, std::int32_t seconds) {
  try {
    const NetDeadline deadline = NW_Internal_Deadline(seconds);
    if (s == 0) {
      MCP_LogLine(1) << "NW_Print: Invalid socket handle " << MCP_SignBlank{s};
      return -1;
    }
    std::string reason = NW_ValidatePrintInput(s, text, kPrintLimit);
    if (!reason.empty()) {
      MCP_Log(1, "NW_Print: Validation failed: " + reason);
      return -1;
    }
    if (text.empty()) return 0;
    if (deadline.Exceeded()) {
      MCP_Log(1, "NW_Print: Master timeout exceeded");
      return -1;
    }
    // The thread's line buffer keeps its room from line to line (at most
    // 64 KiB), so a line costs no allocation.
    thread_local std::string line;
    if (!append_crlf(text, kPrintLimit, reason, line)) {
      MCP_Log(1, "NW_Print: Failed to append CRLF: " + reason);
      return -1;
    }
    return NW_Internal_Send(s, line, deadline);
  } catch (const std::bad_alloc&) {
    MCP_LogLine(1) << "NW_Print: Runtime error: " << MCP_SignBlank{kRuntimeError};
    return -1;
  }
}

std::int32_t NW_PrintW(NW_Socket s, std::u16string_view text, std::int32_t seconds) {
  try {
    const NetDeadline deadline = NW_Internal_Deadline(seconds);
    std::string reason = NW_ValidatePrintWInput(s, text);
    if (!reason.empty()) {
      MCP_Log(1, "NW_PrintW: " + reason);
      return -1;
    }
    if (deadline.Exceeded()) {
      MCP_Log(1, "NW_PrintW: Master timeout exceeded");
      return -1;
    }
    const std::u16string line = NW_AppendWideCrLf(text, kPrintWLimit, reason);
    if (line.empty()) {
      MCP_Log(1, "NW_PrintW: " + reason);
      return -1;
    }
    const std::string utf8 = INT_WstrToUtf8(line);
    if (utf8.empty()) {
      MCP_Log(1, "NW_PrintW: Failed to convert WSTRING to UTF-8");
      return -1;
    }
    // Each line goes out at once, not held back to be joined with the next.
    NetRef r = NW_Internal_Acquire(s);
    if (!r || PLT_NetSetOpt(r->fd, PLT_NetOpt::NoDelay, 1) != 0)
      MCP_LogLine(4) << "NW_PrintW: Failed to set TCP_NODELAY, WSAError " << MCP_SignBlank{NW_CaptureLastError()};
    return NW_Send(s, utf8, seconds);
  } catch (const std::bad_alloc&) {
    MCP_LogLine(1) << "NW_PrintW: Runtime error: " << MCP_SignBlank{kRuntimeError};
    return -1;
  }
}

namespace {

// The echo of one line, in either form: read within the time-out, then
// print within it again.
template <class Read, class Print>
std::int32_t echo(const char* name, NW_Socket s, std::int32_t seconds, Read read, Print print) {
  try {
    const NetDeadline deadline = NW_Internal_Deadline(seconds);
    if (s == 0) {
      MCP_LogLine(1) << name << ": Invalid socket handle";
      return 0;
    }
    if (seconds < 0) {
      MCP_LogLine(1) << name << ": Negative timeout: " << MCP_SignBlank{seconds};
      return 0;
    }
    if (deadline.Exceeded()) {
      MCP_LogLine(1) << name << ": Master timeout exceeded";
      return 0;
    }
    if (!read()) {
      MCP_LogLine(1) << name << ": Failed to read line from socket";
      return 0;
    }
    if (deadline.Exceeded()) {
      MCP_LogLine(1) << name << ": Master timeout exceeded after read";
      return 0;
    }
    if (print() == -1) {
      MCP_LogLine(1) << name << ": Failed to echo line to socket";
      return 0;
    }
    return 1;
  } catch (const std::bad_alloc&) {
    MCP_LogLine(1) << name << ": Runtime error: " << MCP_SignBlank{kRuntimeError};
    return 0;
  }
}

}  // namespace

std::int32_t NW_EchoLine(NW_Socket s, std::int32_t seconds) {
  std::string line;
  return echo(
      "NW_EchoLine", s, seconds, [&] { return NW_LineInput(s, line, seconds); },
      [&] { return NW_Print(s, line, seconds); });
}

std::int32_t NW_EchoLineW(NW_Socket s, std::int32_t seconds) {
  std::u16string line;
  return echo(
      "NW_EchoLineW", s, seconds, [&] { return NW_LineInputW(s, line, seconds); },
      [&] { return NW_PrintW(s, line, seconds); });
}
