#include "platform/console.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/fd_write.h"

// Nowhere to report a broken output, so a failed write is dropped.
void PLT_ConsoleWrite(std::string_view bytes) { PLT_FdWriteAll(STDERR_FILENO, bytes); }

void PLT_StdoutWrite(std::string_view bytes) {
  // A reader that went away must not end the server: the write then fails
  // with EPIPE instead of raising SIGPIPE, and the signal it leaves pending
  // on this thread is taken before the mask comes back.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  PLT_FdWriteAll(STDOUT_FILENO, bytes);
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
    const timespec zero{0, 0};
    sigtimedwait(&pipe_only, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
