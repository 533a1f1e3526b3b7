// The JSON library's log lines: the foundation's conditional log line
// (plain numbers, flags as TRUE or FALSE) with the library's spaced numbers.
#pragma once

#include <cstdint>

#include "foundation/log_line.h"
#include "json/errors_internal.h"

constexpr std::int32_t kJsonLogError = 1, kJsonLogDebug = 3, kJsonLogWarning = 4;

using JsonLogLine = MCP_LogLine;

inline MCP_LogLine& operator<<(MCP_LogLine& line, JsonSpaced v) { return line << MCP_SignBlank{v.value}; }
inline MCP_LogLine& operator<<(MCP_LogLine&& line, JsonSpaced v) { return line << v; }
