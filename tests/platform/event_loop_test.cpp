/*
 * Checks the message loop. Posted messages come out in order before a quit, and Get returns false
 * on quit with the exit code in wparam. A timer ticks at its interval until killed, and a watched
 * listening socket produces a user message when a connection is pending.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/socket.h"

TEST(EventLoop, PostedMessagesComeFirstThenQuit) {
  PLT_EventLoop loop;
  // Joined before Get, so all three messages are already queued when reading starts.
  std::thread t([&] {
    loop.Post(7, PLT_WM_USER + 1, 10, 20);
    loop.Post(7, PLT_WM_USER + 2);
    loop.PostQuit(3);
  });
  t.join();
  PLT_Msg m;
  ASSERT_TRUE(loop.Get(m));
  EXPECT_EQ(m.message, PLT_WM_USER + 1u);
  EXPECT_EQ(m.wparam, 10u);
  EXPECT_EQ(m.lparam, 20);
  ASSERT_TRUE(loop.Get(m));
  EXPECT_EQ(m.message, PLT_WM_USER + 2u);
  EXPECT_FALSE(loop.Get(m));
  EXPECT_EQ(m.message, PLT_WM_QUIT);
  EXPECT_EQ(m.wparam, 3u);
}

TEST(EventLoop, TimerTicksUntilKilled) {
  PLT_EventLoop loop;
  loop.SetTimer(5, 1, 20);
  std::uint64_t start = PLT_TickMs();
  PLT_Msg m;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(loop.Get(m));
    EXPECT_EQ(m.message, PLT_WM_TIMER);
    EXPECT_EQ(m.window, 5u);
    EXPECT_EQ(m.wparam, 1u);
  }
  // Three ticks at 20 ms each take at least about 60 ms. Checking for 55 leaves room for timer
  // granularity.
  EXPECT_GE(PLT_TickMs() - start, 55u);
  loop.KillTimer(5, 1);
  std::thread t([&] {
    PLT_SleepMs(60);
    loop.PostQuit(0);
  });
  // Get blocks until the quit arrives after 60 ms. Any tick after the kill would make it return
  // true instead.
  EXPECT_FALSE(loop.Get(m));  // no tick after the kill
  t.join();
}

TEST(EventLoop, PendingConnectionOnWatchedSocketIsNotified) {
  PLT_Socket l;
  ASSERT_EQ(PLT_SockListen(true, 0, l), 0);
  PLT_EventLoop loop;
  loop.WatchSocket(l, 9, PLT_WM_USER + 100);
  PLT_Socket c;
  ASSERT_EQ(PLT_SockConnectLoopback(PLT_SockLocalPort(l), c), 0);
  PLT_Msg m;
  ASSERT_TRUE(loop.Get(m));
  EXPECT_EQ(m.message, PLT_WM_USER + 100u);
  // The low 16 bits of lparam carry the event kind.
  EXPECT_EQ(m.lparam & 0xFFFF, PLT_kFdAccept);
  PLT_Socket a;
  ASSERT_EQ(PLT_SockAccept(l, a), 0);
  // With no further connection pending, a second accept returns would-block instead of waiting.
  EXPECT_EQ(PLT_SockAccept(l, a), PLT_kWsaWouldBlock);
  loop.UnwatchSocket(l);
  PLT_SockClose(c);
  PLT_SockClose(l);
}
