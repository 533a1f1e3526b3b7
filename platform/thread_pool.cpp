#include "platform/thread_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/errors.h"
#include "platform/thread_internal.h"

namespace {

struct PoolWorker {
  pthread_t thread{};
  std::condition_variable wake;
  bool woken = false;  // taken off the sleeping list by Run; under the lock
};

}  // namespace

// A task waits in `pending` only while a thread that will take it exists:
// one watching, one woken or started for it, or one whose task is ending
// (every thread looks at `pending` before it watches or sleeps).
struct PLT_ThreadPoolState {
  PLT_ThreadPoolOptions options;
  mutable std::mutex mu;
  std::condition_variable all_ended;
  std::deque<std::function<void()>> pending;
  std::atomic<std::size_t> pending_count{0};  // pending.size(), for the watcher's look without the lock
  std::vector<PoolWorker*> sleeping;          // the one that went to sleep last at the back
  std::vector<PoolWorker*> ended;             // ended, not yet joined
  std::int32_t threads = 0;
  std::int32_t busy = 0;      // running a task
  std::int32_t watching = 0;  // looking at pending_count without the lock
  std::int32_t waking = 0;    // woken or started, not yet looking at `pending`
  // Busy threads whose task has returned: each looks at `pending` as soon
  // as it has the lock.
  std::atomic<std::int32_t> ending{0};
  bool stopping = false;
};

namespace {

struct WorkerStart {
  std::shared_ptr<PLT_ThreadPoolState> state;
  PoolWorker* worker;
};

// Joins threads that have ended; never under the pool's lock.
void JoinEnded(std::vector<PoolWorker*>& ended) {
  for (PoolWorker* w : ended) {
    pthread_join(w->thread, nullptr);
    delete w;
  }
  ended.clear();
}

// Watches for a pending task without the lock, at most spin_us; true when
// one showed up.
bool Watch(PLT_ThreadPoolState& st) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(st.options.spin_us);
  for (std::uint32_t i = 1;; ++i) {
    if (st.pending_count.load(std::memory_order_acquire) != 0) return true;
    if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    sched_yield();
#endif
  }
}

// Under the lock: makes sure a thread is on its way to the pending tasks.
// One is enough: each thread that takes a task calls this again before it
// runs the task, so a burst of tasks wakes threads one after another, each
// woken by the one before, and whoever hands a task over (the accepting
// thread) pays for one wake-up at most. Returns the sleeping thread to
// notify once the lock is released; nullptr when none needs a wake-up
// (a thread whose task is ending looks at the pending tasks next).
PoolWorker* EnsureTaker(PLT_ThreadPoolState& st) {
  if (st.pending.empty() || st.watching + st.waking > 0 || st.sleeping.empty()) return nullptr;
  // The thread that went to sleep last: its stack and caches are warm.
  PoolWorker* w = st.sleeping.back();
  st.sleeping.pop_back();
  w->woken = true;
  ++st.waking;
  return w;
}

void* WorkerMain(void* arg) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(arg));
  PLT_ThreadPoolState& st = *start->state;
  PoolWorker* w = start->worker;
  // Taken first, so the creator has stored the thread's id before anyone
  // can see the thread end.
  std::unique_lock<std::mutex> lk(st.mu);
  --st.waking;
  bool after_task = false;
  for (;;) {
    // Pending tasks are served even while stopping: each holds what only
    // it releases (an accepted connection, say).
    if (!st.pending.empty()) {
      std::function<void()> task = std::move(st.pending.front());
      st.pending.pop_front();
      st.pending_count.store(st.pending.size(), std::memory_order_relaxed);
      ++st.busy;
      PoolWorker* next = EnsureTaker(st);
      lk.unlock();
      if (next) next->wake.notify_one();
      if (st.options.on_take) st.options.on_take();
      task();
      task = nullptr;  // what the task holds is freed before the thread looks for more
      st.ending.fetch_add(1, std::memory_order_relaxed);
      lk.lock();
      st.ending.fetch_sub(1, std::memory_order_relaxed);
      --st.busy;
      after_task = true;
      continue;
    }
    if (st.stopping) break;
    // Right after a task, while no other task runs, one thread watches for
    // the next a short while: a client that reconnects at once is then
    // served without a sleep and wake-up. Under load the CPU is better
    // left to the busy threads. Only after a task, so an idle pool sleeps.
    const bool quiet = st.busy == 0;
    if (after_task && quiet && st.options.spin_us > 0 && st.watching == 0) {
      after_task = false;
      ++st.watching;
      lk.unlock();
      Watch(st);
      lk.lock();
      --st.watching;
      continue;
    }
    after_task = false;
    st.sleeping.push_back(w);
    w->woken = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(st.options.idle_ms);
    while (!w->woken && !st.stopping)
      if (w->wake.wait_until(lk, until) == std::cv_status::timeout) break;
    if (w->woken) {
      --st.waking;
      continue;
    }
    st.sleeping.erase(std::find(st.sleeping.begin(), st.sleeping.end(), w));
    if (st.stopping) continue;  // serves what is pending, then ends
    if (st.pending.empty()) break;  // idle for the whole idle time
  }
  --st.threads;
  st.ended.push_back(w);
  st.all_ended.notify_all();
  return nullptr;
}

}  // namespace

PLT_ThreadPool::PLT_ThreadPool(const PLT_ThreadPoolOptions& options)
    : state_(std::make_shared<PLT_ThreadPoolState>()) {
  state_->options = options;
  state_->options.max_threads = std::max(options.max_threads, 1);
  state_->options.idle_ms = std::max<std::int64_t>(options.idle_ms, 0);
}

PLT_ThreadPool::~PLT_ThreadPool() { Stop(-1); }

PLT_PoolRun PLT_ThreadPool::Run(std::function<void()> task) {
  PLT_ThreadPoolState& st = *state_;
  std::vector<PoolWorker*> ended;
  std::unique_lock<std::mutex> lk(st.mu);
  if (st.stopping) return PLT_PoolRun::kStopping;
  if (!st.ended.empty()) ended.swap(st.ended);
  // Every task has a thread of its own: running, plus waiting, at most the
  // maximum.
  if (st.busy + static_cast<std::int32_t>(st.pending.size()) >= st.options.max_threads) {
    lk.unlock();
    JoinEnded(ended);
    return PLT_PoolRun::kFull;
  }
  st.pending.push_back(std::move(task));
  st.pending_count.store(st.pending.size(), std::memory_order_release);
  PLT_PoolRun result = PLT_PoolRun::kStarted;
  // A thread for every task: running, plus waiting, at most the threads
  // there are; a new one while fewer exist. One whose task has just
  // returned counts as free: it takes the task once it has the lock.
  const std::int32_t running = st.busy - st.ending.load(std::memory_order_relaxed);
  if (st.threads < running + static_cast<std::int32_t>(st.pending.size())) {
    auto* w = new PoolWorker;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, PLT_ThreadStackBytes(st.options.stack_bytes));
    auto* start = new WorkerStart{state_, w};
    // Under the lock: the new thread waits for it, so its id is stored
    // first, and no thread can take the task before a failure takes it back.
    const int rc = pthread_create(&w->thread, &attr, WorkerMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      delete start;
      delete w;
      PLT_SetLastErrorFromErrno(rc);
      st.pending.pop_back();
      st.pending_count.store(st.pending.size(), std::memory_order_relaxed);
      result = PLT_PoolRun::kNoThread;
    } else {
      ++st.threads;
      ++st.waking;
    }
  }
  PoolWorker* wake = EnsureTaker(st);
  lk.unlock();
  // Outside the lock: the woken thread's first step is to take the lock.
  if (wake) wake->wake.notify_one();
  JoinEnded(ended);
  return result;
}

bool PLT_ThreadPool::Stop(std::int64_t timeout_ms) {
  PLT_ThreadPoolState& st = *state_;
  std::vector<PoolWorker*> ended;
  std::unique_lock<std::mutex> lk(st.mu);
  st.stopping = true;
  for (PoolWorker* w : st.sleeping) w->wake.notify_one();
  auto none_left = [&] { return st.threads == 0; };
  bool all = true;
  if (timeout_ms < 0)
    st.all_ended.wait(lk, none_left);
  else
    all = st.all_ended.wait_for(lk, std::chrono::milliseconds(timeout_ms), none_left);
  ended.swap(st.ended);
  lk.unlock();
  JoinEnded(ended);
  if (all) {
    lk.lock();
    st.stopping = false;
  }
  return all;
}

std::int32_t PLT_ThreadPool::Threads() const {
  std::lock_guard<std::mutex> lk(state_->mu);
  return state_->threads;
}

std::int32_t PLT_ThreadPool::Idle() const {
  std::lock_guard<std::mutex> lk(state_->mu);
  const std::int32_t idle = state_->threads - state_->busy - static_cast<std::int32_t>(state_->pending.size());
  return std::max(idle, 0);
}
