/*
 * Blocks SIGINT and SIGTERM, then a detached thread takes them with sigwait and calls the handler
 * for each one, forever.
 */
#include "platform/term_signals.h"

#include <pthread.h>
#include <signal.h>

#include "platform/thread.h"

bool PLT_OnTerminateSignals(std::function<void(int)> handler) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // On failure, returns false before any thread starts.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
  return PLT_ThreadStartDetached(
      [set, handler = std::move(handler)] {
        for (;;) {
          int sig = 0;
          if (sigwait(&set, &sig) == 0) handler(sig);
        }
      },
      64 * 1024);
}
