// Writes to a pipe or terminal whose reader went away must fail with EPIPE,
// never end the server through SIGPIPE. While one of these lives, SIGPIPE is
// blocked on the calling thread; a signal left pending meanwhile is taken
// before the old mask comes back.
#pragma once

#include <signal.h>
#include <time.h>

class PLT_SigpipeBlock {
 public:
  PLT_SigpipeBlock() {
    sigemptyset(&pipe_only_);
    sigaddset(&pipe_only_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only_, &old_);
  }
  ~PLT_SigpipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) {
      const timespec zero{0, 0};
      sigtimedwait(&pipe_only_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PLT_SigpipeBlock(const PLT_SigpipeBlock&) = delete;
  PLT_SigpipeBlock& operator=(const PLT_SigpipeBlock&) = delete;

 private:
  sigset_t pipe_only_, old_;
};
