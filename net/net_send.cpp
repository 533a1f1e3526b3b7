// Sending within a time-out: the whole text, waiting in poll (never a sleep)
// whenever the socket takes nothing, until the master deadline.
#include <climits>

#include "foundation/log_line.h"
#include "json/encoding.h"
#include "net/net_internal.h"

// The deadline is taken first, so it counts from the moment of the call. Empty data returns 0
// before the timeout is checked, so empty data with a negative timeout still gives 0.
std::int32_t NW_Send(NW_Socket s, std::string_view data, std::int32_t seconds) {
  const NetDeadline deadline = NW_Internal_Deadline(seconds);
  if (s == 0 || s == NW_kInvalidSocket) {
    MCP_LogLine(1) << "NW_Send: Invalid socket handle " << MCP_SignBlank{s};
    return -1;
  }
  if (data.empty()) {
    MCP_Log(3, "NW_Send: Empty data, returning 0");
    return 0;
  }
  if (seconds < 0) {
    MCP_LogLine(1) << "NW_Send: Negative timeout " << MCP_SignBlank{seconds};
    return -1;
  }
  return NW_Internal_Send(s, data, deadline);
}

// Returns the bytes sent, capped at INT_MAX, once all of them went. It returns -2 when the
// deadline passes first and -1 on any other send error. Partial sends add up: if 6000 of 10000
// bytes go, the next send starts at byte 6000.
std::int32_t NW_Internal_Send(NW_Socket s, std::string_view data, const NetDeadline& deadline) {
  NetRef r = NW_Internal_Acquire(s);
  std::size_t sent = 0;
  for (;;) {
    if (deadline.Exceeded()) {
      MCP_LogLine(1) << "NW_Send: Master timeout exceeded after " << MCP_SignBlank{static_cast<std::int64_t>(sent)}
                     << " bytes";
      return -2;
    }
    std::size_t k = 0;
    const std::int32_t rc = r ? PLT_NetSend(r->fd, data.data() + sent, data.size() - sent, k) : PLT_kWsaNotSock;
    if (rc != 0) {
      const std::int32_t e = NW_CaptureLastError();
      if (e != NW_kWsaWouldBlock) {
        MCP_LogLine(1) << "NW_Send: Send error after " << MCP_SignBlank{static_cast<std::int64_t>(sent)}
                       << " bytes, WSAError " << MCP_SignBlank{e};
        return -1;
      }
      // On a would-block the socket is rearmed for write and polled for the remaining time. The
      // loop then rechecks the deadline.
      NW_Internal_Rearm(*r, NW_kFdWrite);
      // A failed wait shows in the next send.
      NW_Internal_Wait(*r, PLT_kNetWrite, deadline.WaitMs());
      continue;
    }
    sent += k;
    MCP_LogLine(3) << "NW_Send: Sent " << MCP_SignBlank{static_cast<std::int64_t>(k)} << " bytes, total "
                   << MCP_SignBlank{static_cast<std::int64_t>(sent)} << " of "
                   << MCP_SignBlank{static_cast<std::int64_t>(data.size())} << ", WSAError 0";
    if (sent == data.size()) return sent > INT_MAX ? INT_MAX : static_cast<std::int32_t>(sent);
  }
}

std::int32_t NW_SendW(NW_Socket s, std::u16string_view text, std::int32_t seconds) {
  if (!NW_CheckInit(1)) return -1;
  if (text.empty()) return 0;
  const std::string utf8 = INT_WstrToUtf8(text);
  // A non-empty text whose UTF-8 form comes out empty gives -1.
  if (utf8.empty()) return -1;
  return NW_Send(s, utf8, seconds);
}

// Makes one send attempt with no wait. It returns the bytes taken, possibly fewer than given; 0
// when the socket takes nothing, after rearming it for write; and -1 on error or an unknown
// handle.
std::int32_t NW_TrySend(NW_Socket s, std::string_view data) {
  if (!NW_CheckInit(1)) return -1;
  if (data.empty()) return 0;
  NetRef r = NW_Internal_Acquire(s);
  if (!r) return -1;
  std::size_t k = 0;
  const std::int32_t rc = PLT_NetSend(r->fd, data.data(), data.size(), k);
  if (rc == NW_kWsaWouldBlock) {
    NW_Internal_Rearm(*r, NW_kFdWrite);
    return 0;
  }
  if (rc != 0) return -1;
  return k > INT_MAX ? INT_MAX : static_cast<std::int32_t>(k);
}
