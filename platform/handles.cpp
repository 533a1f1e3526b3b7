#include "platform/handles.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// An id is a slot index in the low bits and the slot's generation above them.
constexpr unsigned kIndexBits = 25;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kGenMask = (1u << (32 - kIndexBits)) - 1;
constexpr unsigned kChunkBits = 14;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = 1u << (kIndexBits - kChunkBits);

// Thread-local cache of free slot indexes: refilled and spilled in batches.
constexpr std::size_t kCacheMax = 128;
constexpr std::size_t kCacheBatch = 64;

struct Slot {
  std::atomic<std::uint32_t> id{0};  // the live id, 0 when free
  std::atomic<std::uint32_t> magic{0};
  std::atomic<std::uint32_t> kind{0};
  std::atomic<void*> block{nullptr};
  std::uint32_t gen = 0;  // written only by the slot's current owner
};

struct Registry {
  std::array<std::atomic<Slot*>, kChunkCount> chunks{};
  std::mutex mu;
  std::vector<std::uint32_t> free_list;  // guarded by mu
  std::uint32_t next_index = 1;          // guarded by mu; index 0 is never used
  std::atomic<std::uint32_t> live{0};

  Slot* slot(std::uint32_t index) {
    Slot* chunk = chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
  }

  // Takes up to n free indexes into out; fresh slots come from new chunks.
  void take(std::vector<std::uint32_t>& out, std::size_t n) {
    std::lock_guard<std::mutex> lock(mu);
    while (n > 0 && !free_list.empty()) {
      out.push_back(free_list.back());
      free_list.pop_back();
      --n;
    }
    while (n > 0 && next_index <= kIndexMask) {
      std::uint32_t c = next_index >> kChunkBits;
      if (!chunks[c].load(std::memory_order_relaxed)) {
        Slot* chunk = new (std::nothrow) Slot[kChunkSize];
        if (!chunk) return;
        chunks[c].store(chunk, std::memory_order_release);
      }
      out.push_back(next_index++);
      --n;
    }
  }

  void give(std::vector<std::uint32_t>& from, std::size_t n) {
    std::lock_guard<std::mutex> lock(mu);
    while (n-- > 0 && !from.empty()) {
      free_list.push_back(from.back());
      from.pop_back();
    }
  }
};

// Never destroyed: thread caches and detached threads may outlive main.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

struct ThreadCache {
  std::vector<std::uint32_t> free;
  ~ThreadCache() { registry().give(free, free.size()); }
};

ThreadCache& cache() {
  thread_local ThreadCache c;
  return c;
}

Slot* live_slot(PLT_Handle h) {
  if (h == 0) return nullptr;
  Slot* s = registry().slot(h & kIndexMask);
  if (!s || s->id.load(std::memory_order_acquire) != h) return nullptr;
  return s;
}

}  // namespace

PLT_Handle PLT_HandleAdd(std::uint32_t magic, PLT_Kind kind, void* block) {
  Registry& r = registry();
  ThreadCache& c = cache();
  if (c.free.empty()) r.take(c.free, kCacheBatch);
  if (c.free.empty()) return 0;
  std::uint32_t index = c.free.back();
  c.free.pop_back();
  Slot* s = r.slot(index);
  s->gen = (s->gen + 1) & kGenMask;
  PLT_Handle h = index | (s->gen << kIndexBits);
  s->magic.store(magic, std::memory_order_relaxed);
  s->kind.store(kind, std::memory_order_relaxed);
  s->block.store(block, std::memory_order_relaxed);
  s->id.store(h, std::memory_order_release);
  r.live.fetch_add(1, std::memory_order_relaxed);
  return h;
}

void* PLT_HandleGet(PLT_Handle h, std::uint32_t magic, PLT_Kind kind) {
  Slot* s = live_slot(h);
  if (!s || s->magic.load(std::memory_order_relaxed) != magic ||
      s->kind.load(std::memory_order_relaxed) != kind)
    return nullptr;
  return s->block.load(std::memory_order_relaxed);
}

void* PLT_HandleGetAny(PLT_Handle h, std::uint32_t magic, PLT_Kind* kind_out) {
  Slot* s = live_slot(h);
  if (!s || s->magic.load(std::memory_order_relaxed) != magic) return nullptr;
  if (kind_out) *kind_out = s->kind.load(std::memory_order_relaxed);
  return s->block.load(std::memory_order_relaxed);
}

std::uint32_t PLT_HandleMagic(PLT_Handle h) {
  Slot* s = live_slot(h);
  return s ? s->magic.load(std::memory_order_relaxed) : 0;
}

void* PLT_HandleDrop(PLT_Handle h, std::uint32_t magic, PLT_Kind kind) {
  Slot* s = live_slot(h);
  if (!s || s->magic.load(std::memory_order_relaxed) != magic ||
      s->kind.load(std::memory_order_relaxed) != kind)
    return nullptr;
  // Only one of two racing drops of the same id may win the slot.
  PLT_Handle expected = h;
  if (!s->id.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return nullptr;
  void* block = s->block.exchange(nullptr, std::memory_order_relaxed);
  s->magic.store(0, std::memory_order_relaxed);
  registry().live.fetch_sub(1, std::memory_order_relaxed);
  ThreadCache& c = cache();
  c.free.push_back(h & kIndexMask);
  if (c.free.size() > kCacheMax) registry().give(c.free, kCacheBatch);
  return block;
}

std::uint32_t PLT_HandleLiveCount() { return registry().live.load(std::memory_order_relaxed); }

PLT_Kind PLT_NewKind() {
  static std::atomic<PLT_Kind> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
