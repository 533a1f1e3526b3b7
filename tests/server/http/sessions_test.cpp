#include <gtest/gtest.h>

#include "platform/clock.h"
#include "server/core/config.h"
#include "server/core/settings.h"
#include "server/http/sessions.h"

TEST(Sessions, QueryKeyAndLevels) {
  EXPECT_EQ(INT_GetSessionIdFromQuery("/mcp?a=1&session_id=abc&b=2"), u"abc");
  EXPECT_EQ(INT_GetSessionIdFromQuery("/mcp?session_id=xyz"), u"xyz");
  EXPECT_EQ(INT_GetSessionIdFromQuery("/mcp?Session_Id=xyz"), u"");
  INT_SetSessionTimeoutSec(300);
  INT_ClearSessions();
  INT_RegisterSession(u"legacy", 0, 0);
  INT_RegisterSession(u"sse", 7, 1);
  std::int32_t level = 1;
  EXPECT_TRUE(INT_TouchSession(u"legacy", level));
  EXPECT_EQ(level, 0);
  EXPECT_FALSE(INT_TouchSession(u"unknown", level));
  EXPECT_EQ(INT_GetSessionHandle(u"sse"), 7);
  EXPECT_EQ(INT_GetSessionHandle(u"SSE"), 0);
  INT_ClearSessions();
}

TEST(Sessions, RowsIdleLongerThanTheTimeoutAreDropped) {
  INT_ClearSessions();
  INT_SetSessionTimeoutSec(1);
  INT_RegisterSession(u"old", 3, 1);
  INT_RegisterSession(u"kept", 4, 0);
  PLT_SleepMs(700);
  std::int32_t level = 1;
  EXPECT_TRUE(INT_TouchSession(u"kept", level));  // a POST naming it keeps it alive
  PLT_SleepMs(700);
  EXPECT_EQ(INT_GetSessionHandle(u"old"), 0);
  EXPECT_EQ(INT_GetSessionHandle(u"kept"), 4);
  EXPECT_EQ(INT_SessionCount(), 1u);
  INT_SetSessionTimeoutSec(300);
  INT_ClearSessions();
}

TEST(Sessions, TheTableKeepsItsBoundByDroppingTheRowSeenLongestAgo) {
  INT_ClearSessions();
  INT_SetSessionTimeoutSec(300);
  INT_RegisterSession(u"first", 1, 1);
  INT_RegisterSession(u"second", 2, 1);
  PLT_SleepMs(5);
  std::int32_t level = 1;
  EXPECT_TRUE(INT_TouchSession(u"first", level));  // now "second" is the stalest
  for (std::size_t i = 2; i < kMcpMaxSessions; ++i) INT_RegisterSession(u"filler", 0, 1);
  EXPECT_EQ(INT_SessionCount(), kMcpMaxSessions);
  INT_RegisterSession(u"newest", 9, 0);
  EXPECT_EQ(INT_SessionCount(), kMcpMaxSessions);
  EXPECT_EQ(INT_GetSessionHandle(u"second"), 0);
  EXPECT_EQ(INT_GetSessionHandle(u"first"), 1);
  EXPECT_EQ(INT_GetSessionHandle(u"newest"), 9);
  INT_ClearSessions();
}
