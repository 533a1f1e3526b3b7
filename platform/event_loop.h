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

// Socket event code carried in the low 16 bits of a notification's lparam.
constexpr std::int64_t PLT_kFdAccept = 8;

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

  // Waits for the next message; false for WM_QUIT (out.wparam = exit code).
  bool Get(PLT_Msg& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
