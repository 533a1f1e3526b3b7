// Composing the JSON library's error messages. Messages are byte texts in the
// ANSI code page (a key the code page cannot show becomes its default
// character); numbers come in two forms: plain ("7", "-1") and spaced, with
// one blank where a minus sign would stand (" 7", "-1").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A number written in the spaced form.
struct JsonSpaced {
  std::int64_t value;
};
inline JsonSpaced Sp(std::int64_t value) { return JsonSpaced{value}; }

class JsonMsg {
 public:
  JsonMsg& operator<<(std::string_view text) {
    text_ += text;
    return *this;
  }
  JsonMsg& operator<<(const char* text) { return *this << std::string_view(text); }
  JsonMsg& operator<<(std::u16string_view text);
  JsonMsg& operator<<(char16_t unit) { return *this << std::u16string_view(&unit, 1); }
  JsonMsg& operator<<(std::int64_t value);
  JsonMsg& operator<<(std::int32_t value) { return *this << static_cast<std::int64_t>(value); }
  JsonMsg& operator<<(std::uint32_t value) { return *this << static_cast<std::int64_t>(value); }
  JsonMsg& operator<<(JsonSpaced value);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Reports through W_JSON_SetError.
void JsonFail(std::string_view routine, const JsonMsg& message, std::int32_t code);
inline void JsonFail(std::string_view routine, std::string_view message, std::int32_t code) {
  JsonFail(routine, JsonMsg() << message, code);
}
// Sets the calling thread's error code and leaves its message text as it is.
void JsonSetErrorCodeOnly(std::int32_t code);
// Clears the calling thread's error state.
void JsonClearError();
// The calling thread's whole last error message, as ANSI bytes.
const std::string& JsonLastErrorAnsi();
// Makes `text` the calling thread's last output without copying it; `text`
// gets the old last output's buffer. The UTF-8 form is for a text whose
// UTF-16 form is its exact conversion (made only when asked for).
void JsonSetLastOutputSwap(std::u16string& text);
void JsonSetLastOutputUtf8Swap(std::string& text);
// Resets the calling thread's error state, last output and clipboard mode.
void JsonResetThreadState();
// The calling thread's last outputs go: each one's buffer is swapped into
// `wide` or `utf8` when it is the larger, and the rest is freed.
void JsonTakeLastOutputs(std::u16string& wide, std::string& utf8);
