// Slabs of pieces for parsed texts and runs (json/slabs_internal.h).
#include "json/slabs_internal.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "json/chunks_internal.h"

namespace {

// A slab is aligned to its size, so a piece finds its slab's head by masking
// its address.
constexpr std::size_t kSlabBytes = kJsonSlabBytes;

// The head, in the slab's first cache line: pieces still out, plus kOpen
// while a thread cuts from the slab (the cutting thread counts its pieces
// on its own and settles when it moves on, so taking a piece needs no
// atomic step).
struct alignas(64) SlabHead {
  std::atomic<std::int64_t> out;
};
constexpr std::int64_t kOpen = std::int64_t{1} << 40;

// Empty slabs kept for the next ones, at most kPooled (16 MiB for the
// process, the texts of a document of about 10 MB), so a server that parses
// one large document after another does not give the memory back and fault
// it in again each time.
constexpr std::size_t kPooled = kJsonSlabsPooled;
SpinLock g_pool_lock;
void* g_pool[kPooled];
std::size_t g_pooled = 0;

void* NewSlab() {
  {
    SpinGuard guard(g_pool_lock);
    if (g_pooled > 0) return g_pool[--g_pooled];
  }
  return std::aligned_alloc(kSlabBytes, kSlabBytes);
}

void Release(SlabHead* head, std::int64_t n) {
  if (head->out.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  head->~SlabHead();
  {
    SpinGuard guard(g_pool_lock);
    if (g_pooled < kPooled) {
      g_pool[g_pooled++] = head;
      return;
    }
  }
  std::free(head);
}

void MoveOn(JsonSlabCutter& c) {
  if (!c.slab) return;
  Release(reinterpret_cast<SlabHead*>(c.slab), kOpen - c.cut);
  c.slab = nullptr;
  c.used = kSlabBytes;
}

// The thread's slab goes back when the thread ends.
struct CutterOwner {
  bool used = false;
  ~CutterOwner() { MoveOn(t_json_cutter); }
};

thread_local CutterOwner t_cutter_owner;

}  // namespace

constinit thread_local JsonSlabCutter t_json_cutter;

void* JsonSlabTakeNew(std::size_t bytes) {
  t_cutter_owner.used = true;
  JsonSlabCutter& c = t_json_cutter;
  MoveOn(c);
  void* raw = NewSlab();
  if (!raw) return nullptr;
  new (raw) SlabHead;
  static_cast<SlabHead*>(raw)->out.store(kOpen, std::memory_order_relaxed);
  c.slab = static_cast<char*>(raw);
  c.used = sizeof(SlabHead) + bytes;
  c.cut = 1;
  return c.slab + sizeof(SlabHead);
}

std::size_t JsonSlabsPooled() {
  SpinGuard guard(g_pool_lock);
  return g_pooled;
}

void JsonSlabGive(void* piece) { Release(static_cast<SlabHead*>(JsonSlabOf(piece)), 1); }

void JsonSlabGiveMany(void* slab, std::int64_t n) { Release(static_cast<SlabHead*>(slab), n); }
