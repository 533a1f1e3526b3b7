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
constexpr std::size_t kSlabBytes = std::size_t{64} << 10;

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

struct Cutter {
  char* slab = nullptr;
  std::size_t used = 0;
  std::int64_t cut = 0;

  void MoveOn() {
    if (!slab) return;
    Release(reinterpret_cast<SlabHead*>(slab), kOpen - cut);
    slab = nullptr;
  }
  ~Cutter() { MoveOn(); }
};

thread_local Cutter t_cutter;

// Pieces given back inside a batch and not settled yet, all of one slab.
struct Giving {
  SlabHead* head = nullptr;
  std::int64_t pieces = 0;
  int depth = 0;

  void Settle() {
    if (head) Release(head, pieces);
    head = nullptr;
    pieces = 0;
  }
};

thread_local Giving t_giving;

}  // namespace

JsonSlabBatch::JsonSlabBatch() { ++t_giving.depth; }

JsonSlabBatch::~JsonSlabBatch() {
  Giving& g = t_giving;
  if (--g.depth == 0) g.Settle();
}

void* JsonSlabTake(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  Cutter& c = t_cutter;
  if (!c.slab || c.used + bytes > kSlabBytes) {
    c.MoveOn();
    void* raw = NewSlab();
    if (!raw) return nullptr;
    new (raw) SlabHead;
    static_cast<SlabHead*>(raw)->out.store(kOpen, std::memory_order_relaxed);
    c.slab = static_cast<char*>(raw);
    c.used = sizeof(SlabHead);
    c.cut = 0;
  }
  void* piece = c.slab + c.used;
  c.used += bytes;
  ++c.cut;
  return piece;
}

std::size_t JsonSlabsPooled() {
  SpinGuard guard(g_pool_lock);
  return g_pooled;
}

void JsonSlabGive(void* piece) {
  auto* head = reinterpret_cast<SlabHead*>(reinterpret_cast<std::uintptr_t>(piece) & ~(kSlabBytes - 1));
  Giving& g = t_giving;
  if (g.depth == 0) {
    Release(head, 1);
    return;
  }
  if (head != g.head) {
    g.Settle();
    g.head = head;
  }
  ++g.pieces;
}
