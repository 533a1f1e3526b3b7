// A log line of the JSON library (plain numbers, flags as TRUE or FALSE),
// written when it goes out of scope; not even built when the configured log
// level would drop it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "foundation/number_text.h"

constexpr std::int32_t kJsonLogError = 1, kJsonLogDebug = 3, kJsonLogWarning = 4;

class JsonLogLine {
 public:
  explicit JsonLogLine(std::int32_t level) : on_(MCP_GetLogLevel() >= level), level_(level) {}
  ~JsonLogLine() {
    if (on_) MCP_Log(level_, s_);
  }
  JsonLogLine(const JsonLogLine&) = delete;
  JsonLogLine& operator=(const JsonLogLine&) = delete;

  JsonLogLine& operator<<(std::string_view t) {
    if (on_) s_ += t;
    return *this;
  }
  JsonLogLine& operator<<(const char* t) { return *this << std::string_view(t); }
  JsonLogLine& operator<<(std::int32_t v) {
    if (on_) s_ += std::to_string(v);
    return *this;
  }
  JsonLogLine& operator<<(bool flag) { return *this << std::string_view(flag ? "TRUE" : "FALSE"); }
  JsonLogLine& operator<<(JsonSpaced v) {
    if (on_) s_ += X_SignBlankText(v.value);
    return *this;
  }

 private:
  bool on_;
  std::int32_t level_;
  std::string s_;
};
