// Handle registry: the system hands out 32-bit handles for its objects
// (containers, text objects, list and tree nodes, JSON documents, jobs,
// connections). On a 64-bit build they cannot be addresses, so every family
// registers its blocks here and gets back an id.
//
// An id names one slot and one generation of that slot: after a release the
// slot's generation moves on, so an old id no longer resolves. A forged id
// (out of range, wrong generation, wrong magic or wrong layout) resolves to
// nothing; callers turn that into their own error code.
//
// Lookup is O(1) and takes no lock. Registration and release take a short
// lock only when the calling thread's small cache of free slots runs dry or
// overflows. Any thread may look up any id; keeping one object to one thread
// at a time stays the owner's business, as the system says.
#pragma once

#include <atomic>
#include <cstdint>

using PLT_Handle = std::uint32_t;

// Layout tag of a block: families that share a magic number pass each other's
// magic test, but only blocks of the same layout may be read as one another.
using PLT_Kind = std::uint32_t;

// The slot table, here so that lookups (every container operation starts with
// one) compile inline. An id is a slot index in the low bits and the slot's
// generation above them; slots live in chunks that are published once and
// never move.
namespace plt_handles {

constexpr unsigned kIndexBits = 25;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr unsigned kChunkBits = 14;
constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
constexpr std::uint32_t kChunkCount = 1u << (kIndexBits - kChunkBits);

struct Slot {
  std::atomic<std::uint32_t> id{0};  // the live id, 0 when free
  std::atomic<std::uint32_t> magic{0};
  std::atomic<std::uint32_t> kind{0};
  std::atomic<void*> block{nullptr};
  std::uint32_t gen = 0;  // written only by the slot's current owner
};

extern std::atomic<Slot*> chunks[kChunkCount];

// The slot at an index, nullptr while its chunk does not exist.
inline Slot* SlotAt(std::uint32_t index) {
  Slot* chunk = chunks[index >> kChunkBits].load(std::memory_order_acquire);
  return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
}

// The slot of a live id, nullptr for a stale or forged one.
inline Slot* LiveSlot(PLT_Handle h) {
  if (h == 0) return nullptr;
  Slot* s = SlotAt(h & kIndexMask);
  return s && s->id.load(std::memory_order_acquire) == h ? s : nullptr;
}

// The slot of a live id whose magic and kind match, nullptr otherwise.
inline Slot* MatchingSlot(PLT_Handle h, std::uint32_t magic, PLT_Kind kind) {
  Slot* s = LiveSlot(h);
  if (!s || s->magic.load(std::memory_order_relaxed) != magic || s->kind.load(std::memory_order_relaxed) != kind)
    return nullptr;
  return s;
}

}  // namespace plt_handles

// Registers a block and returns its id, never 0; 0 when the registry is full.
PLT_Handle PLT_HandleAdd(std::uint32_t magic, PLT_Kind kind, void* block);

// The block behind a live id whose magic and kind match; nullptr otherwise.
inline void* PLT_HandleGet(PLT_Handle h, std::uint32_t magic, PLT_Kind kind) {
  plt_handles::Slot* s = plt_handles::MatchingSlot(h, magic, kind);
  return s ? s->block.load(std::memory_order_relaxed) : nullptr;
}

// The block behind a live id whose magic matches, whatever its kind.
void* PLT_HandleGetAny(PLT_Handle h, std::uint32_t magic, PLT_Kind* kind_out);

// The magic of a live id, 0 for a stale or forged one.
inline std::uint32_t PLT_HandleMagic(PLT_Handle h) {
  plt_handles::Slot* s = plt_handles::LiveSlot(h);
  return s ? s->magic.load(std::memory_order_relaxed) : 0;
}

// Ends a live id whose magic and kind match and returns its block (the caller
// frees it); nullptr when the id is not live or does not match.
void* PLT_HandleDrop(PLT_Handle h, std::uint32_t magic, PLT_Kind kind);

// Number of live ids (tests and diagnostics).
std::uint32_t PLT_HandleLiveCount();

// A fresh layout tag; PLT_KindOf gives each C++ block type its own.
PLT_Kind PLT_NewKind();

template <class T>
PLT_Kind PLT_KindOf() {
  static const PLT_Kind kind = PLT_NewKind();
  return kind;
}

// Typed forms: the block's C++ type is its layout tag.
template <class T>
PLT_Handle PLT_HandleAddT(std::uint32_t magic, T* block) {
  return PLT_HandleAdd(magic, PLT_KindOf<T>(), block);
}

template <class T>
T* PLT_HandleGetT(PLT_Handle h, std::uint32_t magic) {
  return static_cast<T*>(PLT_HandleGet(h, magic, PLT_KindOf<T>()));
}

template <class T>
T* PLT_HandleDropT(PLT_Handle h, std::uint32_t magic) {
  return static_cast<T*>(PLT_HandleDrop(h, magic, PLT_KindOf<T>()));
}
