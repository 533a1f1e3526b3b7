// A server-side connection fed by a raw loopback client socket.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/socket.h"
#include "server/core/settings.h"
#include "server/http/connection.h"

// SetUp listens on port 0 so the system picks a free port, connects the client to it, accepts the
// server end and gives it to SRV_ConnAdopt; the session timeout is set before the connection is
// adopted.
struct Pair : ::testing::Test {
  PLT_Socket listener = PLT_kNoSocket, client = PLT_kNoSocket;
  SRV_Conn conn = 0;
  void SetUp() override {
    INT_SetSessionTimeoutSec(30);
    ASSERT_EQ(PLT_SockListen(true, 0, listener), 0);
    ASSERT_EQ(PLT_SockConnectLoopback(PLT_SockLocalPort(listener), client), 0);
    PLT_Socket s = PLT_kNoSocket;
    // Accept is retried at once for as long as it reports would-block, which covers a loopback
    // connect that has not yet reached the listener.
    while (PLT_SockAccept(listener, s) == PLT_kWsaWouldBlock) {
    }
    conn = SRV_ConnAdopt(s, 2000);
    ASSERT_NE(conn, 0);
  }
  void TearDown() override {
    // The connection is closed before the client socket and the listener.
    SRV_ConnClose(conn);
    PLT_SockClose(client);
    PLT_SockClose(listener);
  }
  void Send(const std::string& s) { ASSERT_EQ(PLT_SockSend(client, s.data(), s.size(), 2000), 0); }
  // Collects bytes until a receive fails, times out (the 200 argument) or returns zero bytes, so
  // it gives everything that arrived before a quiet spell or a close.
  std::string ReadAll() {
    std::string got;
    char buf[65536];
    std::size_t n;
    while (PLT_SockRecv(client, buf, sizeof buf, 200, n) == 0 && n > 0) got.append(buf, n);
    return got;
  }
};
