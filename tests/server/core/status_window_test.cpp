#include "server/core/status_window.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "server/core/settings.h"

struct LogView : ::testing::Test {
  void SetUp() override {
    INT_SetLogViewEcho(false);
    ASSERT_NE(INT_CreateWindow(), 0u);
    INT_ResetLogView();
  }
  void TearDown() override {
    INT_DestroyStatusWindow();
    MCP_StoreLogLevel(2);
  }
};

TEST_F(LogView, RepeatedBatchReplacesThePreviousOne) {
  INT_AppendToLogView(u"[10:00:00.000] [INFO]  same\r\n");
  INT_AppendToLogView(u"[10:00:01.000] [INFO]  same\r\n");
  EXPECT_EQ(INT_GetLogViewText(), u"[10:00:01.000] [INFO]  same\r\n\r\n");
  INT_AppendToLogView(u"[10:00:02.000] [INFO]  other\r\n");
  EXPECT_EQ(INT_GetLogViewText(), u"[10:00:01.000] [INFO]  same\r\n\r\n[10:00:02.000] [INFO]  other\r\n\r\n");
}

// The view is cut from its start in steps of 5000 characters, and after
// every append it is within its 20000, however large the batch was.
TEST_F(LogView, ViewStaysWithinItsLimitWhateverTheBatch) {
  std::u16string big(20001, u'x');
  INT_AppendToLogView(u"[a]" + big);  // 20006 characters: one step goes
  EXPECT_EQ(INT_GetLogViewText().size(), 15006u);
  INT_AppendToLogView(u"[b] next");
  std::u16string view = INT_GetLogViewText();
  EXPECT_EQ(view.size(), 15016u);
  EXPECT_EQ(view.substr(view.size() - 10), u"[b] next\r\n");
  INT_AppendToLogView(u"[c]" + std::u16string(1000000, u'y'));
  view = INT_GetLogViewText();
  EXPECT_LE(view.size(), 20000u);
  EXPECT_EQ(view.substr(view.size() - 3), u"y\r\n");
  // A repeat of that batch replaces what is left of it.
  INT_AppendToLogView(u"[d]" + std::u16string(1000000, u'y'));
  view = INT_GetLogViewText();
  EXPECT_LE(view.size(), 20000u);
  EXPECT_EQ(view.find_first_not_of(u'y'), view.size() - 2);
}

TEST_F(LogView, FlushTakesTheQueuedLinesAndLevelButtonsSetTheLevel) {
  MCP_TakeLogLines();
  MCP_Log(2, "first");
  MCP_Log(2, "second");
  INT_FlushLogQueue();
  std::u16string view = INT_GetLogViewText();
  EXPECT_NE(view.find(u"[INFO]  first\r\n"), std::u16string::npos);
  EXPECT_NE(view.find(u"[INFO]  second\r\n\r\n"), std::u16string::npos);
  EXPECT_TRUE(MCP_TakeLogLines().empty());
  INT_OnCommand(INT_kIdLogNone);
  EXPECT_EQ(MCP_GetLogLevel(), 0);
  INT_OnCommand(INT_kIdLogInfo);
  EXPECT_EQ(MCP_GetLogLevel(), 2);
}

TEST_F(LogView, StatusBarNamesThePortAndTheWindowRemembersBeingMinimized) {
  const std::int32_t port = MCP_GetPort();
  INT_DestroyStatusWindow();
  INT_SetPort(8123);
  const PLT_Window window = INT_CreateWindow();
  INT_SetPort(port);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(MCP_GetStatusWindowHandle(), window);
  EXPECT_EQ(INT_GetStatusBarText(), u"Listening on Port  8123");
  EXPECT_FALSE(INT_IsStatusWindowMinimized());
  INT_MinimizeStatusWindow();
  EXPECT_TRUE(INT_IsStatusWindowMinimized());
  INT_RestoreStatusWindow();
  EXPECT_FALSE(INT_IsStatusWindowMinimized());
}

// A batch of queued lines lands in the view as their joined text would:
// the same characters at the end, cut from the start in the same steps,
// wherever the cut falls.
TEST_F(LogView, LargeFlushKeepsTheTailOfTheJoinedLines) {
  // Time stamps differ from run to run: digits are compared as zeros.
  auto zero = [](std::u16string s) {
    for (char16_t& c : s)
      if (c >= u'0' && c <= u'9') c = u'0';
    return s;
  };
  MCP_TakeLogLines();
  INT_AppendToLogView(u"[x] before");
  std::u16string whole = INT_GetLogViewText();
  for (int i = 0; i < 700; ++i) {
    const std::string text = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '.');
    MCP_Log(2, text);
    whole += u"[00:00:00.000] [INFO]  " + std::u16string(text.begin(), text.end()) + u"\r\n";
  }
  whole += u"\r\n";
  const std::size_t over = whole.size() - 20000;
  whole.erase(0, (over + 4999) / 5000 * 5000);
  INT_FlushLogQueue();
  EXPECT_EQ(zero(INT_GetLogViewText()), zero(whole));
}
