// Receiving within a time-out. Every receive serves the socket's pushback
// buffer first; when it is empty the bytes go straight to the caller (what
// they would be after passing through the buffer). Nothing here spins: a
// receive that finds nothing waits in poll for the rest of its deadline.
#include <algorithm>
#include <climits>

#include "foundation/log_line.h"
#include "net/net_internal.h"

namespace {

// The largest size one NW_RecvAsync call accepts. NW_RecvAsync_ValidateInputs refuses anything
// above it, so that call returns -1.
constexpr std::int32_t kMaxReceive = 0x40000000;  // 1 GiB per call

// Both 0 and NW_kInvalidSocket are refused before the socket is looked up.
bool valid(NW_Socket s) { return s != 0 && s != NW_kInvalidSocket; }

// Takes up to `size` bytes (Unicode: whole units) from the buffer into dest;
// the count copied. Under the socket's lock.
std::size_t take_buffered(NetBuffer& b, char* dest, std::size_t size, bool unicode) {
  // Bytes waiting as ANSI are converted to the wide form first, so a Unicode read is served from
  // what was buffered either way. Only whole units are copied: with size 5 and ten units buffered,
  // two units (four bytes) are copied and the fifth byte of dest is left as it was.
  if (unicode) {
    if (b.side == NetBuffer::Side::Ansi && !b.a.Empty()) b.MakeWide();
    if (b.side != NetBuffer::Side::Wide || b.w.Empty()) return 0;
    std::size_t units = std::min(size / 2, b.w.Size());
    std::u16string_view v = b.w.View().substr(0, units);
    for (std::size_t i = 0; i < units; ++i) {
      dest[2 * i] = static_cast<char>(v[i] & 0xFF);
      dest[2 * i + 1] = static_cast<char>(v[i] >> 8);
    }
    b.w.Drop(units);
    b.scanned = 0;
    return units * 2;
  }
  // An ANSI read converts a wide buffer back. It does so even when only a pending UTF-8 tail is
  // waiting and no whole unit is.
  if (b.side == NetBuffer::Side::Wide && (!b.w.Empty() || !b.utf8_tail.empty())) b.MakeAnsi();
  if (b.side != NetBuffer::Side::Ansi || b.a.Empty()) return 0;
  std::size_t n = std::min(size, b.a.Size());
  std::memcpy(dest, b.a.View().data(), n);
  b.a.Drop(n);
  b.scanned = 0;
  return n;
}

// The result of a failed receive call: -2 when nothing waits, else -1.
std::int32_t receive_failure(NW_Socket id, std::int32_t e) {
  NW_SetLastError(e);
  if (e == NW_kWsaWouldBlock) return -2;
  MCP_LogLine(1) << "NW_RecvAsync_Receive: recv ERROR on sock " << MCP_SignBlank{id} << ", WSA=" << MCP_SignBlank{e};
  return -1;
}

void log_odd(NW_Socket id, std::size_t n) {
  MCP_LogLine(1) << "NW_RecvAsync_Receive: Received odd number of bytes (" << MCP_SignBlank{static_cast<std::int64_t>(n)}
                 << ") for Unicode socket " << MCP_SignBlank{id};
}

// One receive straight into dest (the buffer is empty). Unicode mode hands
// over whole units only: an odd last byte waits in the buffer for its pair,
// and only a close while one waits fails. Under the socket's lock.
std::int32_t receive_direct(NetSocket& s, char* dest, std::size_t size, bool unicode) {
  std::size_t off = 0;
  // The byte held back by an earlier odd receive goes first, so it pairs with the first new byte.
  // A destination of one byte cannot hold a unit, so -2 is returned without receiving and the byte
  // stays held.
  if (unicode && s.buf.has_odd) {
    dest[0] = s.buf.odd;
    off = 1;
    if (size < 2) return -2;
  }
  std::size_t got = 0;
  std::int32_t rc = PLT_NetRecv(s.fd, dest + off, size - off, got);
  NW_Internal_Rearm(s, NW_kFdRead);
  MCP_LogLine(3) << "NW_RecvAsync_Receive: WS_Recv returned " << (rc ? -1 : static_cast<std::int64_t>(got))
                 << " for socket " << s.id;
  if (rc != 0) return receive_failure(s.id, rc);
  if (!unicode) return static_cast<std::int32_t>(got);
  // A close while a byte is held leaves half a unit that can never be completed. The byte is
  // dropped, the close is logged and the call fails.
  if (got == 0) {
    if (!s.buf.has_odd) return 0;
    s.buf.has_odd = false;
    log_odd(s.id, 1);
    return -1;
  }
  // Only whole units are handed over. With one held byte and four received, total is 5, the fifth
  // byte is held back and 4 is returned. With nothing held and one byte received, total drops to 0
  // and -2 says nothing whole is ready yet.
  std::size_t total = off + got;
  s.buf.has_odd = total % 2 != 0;
  if (s.buf.has_odd) s.buf.odd = dest[--total];
  return total == 0 ? -2 : static_cast<std::int32_t>(total);
}

}  // namespace

// Only the main store of the current side counts. A held odd byte or a UTF-8 tail on its own is
// reported as nothing buffered.
bool NW_Internal_HasBuffered(NetSocket& s) {
  std::lock_guard<std::mutex> lk(s.mu);
  const NetBuffer& b = s.buf;
  return (b.side == NetBuffer::Side::Ansi && !b.a.Empty()) || (b.side == NetBuffer::Side::Wide && !b.w.Empty());
}

// Receives into the socket's buffer rather than into a caller's memory, so a later read serves the
// bytes from there. The count returned is the bytes taken from the network, not the bytes
// appended: with one held byte and three received, two units are appended and 3 is returned.
std::int32_t NW_Internal_ReceiveInto(NetSocket& s, std::size_t max, bool unicode, bool now) {
  std::lock_guard<std::mutex> lk(s.mu);
  NetBuffer& b = s.buf;
  std::size_t got = 0;
  std::int32_t rc;
  if (!unicode) {
    b.MakeAnsi();
    rc = PLT_NetRecv(s.fd, b.a.Space(max), max, got, now);
    if (rc == 0) b.a.Commit(got);
  } else {
    // One byte more than max leaves room for the held byte in front of up to max received ones.
    std::string chunk(max + 1, '\0');
    std::size_t off = 0;
    if (b.has_odd) chunk[off++] = b.odd;
    rc = PLT_NetRecv(s.fd, chunk.data() + off, max, got, now);
    if (rc == 0 && got > 0) {
      std::size_t total = off + got;
      b.has_odd = total % 2 != 0;
      if (b.has_odd) b.odd = chunk[--total];
      b.MakeWide();
      std::u16string units(total / 2, u'\0');
      for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(chunk[2 * i]) |
                                         static_cast<unsigned char>(chunk[2 * i + 1]) << 8);
      b.w.Append(units);
    }
  }
  NW_Internal_Rearm(s, NW_kFdRead);
  MCP_LogLine(3) << "NW_RecvAsync_Receive: WS_Recv returned " << (rc ? -1 : static_cast<std::int64_t>(got))
                 << " for socket " << s.id;
  if (rc != 0) return receive_failure(s.id, rc);
  if (got == 0) {
    if (unicode && b.has_odd) {
      b.has_odd = false;
      log_odd(s.id, 1);
      return -1;
    }
    return 0;
  }
  MCP_LogLine(3) << "NW_RecvAsync_Receive: Appended " << got << " bytes to " << (unicode ? "Unicode" : "ANSI")
                 << " buffer for socket " << s.id;
  return static_cast<std::int32_t>(got);
}

// Returns 1, or 0 with the reason logged. A timeout of 0 passes, and the last parameter is not
// looked at.
std::int32_t NW_RecvAsync_ValidateInputs(NW_Socket s, const void* dest, std::int32_t size, std::int32_t timeout,
                                         std::int32_t) {
  if (!valid(s)) {
    MCP_LogLine(1) << "NW_RecvAsync_ValidateInputs: Invalid socket handle " << MCP_SignBlank{s};
    return 0;
  }
  if (!dest) {
    MCP_LogLine(1) << "NW_RecvAsync_ValidateInputs: Invalid buffer pointer for socket " << MCP_SignBlank{s};
    return 0;
  }
  if (size <= 0) {
    MCP_LogLine(1) << "NW_RecvAsync_ValidateInputs: Invalid buffer size " << MCP_SignBlank{size} << " for socket "
                   << MCP_SignBlank{s};
    return 0;
  }
  if (size > kMaxReceive) {
    MCP_LogLine(1) << "NW_RecvAsync_ValidateInputs: Buffer size " << MCP_SignBlank{size} << " exceeds safe limit ("
                   << MCP_SignBlank{kMaxReceive} << ") for socket " << MCP_SignBlank{s};
    return 0;
  }
  if (timeout < 0) {
    MCP_LogLine(1) << "NW_RecvAsync_ValidateInputs: Invalid timeout " << MCP_SignBlank{timeout} << " for socket "
                   << MCP_SignBlank{s};
    return 0;
  }
  return 1;
}

std::int32_t NW_RecvAsync_Receive(NW_Socket s, std::int32_t size, std::int32_t unicode) {
  if (!valid(s)) {
    MCP_LogLine(1) << "NW_RecvAsync_Receive: Invalid socket handle " << MCP_SignBlank{s};
    return -1;
  }
  // A size of zero or less gives -1 without setting an error. An unknown handle records the
  // not-a-socket error and also gives -1.
  if (size <= 0) return -1;
  NetRef r = NW_Internal_Acquire(s);
  if (!r) return receive_failure(s, PLT_kWsaNotSock);
  return NW_Internal_ReceiveInto(*r, static_cast<std::size_t>(size), unicode != 0);
}

// Returns the bytes copied, 0 on the peer's close, -2 when nothing is waiting and -1 on error. The
// network is read only when the buffer gives nothing, so one call never mixes buffered and new
// bytes.
std::int32_t NW_RecvAsync(NW_Socket s, void* dest, std::int32_t size, std::int32_t timeout, std::int32_t unicode) {
  if (!NW_RecvAsync_ValidateInputs(s, dest, size, timeout, unicode)) return -1;
  MCP_LogLine(3) << "NW_RecvAsync: Checking socket buffer (BEFORE network read) for socket " << s;
  NetRef r = NW_Internal_Acquire(s);
  if (!r) {
    MCP_LogLine(3) << "NW_RecvAsync: Buffer empty. Calling NW_RecvAsync_Receive on socket " << s;
    receive_failure(s, PLT_kWsaNotSock);
    MCP_Log(1, "NW_RecvAsync: NW_RecvAsync_Receive returned SOCKET_ERROR.");
    return -1;
  }
  auto* out = static_cast<char*>(dest);
  // The lock is held across both steps, so no other receive can add to or drain the buffer between
  // the buffer check and the direct read.
  std::lock_guard<std::mutex> lk(r->mu);
  if (std::size_t n = take_buffered(r->buf, out, static_cast<std::size_t>(size), unicode != 0)) {
    MCP_LogLine(3) << "NW_RecvAsync: Data available in " << (unicode ? "Unicode buffer" : "buffer") << ". Returning "
                   << n << " bytes.";
    return static_cast<std::int32_t>(n);
  }
  MCP_LogLine(3) << "NW_RecvAsync: Buffer empty. Calling NW_RecvAsync_Receive on socket " << s;
  const std::int32_t got = receive_direct(*r, out, static_cast<std::size_t>(size), unicode != 0);
  if (got > 0) {
    MCP_LogLine(3) << "NW_RecvAsync: NW_RecvAsync_Receive returned " << got << " bytes.";
    MCP_LogLine(3) << "NW_RecvAsync: Data available in " << (unicode ? "Unicode buffer" : "buffer")
                   << " after network read. Returning " << got << " bytes.";
  } else if (got == -2) {
    MCP_Log(3, "NW_RecvAsync: NW_RecvAsync_Receive returned WOULDBLOCK.");
  } else if (got == -1) {
    MCP_Log(1, "NW_RecvAsync: NW_RecvAsync_Receive returned SOCKET_ERROR.");
  } else {
    MCP_Log(3, "NW_RecvAsync: NW_RecvAsync_Receive returned 0 (graceful disconnect).");
    MCP_LogLine(3) << "NW_RecvAsync: " << (unicode ? "Unicode buffer" : "Buffer")
                   << " still empty after network read. Returning network result: 0";
  }
  return got;
}

// Polls with a zero wait: 1 when readable, -2 when not, and -1 on error with the error recorded.
std::int32_t NW_RecvAsync_CheckReadiness(NW_Socket s) {
  if (!valid(s)) {
    MCP_LogLine(1) << "NW_RecvAsync_CheckReadiness: Invalid socket handle " << MCP_SignBlank{s};
    return -1;
  }
  NetRef r = NW_Internal_Acquire(s);
  std::int32_t got = r ? NW_Internal_Wait(*r, PLT_kNetRead, 0) : -1;
  if (got > 0) return 1;
  if (got == 0) return -2;
  std::int32_t e = PLT_NetLastError();
  NW_SetLastError(e);
  MCP_LogLine(1) << "NW_RecvAsync_CheckReadiness: select ERROR on sock " << MCP_SignBlank{s} << ", WSA="
                 << MCP_SignBlank{e};
  return -1;
}

std::int32_t NW_Recv(NW_Socket s, std::string& text, std::int32_t seconds) {
  if (!valid(s)) {
    MCP_LogLine(1) << "NW_Recv: Invalid socket handle " << MCP_SignBlank{s};
    return -1;
  }
  if (seconds < 0) {
    MCP_LogLine(1) << "NW_Recv: Negative timeout (U02): " << MCP_SignBlank{seconds};
    return -1;
  }
  // Reads into the text's current size, capped at INT_MAX, without resizing the text. An empty
  // text gives size 0, which validation refuses, so -1 is returned.
  const auto size = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT_MAX));
  // This first read does not wait. Only a would-block (-2) leads on to the wait of up to
  // `seconds`.
  std::int32_t f = NW_RecvAsync(s, text.data(), size, 0, 0);
  if (f != -2) return f;
  NetRef r = NW_Internal_Acquire(s);
  std::int32_t got = r ? NW_Internal_Wait(*r, PLT_kNetRead, static_cast<std::int64_t>(seconds) * 1000) : -1;
  if (got > 0) return NW_RecvAsync(s, text.data(), size, seconds, 0);
  std::int32_t e = NW_CaptureLastError();
  if (got == 0) return -2;
  MCP_LogLine(1) << "NW_Recv: select() error, WSAError " << MCP_SignBlank{e};
  return -1;
}

std::int32_t NW_RecvWithTimeoutMs(NW_Socket s, std::string& text, std::int32_t size, std::int32_t ms) {
  if (s == 0 || size <= 0) return -1;
  // A shorter text is refilled with `size` blanks and its content is discarded. A longer text
  // keeps its size and its tail.
  if (text.size() < static_cast<std::size_t>(size)) text.assign(static_cast<std::size_t>(size), ' ');
  NetRef r = NW_Internal_Acquire(s);
  // Bytes already buffered are served at once, without waiting on the
  // network for more.
  if (!r || !NW_Internal_HasBuffered(*r)) {
    // A negative ms is taken as 0, which is a single poll. A time-out gives -2 and a failed wait
    // gives -1.
    std::int32_t got = r ? NW_Internal_Wait(*r, PLT_kNetRead, ms < 0 ? 0 : ms) : -1;
    if (got == 0) return -2;
    if (got < 0) {
      NW_CaptureLastError();
      return -1;
    }
  }
  return NW_RecvAsync(s, text.data(), size, 0, 0);
}

// Returns -1 when the library is not ready, 0 on bad input or any failure before n bytes arrive,
// and 1 on success with text replaced by exactly the n bytes, so its size becomes n. The text must
// already hold at least n bytes.
std::int32_t NW_RecvExact(NW_Socket s, std::int32_t n, std::string& text, std::int32_t seconds) {
  if (!NW_CheckInit(1)) return -1;
  if (!valid(s)) {
    MCP_LogLine(1) << "NW_RecvExact: Invalid socket handle " << s;
    return 0;
  }
  if (n <= 0) {
    MCP_LogLine(1) << "NW_RecvExact: Invalid byte count " << n;
    return 0;
  }
  if (seconds < 0) {
    MCP_LogLine(1) << "NW_RecvExact: Invalid timeout " << seconds;
    return 0;
  }
  if (text.size() < static_cast<std::size_t>(n)) {
    MCP_LogLine(1) << "NW_RecvExact: Buffer too small. Required: " << n << ", Provided: " << text.size();
    return 0;
  }
  const NetDeadline deadline = NW_Internal_Deadline(seconds);
  std::string acc(static_cast<std::size_t>(n), '\0');
  std::int32_t total = 0;
  NetRef r = NW_Internal_Acquire(s);
  // On failure what came goes back in front of the buffer: the next read
  // sees the stream whole.
  auto fail = [&] {
    if (r && total > 0) {
      std::lock_guard<std::mutex> lk(r->mu);
      r->buf.MakeAnsi();
      r->buf.a.Prepend(std::string_view(acc.data(), static_cast<std::size_t>(total)));
    }
    return 0;
  };
  while (total < n) {
    if (deadline.Exceeded()) {
      MCP_LogLine(1) << "NW_RecvExact: Master timeout exceeded after receiving " << total << " of " << n << " bytes.";
      return fail();
    }
    // The time left in whole seconds, rounded down: 2500 ms left gives 2. A negative value becomes
    // 0 below.
    const std::int64_t left = (deadline.at - static_cast<std::int64_t>(PLT_TickMs())) / 1000;
    std::int32_t d = NW_RecvAsync(s, acc.data() + total, n - total, left < 0 ? 0 : static_cast<std::int32_t>(left), 0);
    // A -1 whose recorded error is a would-block is treated like -2, so it leads to a wait instead
    // of a failure.
    if (d == -1 && NW_GetLastError() == NW_kWsaWouldBlock) d = -2;
    if (d > 0) {
      total += d;
      MCP_LogLine(3) << "NW_RecvExact: Received " << d << " bytes, total " << total << " of " << n;
      MCP_LogLine(3) << "NW_RecvExact: Accumulator S04 len=" << total;
    } else if (d == -2) {
      // Waits until the socket is readable or the deadline passes. A wait that times out returns
      // to the loop, where the deadline check ends the read.
      if (r && NW_Internal_Wait(*r, PLT_kNetRead, deadline.WaitMs()) < 0) {
        MCP_LogLine(1) << "NW_RecvExact: Receive error after " << total << " bytes, WSAError " << NW_CaptureLastError();
        return fail();
      }
    } else if (d == -1) {
      MCP_LogLine(1) << "NW_RecvExact: Receive error after " << total << " bytes, WSAError " << NW_GetLastError();
      return fail();
    } else if (d == 0) {
      MCP_LogLine(1) << "NW_RecvExact: Connection closed by peer after receiving " << total << " of " << n
                     << " bytes.";
      return fail();
    }
  }
  MCP_LogLine(3) << "NW_RecvExact: Successfully received exactly " << n << " bytes.";
  text = std::move(acc);
  MCP_LogLine(3) << "NW_RecvExact: Final output buffer U03 len=" << n;
  return 1;
}
