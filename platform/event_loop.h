// A headless message loop for one thread: posted messages, periodic timers
// and readiness of watched sockets (from poll) come out of Get() as window
// messages with the system's numbers. Any thread may post; one thread gets.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/socket.h"

// Window message numbers the system uses.
enum : std::uint32_t {
  PLT_WM_DESTROY = 0x0002,
  PLT_WM_SIZE = 0x0005,
  PLT_WM_CLOSE = 0x0010,
  PLT_WM_QUIT = 0x0012,
  PLT_WM_COMMAND = 0x0111,
  PLT_WM_TIMER = 0x0113,
  PLT_WM_USER = 0x0400,
};

// Socket event codes carried in the low 16 bits of a notification's lparam
// (an error number, when there is one, in the 16 bits above them).
constexpr std::int64_t PLT_kFdRead = 1;
constexpr std::int64_t PLT_kFdWrite = 2;
constexpr std::int64_t PLT_kFdAccept = 8;
constexpr std::int64_t PLT_kFdClose = 32;

struct PLT_Msg {
  std::uint32_t window = 0;
  std::uint32_t message = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

class PLT_EventLoop {
 public:
  PLT_EventLoop();
  ~PLT_EventLoop();
  PLT_EventLoop(const PLT_EventLoop&) = delete;
  PLT_EventLoop& operator=(const PLT_EventLoop&) = delete;

  // Any thread. False only when the loop could not take it.
  bool Post(std::uint32_t window, std::uint32_t message, std::uint64_t wparam = 0, std::int64_t lparam = 0);
  // WM_QUIT with the exit code; Get() returns false once the messages posted
  // before it are taken.
  void PostQuit(std::int32_t exit_code);

  // Timer `id` of a window: WM_TIMER (wparam = id) every period_ms. Setting
  // an existing id restarts it.
  void SetTimer(std::uint32_t window, std::uint64_t id, std::uint32_t period_ms);
  void KillTimer(std::uint32_t window, std::uint64_t id);
  // Drops the timers and watched sockets of a window (it was destroyed).
  void ForgetWindow(std::uint32_t window);

  // While the socket is readable (a connection is pending), `message` is
  // delivered with lparam = PLT_kFdAccept.
  void WatchSocket(PLT_Socket s, std::uint32_t window, std::uint32_t message);
  void UnwatchSocket(PLT_Socket s);

  // A watch for the events of `mask` (PLT_kFd* bits), as the Windows socket
  // notification gives them: `message` with wparam = `tag` and lparam =
  // event | error << 16. Each event comes once and then rests until
  // RearmSocket: read while data waits, accept while a connection waits,
  // write once the socket takes data, close once (the peer closed or the
  // connection failed; nothing follows it). A mask of 0 ends the watch.
  void WatchSocketEvents(PLT_Socket s, std::uint32_t window, std::uint32_t message, std::uint64_t tag,
                         std::uint32_t mask);
  // Lets events of a masked watch come again (after a receive, an accept or
  // a send that would block).
  void RearmSocket(PLT_Socket s, std::uint32_t events);

  // This loop delivers the window's messages: masked watches for the window
  // (below) go to it, until ForgetWindow or the loop's end.
  void BindWindow(std::uint32_t window);

  // Waits for the next message; false for WM_QUIT (out.wparam = exit code).
  bool Get(PLT_Msg& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Masked watches through the loop bound to a window: false when no loop
// delivers that window's messages.
bool PLT_WatchWindowSocket(std::uint32_t window, PLT_Socket s, std::uint32_t message, std::uint64_t tag,
                           std::uint32_t mask);
void PLT_RearmWindowSocket(std::uint32_t window, PLT_Socket s, std::uint32_t events);
void PLT_UnwatchWindowSocket(std::uint32_t window, PLT_Socket s);
