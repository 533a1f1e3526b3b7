/*
 * Drives the stream-receive and file-send functions over NetPair's connected sockets a and b,
 * using files in a temporary folder. NW_RecvStream and NW_RecvStream_W read bytes from a into a
 * target. They ask only for the expected count or, when it is 0 or more than arrives, read up to
 * the peer's close. The tests check the target's bytes, the log lines, that no .tmp working file
 * is left, and that master-timeout waits use little CPU. The step functions are then called in the
 * order a transfer uses them: ValidateInputs sets the deadline, OpenTarget picks memory or a file,
 * ProcessLoop and StoreChunk fill it, and CloseTarget finishes it.
 */
#include <sys/stat.h>

#include <filesystem>

#include "json/json.h"
#include "net/net_files.h"
#include "tests/net/net_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

// Fixture that adds a temporary folder to the socket pair; every path a test writes lies inside
// it.
struct Files : NetPair {
  TempFolder dir;
  // No working file may stay behind, whatever the outcome.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    // Only the folder's top level is scanned and only the .tmp extension counts, so a working file
    // under another name or in a subfolder would not be noticed.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().extension() == ".tmp") out.push_back(e.path().filename());
    return out;
  }
};

}  // namespace

TEST_F(Files, ExpectedCountLeavesTheRestOnTheSocket) {
  ASSERT_EQ(NW_Send(b, "0123456789ABCDE", 2), 15);
  // The pause lets all 15 bytes reach a, so the test shows RecvStream leaves 5 behind because it
  // asks for 10, not because only 10 had arrived.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(NW_RecvStream(a, dir.wide("out.bin"), 10, 5), 10);
  EXPECT_EQ(dir.get("out.bin"), "0123456789");
  EXPECT_TRUE(HasLine(TakeLines(), "NW_RecvStream: Successfully received expected  10 bytes"));
  std::string rest(5, ' ');
  // The 5 bytes left over are still readable with a plain receive.
  EXPECT_EQ(NW_Recv(a, rest, 2), 5);
  EXPECT_EQ(rest, "ABCDE");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Files, ReceivingUpToThePeersClose) {
  const struct {
    std::int64_t expected;
    std::string sent;
    std::int64_t result;
  } cases[] = {{0, "abc", 3}, {100, std::string(40, 'q'), 40}};
  for (const auto& c : cases) {
    NW_Socket peer = b;
    ASSERT_EQ(NW_Send(peer, c.sent, 2), static_cast<std::int32_t>(c.sent.size()));
    // Closing the peer is what ends each receive, after the bytes already sent.
    NW_CloseSocket(peer);
    b = NW_kInvalidSocket;
    // Old content longer than the 3 bytes of the first case shows the target is replaced whole,
    // not overwritten in place.
    dir.put("out.bin", "old content that goes");
    EXPECT_EQ(NW_RecvStream_W(a, dir.wide("out.bin"), c.expected, 5), c.result);
    EXPECT_EQ(dir.get("out.bin"), c.sent);
    EXPECT_TRUE(HasLine(TakeLines(), "NW_RecvStream_W: Graceful disconnect after receiving " +
                                         X_SignBlankText(c.result) + " bytes"));
    EXPECT_TRUE(Leftovers().empty());
    // A fresh pair for the next case.
    NW_CloseSocket(a);
    NetPair::SetUp();
  }
}

TEST_F(Files, AFailedTransferLeavesTheTargetAlone) {
  // A first transfer, so that the measured one finds its code and memory in place.
  ASSERT_EQ(NW_Send(b, "w", 2), 1);
  ASSERT_EQ(NW_RecvStream(a, dir.wide("warm.bin"), 1, 5), 1);
  dir.put("out.bin", "precious");
  ASSERT_EQ(NW_Send(b, "partial", 2), 7);
  // Only 7 of 100 bytes arrive, so the 3 s timeout passes; at least 2990 ms elapsed while thread
  // CPU stays under QuietCpuMs(3000) shows the wait blocks instead of spinning.
  const double start = NowMs(), cpu = ThreadCpuMs();
  EXPECT_EQ(NW_RecvStream(a, dir.wide("out.bin"), 100, 3), -1);
  EXPECT_GE(NowMs() - start, 2990.0);
  EXPECT_LT(ThreadCpuMs() - cpu, QuietCpuMs(3000));
  EXPECT_TRUE(HasLine(TakeLines(), "NW_RecvStream: Master timeout exceeded after receiving  7 bytes"));
  // The failed transfer leaves out.bin as it was and, with the empty leftover list, shows the
  // partial bytes never reached the target.
  EXPECT_EQ(dir.get("out.bin"), "precious");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Files, APlantedLinkIsNotFollowed) {
  dir.put("victim", "untouched");
  // A .tmp name beside out.bin and the target name link.bin both point at victim, so writing
  // through either link would change it.
  std::filesystem::create_symlink(dir.path() / "victim", dir.path() / "out.bin.tmp");
  std::filesystem::create_symlink(dir.path() / "victim", dir.path() / "link.bin");
  ASSERT_EQ(NW_Send(b, "new", 2), 3);
  EXPECT_EQ(NW_RecvStream(a, dir.wide("out.bin"), 3, 5), 3);
  ASSERT_EQ(NW_Send(b, "new", 2), 3);
  EXPECT_EQ(NW_RecvStream(a, dir.wide("link.bin"), 3, 5), 3);
  EXPECT_EQ(dir.get("victim"), "untouched");
  EXPECT_EQ(dir.get("out.bin"), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "link.bin"));  // replaced, not written through
  struct stat st;
  ASSERT_EQ(stat(dir.native("out.bin").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0044, 0u);  // a new file gets the usual permissions, not the working file's 0600
}

TEST_F(Files, AppendModeAddsToTheTarget) {
  dir.put("log.bin", "1234567");
  ASSERT_EQ(NW_Send(b, "89abc", 2), 5);
  // The fifth argument 1 selects append mode, so the 5 new bytes land after the existing 7.
  EXPECT_EQ(NW_RecvStream(a, dir.wide("log.bin"), 5, 5, 1), 5);
  EXPECT_EQ(dir.get("log.bin"), "123456789abc");
  // A failure in append mode still counts what was written.
  ASSERT_EQ(NW_Send(b, "de", 2), 2);
  // Expected 10 with a 1 s timeout and only 2 bytes sent: the transfer falls short, yet it returns
  // 2 rather than the -1 of a failed replacing transfer.
  EXPECT_EQ(NW_RecvStream(a, dir.wide("log.bin"), 10, 1, 1), 2);
  EXPECT_EQ(dir.get("log.bin"), "123456789abcde");
}

TEST_F(Files, ValidationAndProgress) {
  const struct {
    std::u16string path;
    std::int32_t timeout, chunk;
    const char* line;
  } refusals[] = {
      {u"  ", 1, 0, "NW_RecvStream: Validation failed: "},
      {dir.wide("x"), -1, 0, "NW_RecvStream: Validation failed: "},
      {dir.wide("x"), 1, 1073741825, "NW_RecvStream: Validation failed: "},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(NW_RecvStream(a, r.path, 1, r.timeout, 0, r.chunk), -1);
    EXPECT_TRUE(HasLine(TakeLines(), r.line));
  }
  EXPECT_EQ(NW_RecvStream(0, dir.wide("x"), 1, 1), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_RecvStream: Invalid socket handle  0"));
  // Static so the lambda, which captures nothing, can still record the calls.
  static std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  calls.clear();
  ASSERT_EQ(NW_Send(b, "abcdef", 2), 6);
  // Chunk size 4 over 6 bytes: the callback gets (received, expected) as data is stored, first
  // with 4 received and finally (6, 6).
  EXPECT_EQ(NW_RecvStream(a, dir.wide("p.bin"), 6, 5, 0, 4, [](std::int64_t r, std::int64_t e) {
              calls.emplace_back(r, e);
            }),
            6);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (std::pair<std::int64_t, std::int64_t>{6, 6}));
  EXPECT_EQ(calls.front().first, 4);  // chunks of 4
}

TEST_F(Files, SendFileSendsTheBytes) {
  const std::string body(200000, 'f');
  dir.put("in.bin", body);
  std::int64_t sent = -9;
  // NW_SendFile runs on its own thread so a can receive while b sends, since 200000 bytes may not
  // fit in the sockets' buffers at once.
  std::thread t([&] { sent = NW_SendFile(b, dir.wide("in.bin"), 5); });
  EXPECT_EQ(NW_RecvStream(a, dir.wide("copy.bin"), static_cast<std::int64_t>(body.size()), 5), 200000);
  t.join();
  EXPECT_EQ(sent, 200000);
  EXPECT_EQ(dir.get("copy.bin"), body);
  dir.put("empty.bin", "");
  // An empty file sends nothing and returns 0, unlike the -1 of a missing file.
  EXPECT_EQ(NW_SendFile(b, dir.wide("empty.bin"), 5), 0);
  EXPECT_EQ(NW_SendFile(b, dir.wide("missing.bin"), 5), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_SendFile: Failed to open file '"));
  EXPECT_EQ(NW_SendFile(b, u"", 5), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_SendFile: Empty file path provided."));
}

TEST_F(Files, ReadChunkReportsTheEndOnTheJsonChannel) {
  dir.put("three.bin", "xyz");
  std::uint32_t err = 0;
  const std::int64_t f = NW_FileOpenRead(dir.wide("three.bin"), err);
  ASSERT_GT(f, 0);
  std::string buf;
  // Chunks of 2 over the 3-byte file give 2, then 1, then 0 at the end.
  EXPECT_EQ(INT_SendFile_ReadChunk(f, buf, 2), 2);
  EXPECT_EQ(buf, "xy");
  EXPECT_EQ(INT_SendFile_ReadChunk(f, buf, 2), 1);
  EXPECT_EQ(INT_SendFile_ReadChunk(f, buf, 2), 0);
  // The end is reported on the JSON error channel with code 1, besides the 0 return.
  EXPECT_EQ(W_JSON_GetLastError(), 1);
  EXPECT_NE(W_JSON_GetLastErrorMessage().find(u"EOF or invalid position:  4"), std::u16string::npos);
  EXPECT_EQ(INT_SendFile_ReadChunk(f, buf, 0), 0);
  EXPECT_NE(W_JSON_GetLastErrorMessage().find(u"Invalid chunk size:  0"), std::u16string::npos);
  NW_FileClose(f);
  // After NW_FileClose the same handle is refused as invalid.
  EXPECT_EQ(INT_SendFile_ReadChunk(f, buf, 2), 0);
  EXPECT_NE(W_JSON_GetLastErrorMessage().find(u"Invalid file handle: "), std::u16string::npos);
}

TEST_F(Files, MemoryOrFileSteps) {
  std::uint64_t deadline = 0;
  std::string error;
  EXPECT_EQ(NW_RecvStream_ValidateInputs(a, "", 0, 0, deadline, error), 1);
  EXPECT_GE(deadline, PLT_TickMs() + 29000);  // 0 means 30 seconds
  // A path of spaces and socket 0 both fail, though the empty path above passed.
  EXPECT_EQ(NW_RecvStream_ValidateInputs(a, "  ", 0, 1, deadline, error), 0);
  EXPECT_EQ(NW_RecvStream_ValidateInputs(0, "", 0, 1, deadline, error), 0);
  // Memory, expected 0: every chunk kept, the text as long as what came.
  std::string memory;
  // OpenTarget returns 0 for an empty string, meaning a memory target; ProcessLoop and CloseTarget
  // then get 0 as their handle.
  ASSERT_EQ(NW_RecvStream_OpenTarget(memory, 0, error), 0);
  ASSERT_EQ(NW_Send(b, "memory bytes", 2), 12);
  NW_CloseSocket(b);
  b = NW_kInvalidSocket;
  std::int64_t received = 0;
  ASSERT_EQ(NW_RecvStream_ValidateInputs(a, "", 0, 5, deadline, error), 1);
  // The peer's close ends the loop after 12 bytes, and received holds that count.
  EXPECT_EQ(NW_RecvStream_ProcessLoop(a, 0, memory, 0, received, deadline, error), 12);
  EXPECT_EQ(NW_RecvStream_CloseTarget(0, memory, received, error), 1);
  EXPECT_EQ(memory, "memory bytes");
  // Pre-sized memory is cut to what came; a size past 1 GiB is refused.
  std::string sized;
  EXPECT_EQ(NW_RecvStream_OpenTarget(sized, 8, error), 0);
  EXPECT_EQ(sized.size(), 8u);
  std::int64_t r2 = 0;
  // First argument 0 stores into the string: r2 becomes 2, and CloseTarget cuts the 8 pre-sized
  // bytes down to that count.
  NW_RecvStream_StoreChunk(0, 0, sized, r2, "ab");
  NW_RecvStream_CloseTarget(0, sized, r2, error);
  EXPECT_EQ(sized, "ab");
  std::string huge;
  EXPECT_EQ(NW_RecvStream_OpenTarget(huge, 1073741825, error), -1);
  // A file target: chunks written at its position.
  std::string path = dir.ansi("steps.bin");
  // A path string gets a file handle above 0, with 4 as the expected size.
  const std::int64_t f = NW_RecvStream_OpenTarget(path, 4, error);
  ASSERT_GT(f, 0);
  std::int64_t r3 = 0;
  // With first argument 1 each chunk is written to the file after the last, r3 going from 2 to 4.
  EXPECT_EQ(NW_RecvStream_StoreChunk(1, f, memory, r3, "ab"), 1);
  EXPECT_EQ(NW_RecvStream_StoreChunk(1, f, memory, r3, "cd"), 1);
  EXPECT_EQ(NW_RecvStream_CloseTarget(f, memory, r3, error), 1);
  EXPECT_EQ(dir.get("steps.bin"), "abcd");
  EXPECT_EQ(NW_RecvStream_StoreChunk(1, f, memory, r3, "ef"), 0);  // closed
}

TEST_F(Files, ProcessLoopAsksOnlyForWhatIsDue) {
  ASSERT_EQ(NW_Send(b, "0123456789ABCDE", 2), 15);
  std::string memory, error;
  std::uint64_t deadline = 0;
  ASSERT_EQ(NW_RecvStream_ValidateInputs(a, "", 10, 5, deadline, error), 1);
  std::int64_t received = 0;
  // Expected 10 of 15 available bytes: the loop reads 10 and leaves ABCDE for NW_Recv.
  EXPECT_EQ(NW_RecvStream_ProcessLoop(a, 0, memory, 10, received, deadline, error), 10);
  EXPECT_EQ(memory, "0123456789");
  std::string rest(5, ' ');
  EXPECT_EQ(NW_Recv(a, rest, 2), 5);
  EXPECT_EQ(rest, "ABCDE");
  // A silent peer: the loop waits in poll to the deadline's millisecond.
  const double start = NowMs(), cpu = ThreadCpuMs();
  received = 0;
  // A fresh 2 s deadline with no more data sent: the loop returns -1 after at least 1990 ms, with
  // CPU kept under QuietCpuMs(2000).
  ASSERT_EQ(NW_RecvStream_ValidateInputs(a, "", 10, 2, deadline, error), 1);
  EXPECT_EQ(NW_RecvStream_ProcessLoop(a, 0, memory, 10, received, deadline, error), -1);
  EXPECT_GE(NowMs() - start, 1990.0);
  EXPECT_LT(ThreadCpuMs() - cpu, QuietCpuMs(2000));
  // A deadline that has passed stops the loop at once.
  received = 0;
  EXPECT_EQ(NW_RecvStream_ProcessLoop(a, 0, memory, 10, received, PLT_TickMs() - 1, error), -1);
  EXPECT_NE(error.find("NW_RecvStream_ProcessLoop: Master timeout expired after receiving  0 bytes."),
            std::string::npos);
}

TEST(NetStreamTimeout, WholeSecondsLeft) {
  std::string error;
  const std::uint64_t now = PLT_TickMs();
  // Seconds left are floored: 1999 ms ahead gives 1 even after a few ms pass, 999 gives 0, and a
  // deadline already past gives 0 with an error message.
  EXPECT_EQ(NW_RecvStream_CalculateTimeout(now + 1999, error), 1);
  EXPECT_EQ(NW_RecvStream_CalculateTimeout(now + 999, error), 0);
  EXPECT_EQ(NW_RecvStream_CalculateTimeout(now - 5, error), 0);
  EXPECT_NE(error.find("NW_RecvStream_CalculateTimeout: Timeout exceeded, master deadline"), std::string::npos);
}

TEST_F(Files, CreateFilledFile) {
  // Sizes cover zero bytes, a few, exactly 65536 and 7 past it, each checked to be all X.
  const std::int64_t sizes[] = {0, 5, 65536, 65536 + 7};
  for (std::int64_t n : sizes) {
    EXPECT_EQ(NW_CreateFilledFile(dir.wide("fill.bin"), n), 1);
    EXPECT_EQ(dir.get("fill.bin"), std::string(static_cast<std::size_t>(n), 'X'));
  }
  // A path inside folders that do not exist gives 0.
  EXPECT_EQ(NW_CreateFilledFile(dir.wide("no/such/folder/x"), 3), 0);
}
