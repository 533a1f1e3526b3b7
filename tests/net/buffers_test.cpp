/*
 * Tests the per-socket buffers, which keep each entry on either the ANSI side or the Unicode side.
 * Writing or reading through one side moves the entry to that side, and a read from the ANSI side
 * turns Unicode text into UTF-8. The other tests cover invalid handles and empty texts, how
 * create, clear and destroy differ, what the debug lines print, and that closing a socket drops
 * its buffer. The last test checks NetRun, which drops from the front by moving an offset and
 * compacts only when the dropped part outgrows the rest.
 */
#include "tests/net/net_fixture.h"

using Buffers = NetPair;

TEST_F(Buffers, AppendsMoveTheEntryBetweenSides) {
  EXPECT_EQ(NW_AppendToSocketBufferA(a, "AB"), 1);
  EXPECT_EQ(NW_GetSocketBufferA(a), "AB");
  // Appending Unicode text to an ANSI entry converts "AB" and moves it to the Unicode side.
  EXPECT_EQ(NW_AppendToSocketBufferW(a, u"C"), 1);
  EXPECT_EQ(NW_GetSocketBufferW(a), u"ABC");
  // The ANSI side is gone: its text reads empty, and nothing changed.
  EXPECT_EQ(NW_GetSocketBufferA(a), "");
  EXPECT_EQ(NW_GetSocketBufferW(a), u"ABC");
}

TEST_F(Buffers, ReadsTakeFromTheFront) {
  ASSERT_EQ(NW_SetSocketBufferA(a, "hello"), 1);
  EXPECT_EQ(NW_ReadFromSocketBufferA(a, 10), "hello");
  EXPECT_EQ(NW_ReadFromSocketBufferA(a, 10), "");
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ReadFromSocketBufferA: Socket " + std::to_string(a) + " buffer is empty."));
  // From the Unicode side, bytes are UTF-8: h and the two bytes of é.
  ASSERT_EQ(NW_SetSocketBufferW(a, u"h\u00e9llo"), 1);
  // Reading 3 bytes moves the entry to the ANSI side: "h" plus é's two bytes are returned and
  // "llo" is left there, so the Unicode side reads empty.
  EXPECT_EQ(NW_ReadFromSocketBufferA(a, 3), "h\xc3\xa9");
  EXPECT_EQ(NW_GetSocketBufferA(a), "llo");
  EXPECT_EQ(NW_GetSocketBufferW(a), u"");
}

TEST_F(Buffers, ConsumeCountsWholeCharactersOnTheUnicodeSide) {
  ASSERT_EQ(NW_SetSocketBufferW(a, u"abcdef"), 1);
  // The Unicode side is 2 bytes per character here, so 5 bytes remove only 2 whole characters; the
  // call reports 0 even though "ab" was taken.
  EXPECT_EQ(NW_ConsumeSocketBuffer(a, 5, 1), 0);  // 2 characters are 4 bytes, not 5
  EXPECT_EQ(NW_GetSocketBufferW(a), u"cdef");
  EXPECT_EQ(NW_ConsumeSocketBuffer(a, 4, 1), 1);
  ASSERT_EQ(NW_SetSocketBufferA(a, "xyz"), 1);
  EXPECT_EQ(NW_ConsumeSocketBuffer(a, 3, 0), 1);
  // After all 3 bytes are consumed, consuming 1 more fails.
  EXPECT_EQ(NW_ConsumeSocketBuffer(a, 1, 0), 0);
}

TEST_F(Buffers, HandlesAndEmptyTexts) {
  EXPECT_EQ(NW_AppendToSocketBufferA(0, ""), 0);
  // An empty append on a valid socket reports success but creates no entry, as the clear below
  // shows.
  EXPECT_EQ(NW_AppendToSocketBufferA(a, ""), 1);
  EXPECT_TRUE(TakeLines().empty());  // nothing logged, nothing created
  NW_ClearSocketBuffer(a);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ClearSocketBuffer: No buffer to clear for socket " + std::to_string(a)));
  // The invalid handle is logged as 4294967295, its value read as an unsigned 32-bit number; a
  // read of 0 bytes counts as invalid parameters.
  const struct {
    std::int32_t got;
    const char* line;
  } invalid[] = {
      {NW_CreateSocketBuffer(0), "NW_CreateSocketBuffer: Invalid socket handle 0"},
      {NW_SetSocketBufferA(NW_kInvalidSocket, "x"), "NW_SetSocketBufferA: Invalid socket handle 4294967295"},
      {NW_SetSocketBufferW(0, u"x"), "NW_SetSocketBufferW: Invalid socket handle 0"},
      {static_cast<std::int32_t>(NW_ReadFromSocketBufferA(a, 0).size()),
       "NW_ReadFromSocketBufferA: Invalid parameters for socket "},
  };
  auto lines = TakeLines();
  for (const auto& c : invalid) {
    EXPECT_EQ(c.got, 0) << c.line;
    EXPECT_TRUE(HasLine(lines, c.line)) << c.line;
  }
}

TEST_F(Buffers, CreateKeepsAnExistingEntryAndClearEmptiesIt) {
  EXPECT_EQ(NW_CreateSocketBuffer(a), 1);
  EXPECT_EQ(NW_AppendToSocketBufferA(a, "data"), 1);
  // A second create keeps the existing entry and its data and still returns 1, logging only that
  // the buffer exists.
  EXPECT_EQ(NW_CreateSocketBuffer(a), 1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_CreateSocketBuffer: Buffer already exists for socket " + std::to_string(a)));
  EXPECT_EQ(NW_GetSocketBufferA(a), "data");
  NW_ClearSocketBuffer(a);
  EXPECT_EQ(NW_GetSocketBufferA(a), "");
  // Clear leaves an empty entry, while destroy removes it, so the read below logs "has no buffer"
  // instead of "buffer is empty".
  NW_DestroySocketBuffer(a);
  EXPECT_EQ(NW_ReadFromSocketBufferA(a, 1), "");
  EXPECT_TRUE(HasLine(TakeLines(), "NW_ReadFromSocketBufferA: Socket " + std::to_string(a) + " has no buffer."));
}

TEST_F(Buffers, DebugLinesShowLengthsNotContents) {
  ASSERT_EQ(NW_SetSocketBufferA(a, "Authorization: Bearer secret"), 1);
  NW_ReadFromSocketBufferA(a, 100);
  // The debug lines from set and read must not echo the buffer's text, here a header with a token
  // in it.
  for (const std::string& l : TakeLines()) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
}

TEST_F(Buffers, AStaleSocketHasNoBufferAndGetsNone) {
  const NW_Socket stale = a;
  NW_CloseSocket(a);
  // The handle is marked invalid so the fixture does not close the socket a second time.
  a = NW_kInvalidSocket;
  EXPECT_EQ(NW_AppendToSocketBufferA(stale, "x"), 0);
  EXPECT_EQ(NW_SetSocketBufferA(stale, "x"), 0);
  EXPECT_EQ(NW_GetSocketBufferA(stale), "");
}

TEST(NetRun, TakesMoveAnOffsetAndTheRestMovesOnlyPastHalf) {
  NetRun<char> run;
  run.Append("0123456789");
  const char* before = run.View().data();
  // 3 dropped against 7 left: the view only moves forward, starting 3 past the first byte.
  run.Drop(3);  // less than the rest: no move
  EXPECT_EQ(run.View(), "3456789");
  EXPECT_EQ(run.View().data(), before + 3);
  // Now 7 dropped against 3 left, so the rest is copied down and the view starts at the first byte
  // again.
  run.Drop(4);  // the taken part outgrows the rest: it moves down
  EXPECT_EQ(run.View(), "789");
  EXPECT_EQ(run.View().data(), before);
  run.Prepend("56");
  EXPECT_EQ(run.View(), "56789");
  run.Drop(5);
  EXPECT_TRUE(run.Empty());
}
