#include "tests/net/net_fixture.h"

#include <memory>

using Transfer = NetPair;

TEST_F(Transfer, RecvAsyncChecksItsArguments) {
  // The kernel checks the whole range it may write: a small buffer with a large size
  // can fault near the top of the stack, so the largest accepted size gets real room
  // (never touched, so it costs no memory).
  const auto room = std::make_unique_for_overwrite<char[]>(std::size_t{1} << 30);
  char* buf = room.get();
  const struct {
    std::int32_t size, timeout;
    std::int32_t want;
    const char* line;
  } cases[] = {
      {0, 0, -1, "NW_RecvAsync_ValidateInputs: Invalid buffer size  0 for socket"},
      {1073741825, 0, -1, "exceeds safe limit ( 1073741824)"},
      {1073741824, 0, -2, nullptr},  // accepted; nothing waits, so nothing is written
      {4, -1, -1, "NW_RecvAsync_ValidateInputs: Invalid timeout -1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NW_RecvAsync(a, buf, c.size, c.timeout, 0), c.want) << c.size;
    auto lines = TakeLines();
    if (c.line) {
      EXPECT_TRUE(HasLine(lines, c.line)) << c.line;
    }
  }
  EXPECT_EQ(NW_RecvAsync(a, nullptr, 4, 0, 0), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "Invalid buffer pointer"));
}

TEST_F(Transfer, RecvServesBufferedBytesBeforeTheNetwork) {
  ASSERT_EQ(NW_Send(b, std::string(25, 'n'), 2), 25);
  ASSERT_EQ(NW_SetSocketBufferA(a, "pushed"), 1);
  std::string text(10, ' ');
  EXPECT_EQ(NW_Recv(a, text, 2), 6);
  EXPECT_EQ(text, "pushed    ");
  const std::int32_t expect[] = {10, 10, 5};
  for (std::int32_t n : expect) {
    EXPECT_EQ(NW_Recv(a, text, 2), n);
    EXPECT_EQ(text.size(), 10u);
  }
  NW_CloseSocket(b);
  b = NW_kInvalidSocket;
  EXPECT_EQ(NW_Recv(a, text, 2), 0);
  std::string empty;
  EXPECT_EQ(NW_Recv(a, empty, 1), -1);  // no room: refused, nothing taken
}

TEST_F(Transfer, RecvOnASilentSocketWaitsQuietly) {
  std::string text(16, ' ');
  const double start = NowMs(), cpu = ThreadCpuMs();
  EXPECT_EQ(NW_Recv(a, text, 2), -2);
  EXPECT_GE(NowMs() - start, 1990.0);
  EXPECT_LT(ThreadCpuMs() - cpu, QuietCpuMs(2000));
}

TEST_F(Transfer, RecvWithTimeoutMsServesBufferedBytesAtOnce) {
  ASSERT_EQ(NW_SetSocketBufferA(a, "abc"), 1);
  std::string text;
  const double start = NowMs();
  EXPECT_EQ(NW_RecvWithTimeoutMs(a, text, 8, 60000), 3);
  EXPECT_LT(NowMs() - start, 30000.0);  // not the time-out's wait, however busy the machine
  EXPECT_EQ(text.substr(0, 3), "abc");
  EXPECT_EQ(NW_RecvWithTimeoutMs(a, text, 8, 100), -2);
  EXPECT_EQ(NW_RecvWithTimeoutMs(0, text, 8, 100), -1);
}

TEST_F(Transfer, UnicodeReceivesKeepAnOddByteForItsPair) {
  ASSERT_EQ(NW_SetSocketBufferW(a, u"abc"), 1);
  char buf[8];
  EXPECT_EQ(NW_RecvAsync(a, buf, 5, 0, 1), 4);  // two whole characters fit in 5 bytes
  EXPECT_EQ(std::string(buf, 4), std::string("a\0b\0", 4));
  EXPECT_EQ(NW_RecvAsync(a, buf, 8, 0, 1), 2);
  // Seven bytes: six go out, the seventh waits for the next one.
  ASSERT_EQ(NW_Send(b, std::string("x\0y\0z\0w", 7), 2), 7);
  ASSERT_EQ(NW_RecvAsync_CheckReadiness(a), 1);
  EXPECT_EQ(NW_RecvAsync(a, buf, 8, 0, 1), 6);
  ASSERT_EQ(NW_Send(b, std::string("\0", 1), 2), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(NW_RecvAsync(a, buf, 8, 0, 1), 2);
  EXPECT_EQ(std::string(buf, 2), std::string("w\0", 2));
  // A close while a byte waits is the one failure.
  ASSERT_EQ(NW_Send(b, "q", 2), 1);
  NW_CloseSocket(b);
  b = NW_kInvalidSocket;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(NW_RecvAsync(a, buf, 8, 0, 1), -2);
  TakeLines();
  EXPECT_EQ(NW_RecvAsync(a, buf, 8, 0, 1), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_RecvAsync_Receive: Received odd number of bytes ( 1) for Unicode socket"));
}

TEST_F(Transfer, RecvExactPutsBackWhatCameOnFailure) {
  ASSERT_EQ(NW_Send(b, "abc", 2), 3);
  NW_CloseSocket(b);
  b = NW_kInvalidSocket;
  std::string text = "keep!";
  EXPECT_EQ(NW_RecvExact(a, 5, text, 2), 0);
  EXPECT_EQ(text, "keep!");
  EXPECT_TRUE(HasLine(TakeLines(), "NW_RecvExact: Connection closed by peer after receiving 3 of 5 bytes."));
  EXPECT_EQ(NW_GetSocketBufferA(a), "abc");
}

TEST_F(Transfer, RecvExactCollectsSegmentsAndChecksItsArguments) {
  std::thread late = SendLater(b, "world", 150);
  ASSERT_EQ(NW_Send(b, "hello ", 2), 6);
  std::string text(11, ' ');
  EXPECT_EQ(NW_RecvExact(a, 11, text, 3), 1);
  EXPECT_EQ(text, "hello world");
  late.join();
  const struct {
    NW_Socket s;
    std::int32_t n, seconds;
    std::size_t room;
    const char* line;
  } refusals[] = {
      {0, 5, 1, 5, "NW_RecvExact: Invalid socket handle 0"},
      {a, 0, 1, 5, "NW_RecvExact: Invalid byte count 0"},
      {a, 5, -1, 5, "NW_RecvExact: Invalid timeout -1"},
      {a, 5, 1, 3, "NW_RecvExact: Buffer too small. Required: 5, Provided: 3"},
  };
  for (const auto& r : refusals) {
    std::string room(r.room, ' ');
    EXPECT_EQ(NW_RecvExact(r.s, r.n, room, r.seconds), 0);
    EXPECT_TRUE(HasLine(TakeLines(), r.line)) << r.line;
  }
}

TEST_F(Transfer, SilentWaitsUseLittleCpu) {
  std::string text(8, ' ');
  double start = NowMs(), cpu = ThreadCpuMs();
  EXPECT_EQ(NW_RecvExact(a, 8, text, 3), 0);
  EXPECT_GE(NowMs() - start, 2990.0);
  EXPECT_LT(ThreadCpuMs() - cpu, QuietCpuMs(3000));
  EXPECT_TRUE(HasLine(TakeLines(), "NW_RecvExact: Master timeout exceeded after receiving 0 of 8 bytes."));
  // A peer that never reads: its window is filled first, so that only the
  // send's wait is measured, not the copying into the kernel's buffers.
  const std::string big(64 << 20, 'z');
  for (int i = 0; i < 64 && NW_TrySend(b, big) > 0; ++i) {
  }
  start = NowMs();
  cpu = ThreadCpuMs();
  MCP_StoreLogLevel(1);
  EXPECT_EQ(NW_Send(b, big, 3), -2);
  MCP_StoreLogLevel(3);
  EXPECT_GE(NowMs() - start, 2990.0);
  EXPECT_LT(ThreadCpuMs() - cpu, QuietCpuMs(3000));
  EXPECT_LT(NW_TrySend(b, big), static_cast<std::int32_t>(big.size()));  // the window is still full
}

TEST_F(Transfer, SendAndTrySend) {
  EXPECT_EQ(NW_Send(b, "", 1), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Send: Empty data, returning 0"));
  EXPECT_EQ(NW_Send(b, "x", -1), -1);
  EXPECT_EQ(NW_SendW(b, u"\u00e9", 1), 2);
  EXPECT_EQ(NW_SendW(b, u"", 1), 0);
  EXPECT_EQ(NW_TrySend(b, "yz"), 2);
  EXPECT_EQ(NW_TrySend(b, ""), 0);
  std::string text(4, ' ');
  EXPECT_EQ(NW_RecvExact(a, 4, text, 2), 1);
  EXPECT_EQ(text, "\xc3\xa9yz");
}

TEST_F(Transfer, CheckReadiness) {
  EXPECT_EQ(NW_RecvAsync_CheckReadiness(a), -2);
  ASSERT_EQ(NW_Send(b, "r", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(NW_RecvAsync_CheckReadiness(a), 1);
  EXPECT_EQ(NW_RecvAsync_CheckReadiness(0), -1);
}
