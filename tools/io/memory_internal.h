// Test seams of the memory store.
#pragma once

#include <cstddef>
#include <cstdint>

// Replaces the elapsed-time clock (milliseconds) that TEMP expiry reads;
// null restores the tick counter.
void INT_MemorySetClock(std::uint64_t (*now_ms)());

// Replaces the store's bounds (kMemMaxValueUnits, kMemMaxTempUnits,
// kMemMaxFolderBytes); zeros restore them.
void INT_MemorySetBounds(std::size_t value_units, std::size_t temp_units, std::uint64_t folder_bytes);
