// The memory store: the server's key/value memory in two tiers. TEMP entries
// live in the process (exact, case-sensitive keys) with an optional expiry
// and an owning process; PERMANENT entries are files, one per key, in the
// memory folder (Memory\ beside the program), holding the value's UTF-16LE
// code units without a byte-order mark. A read serves the TEMP entry first
// and falls back to the file, which it then keeps as a cached TEMP copy.
//
// Every routine may be called from any thread. Values are never logged:
// log lines name keys and lengths only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : std::int32_t { kMemTemp = 0, kMemPermanent = 1 };

// Bounds of the store, so that no client can grow it without end: a value
// of more UTF-16 units than kMemMaxValueUnits is refused, and so is a store
// that would take the TEMP tier (keys and values) past kMemMaxTempUnits or
// the memory folder past kMemMaxFolderBytes.
inline constexpr std::size_t kMemMaxValueUnits = 32u << 20;
inline constexpr std::size_t kMemMaxTempUnits = 128u << 20;
inline constexpr std::uint64_t kMemMaxFolderBytes = 256ull << 20;

// Creates and releases the TEMP tier (start-up and shut-down); while it does
// not exist, TEMP stores fail and reads use the files alone.
void MCP_MemoryPrepare();
void MCP_MemoryRelease();

// 1 stored, 0 failed. persistence kMemPermanent writes the file (ttl and
// owner ignored); anything else a TEMP entry, expiring ttl_seconds later
// (measured as elapsed time; 0 or less never), owned by owner_pid (0 none).
std::int32_t MCP_MemoryStore(std::u16string_view key, std::u16string_view value, std::int32_t persistence,
                             std::int32_t ttl_seconds = 0, std::int32_t owner_pid = 0);
// Why the calling thread's last MCP_MemoryStore was refused by a bound of
// the store (one sentence); "" when it was not.
std::u16string MCP_MemoryStoreRefusal();
// Whether MCP_MemoryStore refuses the key for the PERMANENT tier because its
// file would not be a plain name inside the memory folder ("..", "\", "/",
// a drive letter, control characters).
bool MCP_MemoryKeyUnsafeForFile(std::u16string_view key);

// The value as UTF-8; found 1 also for an empty value; from_temp 1 when the
// TEMP tier answered; tier "TEMPORARY", "PERMANENT" (a file or its cached
// copy) or "" when nothing was found.
std::string MCP_MemoryRecallEx(std::u16string_view key, std::int32_t& found, std::int32_t& from_temp,
                               std::string& tier);
// The value, "" when absent.
std::u16string MCP_MemoryRecall(std::u16string_view key);
// 1 when the key exists in either tier (an expired TEMP entry not yet removed
// counts), else 0.
std::int32_t X_AU(std::u16string_view key);
// Deletes the files of the memory folder whose names match the pattern by the
// file system's mask rules, and the TEMP entries it matches ("*", "?", "#"
// one digit, case ignored); the number deleted.
std::int32_t MCP_MemoryDeleteByPattern(std::u16string_view pattern);
// Deletes exactly this key from both tiers (its file is the sanitised key);
// the number deleted.
std::int32_t MCP_MemoryDeleteKey(std::u16string_view key);
// Names joined by CR LF: mode 0 TEMP keys, 1 file names, 2 both; an empty
// pattern lists all.
std::u16string MCP_MemoryListKeys(std::int32_t mode, std::u16string_view pattern);
// At start-up: removes the temporary files that PERMANENT stores cut short
// by the end of the process left in the memory folder (they are no keys and
// are never listed), logging each; the paths removed.
std::vector<std::u16string> MCP_MemoryRemoveInterruptedWrites();
// Removes expired TEMP entries and those whose owner process has ended.
void MemoryMaintenance();
