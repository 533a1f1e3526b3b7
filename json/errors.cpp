// The calling thread's JSON error state and last output. Every thread has its
// own: an error one thread reports is never seen by another.
#include "json/errors_internal.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "foundation/number_text.h"
#include "json/clipboard.h"
#include "json/encoding.h"
#include "json/json.h"
#include "json/paths_internal.h"
#include "platform/clock.h"

namespace {

struct ErrorState {
  std::int32_t code = 0;
  std::string message;  // the whole message, ANSI
  // The last output is kept in the form it was made in; the other form is
  // made when first asked for (most outputs are never asked for in both).
  std::u16string last_output;
  std::string last_output_utf8;
  bool utf16_ready = true;
  bool utf8_ready = true;
  std::uint8_t clipboard_mode = 0;
  // "[MM-DD-YYYY hh:mm:ss]" of the second it was made for, so that a burst of
  // reports asks the clock once.
  std::time_t stamp_second = -1;
  char stamp[24] = {};
};

thread_local ErrorState t_state;

const char* Stamp() {
  std::time_t now = std::time(nullptr);
  if (now != t_state.stamp_second) {
    PLT_LocalTime t = PLT_GetLocalTime();
    std::snprintf(t_state.stamp, sizeof t_state.stamp, "[%02d-%02d-%04d %02d:%02d:%02d]", t.month,
                  t.day, t.year, t.hour, t.minute, t.second);
    t_state.stamp_second = now;
  }
  return t_state.stamp;
}

}  // namespace

JsonMsg& JsonMsg::operator<<(std::u16string_view text) {
  text_ += INT_WstrToAnsi(text);
  return *this;
}

JsonMsg& JsonMsg::operator<<(std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  text_.append(buf, r.ptr);
  return *this;
}

JsonMsg& JsonMsg::operator<<(JsonSpaced value) {
  text_ += X_SignBlankText(value.value);
  return *this;
}

void W_JSON_SetError(std::string_view routine, std::string_view text, std::int32_t code) {
  ErrorState& s = t_state;
  s.code = code;
  if (code == 0) {
    s.message.clear();
    return;
  }
  s.message.clear();
  s.message += Stamp();
  s.message += " [JSON:";
  s.message += routine;
  s.message += "] Error (";
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, code);
  s.message.append(buf, r.ptr);
  s.message += "): ";
  s.message += text;
}

void JsonFail(std::string_view routine, const JsonMsg& message, std::int32_t code) {
  W_JSON_SetError(routine, message.Text(), code);
}

void JsonSetErrorCodeOnly(std::int32_t code) { t_state.code = code; }

void JsonClearError() {
  t_state.code = 0;
  t_state.message.clear();
}

std::int32_t W_JSON_GetLastError() { return t_state.code; }

const std::string& JsonLastErrorAnsi() { return t_state.message; }

std::u16string W_JSON_GetLastErrorMessage() { return INT_AnsiToWstr(t_state.message); }

void W_JSON_SetLastOutput(std::u16string_view text) {
  std::u16string copy(text);
  JsonSetLastOutputSwap(copy);
}

void JsonSetLastOutputSwap(std::u16string& text) {
  ErrorState& s = t_state;
  s.last_output.swap(text);
  s.utf16_ready = true;
  s.last_output_utf8.clear();
  s.utf8_ready = s.last_output.empty();
  if (s.clipboard_mode == 1 && !s.last_output.empty()) HTP_SetClipboard(s.last_output);
}

void JsonSetLastOutputUtf8Swap(std::string& text) {
  ErrorState& s = t_state;
  s.last_output_utf8.swap(text);
  s.utf8_ready = true;
  s.last_output.clear();
  s.utf16_ready = s.last_output_utf8.empty();
  if (s.clipboard_mode == 1 && !s.last_output_utf8.empty()) HTP_SetClipboard(W_JSON_GetLastOutput());
}

std::u16string W_JSON_GetLastOutput() {
  ErrorState& s = t_state;
  if (!s.utf16_ready) {
    s.last_output = INT_Utf8ToWstr(s.last_output_utf8);
    s.utf16_ready = true;
  }
  return s.last_output;
}

std::string W_JSON_GetLastOutputUtf8() {
  ErrorState& s = t_state;
  if (!s.utf8_ready) {
    s.last_output_utf8 = INT_WstrToUtf8(s.last_output);
    s.utf8_ready = true;
  }
  return s.last_output_utf8;
}

void W_JSON_SetClipboardMode(std::uint8_t mode) { t_state.clipboard_mode = mode ? 1 : 0; }
std::uint8_t W_JSON_GetClipboardMode() { return t_state.clipboard_mode; }

// Resets the calling thread's error state, last output and clipboard mode.
void JsonResetThreadState() {
  ErrorState& s = t_state;
  s.code = 0;
  s.message.clear();
  s.last_output.clear();
  s.last_output_utf8.clear();
  s.utf16_ready = true;
  s.utf8_ready = true;
  s.clipboard_mode = 0;
}

void JsonTakeLastOutputs(std::u16string& wide, std::string& utf8) {
  ErrorState& s = t_state;
  if (s.last_output.capacity() > wide.capacity()) wide.swap(s.last_output);
  if (s.last_output_utf8.capacity() > utf8.capacity()) utf8.swap(s.last_output_utf8);
  std::u16string().swap(s.last_output);
  std::string().swap(s.last_output_utf8);
  s.utf16_ready = true;
  s.utf8_ready = true;
}

void W_JSON_ResetThreadState() {
  JsonResetThreadState();
  JsonResetPathCache();
}
