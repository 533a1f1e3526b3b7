#include "platform/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace {

struct Timer {
  std::uint32_t window;
  std::uint64_t id;
  std::uint32_t period;
  std::uint64_t due;
};

struct Watch {
  PLT_Socket sock;
  std::uint32_t window;
  std::uint32_t message;
};

}  // namespace

struct PLT_EventLoop::Impl {
  std::mutex mu;
  std::deque<PLT_Msg> queue;
  std::vector<Timer> timers;
  std::vector<Watch> watches;
  bool quit = false;
  std::int32_t quit_code = 0;
  int wake_fd = -1;
  // What Get polls, kept between calls (Get runs on the loop's own thread,
  // once per accept event).
  std::vector<pollfd> fds;
  std::vector<Watch> polled;

  // Both under mu.
  void DropTimer(std::uint32_t window, std::uint64_t id) {
    std::erase_if(timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  }
  void DropWatch(PLT_Socket s) {
    std::erase_if(watches, [&](const Watch& w) { return w.sock == s; });
  }

  void Wake() {
    if (wake_fd < 0) return;
    std::uint64_t one = 1;
    ssize_t r = write(wake_fd, &one, sizeof one);
    (void)r;
  }
};

PLT_EventLoop::PLT_EventLoop() : impl_(new Impl) { impl_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

PLT_EventLoop::~PLT_EventLoop() {
  if (impl_->wake_fd >= 0) close(impl_->wake_fd);
}

bool PLT_EventLoop::Post(std::uint32_t window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->queue.push_back({window, message, wparam, lparam});
  }
  impl_->Wake();
  return true;
}

void PLT_EventLoop::PostQuit(std::int32_t exit_code) {
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->quit = true;
    impl_->quit_code = exit_code;
  }
  impl_->Wake();
}

void PLT_EventLoop::SetTimer(std::uint32_t window, std::uint64_t id, std::uint32_t period_ms) {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->DropTimer(window, id);
  if (period_ms == 0) period_ms = 1;
  impl_->timers.push_back({window, id, period_ms, PLT_TickMs() + period_ms});
}

void PLT_EventLoop::KillTimer(std::uint32_t window, std::uint64_t id) {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->DropTimer(window, id);
}

void PLT_EventLoop::ForgetWindow(std::uint32_t window) {
  std::lock_guard<std::mutex> lk(impl_->mu);
  std::erase_if(impl_->timers, [&](const Timer& t) { return t.window == window; });
  std::erase_if(impl_->watches, [&](const Watch& w) { return w.window == window; });
}

void PLT_EventLoop::WatchSocket(PLT_Socket s, std::uint32_t window, std::uint32_t message) {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->DropWatch(s);
  impl_->watches.push_back({s, window, message});
}

void PLT_EventLoop::UnwatchSocket(PLT_Socket s) {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->DropWatch(s);
}

bool PLT_EventLoop::Get(PLT_Msg& out) {
  for (;;) {
    std::vector<pollfd>& fds = impl_->fds;
    std::vector<Watch>& watches = impl_->polled;
    fds.clear();
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lk(impl_->mu);
      if (!impl_->queue.empty()) {
        out = impl_->queue.front();
        impl_->queue.pop_front();
        return true;
      }
      if (impl_->quit) {
        impl_->quit = false;
        out = {0, PLT_WM_QUIT, static_cast<std::uint64_t>(impl_->quit_code), 0};
        return false;
      }
      std::uint64_t now = PLT_TickMs();
      for (Timer& t : impl_->timers) {
        if (t.due <= now) {
          // One WM_TIMER per due timer, however many periods were missed.
          t.due = now + t.period;
          out = {t.window, PLT_WM_TIMER, t.id, 0};
          return true;
        }
        std::uint64_t left = t.due - now;
        if (timeout < 0 || left < static_cast<std::uint64_t>(timeout)) timeout = static_cast<int>(left);
      }
      watches = impl_->watches;
    }
    fds.push_back({impl_->wake_fd, POLLIN, 0});
    for (const Watch& w : watches) fds.push_back({w.sock, POLLIN, 0});
    int rc = poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) return false;
    if (rc <= 0) continue;
    if (fds[0].revents) {
      std::uint64_t drained;
      while (read(impl_->wake_fd, &drained, sizeof drained) > 0) {
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) {
        const Watch& w = watches[i - 1];
        out = {w.window, w.message, static_cast<std::uint64_t>(w.sock), PLT_kFdAccept};
        return true;
      }
    }
  }
}
