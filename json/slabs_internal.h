// Memory for the texts and children runs the parser makes: pieces cut in
// turn from the calling thread's current slab of 64 KiB, so a document of
// a hundred thousand nodes costs a few dozen allocations instead of one per
// text, and releasing it a counter step per piece instead of a heap call.
//
// A slab goes back to the heap when its last piece is given back and no
// thread cuts from it any more; a thread cuts from one slab at a time and
// keeps it until it is full or the thread ends (so at most 64 KiB per
// thread are held beyond the pieces still in use). Pieces are given back from any thread (a
// subtree may move to another thread's document). A piece that outlives its
// document keeps its whole slab: texts and runs made by edits come from the
// heap, never from a slab, so only parsed values that are moved (not copied)
// out of their document into a long-lived one can do that.
#pragma once

#include <cstddef>
#include <cstdint>

// A piece's slab: slabs are aligned to their size, so the head is found by
// masking the piece's address.
constexpr std::size_t kJsonSlabBytes = std::size_t{64} << 10;
inline void* JsonSlabOf(void* piece) {
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(piece) & ~(kJsonSlabBytes - 1));
}
// Pieces up to this size come from slabs; larger ones are the caller's to
// take from the heap.
constexpr std::size_t kJsonSlabPieceMax = 4096;

// The slab the calling thread cuts from (none: nullptr, used full) and the
// pieces it cut from it; plain data, so that taking a piece takes no call.
struct JsonSlabCutter {
  char* slab = nullptr;
  std::size_t used = kJsonSlabBytes;
  std::int64_t cut = 0;
};
extern constinit thread_local JsonSlabCutter t_json_cutter;
// The first piece of a new slab for the calling thread, its last one given up.
void* JsonSlabTakeNew(std::size_t bytes);

// A piece of `bytes` (1..kJsonSlabPieceMax), 8-byte aligned; nullptr when
// memory runs out.
inline void* JsonSlabTake(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  JsonSlabCutter& c = t_json_cutter;
  if (c.used + bytes > kJsonSlabBytes) return JsonSlabTakeNew(bytes);
  void* piece = c.slab + c.used;
  c.used += bytes;
  ++c.cut;
  return piece;
}
// Gives a piece back.
void JsonSlabGive(void* piece);

// Empty slabs kept for reuse (tests); at most kJsonSlabsPooled (16 MiB).
constexpr std::size_t kJsonSlabsPooled = 256;
std::size_t JsonSlabsPooled();

// Gives back `n` pieces of one slab at once.
void JsonSlabGiveMany(void* slab, std::int64_t n);

// Pieces given back by one release, counted here and settled with their
// slab in one step per run of pieces from one slab (a released document
// gives back its pieces mostly in the order they were cut), at the latest
// when the giver ends.
class JsonSlabGiver {
 public:
  JsonSlabGiver() = default;
  ~JsonSlabGiver() { Settle(); }
  JsonSlabGiver(const JsonSlabGiver&) = delete;
  JsonSlabGiver& operator=(const JsonSlabGiver&) = delete;

  void Give(void* piece) {
    void* slab = JsonSlabOf(piece);
    if (slab != slab_) {
      Settle();
      slab_ = slab;
    }
    ++pieces_;
  }

 private:
  void Settle() {
    if (slab_) JsonSlabGiveMany(slab_, pieces_);
    slab_ = nullptr;
    pieces_ = 0;
  }

  void* slab_ = nullptr;
  std::int64_t pieces_ = 0;
};
