#include "json/clipboard.h"

#include "foundation/http_state.h"
#include "json/encoding.h"
#include "platform/clipboard.h"
#include "platform/clock.h"

namespace {

constexpr int kAttempts = 5;
constexpr std::uint32_t kRetryMs = 50;
// Another program holding the clipboard open: access denied.
constexpr std::uint32_t kErrorAccessDenied = 5;

// HTP_SetClipboard with its outcome: false only when every attempt failed.
bool set_clipboard(std::u16string_view text) {
  if (text.empty()) return true;
  std::uint32_t err = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    err = PLT_ClipboardSetText(text);
    if (err == 0) return true;
    PLT_SleepMs(kRetryMs);
  }
  HTP_SetLastError("HTP_SetClipboard", err ? err : kErrorAccessDenied, "CLIPBOARD SET TEXT failed after retries", "");
  return false;
}

}  // namespace

std::u16string INT_GetClipboardText() {
  // The buffer holds Unicode text only, so there is no ANSI form to convert.
  std::u16string text;
  PLT_ClipboardGetText(text);
  return text;
}

void HTP_SetClipboard(std::u16string_view text) { set_clipboard(text); }

std::int32_t INT_SetClipboardUtf8(std::string_view utf8) {
  std::u16string text = INT_Utf8ToWstr(utf8);
  if (!utf8.empty() && text.empty() && HTP_GetLastErrorCode() != 0) return 0;
  return set_clipboard(text) ? 1 : 0;
}
