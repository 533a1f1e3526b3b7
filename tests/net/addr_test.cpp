/*
 * Tests address parsing and formatting, the resolver error-text table, socket event log lines, and
 * resolving through a replaceable resolver seam. The log lines each call writes are collected by
 * the fixture and read back with TakeLines. A parsed address is checked by reading its raw bytes:
 * the family comes from bytes 0–1 and the port from bytes 2–3. The seam tests install their own
 * resolve and reverse-lookup functions and clear them at the end.
 */
#include <cstring>

#include "tests/net/net_fixture.h"

using Addr = NetTest;

TEST_F(Addr, TextToSockAddr) {
  const struct {
    const char* text;
    std::int32_t got, family, port;
  } cases[] = {
      {"[::1]:8080", 1, 23, 8080},
      {"127.0.0.1:80", 1, 2, 80},
      {"10.1.2.3", 1, 2, 0},
      {"::1", 0, 0, 0},  // split at the last colon: host ":" and port 1
      {"localhost:80", 0, 0, 0},  // numeric hosts only
      {"[::1]", 1, 23, 0},
      {"1.2.3.4:http", 0, 0, 0},
      {"127.0.0.1:65535", 1, 2, 65535},
      // A port past 16 bits is no port (the resolver once wrapped it).
      {"127.0.0.1:65536", 0, 0, 0},
      {"127.0.0.1:4294985996", 0, 0, 0},
      {"[::1]:99999999999999999999999", 0, 0, 0},
      {"127.0.0.1:-1", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) {
    NW_SockAddr rec;
    // The record is filled with 0xAA first, so the family and port checked below must have been
    // written by the call.
    std::memset(rec.bytes, 0xAA, sizeof rec.bytes);
    std::int32_t len = -1;
    // On failure the length must be reset to 0 from its -1 start.
    EXPECT_EQ(NW_TextToSockAddr(c.text, rec, len), c.got) << c.text;
    if (!c.got) {
      EXPECT_EQ(len, 0);
      continue;
    }
    // The family is read low byte first and the port high byte first; the IPv4 cases give 2 and
    // the bracketed IPv6 ones 23.
    EXPECT_EQ(rec.bytes[0] | rec.bytes[1] << 8, c.family) << c.text;
    EXPECT_EQ(rec.bytes[2] << 8 | rec.bytes[3], c.port) << c.text;
    // The length follows the family: 16 for family 2 and 28 for the other.
    EXPECT_EQ(len, c.family == 2 ? 16 : 28);
    std::string back;
    // Only the success of the reverse conversion is checked here; its exact text is checked in the
    // next test.
    EXPECT_EQ(NW_SockAddrToText(rec, len, back), 1);
  }
}

TEST_F(Addr, SockAddrToTextNamesOnlyInternetFamilies) {
  NW_SockAddr rec;
  std::int32_t len = 0;
  ASSERT_EQ(NW_TextToSockAddr("[fe80::1]:443", rec, len), 1);
  std::string text;
  EXPECT_EQ(NW_SockAddrToText(rec, len, text), 1);
  EXPECT_EQ(text, "[fe80::1]:443");
  // Overwriting the low family byte with 1 leaves the record no internet family, so formatting
  // fails and clears the text left by the earlier call.
  rec.bytes[0] = 1;  // another family
  EXPECT_EQ(NW_SockAddrToText(rec, len, text), 0);
  EXPECT_EQ(text, "");
}

TEST(NetAddrErrorText, Table) {
  const struct {
    std::int32_t code;
    const char* text;
  } cases[] = {{11001, "Host not found"},
               {11002, "Temporary failure in name resolution"},
               {11003, "Non-recoverable name resolution error"},
               {11004, "No data record of requested type"},
               {10047, "Address family not supported"},
               {10044, "Socket type not supported"},
               {10036, "Operation now in progress"},
               {10055, "No buffer space available"},
               {99, "getaddrinfo error 99"}};
  // A code outside the table falls back to "getaddrinfo error" followed by the number.
  for (const auto& c : cases) EXPECT_EQ(NW_GetAddrInfoErrorText(c.code), c.text);
}

TEST_F(Addr, LogSocketEvent) {
  const struct {
    std::int32_t event, error;
    const char* line;
  } cases[] = {
      {32, 0, "[INFO]  NW_LogSocketEvent: s=5 Close event"},
      {32, 10054, "[ERROR] NW_LogSocketEvent: s=5 Close event WSA=10054"},
      {1, -3, "[ERROR] NW_LogSocketEvent: s=5 Read event"},
      {64, 0, "[INFO]  NW_LogSocketEvent: s=5 Unknown event 64"},
  };
  // A nonzero error makes the line ERROR, and only a positive one is printed as WSA=; an unknown
  // event prints its number.
  for (const auto& c : cases) {
    NW_LogSocketEvent(5, c.event, c.error);
    auto lines = TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("WSA=-3"), std::string::npos);
  }
}

TEST_F(Addr, ResolveAndReverseLookupThroughTheSeam) {
  PLT_NetResolverSeam seam;
  // The resolve function answers only "db.test", with an IPv6 loopback address, and fails every
  // other name, including an absent one.
  seam.resolve = [](std::optional<std::string_view> host, auto, const PLT_NetHints&,
                    std::vector<PLT_NetAddrInfo>& out) -> std::int32_t {
    if (!host || *host != "db.test") return -1;
    PLT_NetAddrInfo info;
    info.family = PLT_kNetAfInet6;
    PLT_NetAddrFromText("::1", 0, info.addr);
    out.push_back(info);
    return 0;
  };
  seam.name_of = [](const PLT_NetAddr& a, std::string& name) -> std::int32_t {
    if (PLT_NetAddrText(a) != "127.0.0.1") return PLT_kWsaHostNotFound;
    name = "loop.test";
    return 0;
  };
  PLT_NetSetResolverSeam(seam);
  std::string out;
  EXPECT_EQ(NW_ResolveHost("db.test", out), 1);
  EXPECT_EQ(out, "::1");
  EXPECT_EQ(NW_ResolveHost("", out), 0);
  EXPECT_EQ(NW_ReverseLookup("127.0.0.1", out), 1);
  EXPECT_EQ(out, "loop.test");
  EXPECT_EQ(NW_ReverseLookup("10.0.0.1", out), 0);
  EXPECT_EQ(NW_ReverseLookup("not-an-address", out), 0);  // numeric only: no lookup
  EXPECT_EQ(out, "");
  // The seam is cleared so later tests use the real resolver again.
  PLT_NetSetResolverSeam({});
  EXPECT_TRUE(TakeLines().empty());  // resolver routines report by result only
}
