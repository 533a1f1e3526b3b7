// The server thread: owns the status window, its 250 ms timer, the listening
// socket and the message loop, handling the signal queue before every wait.
#include "server/core/server_thread_internal.h"

#include <atomic>

#include "foundation/log.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "server/core/config.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "server/core/resident.h"
#include "server/core/settings.h"
#include "server/core/signals.h"
#include "server/core/status_window.h"
#include "server/http/client.h"
#include "server/http/connection.h"
#include "server/http/http_response.h"
#include "server/util/text_util.h"

namespace {

std::atomic<int> g_listen{PLT_kNoSocket};
PLT_EventLoop* g_thread_loop = nullptr;  // server thread only
PLT_Window g_notify_window = 0;          // where accept events go; server thread only

// Out of descriptors, the listening socket stays readable and every wake-up
// would fail the same way: it is no longer watched until the next timer tick
// (250 ms), and the condition is logged at most once per interval.
constexpr std::uint64_t kAcceptFailureLogEveryMs = 10000;
bool g_accept_paused = false;           // server thread only
std::uint64_t g_accept_failure_log = 0;  // tick of the last line; 0 none
std::int64_t g_accept_failures = 0;      // since that line
std::uint64_t g_refused_log = 0;
std::int64_t g_refused = 0;

// Connections taken per accept event at most.
constexpr int INT_kAcceptBatch = 32;

// One line per interval for a condition that can repeat thousands of times
// a second; `count` gathers the repeats in between.
void LogAtMostEvery(std::uint64_t& last, std::int64_t& count, const std::string& text) {
  ++count;
  const std::uint64_t now = PLT_TickMs();
  if (last != 0 && now - last < kAcceptFailureLogEveryMs) return;
  MCP_Log(1, text + " (" + SRV_Plain(count) + " times since the last report)");
  last = now;
  count = 0;
}

}  // namespace

static std::int32_t INT_OnTimer(std::uint64_t timer_id);
static std::int32_t INT_OnSocketAccept(std::int64_t lparam);
static std::int32_t INT_OnAppCleanup(PLT_Window w);

std::int64_t WindowProc(PLT_Window w, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam) {
  switch (msg) {
    case PLT_WM_DESTROY:
      INT_OnWindowDestroy();
      return 0;
    case PLT_WM_SIZE:
      INT_OnWindowSize(w, lparam);
      return 0;
    case PLT_WM_CLOSE:
      INT_OnWindowClose();
      return 0;
    case PLT_WM_COMMAND:
      INT_OnCommand(wparam);
      return 0;
    case PLT_WM_TIMER:
      INT_OnTimer(wparam);
      return 0;
    case INT_kWmSocketNotify:
      INT_OnSocketAccept(lparam);
      return 0;
    case INT_kWmAppCleanup:
      INT_OnAppCleanup(w);
      return 0;
    default:
      return 0;  // nothing else reaches a headless window
  }
}

static std::int32_t INT_OnTimer(std::uint64_t timer_id) {
  if (timer_id != 1) return 1;
  PLT_Window host = MCP_GetHostWindow();
  if (host != 0 && !PLT_WindowExists(host)) {
    MCP_Log(2, "WindowProc: Main robot window closed. Initiating server shutdown.");
    MCP_RequestStop();
    return 1;
  }
  INT_FlushLogQueue();
  if (g_accept_paused) {
    g_accept_paused = false;
    int l = g_listen.load();
    if (l != PLT_kNoSocket && g_thread_loop) g_thread_loop->WatchSocket(l, g_notify_window, INT_kWmSocketNotify);
  }
  const MCP_GroupTable& g = MCP_Groups();
  if (g.auto_clean_jobs) g.auto_clean_jobs();
  if (g.memory_maintenance) g.memory_maintenance();
  MCP_SettleMemoryOnTimer();
  return 1;
}

// Takes one waiting connection and hands it to a client thread; false when
// none is waiting or accepting must wait.
static bool INT_AcceptOne() {
  PLT_Socket s = PLT_kNoSocket;
  std::int32_t e = PLT_SockAccept(g_listen, s);
  if (e == PLT_kWsaWouldBlock) return false;  // none left, or another wake-up took it
  if (e == PLT_kWsaTooManyOpen) {
    if (g_thread_loop) g_thread_loop->UnwatchSocket(g_listen);
    g_accept_paused = true;
    LogAtMostEvery(g_accept_failure_log, g_accept_failures,
                   "TCP ACCEPT failed, ERR=" + SRV_Plain(SRV_ConnErrorFromSocket(e)) +
                       ": no file descriptor left; accepting paused until the next tick");
    return false;
  }
  SRV_Conn c = e == 0 ? SRV_ConnAdopt(s) : 0;
  if (c == 0) {
    MCP_Log(1, "TCP ACCEPT failed, ERR=" + SRV_Plain(e ? SRV_ConnErrorFromSocket(e) : SRV_kConnSocketFailure));
    return e == 0 || e == PLT_kWsaConnAborted || e == PLT_kWsaConnReset;  // that one connection failed
  }
  switch (INT_ClientStart(c)) {
    case PLT_PoolRun::kStarted:
      break;
    case PLT_PoolRun::kFull:
      // A fresh socket's send buffer is empty: this short answer never waits.
      LogAtMostEvery(g_refused_log, g_refused,
                     "Connection refused with 503: " + SRV_Plain(INT_kMaxClientConnections) +
                         " client connections are being served");
      INT_HTP_SendResponse(c, 503, INT_HTP_StatusReason(503), "", 0);
      break;
    case PLT_PoolRun::kStopping:
      INT_HTP_CloseClient(c);
      return false;
    case PLT_PoolRun::kNoThread:
      MCP_Log(1, "FATAL: Failed to create client handler thread for handle " + SRV_SignBlank(c));
      INT_HTP_CloseClient(c);
      return false;
  }
  return true;
}

static std::int32_t INT_OnSocketAccept(std::int64_t lparam) {
  if ((lparam & 0xFFFF) != PLT_kFdAccept) return 1;
  MCP_Log(3, "Socket Event: FD_ACCEPT");
  // The connections already waiting are taken in one go rather than one per
  // trip through the event loop; bounded, so timers and messages still come
  // between under a flood.
  for (int i = 0; i < INT_kAcceptBatch; ++i)
    if (!INT_AcceptOne()) break;
  return 1;
}

static std::int32_t INT_OnAppCleanup(PLT_Window) {
  MCP_Log(2, "WindowProc: Received WM_APP_CLEANUP. Starting shutdown.");
  int l = g_listen.exchange(PLT_kNoSocket);
  if (l != PLT_kNoSocket) {
    if (g_thread_loop) g_thread_loop->UnwatchSocket(l);
    PLT_SockClose(l);
  }
  PLT_Window host = MCP_GetHostWindow();
  if (MCP_GetCloseRobotFlag() && host != 0 && PLT_WindowExists(host)) {
    MCP_Log(3, "WindowProc: Posting WM_CLOSE to Robot main window.");
    PLT_WindowPostClose(host);
  }
  INT_DestroyStatusWindow();
  return 1;
}

std::int32_t MCP_MainThread(PLT_Window host) {
  PLT_EventLoop loop;
  g_thread_loop = &loop;
  INT_AttachEventLoop(&loop);
  MCP_Log(2, "== MAIN THREAD START MARKER (V2.5.7.8 - DEBUG ENABLED) ==");
  MCP_Log(3, "MCP_MainThread: Started execution. Received hVrkWindow handle: " + SRV_Plain(host));
  MCP_Log(2, "MCP_MainThread: === THREAD HAS STARTED ===");
  MCP_Log(3, "MCP_MainThread: About to call INT_RegisterAndCreateWindow.");
  PLT_Window w = INT_CreateWindow();
  MCP_Log(3, "MCP_MainThread: INT_RegisterAndCreateWindow returned: " + SRV_Plain(w));
  if (w == 0) {
    MCP_Log(1, "MCP_MainThread: FATAL - INT_RegisterAndCreateWindow failed. Setting g_bServerFailed and exiting.");
    MCP_SetServerFailed(true);
  } else {
    MCP_Log(3, "MCP_MainThread: Window created successfully. Calling MCP_SetWindowVisible.");
    MCP_SetWindowVisible(1);
    const bool local = MCP_GetLocalOnly();
    MCP_Log(3, "MCP_MainThread: Determining host address (local only: " + SRV_Plain(local ? 1 : 0) + ").");
    MCP_Log(3, local ? "MCP_MainThread: Set host address to 127.0.0.1 (local only)."
                     : "MCP_MainThread: Set host address to INADDR_ANY.");
    const std::int32_t port = MCP_GetPort();
    PLT_Socket l = PLT_kNoSocket;
    std::int32_t e = 0;
    if (!local && MCP_GetAuthToken().empty()) {
      // Beyond loopback every client must prove itself with the bearer token.
      MCP_Log(1, "MCP_MainThread: FATAL - \"local_only\" is false but no \"auth_token\" is set. Refusing to listen "
                 "beyond 127.0.0.1.");
      e = -1;
    } else {
      MCP_Log(3, "MCP_MainThread: Attempting to open TCP server socket on port " + SRV_Plain(port) + ".");
      e = PLT_SockListen(local, static_cast<std::uint16_t>(port), l);
      if (e != 0) {
        MCP_Log(1, "MCP_MainThread: FATAL - TCP OPEN SERVER failed. Error: " +
                       SRV_Plain(SRV_ConnErrorFromSocket(e)));
      }
    }
    if (e != 0) {
      MCP_SetServerFailed(true);
      MCP_Log(3, "MCP_MainThread: Attempting to destroy window due to TCP error.");
      INT_DestroyStatusWindow();
    } else {
      MCP_Log(3, "MCP_MainThread: TCP server socket opened successfully on file number " + SRV_Plain(l) + ".");
      g_listen = l;
      MCP_Log(2, "MCP_MainThread: Stored server file number.");
      MCP_Log(2, "MainThread: Server listening on port " + SRV_Plain(port));
      MCP_SetServerReady(true);
      MCP_Log(3, "MCP_MainThread: Setting g_bServerReady to TRUE.");
      MCP_Log(3, "MCP_MainThread: Calling TCP NOTIFY.");
      g_notify_window = w;
      loop.WatchSocket(l, w, INT_kWmSocketNotify);
      MCP_Log(3, "MCP_MainThread: TCP NOTIFY set up. About to enter main message loop.");
      PLT_Msg m;
      for (;;) {
        ProcessSignals();
        if (!loop.Get(m)) break;
        if (m.window != 0) WindowProc(m.window, m.message, m.wparam, m.lparam);
      }
      MCP_Log(3, "MCP_MainThread: GetMessage returned 0 (WM_QUIT received). Exiting loop.");
      MCP_Log(2, "MainThread: Main message loop has correctly exited.");
    }
  }
  // A socket still open here (the loop ended without the clean-up) closes now.
  int left = g_listen.exchange(PLT_kNoSocket);
  if (left != PLT_kNoSocket) PLT_SockClose(left);
  INT_DestroyStatusWindow();
  INT_AttachEventLoop(nullptr);
  g_thread_loop = nullptr;
  MCP_Log(3, "MCP_MainThread: Reached MainThreadExit. Resetting g_MCP_ServerThreadHandle.");
  INT_ClearServerThreadHandle();
  MCP_Log(2, "MainThread: === THREAD IS TERMINATING ===");
  return 1;
}
