// Process heap: zero-filled blocks that remember their size, so a resize can
// zero the bytes it adds, as the system's heap calls do.
#pragma once

#include <cstddef>

// A zero-filled block of `bytes` bytes; nullptr for 0 bytes or when memory runs out.
void* PLT_HeapAlloc(std::size_t bytes);

// Resizes a block: content up to the smaller size stays, added bytes are zero.
// nullptr when memory runs out, and the old block is then still valid.
// A null block behaves as PLT_HeapAlloc.
void* PLT_HeapReAlloc(void* block, std::size_t bytes);

// Frees a block; nullptr is ignored.
void PLT_HeapFree(void* block);

// The size asked for when the block was allocated or last resized.
std::size_t PLT_HeapSize(const void* block);

// Bounds the allocator's arenas for the whole process; call before threads
// start. The allocator gives threads arenas of their own, and such an arena
// gives memory back to the system only after a large block is freed: with
// many client threads each one keeps its own slack for good.
void PLT_HeapLimitArenas(int arenas);

// Large blocks come from the heap itself instead of a fresh mapping each,
// and the heap keeps up to `keep` bytes of freed memory at its top, already
// backed: a call that reads tens of megabytes then reuses the pages the last
// one touched instead of faulting in new ones (on a loaded machine a first
// touch costs some 5 ms per megabyte, more than the work on it). Call before threads start; PLT_HeapTrim keeps the same amount. Without
// effect in a sanitizer build, whose allocator is its own.
void PLT_HeapKeepLargeBlocks(std::size_t keep);

// The heap's pages come as large pages where the system gives them, from
// now on and as the heap grows: a first touch of a page costs more than the
// work on it for a call that handles tens of megabytes, and a large page is
// one touch for 2 MiB. Call once, after PLT_HeapKeepLargeBlocks. A sanitizer
// build's allocator takes no memory from the heap, so it gains nothing.
void PLT_HeapUseLargePages();

// Advises heap grown since the last look (cheap when it has not grown).
// The program's operator new runs it for every large block; code that takes
// large blocks from std::malloc or std::realloc runs it before writing them.
void PLT_HeapAdviseGrowth();

// Gives the heap's free memory back to the system: pages of free blocks
// inside the heap and its free top beyond what PLT_HeapKeepLargeBlocks keeps,
// which the allocator otherwise keeps for good once a large call has grown
// it (in a sanitizer build, its own allocator's free memory and quarantine).
void PLT_HeapTrim();

// The process's resident memory in bytes (0 when it cannot be read).
std::size_t PLT_ResidentBytes();

// Asks the system to back `bytes` bytes at `block` (aligned to 2 MiB) with
// large pages where it can: a table walked end to end (the JSON node store's
// slots) then costs fewer address-translation misses. Only a hint: where the
// system declines, nothing changes.
void PLT_HeapAdviseLargePages(void* block, std::size_t bytes);

// Test seam: makes the calling thread's n-th next allocation or growth fail
// (1 = the very next one); 0 turns it off.
void PLT_HeapFailAfter(unsigned n);
