/*
 * Tests helper calls of the network layer. One accepts a client and reports its address and port,
 * and one waits on a thread and reads its exit code. One shows an operator pause through the
 * prompt hook, and one routes socket events as messages into an event loop bound to a window id.
 */
#include "platform/event_loop.h"
#include "platform/operator_prompt.h"
#include "platform/thread.h"
#include "tests/net/net_fixture.h"

using Support = NetTest;

TEST_F(Support, AcceptClientInfo) {
  std::string addr = "x";
  std::int32_t port = 7;
  // A bad server handle returns NW_kInvalidSocket at once and clears the address out-parameter to
  // empty.
  EXPECT_EQ(NW_AcceptClientInfo(NW_kInvalidSocket, 1, addr, port), NW_kInvalidSocket);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_AcceptClientInfo: Invalid server socket handle provided."));
  EXPECT_EQ(addr, "");
  const std::int32_t listen_port = FreePort();
  NW_Socket l = NW_Listen("127.0.0.1", listen_port, 5);
  ASSERT_NE(l, NW_kInvalidSocket);
  const double start = NowMs();
  // A time-out of 0 is refused as invalid instead of being taken as a poll, so no client is waited
  // for.
  EXPECT_EQ(NW_AcceptClientInfo(l, 0, addr, port), NW_kInvalidSocket);
  EXPECT_LT(NowMs() - start, 10000.0);  // refused without waiting for a client
  EXPECT_TRUE(HasLine(TakeLines(), "NW_AcceptClientInfo: Invalid timeout value:  0"));
  NW_Socket c = NW_Connect("127.0.0.1", listen_port, 2);
  NW_Socket s = NW_AcceptClientInfo(l, 2, addr, port);
  ASSERT_NE(s, NW_kInvalidSocket);
  // The log line gives the port twice: once in decimal and once in the text form X_SignBlankText
  // makes of it.
  EXPECT_TRUE(HasLine(TakeLines(), "NW_AcceptClientInfo: Accepted connection from 127.0.0.1:" +
                                       std::to_string(port) + ":" + X_SignBlankText(port) + " on new socket "));
  NW_CloseSocket(s);
  NW_CloseSocket(c);
  NW_CloseSocket(l);
}

TEST_F(Support, WaitThread) {
  PLT_Event go;
  PLT_ThreadHandle running = PLT_ThreadHandleOpen(PLT_ThreadStart(
      [&] {
        go.Wait(-1);
        return 42;
      },
      64 * 1024));
  std::int32_t code = 0;
  // A 1-second wait on a thread still blocked on go returns 0 and sets code to -1.
  EXPECT_EQ(NW_WaitThread(running, 1, code), 0);
  EXPECT_EQ(code, -1);
  go.Set();
  EXPECT_EQ(NW_WaitThread(running, 5, code), 1);  // still open after the first wait
  EXPECT_EQ(code, 42);
  // Once the exit code has been read the handle is closed, so a further wait returns 0, as a wait
  // on handle 0 does.
  EXPECT_EQ(NW_WaitThread(running, 1, code), 0);  // closed once read
  EXPECT_EQ(NW_WaitThread(0, 1, code), 0);
}

TEST_F(Support, ShowPauseAsksTwiceOrLogs) {
  std::vector<std::u16string> shown;
  // The hook stands in for the operator: it checks that each question is an OK-only box with the
  // expected caption and records its text, and answering PLT_kIdOk means nothing goes to the log.
  PLT_SetOperatorHook([&](const PLT_Question& q) {
    EXPECT_TRUE(q.ok_only);
    EXPECT_EQ(q.caption, u"Corvane");
    shown.emplace_back(q.text);
    return PLT_kIdOk;
  });
  NW_ShowPause("Ready?");
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Ready?", u"Press any key to continue..."}));
  EXPECT_TRUE(TakeLines().empty());
  // A hook that answers 0 means no box was shown, so both texts are logged instead.
  PLT_SetOperatorHook([](const PLT_Question&) { return 0; });  // nobody there
  NW_ShowPause("Ready?");
  auto lines = TakeLines();
  EXPECT_TRUE(HasLine(lines, "NW_ShowPause: Ready?"));
  EXPECT_TRUE(HasLine(lines, "NW_ShowPause: Press any key to continue..."));
  PLT_SetOperatorHook(nullptr);
}

TEST_F(Support, AsyncSelectPostsToTheWindowsLoop) {
  NW_Socket l = NW_Listen("127.0.0.1", FreePort(), 5);
  ASSERT_NE(l, NW_kInvalidSocket);
  EXPECT_EQ(NW_AsyncSelect(l, 77, PLT_WM_USER + 5, NW_kFdAccept), -1);  // no loop has window 77
  EXPECT_EQ(PLT_NetLastError(), 10022);
  PLT_EventLoop loop;
  loop.BindWindow(77);
  ASSERT_EQ(NW_AsyncSelect(l, 77, PLT_WM_USER + 5, NW_kFdAccept), 0);
  NW_SockAddr local;
  ASSERT_EQ(NW_GetSockName(l, local), 0);
  // The port is read from bytes 2 and 3 of the local address, high byte first, since that is where
  // a socket address keeps its port in network order.
  NW_Socket c = NW_Connect("127.0.0.1", local.bytes[2] << 8 | local.bytes[3], 2);
  PLT_Msg m;
  ASSERT_TRUE(loop.Get(m));
  EXPECT_EQ(m.window, 77u);
  EXPECT_EQ(m.message, PLT_WM_USER + 5u);
  // The posted message carries the socket in wparam and the event bits in lparam.
  EXPECT_EQ(m.wparam, l);
  EXPECT_EQ(m.lparam, NW_kFdAccept);
  std::string ip;
  std::int32_t port = 0;
  NW_Socket s = NW_Accept(l, ip, port, 2);
  ASSERT_NE(s, NW_kInvalidSocket);
  ASSERT_EQ(NW_AsyncSelect(s, 77, PLT_WM_USER + 6, NW_kFdRead | NW_kFdClose), 0);
  ASSERT_EQ(NW_Send(c, "hi", 2), 2);
  ASSERT_TRUE(loop.Get(m));
  EXPECT_EQ(m.wparam, s);
  EXPECT_EQ(m.lparam, NW_kFdRead);
  std::string text(2, ' ');
  EXPECT_EQ(NW_Recv(s, text, 1), 2);
  NW_CloseSocket(c);
  ASSERT_TRUE(loop.Get(m));
  // Only the low 16 bits are compared, because they hold the event; the high half is masked off,
  // as it may carry an error code.
  EXPECT_EQ(m.lparam & 0xFFFF, NW_kFdClose);
  NW_CloseSocket(s);
  NW_CloseSocket(l);
}
