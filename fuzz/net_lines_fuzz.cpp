// Both line readers over a local socket pair, fed random segments: the
// first byte picks the reader per call (bit by bit), the rest is split into
// segments at each 0xFF byte, sent one after another. What the byte reader
// hands out (lines with their CR LF) and what stays (buffered, or still on
// the socket when a reader's zero time-out ran out first) is exactly what
// was sent.
#include <cstdint>
#include <string>

#include "foundation/log.h"
#include "fuzz/fuzz_input.h"
#include "net/net.h"
#include "net/net_internal.h"

namespace {

struct Pair {
  NW_Socket reader = NW_kInvalidSocket, writer = NW_kInvalidSocket;
  Pair() {
    MCP_StoreLogLevel(0);
    NW_Initialize();
    PLT_NetFd a, b;
    if (PLT_NetPair(a, b) != 0) return;
    PLT_NetSetNonBlocking(a, true);
    reader = NW_Internal_Adopt(a);
    writer = NW_Internal_Adopt(b);
  }
};

// Moves what waits on the socket into its buffer.
void drain(NW_Socket s) {
  while (NW_RecvAsync_Receive(s, 65536, 0) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Pair pair;
  FUZZ_CHECK(pair.reader != NW_kInvalidSocket);
  drain(pair.reader);
  NW_SetSocketBufferA(pair.reader, "");
  FuzzInput in(data, size);
  const std::uint8_t modes = in.Byte();
  const bool bytes_only = (modes & 0x80) == 0;
  std::string sent, got;
  int call = 0;
  for (std::string_view rest = in.Rest(); !rest.empty() || call == 0;) {
    const std::size_t cut = rest.find('\xff');
    const std::string_view segment = rest.substr(0, cut);
    rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
    if (!segment.empty() && NW_Send(pair.writer, segment, 1) == static_cast<std::int32_t>(segment.size()))
      sent.append(segment);
    for (;;) {
      const bool wide = !bytes_only && ((modes >> (call++ % 7)) & 1);
      if (wide) {
        std::u16string line;
        if (!NW_LineInputW(pair.reader, line, 0)) break;
      } else {
        std::string line;
        if (!NW_LineInput(pair.reader, line, 0)) break;
        FUZZ_CHECK(line.find("\r\n") == std::string::npos);
        got += line + "\r\n";
      }
    }
    if (rest.empty()) break;
  }
  drain(pair.reader);
  if (bytes_only) FUZZ_CHECK(got + NW_GetSocketBufferA(pair.reader) == sent);
  MCP_DiscardLogLines();
  return 0;
}
