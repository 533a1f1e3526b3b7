/*
 * Tests the library's listening side and socket options on real loopback sockets: NW_Listen's port
 * checks and log lines, a resolution failure forced through the resolver seam, a port already
 * bound, peer info of an accepted pair, Accept's time-out and default wait, shutdown of a
 * listener, and option setters on good and bogus handles. Each check reads the log through
 * TakeLines, which also empties it, so a check sees only the lines logged since the previous take.
 */
#include "tests/net/net_fixture.h"

TEST_F(NetTest, ListenChecksThePort) {
  // The port accepted is tried on loopback only: no test listens beyond it.
  const struct {
    const char* ip;
    std::int32_t port;
    bool refused;
  } cases[] = {{"", 0, true}, {"", 65536, true}, {"", -1, true}, {"127.0.0.1", 65535, false}};
  for (const auto& c : cases) {
    NW_Socket l = NW_Listen(c.ip, c.port, 5);
    auto lines = TakeLines();
    // An empty IP is logged as ANY. X_SignBlankText must render the port exactly as the log line
    // does, or the match fails.
    const std::string shown = *c.ip ? c.ip : "ANY";
    EXPECT_TRUE(HasLine(lines, "NW_Listen: Starting with IP=\"" + shown + "\", port=" + X_SignBlankText(c.port) +
                                   ", backlog= 5"))
        << c.port;
    // The invalid-port line must appear for 0, 65536 and -1 and must not appear for 65535, the
    // highest port.
    EXPECT_EQ(HasLine(lines, "NW_Listen: Invalid port number " + X_SignBlankText(c.port)), c.refused) << c.port;
    if (c.refused) {
      // Only a refused port is sure to yield no socket. Binding 65535 can still fail if that port
      // is busy, so its result is left unchecked.
      EXPECT_EQ(l, NW_kInvalidSocket);
    }
    NW_CloseSocket(l);
  }
}

TEST_F(NetTest, ListenOnAnAddressThatDoesNotResolve) {
  // The seam makes every lookup return the host-not-found code, whatever the name. Clearing it
  // right after the call keeps later tests on the normal resolver.
  PLT_NetSetResolverSeam({[](auto, auto, const PLT_NetHints&, auto&) { return PLT_kWsaHostNotFound; }, nullptr});
  EXPECT_EQ(NW_Listen("nowhere.test", 4000, 5), NW_kInvalidSocket);
  PLT_NetSetResolverSeam({});
  auto lines = TakeLines();
  EXPECT_TRUE(HasLine(lines, "INT_Listen_ResolveAddress: Address resolution failed. Reason: \"Host not found\" "
                             "(Code:  11001)"));
  // A failed resolution ends the call before any bind is tried, so the bind-failure line must be
  // absent.
  EXPECT_FALSE(HasLine(lines, "Failed to bind and listen on any available address"));
}

TEST_F(NetTest, ListenFailsOnAPortInUse) {
  const std::int32_t port = FreePort();
  NW_Socket first = NW_Listen("127.0.0.1", port, 5);
  ASSERT_NE(first, NW_kInvalidSocket);
  EXPECT_EQ(NW_Listen("127.0.0.1", port, 5), NW_kInvalidSocket);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Listen: Failed to bind and listen on any available address for \"127.0.0.1\"."));
  NW_CloseSocket(first);
}

TEST_F(NetPair, AcceptedPeerIsAddressAndPort) {
  std::string text;
  // From the connecting side, the peer is the listener's address and port. From the accepted side,
  // the address text ends with the client's own port, which is also returned on its own.
  ASSERT_EQ(NW_GetPeerInfo(b, text), 1);
  EXPECT_EQ(text, "127.0.0.1:" + std::to_string(port));
  std::string ip;
  std::int32_t peer_port = 0;
  ASSERT_EQ(NW_GetClientInfo(a, ip, peer_port), 1);
  EXPECT_EQ(ip, "127.0.0.1:" + std::to_string(peer_port));
  EXPECT_GT(peer_port, 0);
}

TEST_F(NetTest, AcceptThatWaitsInVain) {
  const std::int32_t port = FreePort();
  NW_Socket l = NW_Listen("127.0.0.1", port, 5);
  ASSERT_NE(l, NW_kInvalidSocket);
  std::string ip = "old";
  std::int32_t peer_port = 9;
  const double start = NowMs();
  EXPECT_EQ(NW_Accept(l, ip, peer_port, 1), NW_kInvalidSocket);
  // The failed wait must take most of the one-second time-out, with 100 ms allowed for timer
  // coarseness. The outputs that held "old" and 9 are reset to empty and 0.
  EXPECT_GE(NowMs() - start, 900.0);
  EXPECT_EQ(ip, "");
  EXPECT_EQ(peer_port, 0);
  auto lines = TakeLines();
  EXPECT_TRUE(HasLine(lines, "timeout= 1s"));
  EXPECT_TRUE(HasLine(lines, "NW_Accept_WaitForConnection: Timeout waiting for connection on socket "));
  // No time-out given: 30 seconds (seen in the line; a connection ends the wait).
  NW_Socket c = NW_Connect("127.0.0.1", port, 5);
  // Without a time-out, Accept logs a 30-second wait. The connection made just before ends the
  // wait at once.
  NW_Socket s = NW_Accept(l, ip, peer_port);
  EXPECT_NE(s, NW_kInvalidSocket);
  EXPECT_TRUE(HasLine(TakeLines(), "timeout= 30s"));
  EXPECT_EQ(NW_Accept(0, ip, peer_port, 1), NW_kInvalidSocket);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Accept: Invalid listening socket handle"));
  NW_CloseSocket(s);
  NW_CloseSocket(c);
  NW_CloseSocket(l);
}

TEST_F(NetTest, ShutdownOfAListenerOrAnUnconnectedSocketFailsQuietly) {
  NW_Socket l = NW_Listen("127.0.0.1", FreePort(), 5);
  ASSERT_NE(l, NW_kInvalidSocket);
  TakeLines();
  // A listener has no peer, so shutdown returns -1 with the not-connected error and logs nothing.
  EXPECT_EQ(NW_ShutdownSocket(l, 2), -1);
  EXPECT_EQ(NW_GetLastError(), NW_kWsaNotConn);
  EXPECT_TRUE(TakeLines().empty());
  // The listener still listens.
  std::string ip;
  std::int32_t port = 0;
  NW_SockAddr local;
  ASSERT_EQ(NW_GetSockName(l, local), 0);
  // The bound port sits in bytes 2 and 3, high byte first: for example, 0x1F and 0x90 give 8080.
  const std::int32_t bound = local.bytes[2] << 8 | local.bytes[3];
  NW_Socket c = NW_Connect("127.0.0.1", bound, 2);
  NW_Socket s = NW_Accept(l, ip, port, 2);
  EXPECT_NE(s, NW_kInvalidSocket);
  EXPECT_EQ(NW_ShutdownSocket(c, 1), 0);
  NW_CloseSocket(s);
  NW_CloseSocket(c);
  NW_CloseSocket(l);
}

TEST_F(NetPair, SocketOptions) {
  std::int32_t ms = -1;
  EXPECT_EQ(NW_SetRecvTimeout(a, 1500), 0);
  EXPECT_EQ(NW_GetRecvTimeout(a, ms), 0);
  EXPECT_EQ(ms, 1500);
  EXPECT_EQ(NW_SetSendTimeout(a, 250), 0);
  EXPECT_EQ(NW_SetReuseAddr(a, 1), 0);
  EXPECT_EQ(NW_SetLinger(a, {1, 0}), 0);
  EXPECT_EQ(NW_SetNonBlocking(a, 1), 0);
  NW_SockAddr local;
  ASSERT_EQ(NW_GetSockName(b, local), 0);
  EXPECT_EQ(local.bytes[0], 2);  // AF_INET in the Windows numbering
  // A handle of 4242 that is no open socket makes each setter return -1. The unary plus turns each
  // captureless lambda into a function pointer, so all three share one type in the list.
  for (auto op : {+[](NW_Socket s) { return NW_SetRecvTimeout(s, 1); }, +[](NW_Socket s) { return NW_SetNonBlocking(s, 1); },
                  +[](NW_Socket s) { return NW_SetReuseAddr(s, 1); }})
    EXPECT_EQ(op(4242), -1);
}
