/*
 * Tests NW_Connect's failure paths and time-outs, and its address fallback. SilentPeer fills a
 * listener's queue so that connects to it hang, which lets the tests measure real time-outs.
 * ResolveTo installs a resolver seam that maps one name to chosen IPv4 addresses or to an error,
 * and the Connect fixture clears that seam after each test. The separate connect steps, InitHints
 * and then ResolveAddresses, are also called on their own. The last test runs itself again inside
 * a private network namespace to see how resolution fails offline.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/net/net_fixture.h"

namespace {

// A listener on 127.0.0.2 whose queue is full: connections to it get no
// answer at all (the kernel drops their SYNs), like a silent address.
struct SilentPeer {
  // The filler sockets stay open for the peer's lifetime, since closing them would free the queue;
  // ok turns true only when a connect is left hanging.
  NW_Socket listener = NW_kInvalidSocket;
  std::vector<PLT_NetFd> fillers;
  std::int32_t port = 0;
  bool ok = false;
  SilentPeer() {
    // Up to five free ports are tried, since a port found free can be taken before the listen; the
    // backlog of 0 keeps the queue as short as possible.
    for (int i = 0; i < 5 && listener == NW_kInvalidSocket; ++i) {
      port = FreePort();
      listener = NW_Listen("127.0.0.2", port, 0);
    }
    if (listener == NW_kInvalidSocket) return;
    PLT_NetAddr addr;
    PLT_NetAddrFromText("127.0.0.2", static_cast<std::uint16_t>(port), addr);
    // Connect until one is left hanging.
    for (int i = 0; i < 16 && !ok; ++i) {
      PLT_NetFd fd;
      if (PLT_NetOpen(PLT_kNetAfInet, PLT_kNetSockStream, 0, fd) != 0) break;
      PLT_NetSetNonBlocking(fd, true);
      PLT_NetConnect(fd, addr);
      PLT_NetPollItem item{fd, PLT_kNetWrite, 0};
      std::int32_t ready = 0;
      PLT_NetPoll({&item, 1}, 300, ready);
      fillers.push_back(fd);
      // A poll that ends after 300 ms with nothing writable means this connect got no answer, so
      // the queue is full.
      ok = ready == 0;
    }
  }
  ~SilentPeer() {
    for (PLT_NetFd fd : fillers) PLT_NetClose(fd);
    NW_CloseSocket(listener);
  }
};

// The seam's answer for one name: the given addresses, or an error.
void ResolveTo(std::string name, std::vector<std::pair<std::string, std::int32_t>> addrs, std::int32_t error = 0) {
  PLT_NetResolverSeam seam;
  // The name and the addresses are captured by copy, so the seam outlives this call; every other
  // name fails with -1, and a nonzero error is returned instead of any address.
  seam.resolve = [=](std::optional<std::string_view> host, auto, const PLT_NetHints&,
                     std::vector<PLT_NetAddrInfo>& out) -> std::int32_t {
    if (!host || *host != name) return -1;
    if (error) return error;
    for (const auto& [ip, port] : addrs) {
      PLT_NetAddrInfo info;
      info.family = PLT_kNetAfInet;
      info.socktype = PLT_kNetSockStream;
      info.protocol = PLT_kNetIpProtoTcp;
      PLT_NetAddrFromText(ip, static_cast<std::uint16_t>(port), info.addr);
      out.push_back(info);
    }
    return 0;
  };
  PLT_NetSetResolverSeam(seam);
}

struct Connect : NetTest {
  void TearDown() override {
    // The seam is cleared before the base teardown, so no test's resolver reaches the next one.
    PLT_NetSetResolverSeam({});
    NetTest::TearDown();
  }
};

}  // namespace

TEST_F(Connect, InvalidHostOrPort) {
  // A blank host, port 0 and port 70000 are each rejected before any resolution, and each logs
  // both lines below.
  for (auto [host, port] : {std::pair<const char*, int>{"   ", 80}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}}) {
    EXPECT_EQ(NW_Connect(host, port, 1), NW_kInvalidSocket);
    auto lines = TakeLines();
    EXPECT_TRUE(HasLine(lines, "NW_Connect: Invalid host or port number for host \"" + std::string(host) + "\""));
    EXPECT_TRUE(HasLine(lines, "NW_Connect: Failed to connect to any available address for host"));
  }
}

TEST_F(Connect, RefusedConnection) {
  // Nothing listens on a fresh free port, so the single address is refused and the socket error is
  // logged.
  const std::int32_t port = FreePort();
  EXPECT_EQ(NW_Connect("127.0.0.1", port, 2), NW_kInvalidSocket);
  auto lines = TakeLines();
  EXPECT_TRUE(HasLine(lines, "SO_ERROR= 10061"));
  EXPECT_TRUE(HasLine(lines, "NW_Connect: Failed to connect to any available address for host \"127.0.0.1\", port " +
                                 X_SignBlankText(port) + ", Last WSAError:  10035"));
}

TEST_F(Connect, SilentPeerTimesOut) {
  SilentPeer silent;
  if (!silent.ok) GTEST_SKIP() << "could not fill a listener's queue on 127.0.0.2";
  TakeLines();
  const double start = NowMs();
  EXPECT_EQ(NW_Connect("127.0.0.2", silent.port, 2), NW_kInvalidSocket);
  const double took = NowMs() - start;
  // The time-out argument is 2 here, so the call must last at least about 2 seconds.
  EXPECT_GE(took, 1990.0);
  EXPECT_LT(took, 30000.0);  // the time-out's, not the system's minutes
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Connect_TryAddress: Timeout on connect select"));
  EXPECT_EQ(NW_GetLastError(), NW_kWsaTimedOut);
}

TEST_F(Connect, EachAddressGetsTheWholeTimeOut) {
  SilentPeer silent;
  if (!silent.ok) GTEST_SKIP() << "could not fill a listener's queue on 127.0.0.2";
  ResolveTo("two.silent.test", {{"127.0.0.2", silent.port}, {"127.0.0.2", silent.port}});
  TakeLines();
  const double start = NowMs();
  EXPECT_EQ(NW_Connect("two.silent.test", silent.port, 2), NW_kInvalidSocket);
  const double took = NowMs() - start;
  // Two addresses at 2 seconds each give at least about 4 seconds, so one address's time-out is
  // not shared with the next.
  EXPECT_GE(took, 3990.0);
  EXPECT_LT(took, 30000.0);  // the time-outs', not the system's minutes
  auto lines = TakeLines();
  EXPECT_TRUE(HasLine(lines, "NW_Connect_CountAddresses: Resolved  2 addresses"));
  // One whole time-out for each address, no more.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("NW_Connect_TryAddress: Timeout on connect select") != std::string::npos;
                          }),
            2);
}

TEST_F(Connect, TriesTheNextAddressAfterARefusal) {
  const std::int32_t port = FreePort();
  NW_Socket l = NW_Listen("127.0.0.1", port, 5);
  ASSERT_NE(l, NW_kInvalidSocket);
  ResolveTo("two.test", {{"127.0.0.3", port}, {"127.0.0.1", port}});
  NW_Socket c = NW_Connect("two.test", port, 2);
  EXPECT_NE(c, NW_kInvalidSocket);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Connect_TryAddresses: Connected successfully on family  2 for host \"two.test\""));
  NW_CloseSocket(c);
  NW_CloseSocket(l);
}

TEST_F(Connect, UnknownNameThroughTheSeam) {
  ResolveTo("unknown.test", {}, PLT_kWsaHostNotFound);
  EXPECT_EQ(NW_Connect("unknown.test", 80, 1), NW_kInvalidSocket);
  // The seam's host-not-found code is turned into its text from the error table.
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Connect: WS_getaddrinfo failed: \"Host not found\""));
  NW_ConnectContext ctx;
  ASSERT_EQ(NW_Connect_InitHints("unknown.test", 80, ctx.hints, ctx.host, ctx.port), 1);
  // InitHints stores the port as decimal text for the resolver.
  EXPECT_EQ(ctx.port, "80");
  EXPECT_EQ(NW_Connect_ResolveAddresses(ctx), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Connect_ResolveAddresses: WS_getaddrinfo failed: \"Host not found\""));
  EXPECT_EQ(NW_Connect_InitHints(" ", 80, ctx.hints, ctx.host, ctx.port), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Connect_InitHints: Invalid host or port provided."));
}

TEST_F(Connect, OfferedStepsResolveANumericHost) {
  NW_ConnectContext ctx;
  // A numeric host resolves through the real resolver, and formatting the first address gives back
  // host and port.
  ASSERT_EQ(NW_Connect_InitHints("127.0.0.1", 8080, ctx.hints, ctx.host, ctx.port), 1);
  ASSERT_EQ(NW_Connect_ResolveAddresses(ctx), 1);
  ASSERT_FALSE(ctx.addresses.empty());
  EXPECT_EQ(ctx.addresses[0].family, NW_kAfInet);
  std::string text;
  EXPECT_EQ(NW_SockAddrToText(ctx.addresses[0].addr, ctx.addresses[0].addr.len, text), 1);
  EXPECT_EQ(text, "127.0.0.1:8080");
}

// Without a network (a private network namespace) a name cannot be looked
// up: the resolver says so with 11002, and nothing leaves the machine.
TEST(NetResolverOffline, UnknownNameWithoutANetwork) {
  // In the child run (set by the parent below) the test runs inside the private namespace and
  // checks that the failed name lookup is logged with code 11002.
  if (std::getenv("VRK_NET_OFFLINE_CHILD")) {
    MCP_StoreLogLevel(3);
    ASSERT_EQ(NW_Initialize(), 1);
    TakeLines();
    EXPECT_EQ(NW_Listen("unknown-name.invalid", 4000, 5), NW_kInvalidSocket);
    EXPECT_TRUE(HasLine(TakeLines(), "(Code:  11002)"));
    NW_Cleanup(1);
    return;
  }
  // Without permission to make a private network namespace the test is skipped, not failed.
  if (system("unshare -n true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private network namespace here";
  char self[4096];
  // The running test binary's own path is read so it can be started again.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // Only this test is rerun in the child, with its output discarded; a zero exit status means
  // every check in the child passed.
  std::string cmd = std::string("VRK_NET_OFFLINE_CHILD=1 unshare -n '") + self +
                    "' --gtest_filter=NetResolverOffline.UnknownNameWithoutANetwork >/dev/null 2>&1";
  EXPECT_EQ(system(cmd.c_str()), 0);
}
