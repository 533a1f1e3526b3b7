#include "platform/thread_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/thread.h"

namespace {

int TaskCount() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)e;
    ++n;
  }
  return n;
}

// A generous cap: a loaded machine may start and wake threads late, and the
// wait ends as soon as the condition holds.
constexpr int kCapMs = 60000;

template <class F>
bool Eventually(F f, int ms = kCapMs) {
  for (std::uint64_t end = PLT_TickMs() + ms; PLT_TickMs() < end; PLT_SleepMs(5))
    if (f()) return true;
  return f();
}

void ClearLastError() { PLT_SetLastError(0); }

}  // namespace

// A task goes to the thread that went idle last, and finds the state the
// previous task left there reset.
TEST(ThreadPool, ReusesTheIdleThreadWithItsStateReset) {
  PLT_ThreadPool pool({1 << 20, 4, 5000, ClearLastError});
  std::atomic<pthread_t> first{}, second{};
  std::atomic<std::uint32_t> seen{99};
  ASSERT_EQ(pool.Run([&] {
    first = pthread_self();
    PLT_SetLastError(5);
  }), PLT_PoolRun::kStarted);
  ASSERT_TRUE(Eventually([&] { return pool.Idle() == 1; }));
  PLT_Event done;
  ASSERT_EQ(pool.Run([&] {
    second = pthread_self();
    seen = PLT_GetLastError();
    done.Set();
  }), PLT_PoolRun::kStarted);
  ASSERT_TRUE(done.Wait(kCapMs));
  EXPECT_TRUE(pthread_equal(first.load(), second.load()));
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(pool.Threads(), 1);
}

// At the cap one more task is refused at once; a thread that frees up
// serves again; idle threads end after the idle time.
TEST(ThreadPool, CapRefusesAndIdleThreadsEnd) {
  const int start = TaskCount();
  PLT_ThreadPool pool({1 << 20, 3, 100, nullptr});
  PLT_Event release(true);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(pool.Run([&] {
      release.Wait(-1);
      ++ran;
    }), PLT_PoolRun::kStarted);
  EXPECT_EQ(pool.Run([] {}), PLT_PoolRun::kFull);
  EXPECT_EQ(TaskCount(), start + 3);
  release.Set();
  ASSERT_TRUE(Eventually([&] { return pool.Idle() == 3; }));
  EXPECT_EQ(pool.Run([&] { ++ran; }), PLT_PoolRun::kStarted);
  EXPECT_TRUE(Eventually([&] { return pool.Threads() == 0 && TaskCount() == start; })) << pool.Threads();
  EXPECT_EQ(ran, 4);
}

// The stop ends idle threads at once and busy ones when their task returns,
// takes no task meanwhile, and leaves no thread behind.
TEST(ThreadPool, StopEndsEveryThread) {
  const int start = TaskCount();
  PLT_ThreadPool pool({1 << 20, 16, 60000, nullptr});
  PLT_Event release(true);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(pool.Run([&] { release.Wait(-1); }), PLT_PoolRun::kStarted);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(pool.Run([] {}), PLT_PoolRun::kStarted);
  ASSERT_TRUE(Eventually([&] { return pool.Idle() == 4; }));
  EXPECT_FALSE(pool.Stop(50));  // eight still busy
  EXPECT_EQ(pool.Threads(), 8);
  EXPECT_EQ(pool.Run([] {}), PLT_PoolRun::kStopping);
  release.Set();
  EXPECT_TRUE(pool.Stop(kCapMs));
  EXPECT_EQ(pool.Threads(), 0);
  EXPECT_EQ(TaskCount(), start);
  // Stopped cleanly, the pool serves again.
  PLT_Event ran;
  EXPECT_EQ(pool.Run([&] { ran.Set(); }), PLT_PoolRun::kStarted);
  EXPECT_TRUE(ran.Wait(kCapMs));
}

// A burst of tasks handed over while every thread sleeps: each wakes the
// next, so all run at once (none waits for another to end), on the
// sleeping threads rather than new ones; the same from a cold pool.
TEST(ThreadPool, BurstRunsEveryTaskAtOnce) {
  constexpr int kTasks = 8;
  PLT_ThreadPool pool({1 << 20, 16, 60000, nullptr});
  for (int round = 0; round < 3; ++round) {
    std::atomic<int> started{0}, together{0};
    for (int i = 0; i < kTasks; ++i)
      ASSERT_EQ(pool.Run([&] {
        ++started;
        const std::uint64_t end = PLT_TickMs() + kCapMs;
        while (started < kTasks && PLT_TickMs() < end) PLT_SleepMs(1);
        if (started == kTasks) ++together;
      }), PLT_PoolRun::kStarted);
    ASSERT_TRUE(Eventually([&] { return pool.Idle() == kTasks; })) << round;
    EXPECT_EQ(together, kTasks) << round;
    EXPECT_EQ(pool.Threads(), kTasks) << round;
  }
  EXPECT_TRUE(pool.Stop(kCapMs));
}

// A task that follows one just ended goes to the thread still watching for
// it, with its state reset; tasks that come right at the end of the watch
// are not lost; and once the watch is over the idle thread costs no CPU.
TEST(ThreadPool, SpinningThreadTakesTheNextTaskAndThenSleeps) {
  PLT_ThreadPool pool({1 << 20, 4, 5000, ClearLastError, 200});
  std::atomic<int> dirty{0};
  std::atomic<pthread_t> last{};
  for (int i = 0; i < 600; ++i) {
    PLT_Event done;
    ASSERT_EQ(pool.Run([&] {
      if (PLT_GetLastError() != 0) ++dirty;
      PLT_SetLastError(5);
      last = pthread_self();
      done.Set();
    }), PLT_PoolRun::kStarted);
    ASSERT_TRUE(done.Wait(kCapMs)) << i;
    // Right away, around the end of the watch, or after it.
    const int phase = i % 3;
    if (phase > 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(phase == 1 ? 190 : 400);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
  }
  EXPECT_EQ(dirty, 0);
  // Reused, not one per task: a thread whose task has signalled but not yet
  // returned is busy, so a loaded machine may need a second and a third.
  EXPECT_LE(pool.Threads(), 3);

  clockid_t cpu;
  ASSERT_EQ(pthread_getcpuclockid(last.load(), &cpu), 0);
  PLT_SleepMs(20);
  auto used_ns = [&] {
    timespec ts{};
    clock_gettime(cpu, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
  };
  const std::int64_t before = used_ns();
  PLT_SleepMs(200);
  EXPECT_LT(used_ns() - before, 5000000);  // 5 ms of 200: asleep, not spinning
  EXPECT_TRUE(pool.Stop(kCapMs));
}
