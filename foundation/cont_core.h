// What every container family shares: handles, the heap routines, the
// per-thread container error code and the sorts' work stack.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

#include "platform/handles.h"

// A container, text object or node handle; 0 means none.
using ContHandle = std::uint32_t;

// Container error codes (0 = no failure).
enum : std::int32_t {
  kContBadArg = 151,
  kContRange = 152,
  kContNoCompare = 153,
  kContFile = 154,
  kContBadHandle = 155,
  kContNoMemory = 158,
  kContNoText = 159,
  kContBadNode = 160,
  kContTableLength = 163,
  kContInternal = 164,
};

// Compare callback of the ordered operations: negative, 0 or positive as a
// orders before, with or after b. Items are 32-bit values (numbers, or the
// handles of text objects); the user data is the caller's, for a text
// container its collation-table object.
using ContCompareFn = std::int32_t (*)(std::int32_t a, std::int32_t b, std::int32_t user_data);

// Heap routines: zero-filled blocks; MemReAlloc zeroes what it adds and keeps
// the old block valid when it fails.
void* MemAlloc(std::size_t bytes);
void* MemReAlloc(void* block, std::size_t bytes);
void* MemFree(void* block);

// A container's block of type T: constructed in a zero-filled heap block, so
// a New that runs out of memory fails like any other heap request (nullptr).
template <class T>
T* ContBlockNew() {
  void* raw = MemAlloc(sizeof(T));
  return raw ? new (raw) T{} : nullptr;
}

template <class T>
void ContBlockFree(T* block) {
  if (!block) return;
  block->~T();
  MemFree(block);
}

// Sets the calling thread's container error code. The operation name says who
// failed; it is neither logged nor stored.
void LibError(std::string_view operation, std::int32_t code);
// The calling thread's container error code.
std::int32_t LibGetError();
// Callers clear it right before the call whose outcome they test.
void LibClearError();

// The sorts' pending ranges: blocks of 500 items instead of recursion.
struct WorkStackBlock;
struct WorkStack {
  std::int32_t count = 0;
  WorkStackBlock* top = nullptr;
};

// False (and nothing pushed) only when no block could be allocated.
bool WorkStackPush(WorkStack& stack, std::int32_t value);
std::int32_t WorkStackPop(WorkStack& stack);
std::int32_t WorkStackCount(const WorkStack& stack);
void WorkStackClear(WorkStack& stack);
void WorkStackFinal(WorkStack& stack);
// Number of blocks in use (tests).
std::int32_t WorkStackBlocks(const WorkStack& stack);

// Looks up a handle of family T and raises 155 for `op` when it is not a live
// handle of that family. Families sharing a magic pass each other's validate
// operation, but an operation only ever reads a block of its own layout.
template <class T>
T* ContCheck(ContHandle h, std::uint32_t magic, std::string_view op) {
  T* block = PLT_HandleGetT<T>(h, magic);
  if (!block) LibError(op, kContBadHandle);
  return block;
}

// A new zero-filled block of family T registered under `magic`, also handed
// back in `block`; 0 (158 for `op`, nothing kept, `block` nullptr) when
// memory or ids run out.
template <class T>
ContHandle ContNew(std::uint32_t magic, std::string_view op, T*& block) {
  block = ContBlockNew<T>();
  ContHandle h = block ? PLT_HandleAddT(magic, block) : 0;
  if (!h) {
    ContBlockFree(block);
    block = nullptr;
    LibError(op, kContNoMemory);
  }
  return h;
}

template <class T>
ContHandle ContNew(std::uint32_t magic, std::string_view op) {
  T* block;
  return ContNew(magic, op, block);
}

// Ends a live handle of family T and hands its block to the caller to
// release. A 0 handle is ignored; any other bad handle raises 155 for `op`.
template <class T>
T* ContDrop(ContHandle h, std::uint32_t magic, std::string_view op) {
  if (h == 0) return nullptr;
  T* block = PLT_HandleDropT<T>(h, magic);
  if (!block) LibError(op, kContBadHandle);
  return block;
}

// The Free operation of a family: as ContDrop, then `clear` releases what the
// block owns before the block goes. Always 0.
template <class T, class ClearFn>
ContHandle ContRelease(ContHandle h, std::uint32_t magic, std::string_view op, ClearFn clear) {
  if (T* block = ContDrop<T>(h, magic, op)) {
    clear(block);
    ContBlockFree(block);
  }
  return 0;
}

// The validate operation of a family: the magic for a live handle carrying
// it, else 0; never raises an error.
inline std::uint32_t ContValidate(ContHandle h, std::uint32_t magic) {
  return PLT_HandleMagic(h) == magic && magic != 0 ? magic : 0;
}
