/*
 * Tests for the socket wrapper. The fixture builds a connected loopback pair: it listens on port
 * 0, connects to the port that was picked, and polls accept. TearDown closes all three sockets.
 * The tests check three things: a receive returns what arrived, then a time-out code, then zero
 * bytes once the peer closes; a large send completes while another thread reads; and listening on
 * a taken port fails with its own code.
 */
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

struct SocketPair : ::testing::Test {
  PLT_Socket listener = PLT_kNoSocket, client = PLT_kNoSocket, server = PLT_kNoSocket;
  void SetUp() override {
    // Port 0 lets the system choose a free port, which PLT_SockLocalPort reads back for the
    // connect.
    ASSERT_EQ(PLT_SockListen(true, 0, listener), 0);
    ASSERT_EQ(PLT_SockConnectLoopback(PLT_SockLocalPort(listener), client), 0);
    // Accept may report would-block until the connection lands, so it is retried up to 100 times
    // with no pause between tries; the ASSERT below fails if it never lands.
    for (int i = 0; i < 100 && PLT_SockAccept(listener, server) == PLT_kWsaWouldBlock; ++i) {
    }
    ASSERT_NE(server, PLT_kNoSocket);
  }
  void TearDown() override {
    PLT_SockClose(client);
    PLT_SockClose(server);
    PLT_SockClose(listener);
  }
};

TEST_F(SocketPair, ReceiveGivesWhatArrivedThenEndOfStreamThenTimeOut) {
  ASSERT_EQ(PLT_SockSend(client, "hello", 5, 1000), 0);
  char buf[64];
  std::size_t got = 0;
  ASSERT_EQ(PLT_SockRecv(server, buf, sizeof buf, 1000, got), 0);
  EXPECT_EQ(std::string(buf, got), "hello");
  // With nothing sent, a 30 ms receive ends with the time-out code rather than 0, which keeps an
  // idle peer apart from end of stream.
  EXPECT_EQ(PLT_SockRecv(server, buf, sizeof buf, 30, got), PLT_kWsaTimedOut);
  PLT_SockClose(client);
  // Reset so TearDown does not close this socket a second time.
  client = PLT_kNoSocket;
  ASSERT_EQ(PLT_SockRecv(server, buf, sizeof buf, 1000, got), 0);
  // A return of 0 with got == 0 marks end of stream after the peer closed.
  EXPECT_EQ(got, 0u);
}

TEST_F(SocketPair, LargeSendCompletes) {
  std::string big(1 << 20, 'x');
  std::size_t total = 0;
  // The send is 1 MiB, more than socket buffers may hold, so a reader drains the data
  // concurrently; without it the send could stall until its 2000 ms limit.
  std::thread reader([&] {
    char buf[65536];
    std::size_t got;
    while (total < big.size() && PLT_SockRecv(server, buf, sizeof buf, 2000, got) == 0 && got > 0) total += got;
  });
  EXPECT_EQ(PLT_SockSend(client, big.data(), big.size(), 2000), 0);
  reader.join();
  EXPECT_EQ(total, big.size());
}

TEST(Socket, TakenPortAndErrnoTable) {
  PLT_Socket a, b;
  ASSERT_EQ(PLT_SockListen(true, 0, a), 0);
  // Binding the port the first listener holds fails with the address-in-use code and leaves b as
  // no socket.
  EXPECT_EQ(PLT_SockListen(true, PLT_SockLocalPort(a), b), PLT_kWsaAddrInUse);
  EXPECT_EQ(b, PLT_kNoSocket);
  PLT_SockClose(a);
  // errno 0 maps to 0, and each other errno maps to its matching code.
  EXPECT_EQ(PLT_WsaFromErrno(0), 0);
  EXPECT_EQ(PLT_WsaFromErrno(ECONNRESET), PLT_kWsaConnReset);
  EXPECT_EQ(PLT_WsaFromErrno(ETIMEDOUT), PLT_kWsaTimedOut);
}
