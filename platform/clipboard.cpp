/*
 * Holds the clipboard as two optional buffers under one mutex, text or a bitmap block, and setting
 * either clears the other, so at most one is held. Readers copy out under the same lock; an empty
 * optional means nothing of that kind is held. The set calls first use up the calling thread's
 * injected failures, which share no state between threads.
 */
#include "platform/clipboard.h"

#include <mutex>
#include <optional>

namespace {

std::mutex g_lock;
std::optional<std::u16string> g_text;
std::optional<std::string> g_dib;

// Thread-local, so a failure armed by one thread never makes another thread's set call fail.
thread_local unsigned t_fail_count = 0;
thread_local std::uint32_t t_fail_code = 0;

}  // namespace

std::uint32_t PLT_ClipboardSetText(std::u16string_view text) {
  if (t_fail_count > 0) {
    --t_fail_count;
    return t_fail_code;
  }
  // The copy is made before the lock is taken, so the allocation does not lengthen the time other
  // threads wait.
  std::u16string copy(text);
  std::lock_guard<std::mutex> hold(g_lock);
  g_text = std::move(copy);
  g_dib.reset();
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
  g_dib.reset();
}

std::uint32_t PLT_ClipboardSetDib(std::string_view dib) {
  if (t_fail_count > 0) {
    --t_fail_count;
    return t_fail_code;
  }
  std::string copy(dib);
  std::lock_guard<std::mutex> hold(g_lock);
  g_dib = std::move(copy);
  g_text.reset();
  return 0;
}

bool PLT_ClipboardGetDib(std::string& dib) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_dib) {
    dib.clear();
    return false;
  }
  dib = *g_dib;
  return true;
}

void PLT_ClipboardFailNext(unsigned n, std::uint32_t code) {
  t_fail_count = n;
  t_fail_code = code;
}
