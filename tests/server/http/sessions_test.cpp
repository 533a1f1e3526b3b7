/*
 * Exercises the process-wide session table. A session id is read from the query string only under
 * the exact key session_id. Rows are registered with a handle and a level, looked up by id, and
 * touched to keep them alive. A row leaves the table when it has been idle longer than the
 * configured time-out, or, when the table is full, because it was seen longest ago. Each test
 * clears the table before it starts and again before it ends, since every test shares the table
 * and the time-out.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "server/core/config.h"
#include "server/core/settings.h"
#include "server/http/sessions.h"

TEST(Sessions, QueryKeyAndLevels) {
  EXPECT_EQ(INT_GetSessionIdFromQuery("/mcp?a=1&session_id=abc&b=2"), u"abc");
  EXPECT_EQ(INT_GetSessionIdFromQuery("/mcp?session_id=xyz"), u"xyz");
  // The key is matched with its letter case, so "Session_Id" yields no id.
  EXPECT_EQ(INT_GetSessionIdFromQuery("/mcp?Session_Id=xyz"), u"");
  INT_SetSessionTimeoutSec(300);
  INT_ClearSessions();
  INT_RegisterSession(u"legacy", 0, 0);
  INT_RegisterSession(u"sse", 7, 1);
  std::int32_t level = 1;
  // A touch reports the stored level through the out parameter, overwriting the 1 passed in.
  EXPECT_TRUE(INT_TouchSession(u"legacy", level));
  EXPECT_EQ(level, 0);
  EXPECT_FALSE(INT_TouchSession(u"unknown", level));
  EXPECT_EQ(INT_GetSessionHandle(u"sse"), 7);
  // Ids are compared with their letter case; 0 is the handle returned when no row matches.
  EXPECT_EQ(INT_GetSessionHandle(u"SSE"), 0);
  INT_ClearSessions();
}

// With a time-out of 1 s: registered at 0, "kept" touched at 0.7 s and both
// looked at 1.4 s. A busy machine may oversleep; a round whose measured times
// leave the outcome open is run again.
TEST(Sessions, RowsIdleLongerThanTheTimeoutAreDropped) {
  constexpr std::uint64_t kTimeoutMs = 1000;
  INT_SetSessionTimeoutSec(1);
  bool decided = false;
  // A round is judged only if its measured times prove the case. "kept" must have been touched
  // before anything could expire, "old" must have been idle past the time-out when looked at, and
  // "kept" must not have been.
  for (int round = 0; round < 20 && !decided; ++round) {
    INT_ClearSessions();
    const std::uint64_t registering = PLT_TickMs();
    INT_RegisterSession(u"old", 3, 1);
    INT_RegisterSession(u"kept", 4, 0);
    const std::uint64_t registered = PLT_TickMs();
    PLT_SleepMs(700);
    const std::uint64_t touching = PLT_TickMs();
    std::int32_t level = 1;
    const bool touched = INT_TouchSession(u"kept", level);  // a POST naming it keeps it alive
    const std::uint64_t after_touch = PLT_TickMs();
    PLT_SleepMs(700);
    const std::uint64_t looking = PLT_TickMs();
    const SRV_Conn old = INT_GetSessionHandle(u"old");
    const SRV_Conn kept = INT_GetSessionHandle(u"kept");
    const std::size_t count = INT_SessionCount();
    const std::uint64_t looked = PLT_TickMs();
    // For example, registering at 0 to 5 ms, a touch done by 702 ms, and looks between 701 and
    // 1406 ms give 702 ≤ 1000, 1401 > 1000 and 705 ≤ 1000, so the round is decided.
    decided = after_touch - registering <= kTimeoutMs && looking - registered > kTimeoutMs &&
              looked - touching <= kTimeoutMs;
    if (!decided) continue;
    EXPECT_TRUE(touched);
    EXPECT_EQ(old, 0);
    EXPECT_EQ(kept, 4);
    EXPECT_EQ(count, 1u);
  }
  // If all 20 rounds overslept, the test fails instead of passing with nothing checked.
  EXPECT_TRUE(decided) << "every round overslept";
  INT_SetSessionTimeoutSec(300);
  INT_ClearSessions();
}

TEST(Sessions, TheTableKeepsItsBoundByDroppingTheRowSeenLongestAgo) {
  INT_ClearSessions();
  INT_SetSessionTimeoutSec(300);
  INT_RegisterSession(u"first", 1, 1);
  INT_RegisterSession(u"second", 2, 1);
  // The sleep gives the touch of "first" a later stamp than "second", so "second" becomes the
  // stalest row.
  PLT_SleepMs(5);
  std::int32_t level = 1;
  EXPECT_TRUE(INT_TouchSession(u"first", level));  // now "second" is the stalest
  // Every registration adds a row even under a repeated id, which is how the count reaches
  // kMcpMaxSessions.
  for (std::size_t i = 2; i < kMcpMaxSessions; ++i) INT_RegisterSession(u"filler", 0, 1);
  EXPECT_EQ(INT_SessionCount(), kMcpMaxSessions);
  // At the bound, the new row replaces exactly one row, the one seen longest ago.
  INT_RegisterSession(u"newest", 9, 0);
  EXPECT_EQ(INT_SessionCount(), kMcpMaxSessions);
  EXPECT_EQ(INT_GetSessionHandle(u"second"), 0);
  EXPECT_EQ(INT_GetSessionHandle(u"first"), 1);
  EXPECT_EQ(INT_GetSessionHandle(u"newest"), 9);
  INT_ClearSessions();
}
