/*
 * Checks the network layer's start-up bookkeeping: NW_Initialize adds a reference, NW_Cleanup(0)
 * takes one away, and NW_Cleanup(1) also clears the initialised flag. NW_CheckInit reports that
 * flag, and with 1 it also starts the library when needed. A start made to fail must leave the
 * count at zero so that the next call can retry. The other tests cover the hex-dump switch,
 * closing absent or dead sockets, select over socket sets, and line input with a zero time-out.
 */
#include <atomic>

#include "server/core/entry_paths.h"
#include "tests/net/net_fixture.h"

TEST(NetStartup, ReferenceCountsAndTheInitialisedFlag) {
  MCP_StoreLogLevel(3);
  // NW_Cleanup(1) resets whatever an earlier test left started, and TakeLines discards the log
  // lines that reset wrote, so only this test's lines are checked.
  NW_Cleanup(1);
  TakeLines();
  EXPECT_EQ(NW_CheckInit(0), 0);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_CheckInit: Library not initialized. Call NW_Initialize first."));
  // Each release takes one reference; the last one stops, and one more does nothing.
  const struct {
    int op;  // 1 initialise, 0 release
    std::int32_t count;
  } steps[] = {{1, 1}, {1, 2}, {0, 1}, {0, 0}, {0, 0}};
  for (const auto& s : steps) {
    if (s.op)
      EXPECT_EQ(NW_Initialize(), 1);
    else
      NW_Cleanup(0);
    EXPECT_EQ(NW_Internal_ReferenceCount(), s.count);
  }
  // The flag stays after the last release...
  EXPECT_EQ(NW_CheckInit(0), 1);
  // ...and goes with the final clean-up, after which a call starts anew.
  NW_Cleanup(1);
  EXPECT_EQ(NW_CheckInit(0), 0);
  // With 1, NW_CheckInit starts the library itself and holds one reference, as the count of 1 on
  // the next line shows.
  EXPECT_EQ(NW_CheckInit(1), 1);
  EXPECT_EQ(NW_Internal_ReferenceCount(), 1);
  NW_Cleanup(1);
  TakeLines();
}

TEST(NetStartup, AFailedStartLeavesNothingStartedAndTheNextOneTriesAgain) {
  MCP_StoreLogLevel(3);
  NW_Cleanup(1);
  TakeLines();
  // The injected failure hits only the next start, so NW_CheckInit(1) fails once and the plain
  // NW_Initialize below succeeds.
  NW_Internal_FailNextStartup(10091);
  EXPECT_EQ(NW_CheckInit(1), 0);
  auto lines = TakeLines();
  EXPECT_TRUE(HasLine(lines, "NW_Initialize: WSAStartup failed, WSAError  10091"));
  EXPECT_TRUE(HasLine(lines, "NW_CheckInit: Auto-initialization failed."));
  EXPECT_EQ(NW_Internal_ReferenceCount(), 0);
  EXPECT_EQ(NW_Initialize(), 1);
  EXPECT_EQ(NW_Internal_ReferenceCount(), 1);
  NW_Cleanup(1);
  TakeLines();
}

TEST_F(NetTest, HexDumpSwitchPassesOneOrZero) {
  // Any non-zero argument switches hex dumping on and is stored as 1.
  NW_SetHexDump(5);
  EXPECT_EQ(MCP_GetHexDumpLogging(), 1);
  NW_SetHexDump(0);
  EXPECT_EQ(MCP_GetHexDumpLogging(), 0);
}

TEST_F(NetTest, ClosingNoSocketDoesNothing) {
  // Both 0 and NW_kInvalidSocket count as no socket, and neither call writes a log line.
  NW_CloseSocket(0);
  NW_CloseSocket(NW_kInvalidSocket);
  EXPECT_TRUE(TakeLines().empty());
}

TEST_F(NetPair, AClosedOrForgedIdFailsWithNotASocket) {
  // The handle is kept after closing so that both a stale id and one never issued (12345) can be
  // tried; a is reset so the fixture does not close it again.
  const NW_Socket stale = a;
  NW_CloseSocket(a);
  a = NW_kInvalidSocket;
  for (NW_Socket s : {stale, NW_Socket{12345}}) {
    // The error is cleared first so that each check sees only the code set by that call.
    NW_ClearLastError();
    EXPECT_EQ(NW_Send(s, "x", 1), -1);
    EXPECT_EQ(NW_GetLastError(), NW_kWsaNotSock);
    std::string line;
    EXPECT_EQ(NW_LineInput(s, line, 1), 0);
    EXPECT_EQ(NW_GetLastError(), NW_kWsaNotSock);
  }
  TakeLines();
  NW_CloseSocket(stale);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_CloseSocket: closesocket failed for handle " + X_SignBlankText(stale) +
                                       ", WSAError  10038"));
  // The peer still works: its socket was not touched.
  EXPECT_EQ(NW_Send(b, "ok", 1), 2);
}

TEST_F(NetPair, ClosingWakesAThreadWaitingOnTheSocket) {
  std::atomic<std::int32_t> result{-9};
  std::atomic<double> took{0};
  // The waiter asks for up to 20 seconds of line input; the close after 200 ms must end that wait
  // with 0 in well under 5000 ms.
  std::thread waiter([&] {
    std::string line;
    const double start = NowMs();
    result = NW_LineInput(a, line, 20);
    took = NowMs() - start;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  NW_CloseSocket(a);
  a = NW_kInvalidSocket;
  waiter.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(took, 5000.0);
}

TEST_F(NetPair, SelectReportsReadySocketsInTheirSets) {
  NW_FdSet read, write;
  NW_FdSetAdd(read, a);
  NW_FdSetAdd(write, b);
  NW_TimeVal tv{0, 100000};
  // Within the 100 ms time-out only b is ready, writable with nothing yet sent to a, so select
  // counts 1 and empties the read set.
  EXPECT_EQ(NW_Select(0, &read, &write, nullptr, &tv), 1);  // b writable, a silent
  EXPECT_EQ(read.fd_count, 0u);
  EXPECT_TRUE(NW_FdIsSet(write, b));
  ASSERT_EQ(NW_Send(b, "x", 1), 1);
  // The read set is rebuilt because select keeps only the ready handles in each set it is given.
  read = {};
  NW_FdSetAdd(read, a);
  EXPECT_EQ(NW_Select(0, &read, nullptr, nullptr, &tv), 1);
  EXPECT_TRUE(NW_FdIsSet(read, a));
  // No socket at all, or one that is none: failures.
  EXPECT_EQ(NW_Select(0, nullptr, nullptr, nullptr, &tv), -1);
  NW_FdSet forged;
  // 777 was never opened, so select fails and the captured error is the not-a-socket code.
  NW_FdSetAdd(forged, 777);
  EXPECT_EQ(NW_Select(0, &forged, nullptr, nullptr, &tv), -1);
  EXPECT_EQ(NW_CaptureLastError(), NW_kWsaNotSock);
  // A set takes 64 handles, no more.
  NW_FdSet full;
  // The same handle is added 70 times and the count stops at NW_kSetSize, so duplicates are stored
  // again rather than merged, up to the limit.
  for (int i = 0; i < 70; ++i) NW_FdSetAdd(full, a);
  EXPECT_EQ(full.fd_count, NW_kSetSize);
}

TEST_F(NetPair, ZeroSecondsStillMakesOnePass) {
  // The bytes are placed in the socket's own buffer, so a time-out of 0 still reads them in its
  // one pass and returns the line without its CR LF.
  ASSERT_EQ(NW_SetSocketBufferA(a, "ready\r\n"), 1);
  std::string line;
  EXPECT_EQ(NW_LineInput(a, line, 0), 1);
  EXPECT_EQ(line, "ready");
}
