// Address texts (NW_TextToSockAddr and back), then a run of pushback buffer
// operations on one socket that move its entry between the ANSI and the
// Unicode side: the text up to the first newline is the address, each later
// byte an operation, its argument the bytes up to the next 0x00.
#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/log.h"
#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "net/net.h"
#include "net/net_internal.h"

namespace {

// The port a text names when it is plain digits ("[v6]:port" or
// "host:port"), held at 65536; -1 when it names none so.
std::int64_t plain_port(std::string_view text) {
  const std::size_t close = text.find(']');
  const bool bracketed = close != std::string_view::npos && text.find('[') != std::string_view::npos;
  const std::size_t colon = bracketed ? text.find(':', close) : text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return -1;
  std::int64_t n = 0;
  for (char c : text.substr(colon + 1)) {
    if (c < '0' || c > '9') return -1;
    n = std::min<std::int64_t>(n * 10 + (c - '0'), 65536);
  }
  return n;
}

struct Socket {
  NW_Socket s = NW_kInvalidSocket;
  Socket() {
    MCP_StoreLogLevel(0);
    NW_Initialize();
    PLT_NetFd a, b;
    if (PLT_NetPair(a, b) == 0) {
      s = NW_Internal_Adopt(a);
      PLT_NetClose(b);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Socket sock;
  FUZZ_CHECK(sock.s != NW_kInvalidSocket);
  FuzzInput in(data, size);
  const std::string_view text = in.Until('\n');
  NW_SockAddr rec;
  std::int32_t len = -1;
  if (NW_TextToSockAddr(text, rec, len) == 1) {
    FUZZ_CHECK(len > 0 && len <= 128);
    // A port given in digits is that port, never what is left of it in 16 bits.
    if (const std::int64_t port = plain_port(text); port >= 0) FUZZ_CHECK(port == (rec.bytes[2] << 8 | rec.bytes[3]));
    std::string back;
    // The text of a record reads back as the same record; an IPv6 text
    // without a port does not (it is split at its last colon).
    const bool v6_without_port = rec.bytes[0] == NW_kAfInet6 && rec.bytes[2] == 0 && rec.bytes[3] == 0;
    if (NW_SockAddrToText(rec, len, back) == 1 && !v6_without_port) {
      NW_SockAddr again;
      std::int32_t len2 = 0;
      FUZZ_CHECK(NW_TextToSockAddr(back, again, len2) == 1 && len2 == len);
    }
  } else {
    FUZZ_CHECK(len == 0);
  }
  NW_DestroySocketBuffer(sock.s);
  while (true) {
    const std::uint8_t op = in.Byte();
    if (op == 0) break;
    const std::string_view arg = in.Until('\0');
    const std::u16string warg = INT_Utf8ToWstr(arg);
    switch (op % 9) {
      case 0:
        NW_SetSocketBufferA(sock.s, arg);
        FUZZ_CHECK(NW_GetSocketBufferA(sock.s) == arg);
        break;
      case 1:
        NW_SetSocketBufferW(sock.s, warg);
        FUZZ_CHECK(NW_GetSocketBufferW(sock.s) == warg);
        break;
      case 2: {
        const std::string before = NW_GetSocketBufferA(sock.s);
        NW_AppendToSocketBufferA(sock.s, arg);
        if (!before.empty()) FUZZ_CHECK(NW_GetSocketBufferA(sock.s) == before + std::string(arg));
        break;
      }
      case 3:
        NW_AppendToSocketBufferW(sock.s, warg);
        break;
      case 4:
        FUZZ_CHECK(NW_ReadFromSocketBufferA(sock.s, static_cast<std::int32_t>(arg.size())).size() <= arg.size());
        break;
      case 5:
        FUZZ_CHECK(NW_ReadFromSocketBufferW(sock.s, static_cast<std::int32_t>(arg.size())).size() <= arg.size());
        break;
      case 6:
        NW_ConsumeSocketBuffer(sock.s, static_cast<std::int32_t>(arg.size()), op & 1);
        break;
      case 7:
        NW_ClearSocketBuffer(sock.s);
        FUZZ_CHECK(NW_GetSocketBufferA(sock.s).empty() && NW_GetSocketBufferW(sock.s).empty());
        break;
      default:
        NW_CreateSocketBuffer(sock.s);
        break;
    }
  }
  MCP_DiscardLogLines();
  return 0;
}
