/*
 * Answers operator questions through a hook set by PLT_SetOperatorHook or, without one, on
 * /dev/tty, falling back to the unattended answer when the terminal cannot be opened. The hook is
 * copied under its mutex and called outside it, so a hook may replace the hook. A second mutex
 * keeps terminal questions one at a time.
 */
#include "platform/operator_prompt.h"

#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/fd_write_internal.h"

namespace {

std::mutex g_hook_mu;
PLT_OperatorHook g_hook;
// One question on the terminal at a time.
std::mutex g_tty_mu;

// Unattended answer: 0 for an OK-only message, Cancel when offered, otherwise No.
std::int32_t unattended(const PLT_Question& q) {
  if (q.ok_only) return 0;
  return q.offers_cancel ? PLT_kIdCancel : PLT_kIdNo;
}

// A message: shown, then one line (Enter) dismisses it.
std::int32_t tell_terminal(int fd, const PLT_Question& q) {
  std::string text = "\n[" + PLT_Utf16ToUtf8(q.caption) + "] " + PLT_Utf16ToUtf8(q.text) + "\n(press Enter) ";
  // A failed write returns 0, the same answer as a message that was never shown.
  if (PLT_FdWriteAll(fd, text) != 0) return 0;
  char c;
  ssize_t r;
  while ((r = read(fd, &c, 1)) == 1 && c != '\n') {
  }
  return PLT_kIdOk;
}

std::int32_t ask_terminal(const PLT_Question& q) {
  std::lock_guard<std::mutex> lk(g_tty_mu);
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return unattended(q);
  if (q.ok_only) {
    std::int32_t answer = tell_terminal(fd, q);
    close(fd);
    return answer;
  }
  std::string prompt = "\n[" + PLT_Utf16ToUtf8(q.caption) + "] " + PLT_Utf16ToUtf8(q.text) +
                       (q.offers_cancel ? "\n(y)es / (n)o / (c)ancel: " : "\n(y)es / (n)o: ");
  std::int32_t answer = unattended(q);
  // Up to five prompts: an unrecognised reply such as "maybe" asks again, and after five the
  // unattended answer stands.
  for (int tries = 0; tries < 5; ++tries) {
    if (PLT_FdWriteAll(fd, prompt) != 0) break;
    std::string line;
    char c;
    ssize_t r;
    while ((r = read(fd, &c, 1)) == 1 && c != '\n') line += c;
    if (r <= 0 && line.empty()) break;  // end of input: unattended answer
    // OR with 0x20 lowercases ASCII letters, so "Y" and "yes" both count as yes.
    char k = line.empty() ? '\0' : static_cast<char>(line[0] | 0x20);
    if (k == 'y') { answer = PLT_kIdYes; break; }
    if (k == 'n') { answer = PLT_kIdNo; break; }
    if (k == 'c' && q.offers_cancel) { answer = PLT_kIdCancel; break; }
  }
  close(fd);
  return answer;
}

}  // namespace

std::int32_t PLT_AskOperator(const PLT_Question& q) {
  PLT_OperatorHook hook;
  {
    std::lock_guard<std::mutex> lk(g_hook_mu);
    // The hook is copied so that it runs without g_hook_mu held.
    hook = g_hook;
  }
  if (hook) return hook(q);
  return ask_terminal(q);
}

void PLT_SetOperatorHook(PLT_OperatorHook hook) {
  std::lock_guard<std::mutex> lk(g_hook_mu);
  g_hook = std::move(hook);
}
