/*
 * Tests the platform network layer through its public calls. It covers numeric address parsing and
 * the text form of an address, and the resolver with a test hook installed and then cleared. It
 * also checks the limits on numeric ports, a connected socket pair driven through poll, send and
 * receive, and the UTC clock against gmtime_r.
 */
#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.h"
#include "platform/net_socket.h"

// Port 0 leaves the port out of the text, and an IPv6 address is bracketed only when a port
// follows it.
TEST(NetSocket, AddressTextsInTheWindowsForm) {
  const struct {
    const char* ip;
    std::uint16_t port;
    std::int32_t family;
    const char* text;
  } cases[] = {
      {"127.0.0.1", 80, PLT_kNetAfInet, "127.0.0.1:80"},
      {"10.0.0.1", 0, PLT_kNetAfInet, "10.0.0.1"},
      {"::1", 8080, PLT_kNetAfInet6, "[::1]:8080"},
      {"fe80::1", 0, PLT_kNetAfInet6, "fe80::1"},
  };
  for (const auto& c : cases) {
    PLT_NetAddr a;
    ASSERT_TRUE(PLT_NetAddrFromText(c.ip, c.port, a)) << c.ip;
    EXPECT_EQ(PLT_NetAddrFamily(a), c.family);
    EXPECT_EQ(PLT_NetAddrPort(a), c.port);
    EXPECT_EQ(PLT_NetAddrText(a), c.text);
  }
  // A host name is not numeric, so the parse fails, and the address left by the failed parse
  // prints as empty text.
  PLT_NetAddr none;
  EXPECT_FALSE(PLT_NetAddrFromText("host.test", 1, none));
  EXPECT_EQ(PLT_NetAddrText(none), "");
}

TEST(NetSocket, ResolverSeamAnswersOrPassesOn) {
  // The hook answers only for gone.test. Returning -1 hands the query on to the normal path, which
  // still keeps the numeric flag, so "not numeric" also fails with host-not-found.
  PLT_NetSetResolverSeam({[](std::optional<std::string_view> host, auto, const PLT_NetHints&, auto&) {
                            return host && *host == "gone.test" ? PLT_kWsaHostNotFound : -1;
                          },
                          nullptr});
  std::vector<PLT_NetAddrInfo> out;
  PLT_NetHints numeric;
  numeric.flags = PLT_kNetAiNumericHost;
  EXPECT_EQ(PLT_NetResolve("gone.test", std::nullopt, numeric, out), PLT_kWsaHostNotFound);
  EXPECT_EQ(PLT_NetLastError(), PLT_kWsaHostNotFound);
  EXPECT_EQ(PLT_NetResolve("127.0.0.1", "81", numeric, out), 0);  // passed on: numeric, no lookup
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(PLT_NetAddrText(out[0].addr), "127.0.0.1:81");
  EXPECT_EQ(PLT_NetResolve("not numeric", std::nullopt, numeric, out), PLT_kWsaHostNotFound);
  PLT_NetSetResolverSeam({});
}

// The system's resolver keeps a numeric port's low 16 bits: a port past
// them once became another port ("4294985996" was 18700).
TEST(NetSocket, APortPastSixteenBitsIsNoPort) {
  PLT_NetHints numeric;
  numeric.flags = PLT_kNetAiNumericHost | PLT_kNetAiNumericServ;
  std::vector<PLT_NetAddrInfo> out;
  // A leading space, a plus sign, a minus sign and an overflowing text are all refused with 10109
  // and leave the list empty.
  for (const char* port : {"65536", "4294985996", " 65536", "+65536", "-1", "99999999999999999999999"}) {
    EXPECT_EQ(PLT_NetResolve("127.0.0.1", port, numeric, out), 10109) << port;
    EXPECT_TRUE(out.empty()) << port;
  }
  ASSERT_EQ(PLT_NetResolve("127.0.0.1", "65535", numeric, out), 0);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(PLT_NetAddrText(out[0].addr), "127.0.0.1:65535");
}

TEST(NetSocket, PairPollAndOneStepTransfers) {
  PLT_NetFd a, b;
  ASSERT_EQ(PLT_NetPair(a, b), 0);
  ASSERT_EQ(PLT_NetSetNonBlocking(a, true), 0);
  char buf[8];
  // With nothing sent yet, a receive on the non-blocking socket returns 10035 instead of waiting.
  std::size_t got = 9;
  EXPECT_EQ(PLT_NetRecv(a, buf, sizeof buf, got), 10035);
  PLT_NetPollItem item{a, PLT_kNetRead, 0};
  std::int32_t ready = -1;
  // A 20 ms poll with nothing readable times out with result 0 and zero ready items.
  EXPECT_EQ(PLT_NetPoll({&item, 1}, 20, ready), 0);
  EXPECT_EQ(ready, 0);
  std::size_t sent = 0;
  ASSERT_EQ(PLT_NetSend(b, "hey", 3, sent), 0);
  EXPECT_EQ(PLT_NetPoll({&item, 1}, 1000, ready), 0);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(item.got, PLT_kNetRead);
  EXPECT_EQ(PLT_NetRecv(a, buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 3u);
  PLT_NetClose(b);
  // After the peer has closed, a receive succeeds with zero bytes instead of failing.
  EXPECT_EQ(PLT_NetRecv(a, buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 0u);  // the peer closed
  PLT_NetClose(a);
}

TEST(Clock, UtcTimeIsTheSystemsUtc) {
  const time_t before = time(nullptr);
  const PLT_LocalTime t = PLT_GetUtcTime();
  tm g{};
  gmtime_r(&before, &g);
  EXPECT_EQ(t.year, g.tm_year + 1900);
  EXPECT_EQ(t.day_of_week >= 0 && t.day_of_week <= 6, true);
  // The minute of the day may differ by one, since the clock can pass a minute boundary between
  // the two reads.
  EXPECT_LE(std::abs((t.hour * 60 + t.minute) - (g.tm_hour * 60 + g.tm_min)), 1);
}
