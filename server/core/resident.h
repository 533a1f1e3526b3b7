// What the program keeps resident after a call. A large call (a body of
// millions of JSON values, an answer of a million items) grows the node
// store, the thread's buffers and the heap; what the program keeps of that
// for the next calls has a stated bound, and the rest goes back to the
// system before the call's connection closes, or, what a call frees without
// growing the process, once the calls pause.
#pragma once

#include <cstddef>
#include <cstdint>

// The most the program keeps resident beyond its idle figure and what it
// holds for clients (memory values, documents, sessions) after any call, at
// its connection's close when the call grew the process, else once the
// calls pause: the node store's kept slots (128 MiB) and
// freed-id list (8 MiB), the parser's slab pool (16 MiB), the serialization
// buffers threads keep (32 MiB in all), the heap's free top kept for the next
// large call (MCP_kHeapKeptBytes) and the heap's growth since its last trim
// (at most MCP_kTrimAfterGrowthBytes).
inline constexpr std::size_t MCP_kMaxRetainedBytes = std::size_t{264} << 20;
// Freed memory the heap keeps backed at its top, so the buffers of the next
// large call (a file of tens of megabytes read whole, its answer) reuse pages
// instead of faulting in new ones.
inline constexpr std::size_t MCP_kHeapKeptBytes = std::size_t{64} << 20;
// Growth of the resident memory since the last settling past which the heap
// gives its free memory back to the system.
inline constexpr std::size_t MCP_kTrimAfterGrowthBytes = std::size_t{16} << 20;
// How long no call may have ended before the timer trims the heap.
inline constexpr std::uint64_t MCP_kQuietBeforeTrimMs = 250;

// Run by a client thread once its answer has gone: the thread's JSON
// buffers shrink to what it may keep, the node store gives back the slot
// chunks beyond those it keeps, and when the process has grown by more than
// MCP_kTrimAfterGrowthBytes since it last settled, the heap gives its free
// memory back at once.
void MCP_SettleMemoryAfterCall();
// Run on the timer's upkeep: once calls have ended since the last trim and
// none has ended for MCP_kQuietBeforeTrimMs, the heap gives its free memory
// back (what a call freed without growing the process, such as a stored
// value deleted, goes back then), and the node store tries again what it had
// to give up while busy.
void MCP_SettleMemoryOnTimer();
