/*
 * Small text helpers: trimming spaces, hex handle text, logging UTF-16 text as UTF-8, and number
 * text converted from the UTF-8 forms of SRV_Plain and SRV_SignBlank.
 */
#include "server/text_util.h"

#include <cstdio>

#include "foundation/log.h"
#include "json/encoding.h"
#include "server/http_io.h"

std::u16string_view INT_TrimBlanksW(std::u16string_view text) {
  // Only U+0020 is trimmed; empty or all-blank text gives an empty view.
  std::size_t b = text.find_first_not_of(u' ');
  if (b == std::u16string_view::npos) return {};
  std::size_t e = text.find_last_not_of(u' ');
  return text.substr(b, e - b + 1);
}

std::string INT_HexHandle(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "&H%X", value);
  return buf;
}

void INT_LogW(std::int32_t level, std::u16string_view text) { MCP_Log(level, INT_WstrToUtf8(text)); }

std::u16string INT_PlainNumberW(std::int64_t value) { return INT_Utf8ToWstr(SRV_Plain(value)); }

std::u16string INT_SignBlankNumberW(std::int64_t value) {
  return INT_Utf8ToWstr(SRV_SignBlank(value));
}
