// A pool of reusable threads, each running one task at a time, and never
// more tasks at once than the stated maximum of threads, so a task never
// waits for another to end. A task goes to a thread whose task just ended,
// or to the thread that went to sleep last (its stack and caches are warm),
// or to a new thread. Sleeping threads of a burst are woken one by another,
// so the thread that hands tasks over pays for one wake-up at most. A thread
// idle for the stated time ends, so the pool shrinks back to what the load
// needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct PLT_ThreadPoolState;

struct PLT_ThreadPoolOptions {
  std::size_t stack_bytes = 1048576;
  std::int32_t max_threads = 1;
  std::int64_t idle_ms = 2000;  // an idle thread ends after this long
  // Run on the pool thread before each task, so that nothing one task left
  // in the thread's own state reaches the next.
  void (*on_take)() = nullptr;
  // A thread whose task just ended watches for the next one this long (µs)
  // before it sleeps, so a task that follows at once starts without a
  // sleep and wake-up. Only while no other task runs, one thread at a
  // time, and only right after a task, so an idle pool never spins. 0: never.
  std::int64_t spin_us = 0;
};

enum class PLT_PoolRun : std::int32_t {
  kStarted,      // an idle or a new thread runs the task
  kFull,         // max_threads tasks are running
  kStopping,     // the pool is being stopped
  kNoThread,     // a new thread could not be created (the last error says why)
};

class PLT_ThreadPool {
 public:
  explicit PLT_ThreadPool(const PLT_ThreadPoolOptions& options);
  // Stops the pool; a pool whose threads may still be busy at the end of the
  // process is better never destroyed.
  ~PLT_ThreadPool();
  PLT_ThreadPool(const PLT_ThreadPool&) = delete;
  PLT_ThreadPool& operator=(const PLT_ThreadPool&) = delete;

  PLT_PoolRun Run(std::function<void()> task);

  // Ends every thread: idle ones at once, busy ones when their task returns;
  // no task starts meanwhile. True when all ended within the time-out (ms;
  // < 0 forever): they are then joined, and the pool takes tasks again.
  bool Stop(std::int64_t timeout_ms);

  std::int32_t Threads() const;  // running a task or idle
  std::int32_t Idle() const;

 private:
  std::shared_ptr<PLT_ThreadPoolState> state_;
};
