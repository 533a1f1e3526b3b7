#include "platform/handles.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

using plt_handles::chunks;
using plt_handles::kChunkBits;
using plt_handles::kChunkSize;
using plt_handles::kIndexBits;
using plt_handles::kIndexMask;
using plt_handles::Slot;

// Constant-initialised: lookups need no guard and work from the first call.
constinit std::atomic<Slot*> plt_handles::chunks[plt_handles::kChunkCount] = {};

namespace {

constexpr std::uint32_t kGenMask = (1u << (32 - kIndexBits)) - 1;

// Slot reuse. A released slot's generation moves on, so its old id fails,
// but with few generation bits an id would come back to life after as many
// reuses of that slot. Released slots therefore queue up (first in, first
// out) and are taken again only while at least kReuseDepth others wait, so a
// slot comes back at most once in kReuseDepth releases: an id goes stale for
// 2^7 * kReuseDepth releases before it could alias. Threads move indexes in
// batches so the lock is taken once per kBatch registrations or releases.
constexpr std::size_t kBatch = 64;
constexpr std::size_t kReuseDepth = 8192;

struct Registry {
  std::mutex mu;
  std::deque<std::uint32_t> released;  // guarded by mu; oldest first
  std::uint32_t next_index = 1;        // guarded by mu; index 0 is never used
  std::atomic<std::uint32_t> live{0};

  // Takes up to n indexes into out: the oldest released ones while enough
  // others wait behind them, else fresh slots (old ones when none are left).
  void take(std::vector<std::uint32_t>& out, std::size_t n) {
    std::lock_guard<std::mutex> lock(mu);
    while (n > 0 && released.size() > kReuseDepth) {
      out.push_back(released.front());
      released.pop_front();
      --n;
    }
    while (n > 0 && next_index <= kIndexMask) {
      std::uint32_t c = next_index >> kChunkBits;
      if (!chunks[c].load(std::memory_order_relaxed)) {
        Slot* chunk = new (std::nothrow) Slot[kChunkSize];
        if (!chunk) break;
        chunks[c].store(chunk, std::memory_order_release);
      }
      out.push_back(next_index++);
      --n;
    }
    while (n > 0 && !released.empty()) {
      out.push_back(released.front());
      released.pop_front();
      --n;
    }
  }

  void give(std::vector<std::uint32_t>& from) {
    std::lock_guard<std::mutex> lock(mu);
    released.insert(released.end(), from.begin(), from.end());
    from.clear();
  }
};

// Never destroyed: thread caches and detached threads may outlive main.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

struct ThreadCache {
  std::vector<std::uint32_t> ready;     // taken from the registry, not yet used
  std::vector<std::uint32_t> released;  // released here, not yet handed back
  ~ThreadCache() {
    registry().give(released);
    registry().give(ready);
  }
};

ThreadCache& cache() {
  thread_local ThreadCache c;
  return c;
}

}  // namespace

PLT_Handle PLT_HandleAdd(std::uint32_t magic, PLT_Kind kind, void* block) {
  Registry& r = registry();
  ThreadCache& c = cache();
  if (c.ready.empty()) {
    r.take(c.ready, kBatch);
    // Hand the batch out in the order it came, oldest first.
    std::reverse(c.ready.begin(), c.ready.end());
  }
  if (c.ready.empty()) return 0;
  std::uint32_t index = c.ready.back();
  c.ready.pop_back();
  Slot* s = plt_handles::SlotAt(index);
  s->gen = (s->gen + 1) & kGenMask;
  PLT_Handle h = index | (s->gen << kIndexBits);
  s->magic.store(magic, std::memory_order_relaxed);
  s->kind.store(kind, std::memory_order_relaxed);
  s->block.store(block, std::memory_order_relaxed);
  s->id.store(h, std::memory_order_release);
  r.live.fetch_add(1, std::memory_order_relaxed);
  return h;
}

void* PLT_HandleGetAny(PLT_Handle h, std::uint32_t magic, PLT_Kind* kind_out) {
  Slot* s = plt_handles::LiveSlot(h);
  if (!s || s->magic.load(std::memory_order_relaxed) != magic) return nullptr;
  if (kind_out) *kind_out = s->kind.load(std::memory_order_relaxed);
  return s->block.load(std::memory_order_relaxed);
}

void* PLT_HandleDrop(PLT_Handle h, std::uint32_t magic, PLT_Kind kind) {
  Slot* s = plt_handles::MatchingSlot(h, magic, kind);
  if (!s) return nullptr;
  // Only one of two racing drops of the same id may win the slot.
  PLT_Handle expected = h;
  if (!s->id.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return nullptr;
  void* block = s->block.exchange(nullptr, std::memory_order_relaxed);
  s->magic.store(0, std::memory_order_relaxed);
  registry().live.fetch_sub(1, std::memory_order_relaxed);
  ThreadCache& c = cache();
  c.released.push_back(h & kIndexMask);
  if (c.released.size() >= kBatch) registry().give(c.released);
  return block;
}

std::uint32_t PLT_HandleLiveCount() { return registry().live.load(std::memory_order_relaxed); }

PLT_Kind PLT_NewKind() {
  static std::atomic<PLT_Kind> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
