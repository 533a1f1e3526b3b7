// The one conditional log line: built piece by piece and written through
// MCP_Log when it goes out of scope, its pieces not even appended when the
// configured log level would drop it. Layers above add pieces of their own
// kinds with free operator<< (UTF-16 texts in server/util/text_util.h, the
// JSON library's spaced numbers in json/log_line_internal.h).
//
//   MCP_LogLine(3) << "Opened " << path << ", " << count << " lines";
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "foundation/number_text.h"

// A whole number in the sign-blank form: a blank where a minus sign would
// stand (" 7", "-1").
struct MCP_SignBlank {
  std::int64_t value;
};

class MCP_LogLine {
 public:
  explicit MCP_LogLine(std::int32_t level) : on_(MCP_GetLogLevel() >= level), level_(level) {}
  ~MCP_LogLine() {
    if (on_) MCP_Log(level_, text_);
  }
  MCP_LogLine(const MCP_LogLine&) = delete;
  MCP_LogLine& operator=(const MCP_LogLine&) = delete;

  // False when the line will not be written: a piece that costs work to
  // make can be skipped.
  bool On() const { return on_; }

  // Bytes in the ANSI code page.
  MCP_LogLine& operator<<(std::string_view text) {
    if (on_) text_ += text;
    return *this;
  }
  MCP_LogLine& operator<<(const char* text) { return *this << std::string_view(text); }
  // Whole numbers in plain decimal ("7", "-1"); an unscoped enumerator as
  // its number.
  MCP_LogLine& operator<<(std::int32_t value) { return *this << static_cast<std::int64_t>(value); }
  template <std::integral N>
    requires(!std::same_as<N, bool> && !std::same_as<N, char>)
  MCP_LogLine& operator<<(N value) {
    if (on_) text_ += std::to_string(value);
    return *this;
  }
  MCP_LogLine& operator<<(MCP_SignBlank n) {
    if (on_) text_ += X_SignBlankText(n.value);
    return *this;
  }
  // Flags as TRUE or FALSE; only a real bool (a pointer does not become one).
  template <std::same_as<bool> B>
  MCP_LogLine& operator<<(B flag) {
    return *this << std::string_view(flag ? "TRUE" : "FALSE");
  }

 private:
  bool on_;
  std::int32_t level_;
  std::string text_;
};
