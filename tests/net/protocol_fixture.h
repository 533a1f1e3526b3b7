// What the protocol tests share: reading everything a peer sent, and the
// sizes of a response's parts.
#pragma once

#include <string>

#include "net/net.h"

// The bytes that arrive until the peer closes or stays quiet for quiet_ms.
inline std::string ReadAll(NW_Socket s, int quiet_ms = 300) {
  std::string got, chunk;
  for (;;) {
    chunk.assign(65536, ' ');
    const std::int32_t n = NW_RecvWithTimeoutMs(s, chunk, 65536, quiet_ms);
    if (n <= 0) return got;
    got.append(chunk, 0, static_cast<std::size_t>(n));
  }
}
