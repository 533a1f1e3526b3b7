// What the socket library's tests share: the library started, the log read
// back as UTF-8 lines, connected socket pairs on loopback, a CPU clock for
// waits that must not spin, and a free port.
#pragma once

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "json/encoding.h"
#include "net/net.h"
#include "net/net_internal.h"
#include "platform/socket.h"

// The lines logged since the last call, as UTF-8 texts.
inline std::vector<std::string> TakeLines() {
  std::vector<std::string> out;
  for (const std::u16string& l : MCP_TakeLogLines()) out.push_back(INT_WstrToUtf8(l));
  return out;
}

// Whether one of the lines holds the text; the lines are kept.
inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A port nobody listens on right now.
inline std::int32_t FreePort() {
  PLT_Socket l = PLT_kNoSocket;
  if (PLT_SockListen(true, 0, l) != 0) return 0;
  std::int32_t port = PLT_SockLocalPort(l);
  PLT_SockClose(l);
  return port;
}

// CPU time of the calling thread, in milliseconds.
inline double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The processor time a silent wait of `wait_ms` may cost the waiting
// thread. Asleep in poll it costs a few milliseconds (tens beside a build);
// a spin costs about the whole wait, and half of it where twice as many
// threads as cores are busy. A third of the wait lies far from both.
inline double QuietCpuMs(double wait_ms) { return wait_ms / 3; }

inline double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The library started at debug level, the log emptied before and after.
struct NetTest : ::testing::Test {
  void SetUp() override {
    MCP_StoreLogLevel(3);
    ASSERT_EQ(NW_Initialize(), 1);
    TakeLines();
  }
  void TearDown() override {
    NW_Cleanup(0);
    TakeLines();
  }
};

// A connected pair over loopback TCP: `a` accepted by the library's
// listener, `b` connected by the library.
struct NetPair : NetTest {
  NW_Socket a = NW_kInvalidSocket, b = NW_kInvalidSocket;
  std::int32_t port = 0;
  void SetUp() override {
    NetTest::SetUp();
    a = b = NW_kInvalidSocket;
    for (int i = 0; i < 5 && a == NW_kInvalidSocket; ++i) {
      port = FreePort();
      NW_Socket l = NW_Listen("127.0.0.1", port, 5);
      if (l == NW_kInvalidSocket) continue;
      b = NW_Connect("127.0.0.1", port, 5);
      std::string ip;
      std::int32_t peer_port = 0;
      a = NW_Accept(l, ip, peer_port, 5);
      NW_CloseSocket(l);
    }
    ASSERT_NE(a, NW_kInvalidSocket);
    ASSERT_NE(b, NW_kInvalidSocket);
    TakeLines();
  }
  void TearDown() override {
    NW_CloseSocket(a);
    NW_CloseSocket(b);
    NetTest::TearDown();
  }
  // Sends from `from` after `delay_ms`, on a thread of its own.
  static std::thread SendLater(NW_Socket from, std::string bytes, int delay_ms) {
    return std::thread([from, bytes, delay_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      NW_Send(from, bytes, 5);
    });
  }
};
