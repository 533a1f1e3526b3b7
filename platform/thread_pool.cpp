#include "platform/thread_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/errors.h"
#include "platform/thread_internal.h"

namespace {

struct PoolWorker {
  pthread_t thread{};
  std::condition_variable wake;
  std::function<void()> task;
  // Set under the pool's lock after `task`; read without it by the thread
  // while it spins.
  std::atomic<bool> has_task{false};
};

}  // namespace

struct PLT_ThreadPoolState {
  PLT_ThreadPoolOptions options;
  mutable std::mutex mu;
  std::condition_variable all_ended;
  std::vector<PoolWorker*> idle;   // the one that went idle last at the back
  std::vector<PoolWorker*> ended;  // ended, not yet joined
  PoolWorker* spinner = nullptr;   // the idle thread watching for a task, if any
  std::int32_t threads = 0;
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

void* WorkerMain(void* arg) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(arg));
  PLT_ThreadPoolState& st = *start->state;
  PoolWorker* w = start->worker;
  // Taken first, so the creator has stored the thread's id before anyone
  // can see the thread end.
  std::unique_lock<std::mutex> lk(st.mu);
  for (;;) {
    if (!w->has_task) {
      // On the idle list: wait for a task, the stop, or the idle time-out.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(st.options.idle_ms);
      // Watch for the next task a short while first; Run hands it over
      // without a wake-up while this thread is the spinner. Bounded, and
      // only right after a task, so an idle pool sleeps; and only while no
      // other task runs: under load the CPU is better left to the busy
      // threads, and a wake-up then costs little beside their work.
      const bool quiet = static_cast<std::size_t>(st.threads) == st.idle.size();
      if (st.options.spin_us > 0 && quiet && st.spinner == nullptr && !st.stopping) {
        st.spinner = w;
        lk.unlock();
        const auto spin_until = std::chrono::steady_clock::now() + std::chrono::microseconds(st.options.spin_us);
        bool got = false;
        for (std::uint32_t i = 1;; ++i) {
          if (w->has_task.load(std::memory_order_acquire)) {
            got = true;
            break;
          }
          if ((i & 63) == 0 && std::chrono::steady_clock::now() >= spin_until) break;
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#else
          sched_yield();
#endif
        }
        // When got: Run took this thread off the idle list and cleared the
        // spinner; `task` was stored before the flag, and nothing else
        // touches it, so it is taken without the lock.
        if (!got) {
          lk.lock();
          if (st.spinner == w) st.spinner = nullptr;
        }
      }
      while (lk.owns_lock() && !w->has_task && !st.stopping)
        if (w->wake.wait_until(lk, until) == std::cv_status::timeout) break;
      if (!w->has_task) {
        st.idle.erase(std::find(st.idle.begin(), st.idle.end(), w));
        break;
      }
    }
    std::function<void()> task = std::move(w->task);
    w->task = nullptr;
    w->has_task.store(false, std::memory_order_relaxed);
    if (lk.owns_lock()) lk.unlock();
    if (st.options.on_take) st.options.on_take();
    task();
    task = nullptr;  // what the task holds is freed before the thread goes idle
    lk.lock();
    if (st.stopping) break;
    st.idle.push_back(w);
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
  if (!st.idle.empty()) {
    // The spinning thread first: it starts without a wake-up.
    PoolWorker* w = st.spinner;
    const bool spinning = w != nullptr;
    if (spinning) {
      st.spinner = nullptr;
      st.idle.erase(std::find(st.idle.begin(), st.idle.end(), w));
    } else {
      w = st.idle.back();
      st.idle.pop_back();
    }
    w->task = std::move(task);
    w->has_task.store(true, std::memory_order_release);
    lk.unlock();
    if (!spinning) w->wake.notify_one();
    JoinEnded(ended);
    return PLT_PoolRun::kStarted;
  }
  PLT_PoolRun result = PLT_PoolRun::kStarted;
  if (st.threads >= st.options.max_threads) {
    result = PLT_PoolRun::kFull;
  } else {
    auto* w = new PoolWorker;
    w->task = std::move(task);
    w->has_task = true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, PLT_ThreadStackBytes(st.options.stack_bytes));
    auto* start = new WorkerStart{state_, w};
    // Under the lock: the new thread waits for it, so its id is stored first.
    const int rc = pthread_create(&w->thread, &attr, WorkerMain, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      delete start;
      delete w;
      PLT_SetLastErrorFromErrno(rc);
      result = PLT_PoolRun::kNoThread;
    } else {
      ++st.threads;
    }
  }
  lk.unlock();
  JoinEnded(ended);
  return result;
}

bool PLT_ThreadPool::Stop(std::int64_t timeout_ms) {
  PLT_ThreadPoolState& st = *state_;
  std::vector<PoolWorker*> ended;
  std::unique_lock<std::mutex> lk(st.mu);
  st.stopping = true;
  for (PoolWorker* w : st.idle) w->wake.notify_one();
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
  return static_cast<std::int32_t>(state_->idle.size());
}
