#include "platform/console.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

void write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere to report a broken output
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void PLT_ConsoleWrite(std::string_view bytes) { write_all(STDERR_FILENO, bytes); }

void PLT_StdoutWrite(std::string_view bytes) {
  // A reader that went away must not end the server: the write then fails
  // with EPIPE instead of raising SIGPIPE, and the signal it leaves pending
  // on this thread is taken before the mask comes back.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  write_all(STDOUT_FILENO, bytes);
  sigset_t pending;
  sigpending(&pending);
  if (sigismember(&pending, SIGPIPE) && !sigismember(&old, SIGPIPE)) {
    const timespec zero{0, 0};
    sigtimedwait(&pipe_only, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
