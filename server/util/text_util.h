// Small text helpers of the request road: blanks of UTF-16 names, and
// numbers written the way log and answer texts show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/log.h"

// "&H" and upper-case hexadecimal digits without leading zeros.
std::string INT_HexHandle(std::uint32_t value);

// MCP_Log of a UTF-16 text, in the ANSI code page; not converted at all when
// the log level drops the line.
void INT_LogW(std::int32_t level, std::u16string_view text);
// Logs the line that `make` builds (a UTF-16 or a byte text), building it
// only when the log level lets it through: the one conditional log.
template <class Make>
void INT_LogIf(std::int32_t level, Make make) {
  if (MCP_GetLogLevel() < level) return;
  auto text = make();
  if constexpr (std::is_same_v<decltype(text), std::u16string>)
    INT_LogW(level, text);
  else
    MCP_Log(level, text);
}
// Whole numbers as log and answer texts show them: plain ("5", "-5"), and
// sign-blank, with a blank where a minus sign would stand (" 5", "-5").
std::string SRV_Plain(std::int64_t n);
std::string SRV_SignBlank(std::int64_t n);
// The same for UTF-16 texts.
std::u16string INT_PlainNumberW(std::int64_t value);
std::u16string INT_SignBlankNumberW(std::int64_t value);
