// A fresh connected pair of local sockets per input, for harnesses whose
// routine closes or half-closes its socket: `ours` is handed to the routine
// under test, `peer` plays the other end. Both close when it goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "net/net.h"
#include "net/net_internal.h"

struct FuzzNetPair {
  NW_Socket ours = NW_kInvalidSocket, peer = NW_kInvalidSocket;

  FuzzNetPair() {
    static const bool started = [] {
      MCP_StoreLogLevel(0);
      return NW_Initialize() == 1;
    }();
    PLT_NetFd a, b;
    if (!started || PLT_NetPair(a, b) != 0) return;
    PLT_NetSetNonBlocking(a, true);
    PLT_NetSetNonBlocking(b, true);
    ours = NW_Internal_Adopt(a);
    peer = NW_Internal_Adopt(b);
  }
  ~FuzzNetPair() {
    NW_CloseSocket(ours);
    NW_CloseSocket(peer);
    MCP_DiscardLogLines();
  }
  FuzzNetPair(const FuzzNetPair&) = delete;
  FuzzNetPair& operator=(const FuzzNetPair&) = delete;

  bool Ready() const { return ours != NW_kInvalidSocket && peer != NW_kInvalidSocket; }

  // The peer sends all of `bytes` (inputs stay well inside a socket's
  // buffer) and, when asked, closes its side so reads end there.
  bool PeerSends(std::string_view bytes, bool then_close) {
    if (!bytes.empty() && NW_Send(peer, bytes, 1) != static_cast<std::int32_t>(bytes.size())) return false;
    if (then_close) {
      NW_CloseSocket(peer);
      peer = NW_kInvalidSocket;
    }
    return true;
  }

  // Everything `ours` sent, up to its close or quiet_ms without a byte.
  std::string PeerReads(std::int32_t quiet_ms = 50) {
    std::string got, chunk;
    for (;;) {
      chunk.assign(65536, ' ');
      const std::int32_t n = NW_RecvWithTimeoutMs(peer, chunk, 65536, quiet_ms);
      if (n <= 0) return got;
      got.append(chunk, 0, static_cast<std::size_t>(n));
    }
  }
};
