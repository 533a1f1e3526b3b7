#include "server/util/text_util.h"

#include <cstdio>

#include "foundation/log.h"
#include "foundation/number_text.h"
#include "json/encoding.h"

std::string INT_HexHandle(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "&H%X", value);
  return buf;
}

// The log takes ANSI text: a character outside the code page shows as "?",
// never as the bytes of another encoding. A line the log level drops is not
// converted at all.
void INT_LogW(std::int32_t level, std::u16string_view text) { MCP_LogLine(level) << text; }

MCP_LogLine& operator<<(MCP_LogLine& line, std::u16string_view text) {
  return line.On() ? line << INT_WstrToAnsi(text) : line;
}

std::string SRV_Plain(std::int64_t n) { return std::to_string(n); }
std::string SRV_SignBlank(std::int64_t n) { return X_SignBlankText(n); }

std::u16string INT_PlainNumberW(std::int64_t value) { return INT_Utf8ToWstr(SRV_Plain(value)); }

std::u16string INT_SignBlankNumberW(std::int64_t value) {
  return INT_Utf8ToWstr(SRV_SignBlank(value));
}
