#include "tests/net/net_fixture.h"

using Lines = NetPair;

TEST_F(Lines, WhatFollowsALineStaysForTheNext) {
  ASSERT_EQ(NW_Send(b, "abc\r\nde", 2), 7);
  std::string line;
  EXPECT_EQ(NW_LineInput(a, line, 2), 1);
  EXPECT_EQ(line, "abc");
  EXPECT_EQ(NW_GetSocketBufferA(a), "de");
  ASSERT_EQ(NW_Send(b, "f\r\n", 2), 3);
  EXPECT_EQ(NW_LineInput(a, line, 2), 1);
  EXPECT_EQ(line, "def");
}

TEST_F(Lines, EmptyLinesAndALoneLineFeed) {
  ASSERT_EQ(NW_Send(b, "\r\n\r\n", 2), 4);
  std::string line = "x";
  EXPECT_EQ(NW_LineInput(a, line, 2), 1);
  EXPECT_EQ(line, "");
  std::u16string wline = u"x";
  EXPECT_EQ(NW_LineInputW(a, wline, 2), 1);
  EXPECT_EQ(wline, u"");
  ASSERT_EQ(NW_Send(b, "abc\n", 2), 4);
  EXPECT_EQ(NW_LineInput(a, line, 1), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_LineInput: No data received (disconnect?) - Bytes received: -2"));
  EXPECT_EQ(NW_GetSocketBufferA(a), "abc\n");  // kept for a later call
}

// The line's second half comes 1.2 s later, inside the last second of a
// two-second time-out (with room for a busy machine's late sender): both
// readers wait for it.
TEST_F(Lines, ALineSplitLateInTheTimeOutArrivesWhole) {
  for (int wide = 0; wide < 2; ++wide) {
    ASSERT_EQ(NW_Send(b, "first ", 2), 6);
    std::thread late = SendLater(b, "half\r\n", 1200);
    std::string line;
    std::u16string wline;
    EXPECT_EQ(wide ? NW_LineInputW(a, wline, 2) : NW_LineInput(a, line, 2), 1) << wide;
    late.join();
    if (wide)
      EXPECT_EQ(wline, u"first half");
    else
      EXPECT_EQ(line, "first half");
  }
}

TEST_F(Lines, AUtf8SequenceSplitBetweenReceivesStaysWhole) {
  ASSERT_EQ(NW_Send(b, "h\xc3", 2), 2);
  std::thread late = SendLater(b, "\xa9\xe2\x82", 100);
  std::thread later = SendLater(b, "\xac\r\n", 200);
  std::u16string line;
  EXPECT_EQ(NW_LineInputW(a, line, 2), 1);
  EXPECT_EQ(line, u"h\u00e9\u20ac");
  late.join();
  later.join();
}

TEST_F(Lines, ALineWithoutEndIsBounded) {
  const std::size_t max = NW_kMaxLineBytes;
  std::thread sender([&] {
    NW_Send(b, std::string(max, 'a') + "\r\n", 120);
    NW_Send(b, std::string(max + 10, 'b'), 120);  // ends when the reader closes
  });
  MCP_StoreLogLevel(1);
  std::string line;
  EXPECT_EQ(NW_LineInput(a, line, 120), 1);
  EXPECT_EQ(line.size(), max);
  EXPECT_EQ(NW_LineInput(a, line, 120), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_LineInput: Line exceeds 75000000 bytes"));
  const std::size_t kept = NW_GetSocketBufferA(a).size();
  EXPECT_GT(kept, max);
  EXPECT_LE(kept, max + 2);
  NW_CloseSocket(a);  // lets the sender give up
  a = NW_kInvalidSocket;
  sender.join();
  MCP_StoreLogLevel(3);
}

TEST_F(Lines, PrintAddsCrLfWithinItsLimit) {
  EXPECT_EQ(NW_Print(b, std::string(65534, 'p'), 5), 65536);
  std::string line;
  EXPECT_EQ(NW_LineInput(a, line, 5), 1);
  EXPECT_EQ(line.size(), 65534u);
  TakeLines();
  EXPECT_EQ(NW_Print(b, std::string(65535, 'p'), 5), -1);
  auto lines = TakeLines();
  EXPECT_TRUE(HasLine(lines, "NW_ValidatePrintInput: Text length  65535 exceeds max  65534"));
  EXPECT_TRUE(HasLine(lines, "NW_Print: Validation failed: NW_ValidatePrintInput: Text length  65535"));
  EXPECT_EQ(NW_Print(b, "", 5), 0);
  EXPECT_EQ(NW_PrintW(b, u"", 5), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_PrintW: Empty data string"));
  EXPECT_EQ(NW_PrintW(b, u"\u00e9", 5), 4);
  std::string text(4, ' ');
  EXPECT_EQ(NW_RecvExact(a, 4, text, 2), 1);
  EXPECT_EQ(text, "\xc3\xa9\r\n");
  std::string reason;
  EXPECT_EQ(NW_AppendWideCrLf(std::u16string(24999999, u'w'), 25000000, reason), u"");
  EXPECT_EQ(reason, "NW_AppendWideCrLf: Input too large for buffer:  24999999");
  EXPECT_EQ(NW_AppendWideCrLf(u"ok", 25000000, reason), u"ok\r\n");
}

TEST_F(Lines, EchoLine) {
  ASSERT_EQ(NW_Send(b, "ping\r\n\r\n", 2), 8);
  EXPECT_EQ(NW_EchoLine(a, 2), 1);
  std::string line;
  EXPECT_EQ(NW_LineInput(b, line, 2), 1);
  EXPECT_EQ(line, "ping");
  EXPECT_EQ(NW_EchoLine(a, 2), 1);    // an empty line: nothing to send, still echoed
  EXPECT_EQ(NW_EchoLineW(a, 1), 0);  // no line comes
  ASSERT_EQ(NW_Send(b, "\r\n", 2), 2);
  EXPECT_EQ(NW_EchoLineW(a, 2), 0);  // NW_PrintW refuses an empty text
  EXPECT_TRUE(HasLine(TakeLines(), "NW_EchoLineW: Failed to echo line to socket"));
  EXPECT_EQ(NW_EchoLine(0, 1), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_EchoLine: Invalid socket handle"));
}

TEST(NetTakeLine, SplitsAtTheFirstCrLf) {
  const struct {
    const char* text;
    std::int32_t got;
    const char* line;
    const char* rest;
  } cases[] = {
      {"a\r\nb\r\n", 1, "a", "b\r\n"}, {"\r\n", 1, "", ""}, {"a\nb\r", 0, "", "a\nb\r"}, {"", 0, "", ""}};
  for (const auto& c : cases) {
    std::string text = c.text, line = "x";
    EXPECT_EQ(NW_TakeLine(text, line), c.got) << c.text;
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(text, c.rest);
  }
}

// The first read of an accepted socket tries a receive before it waits:
// with nothing there yet it still waits its time-out (a blocking socket
// included) and leaves the thread's last error as it was; a line sent
// later arrives whole.
TEST_F(Lines, AFreshConnectionsFirstReadWaitsWhenNothingCameYet) {
  ASSERT_EQ(NW_SetNonBlocking(a, 0), 0);
  NW_SetLastError(0);
  std::string line = "x";
  const double start = NowMs();
  EXPECT_EQ(NW_LineInput(a, line, 1), 0);
  EXPECT_LT(NowMs() - start, 30000);  // its time-out, however busy the machine
  EXPECT_EQ(NW_GetLastError(), 0);

  std::string ip;
  std::int32_t peer_port = 0;
  const NW_Socket l = NW_Listen("127.0.0.1", port = FreePort(), 5);
  ASSERT_NE(l, NW_kInvalidSocket);
  const NW_Socket c = NW_Connect("127.0.0.1", port, 5);
  const NW_Socket s = NW_Accept(l, ip, peer_port, 5);
  NW_CloseSocket(l);
  ASSERT_NE(s, NW_kInvalidSocket);
  NW_SetLastError(0);
  std::thread late = SendLater(c, "late\r\n", 200);
  EXPECT_EQ(NW_LineInput(s, line, 2), 1);
  late.join();
  EXPECT_EQ(line, "late");
  EXPECT_EQ(NW_GetLastError(), 0);
  NW_CloseSocket(s);
  NW_CloseSocket(c);
}
