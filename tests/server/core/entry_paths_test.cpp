/*
 * Tests four MCP entry points: the queue-mode setting, the hex-dump switch and the log lines it
 * writes, memory recall keyed by the last part of a path, and the stdio line loop. Several tests
 * change process-wide state and put it back before they end. The hex-dump test raises the log
 * level to 3 and the recall test installs its own group table.
 */
#include <gtest/gtest.h>
#include <sstream>

#include "foundation/log.h"
#include "json/encoding.h"
#include "server/core/entry_paths.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "server/rpc/jsonrpc.h"

// Mode text is trimmed and compared without regard to case. "  lifo " and "Stack" show STACK,
// while an empty mode or a near miss such as "STACKS" falls back to QUEUE.
TEST(EntryPaths, QueueModeAndHexDumpSwitches) {
  struct Case {
    std::u16string mode;
    std::u16string shown;
  } cases[] = {{u"  lifo ", u"STACK"}, {u"Stack", u"STACK"}, {u"FIFO", u"QUEUE"}, {u"", u"QUEUE"},
               {u"STACKS", u"QUEUE"}};
  for (const Case& k : cases) {
    MCP_SetQueueMode(k.mode);
    EXPECT_EQ(MCP_GetQueueMode(), k.shown) << INT_WstrToUtf8(k.mode);
  }
  // Level 3 lets the switch messages be logged. Taking the lines first empties the queue, so only
  // the two switch lines are counted below.
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  MCP_SetHexDumpLogging(7);
  // Any nonzero value reads back as 1.
  EXPECT_EQ(MCP_GetHexDumpLogging(), 1);
  MCP_SetHexDumpLogging(0);
  EXPECT_EQ(MCP_GetHexDumpLogging(), 0);
  std::vector<std::u16string> lines = MCP_TakeLogLines();
  MCP_StoreLogLevel(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(u"Hex dump in debug logs has been ENABLED."));
  EXPECT_TRUE(lines[1].ends_with(u"Hex dump in debug logs has been DISABLED."));
}

TEST(EntryPaths, MemoryRecallByTheLastPartOfAPath) {
  // The table is saved by copy so that the test's own recall hook can be removed when the test
  // ends.
  const MCP_GroupTable saved = MCP_Groups();
  MCP_GroupTable table = saved;
  table.memory_recall = [](std::u16string_view key) { return u"value of " + std::u16string(key); };
  MCP_SetGroupTable(table);
  EXPECT_EQ(MCP_MemoryRecallPathKey(u"mem/a/b/Key1"), u"value of Key1");
  EXPECT_EQ(MCP_MemoryRecallPathKey(u"/x"), u"value of x");
  // A key with no slash gives empty text rather than a recall of the whole string.
  EXPECT_EQ(MCP_MemoryRecallPathKey(u"Key1"), u"");
  MCP_SetGroupTable(saved);
}

// Blank and whitespace-only lines produce nothing. The request line produces one reply and the
// notification line produces only the line ending.
TEST(EntryPaths, StdioLinesGetOneReplyEachAndBlankLinesNone) {
  const std::string a = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  const std::string b = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  std::istringstream in("\n   \n" + a + "\r\n" + b + "\n \r\n");
  std::ostringstream out;
  INT_ServeStdioLines(in, out);
  // The expected reply comes from processing the same request directly, so the comparison relies
  // on tools/list answering identically twice.
  const std::string reply = INT_ProcessCommand(a);
  EXPECT_NE(reply.find(R"("id":1)"), std::string::npos) << reply;
  // The notification's line gets a bare CR LF.
  EXPECT_EQ(out.str(), reply + "\r\n\r\n");
}
