// Threads and events. A thread handle can be waited for with a time-out and
// asked whether it still runs; a detached thread is simply started and left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct PLT_ThreadState;

// A started thread that can be waited for. Copies share the thread.
class PLT_Thread {
 public:
  PLT_Thread() = default;
  explicit operator bool() const { return state_ != nullptr; }
  // True when the thread ended within the time-out (ms; < 0 = forever).
  bool Wait(std::int64_t timeout_ms) const;
  bool Alive() const;
  // The routine's result once the thread ended.
  std::int32_t ExitCode() const;
  // Forgets the thread; a running one goes on, detached.
  void Release();

 private:
  friend PLT_Thread PLT_ThreadStart(std::function<std::int32_t()>, std::size_t);
  std::shared_ptr<PLT_ThreadState> state_;
};

// The exit code a running thread reports (STILL_ACTIVE).
constexpr std::int32_t PLT_kStillActive = 259;

// Starts a thread with the given stack size (bytes); an empty handle when it
// cannot be created (the errno's Windows code is then the last error).
PLT_Thread PLT_ThreadStart(std::function<std::int32_t()> routine, std::size_t stack_bytes);

// Starts a thread that nobody waits for; false when it cannot be created.
bool PLT_ThreadStartDetached(std::function<void()> routine, std::size_t stack_bytes);

// An event: auto-reset (one waiter released per Set) or manual-reset.
class PLT_Event {
 public:
  explicit PLT_Event(bool manual_reset = false, bool initially_set = false);
  ~PLT_Event();
  PLT_Event(const PLT_Event&) = delete;
  PLT_Event& operator=(const PLT_Event&) = delete;
  void Set();
  void Reset();
  // True when the event was set within the time-out (ms; < 0 = forever).
  bool Wait(std::int64_t timeout_ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Threads named by 32-bit handles, for interfaces that pass a thread as a
// number (0 = none). A stale or forged handle does nothing and gives false.
using PLT_ThreadHandle = std::uint32_t;
// A handle for a started thread; 0 for an empty one or a full registry.
PLT_ThreadHandle PLT_ThreadHandleOpen(const PLT_Thread& t);
// True when the thread ended within the time-out (ms; < 0 = forever).
bool PLT_ThreadHandleWait(PLT_ThreadHandle h, std::int64_t timeout_ms);
// The thread's exit code, PLT_kStillActive while it runs.
bool PLT_ThreadHandleExitCode(PLT_ThreadHandle h, std::int32_t& code);
void PLT_ThreadHandleClose(PLT_ThreadHandle h);

// Events named by 32-bit handles, for interfaces that pass an event as a
// number (0 = none). A stale or forged handle does nothing and gives false.
using PLT_EventHandle = std::uint32_t;
PLT_EventHandle PLT_EventCreate(bool manual_reset = false, bool initially_set = false);
bool PLT_EventSetHandle(PLT_EventHandle h);
// True when the event was set within the time-out; false also for a bad handle.
bool PLT_EventWaitHandle(PLT_EventHandle h, std::int64_t timeout_ms);
void PLT_EventClose(PLT_EventHandle h);

