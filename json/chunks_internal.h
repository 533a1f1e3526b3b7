// The building blocks of the node store's tables: a spin lock for a few
// instructions and slots in chunks that never move once published.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

#include "platform/heap.h"


// A lock for a handful of instructions (taking or giving back an id).
class SpinLock {
 public:
  void lock() {
    while (flag_.exchange(true, std::memory_order_acquire)) {
      while (flag_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { flag_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> flag_{false};
};

struct SpinGuard {
  explicit SpinGuard(SpinLock& l) : lock(l) { lock.lock(); }
  ~SpinGuard() { lock.unlock(); }
  SpinLock& lock;
};

// Slots in chunks that never move once published: a directory of chunk
// pointers, filled from the front. Growing and shrinking happen under the
// owner's lock or exclusively; reading needs neither.
template <class T, int kBits, std::int32_t kMaxChunks>
class Chunks {
 public:
  static constexpr std::int32_t kSize = 1 << kBits;

  T& At(std::int32_t i) { return dir_[i >> kBits].load(std::memory_order_acquire)[i & (kSize - 1)]; }

  // Chunks of whole large pages (the node store's) are aligned to them and
  // backed by them where the system can: a walk over millions of slots then
  // misses the address translation once per 2 MiB instead of per 4 KiB.
  static constexpr std::size_t kBytes = sizeof(T) * static_cast<std::size_t>(kSize);
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;
  static constexpr bool kLarge = kBytes % kLargePage == 0;

  // Makes slots 0..capacity exist; false when memory or the directory runs out.
  bool Cover(std::int64_t capacity) {
    std::int64_t needed = capacity / kSize + 1;
    if (needed > kMaxChunks) return false;
    while (count_ < needed) {
      // Aligned as the slot asks (a node slot is one cache line).
      void* raw;
      if constexpr (kLarge) {
        raw = std::aligned_alloc(kLargePage, kBytes);
        if (raw) PLT_HeapAdviseLargePages(raw, kBytes);
      } else {
        raw = ::operator new(kBytes, std::align_val_t{alignof(T)}, std::nothrow);
      }
      if (!raw) return false;
      T* chunk = static_cast<T*>(raw);
      for (std::int32_t i = 0; i < kSize; ++i) new (&chunk[i]) T();
      dir_[count_].store(chunk, std::memory_order_release);
      ++count_;
    }
    return true;
  }

  void DropAbove(std::int32_t capacity) {
    std::int32_t keep = capacity / kSize + 1;
    while (count_ > keep) {
      --count_;
      T* chunk = dir_[count_].exchange(nullptr);
      for (std::int32_t i = 0; i < kSize; ++i) chunk[i].~T();
      if constexpr (kLarge) {
        std::free(chunk);
      } else {
        ::operator delete(chunk, std::align_val_t{alignof(T)});
      }
    }
  }

 private:
  std::atomic<T*> dir_[kMaxChunks] = {};
  std::int32_t count_ = 0;
};
