/*
 * Checks the registry that maps numeric handles to typed pointers. A lookup must match the magic
 * and the stored type. Handles go stale once dropped and stay stale when slots are reused. Forged
 * values resolve to nothing, and concurrent adds and drops keep the live count exact.
 */
#include "platform/handles.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct A { int x; };
struct B { int y; };
constexpr std::uint32_t kMagic = 0x12345678;

TEST(Handles, AddGetDrop) {
  A a{7};
  PLT_Handle h = PLT_HandleAddT(kMagic, &a);
  // 0 is never returned as a handle.
  ASSERT_NE(h, 0u);
  EXPECT_EQ(PLT_HandleGetT<A>(h, kMagic), &a);
  EXPECT_EQ(PLT_HandleMagic(h), kMagic);
  EXPECT_EQ(PLT_HandleDropT<A>(h, kMagic), &a);
  // Stale after release, even when the slot is reused at once.
  EXPECT_EQ(PLT_HandleGetT<A>(h, kMagic), nullptr);
  EXPECT_EQ(PLT_HandleMagic(h), 0u);
  EXPECT_EQ(PLT_HandleDropT<A>(h, kMagic), nullptr);
  PLT_Handle h2 = PLT_HandleAddT(kMagic, &a);
  EXPECT_NE(h2, h);
  EXPECT_EQ(PLT_HandleGetT<A>(h, kMagic), nullptr);
  PLT_HandleDropT<A>(h2, kMagic);
}

TEST(Handles, WrongMagicOrLayoutOrForgedIdResolvesToNothing) {
  A a{1};
  PLT_Handle h = PLT_HandleAddT(kMagic, &a);
  EXPECT_EQ(PLT_HandleGetT<A>(h, kMagic + 1), nullptr);
  // The stored kind comes from the pointer's type, so B with the same magic is rejected, while
  // GetAny reports the kind instead of checking it.
  EXPECT_EQ(PLT_HandleGetT<B>(h, kMagic), nullptr);  // same magic, other layout
  PLT_Kind kind = 0;
  EXPECT_EQ(PLT_HandleGetAny(h, kMagic, &kind), &a);
  EXPECT_EQ(kind, PLT_KindOf<A>());
  // Values near a real handle, including its top bit flipped and h + 1, must not resolve.
  for (PLT_Handle forged : {0u, 1u, 0xFFFFFFFFu, h ^ 0x80000000u, h + 1})
    EXPECT_EQ(PLT_HandleGetT<A>(forged, kMagic), nullptr) << forged;
  PLT_HandleDropT<A>(h, kMagic);
}

TEST(Handles, ThreadsRegisterAndReleaseConcurrently) {
  constexpr int kThreads = 8, kPerThread = 20000;
  // Other tests may leave handles alive, so counts are checked relative to this starting value.
  std::uint32_t before = PLT_HandleLiveCount();
  std::vector<std::vector<PLT_Handle>> ids(kThreads);
  std::vector<A> blocks(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(PLT_HandleAddT(kMagic, &blocks[t]));
      // Even indices are dropped and odd ones stay live, which mixes frees into the other threads'
      // adds.
      for (int i = 0; i < kPerThread; i += 2) PLT_HandleDropT<A>(ids[t][i], kMagic);
    });
  for (auto& th : threads) th.join();
  std::set<PLT_Handle> live;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 1; i < kPerThread; i += 2) {
      EXPECT_EQ(PLT_HandleGetT<A>(ids[t][i], kMagic), &blocks[t]);
      live.insert(ids[t][i]);
    }
  // All surviving handles are distinct, so no two concurrent adds received the same id.
  EXPECT_EQ(live.size(), size_t(kThreads) * kPerThread / 2);
  EXPECT_EQ(PLT_HandleLiveCount(), before + kThreads * kPerThread / 2);
  for (PLT_Handle h : live) PLT_HandleDropT<A>(h, kMagic);
  EXPECT_EQ(PLT_HandleLiveCount(), before);
}

}  // namespace

namespace {

// An id stays stale through many reuses of the registry: a New/Free loop on
// one thread must not bring a freed id back to life.
TEST(Handles, FreedIdStaysStaleThroughManyReuses) {
  A a{3};
  PLT_Handle old = PLT_HandleAddT(kMagic, &a);
  PLT_HandleDropT<A>(old, kMagic);
  // Each new handle, made right after a free, must differ from the long-dropped one.
  for (int i = 0; i < 200000; ++i) {
    PLT_Handle h = PLT_HandleAddT(kMagic, &a);
    ASSERT_NE(h, old) << i;
    PLT_HandleDropT<A>(h, kMagic);
  }
  EXPECT_EQ(PLT_HandleGetT<A>(old, kMagic), nullptr);
}

}  // namespace
