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

// Pieces up to this size come from slabs; larger ones are the caller's to
// take from the heap.
constexpr std::size_t kJsonSlabPieceMax = 4096;

// A piece of `bytes` (1..kJsonSlabPieceMax), 8-byte aligned; nullptr when
// memory runs out.
void* JsonSlabTake(std::size_t bytes);
// Gives a piece back.
void JsonSlabGive(void* piece);

// Empty slabs kept for reuse (tests); at most kJsonSlabsPooled (16 MiB).
constexpr std::size_t kJsonSlabsPooled = 256;
std::size_t JsonSlabsPooled();

// While one exists on a thread, pieces the thread gives back are counted on
// the thread and settled with their slab in one step per run of pieces from
// one slab (a released document gives back its pieces mostly in the order
// they were cut), at the latest when the outermost batch ends.
class JsonSlabBatch {
 public:
  JsonSlabBatch();
  ~JsonSlabBatch();
  JsonSlabBatch(const JsonSlabBatch&) = delete;
  JsonSlabBatch& operator=(const JsonSlabBatch&) = delete;
};
