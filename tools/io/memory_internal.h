// Test seams of the memory store.
#pragma once

#include <cstdint>

// Replaces the elapsed-time clock (milliseconds) that TEMP expiry reads;
// null restores the tick counter.
void INT_MemorySetClock(std::uint64_t (*now_ms)());
