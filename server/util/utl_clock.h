// Time and process tests of the tool handlers.
#pragma once

#include <cstdint>

// Local wall-clock time as 100-nanosecond intervals since 1 January 1601.
std::int64_t UTL_NowFileTime();
// Milliseconds since a 32-bit tick count (wraps absorbed).
std::int32_t UTL_TicksSince(std::uint32_t start);
// 1 while the process runs (exit code 259), else 0 with its exit code, or
// with 0 when no process of that id can be found.
std::int32_t UTL_IsProcessAlive(std::uint32_t pid, std::int32_t& exit_code);
