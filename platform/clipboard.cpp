#include "platform/clipboard.h"

#include <mutex>
#include <optional>

namespace {

std::mutex g_lock;
std::optional<std::u16string> g_text;

thread_local unsigned t_fail_count = 0;
thread_local std::uint32_t t_fail_code = 0;

}  // namespace

std::uint32_t PLT_ClipboardSetText(std::u16string_view text) {
  if (t_fail_count > 0) {
    --t_fail_count;
    return t_fail_code;
  }
  std::u16string copy(text);
  std::lock_guard<std::mutex> hold(g_lock);
  g_text = std::move(copy);
  return 0;
}

bool PLT_ClipboardGetText(std::u16string& text) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_text) {
    text.clear();
    return false;
  }
  text = *g_text;
  return true;
}

void PLT_ClipboardEmpty() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_text.reset();
}

void PLT_ClipboardFailNext(unsigned n, std::uint32_t code) {
  t_fail_count = n;
  t_fail_code = code;
}
