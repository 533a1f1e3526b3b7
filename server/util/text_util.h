// Small text helpers of the request road: blanks of UTF-16 names, and
// numbers written the way log and answer texts show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/log_line.h"

// "&H" and upper-case hexadecimal digits without leading zeros.
std::string INT_HexHandle(std::uint32_t value);

// MCP_Log of a UTF-16 text, in the ANSI code page; not converted at all when
// the log level drops the line.
void INT_LogW(std::int32_t level, std::u16string_view text);
// UTF-16 pieces of a conditional log line (foundation/log_line.h), in the
// ANSI code page; not converted when the line will not be written.
MCP_LogLine& operator<<(MCP_LogLine& line, std::u16string_view text);
inline MCP_LogLine& operator<<(MCP_LogLine&& line, std::u16string_view text) { return line << text; }
// Whole numbers as log and answer texts show them: plain ("5", "-5"), and
// sign-blank, with a blank where a minus sign would stand (" 5", "-5").
std::string SRV_Plain(std::int64_t n);
std::string SRV_SignBlank(std::int64_t n);
// The same for UTF-16 texts.
std::u16string INT_PlainNumberW(std::int64_t value);
std::u16string INT_SignBlankNumberW(std::int64_t value);
