/*
 * Runs a poll-based message loop. Posts, the quit request, timers and socket watches live in Impl
 * under one mutex. Get takes them in a fixed order: queued messages, then the quit, then due
 * timers, then socket readiness. An eventfd wakes a Get that is blocked in poll whenever another
 * thread changes what it should see. Windows are bound to loops in a global map, so the free
 * functions can reach a window's loop by its number.
 */
#include "platform/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"

namespace {

// due is an absolute PLT_TickMs time in milliseconds, and period is the step added each time the
// timer fires.
struct Timer {
  std::uint32_t window;
  std::uint64_t id;
  std::uint32_t period;
  std::uint64_t due;
};

// A mask of 0 is a level-triggered accept watch. Otherwise mask holds the requested events and
// armed the subset still to report. serial tells apart successive watches on the same descriptor.
struct Watch {
  PLT_Socket sock;
  std::uint32_t window;
  std::uint32_t message;
  std::uint64_t tag = 0;
  std::uint32_t mask = 0;  // 0: the accept watch of WatchSocket
  std::uint32_t armed = 0;
  bool listening = false;
  std::uint64_t serial = 0;
};

// Which loop delivers a window's messages.
std::mutex g_bind_mu;
// Guarded by g_bind_mu. The free functions call into a loop while holding it, and the destructor
// takes it first, so a loop cannot be torn down in the middle of such a call.
std::unordered_map<std::uint32_t, PLT_EventLoop*> g_bound;

// The poll events a masked watch waits for; 0 when it waits for nothing.
short masked_events(const Watch& w) {
  // Read and accept both wait on POLLIN. Example: armed = read | write gives POLLIN | POLLOUT.
  short ev = 0;
  if (w.armed & (PLT_kFdRead | PLT_kFdAccept)) ev |= POLLIN;
  if (w.armed & PLT_kFdClose) ev |= POLLRDHUP;
  if (w.armed & PLT_kFdWrite) ev |= POLLOUT;
  return ev;
}

// The event a masked watch reports for what poll found (0 for none), with
// its error number; the watch's armed events change as it is reported.
std::int64_t masked_event(Watch& w, short rev) {
  // A listening socket reports only accepts, and other poll flags on it are ignored.
  if (w.listening) {
    if ((rev & POLLIN) && (w.armed & PLT_kFdAccept)) {
      w.armed &= ~static_cast<std::uint32_t>(PLT_kFdAccept);
      return PLT_kFdAccept;
    }
    return 0;
  }
  bool data = false, closed = (rev & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
  if (rev & POLLIN) {
    char c;
    // POLLIN fires both for data and for an orderly shutdown. Peeking one byte without consuming
    // it tells the two apart, because 0 bytes means the peer closed.
    ssize_t r = recv(w.sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    data = r > 0;
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) closed = true;
  }
  // Data is reported before a close, so the pending bytes can be read first. The close is seen
  // again on a later poll.
  if (data && (w.armed & PLT_kFdRead)) {
    w.armed &= ~static_cast<std::uint32_t>(PLT_kFdRead);
    return PLT_kFdRead;
  }
  if (closed) {
    const bool tell = w.armed & PLT_kFdClose;
    // Clearing armed keeps the watch out of poll from now on, even when the close is not reported.
    w.armed = 0;  // nothing follows a close
    if (!tell) return 0;
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(w.sock, SOL_SOCKET, SO_ERROR, &err, &len);
    // The error is shifted 16 bits up, so the low 16 bits still hold the event code.
    return PLT_kFdClose | (static_cast<std::int64_t>(PLT_WsaFromErrno(err)) << 16);
  }
  if ((rev & POLLOUT) && (w.armed & PLT_kFdWrite)) {
    w.armed &= ~static_cast<std::uint32_t>(PLT_kFdWrite);
    return PLT_kFdWrite;
  }
  return 0;
}

}  // namespace

// mu guards queue, timers, watches, the quit fields and next_serial. fds and polled are touched
// only by Get's thread and are reused so that each pass needs no new allocation.
struct PLT_EventLoop::Impl {
  std::mutex mu;
  std::deque<PLT_Msg> queue;
  std::vector<Timer> timers;
  std::vector<Watch> watches;
  bool quit = false;
  std::uint64_t next_serial = 0;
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
  Watch* FindWatch(PLT_Socket s) {
    for (Watch& w : watches)
      if (w.sock == s) return &w;
    return nullptr;
  }

  // A write adds to the eventfd counter, and any nonzero count makes poll return. A failed write
  // is ignored, since it fails only when the counter is already full and so already wakes poll.
  void Wake() {
    if (wake_fd < 0) return;
    std::uint64_t one = 1;
    ssize_t r = write(wake_fd, &one, sizeof one);
    (void)r;
  }
};

PLT_EventLoop::PLT_EventLoop() : impl_(new Impl) { impl_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

// Bindings are dropped first, so the free functions can no longer find this loop.
PLT_EventLoop::~PLT_EventLoop() {
  {
    std::lock_guard<std::mutex> lk(g_bind_mu);
    std::erase_if(g_bound, [&](const auto& b) { return b.second == this; });
  }
  if (impl_->wake_fd >= 0) close(impl_->wake_fd);
}

// The wake comes after the lock is released, so the woken Get does not block on mu at once.
bool PLT_EventLoop::Post(std::uint32_t window, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->queue.push_back({window, message, wparam, lparam});
  }
  impl_->Wake();
  return true;
}

// The quit is a flag, not a queued message. Get drains the queue before it looks at the flag, so
// WM_QUIT comes after every queued message, including ones posted after this call.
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
  // A period of 0 becomes 1 ms, so the timer still advances instead of being due on every pass.
  if (period_ms == 0) period_ms = 1;
  impl_->timers.push_back({window, id, period_ms, PLT_TickMs() + period_ms});
}

void PLT_EventLoop::KillTimer(std::uint32_t window, std::uint64_t id) {
  std::lock_guard<std::mutex> lk(impl_->mu);
  impl_->DropTimer(window, id);
}

// The binding is removed only when it points to this loop, so a window rebound to another loop
// keeps that binding.
void PLT_EventLoop::ForgetWindow(std::uint32_t window) {
  {
    std::lock_guard<std::mutex> lk(g_bind_mu);
    auto it = g_bound.find(window);
    if (it != g_bound.end() && it->second == this) g_bound.erase(it);
  }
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

void PLT_EventLoop::WatchSocketEvents(PLT_Socket s, std::uint32_t window, std::uint32_t message, std::uint64_t tag,
                                      std::uint32_t mask) {
  // Read outside the lock. If getsockopt fails, listening stays 0 and the socket is treated as
  // connected.
  int listening = 0;
  socklen_t len = sizeof listening;
  getsockopt(s, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len);
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    impl_->DropWatch(s);
    if (mask != 0) {
      // armed starts as the whole mask. The fresh serial makes Get drop results that a poll still
      // running gathered for an earlier watch on this descriptor.
      Watch w{s, window, message, tag, mask, mask, listening != 0, ++impl_->next_serial};
      impl_->watches.push_back(w);
    }
  }
  // The wake makes a blocked poll rebuild its descriptor set with the new watch.
  impl_->Wake();
}

void PLT_EventLoop::RearmSocket(PLT_Socket s, std::uint32_t events) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    Watch* w = impl_->FindWatch(s);
    // A close ends the watch's events for good.
    if (w && w->mask != 0 && (w->armed != 0 || !(w->mask & PLT_kFdClose))) {
      std::uint32_t armed = w->armed | (events & w->mask);
      changed = armed != w->armed;
      w->armed = armed;
    }
  }
  if (changed) impl_->Wake();
}

// Rebinding a window moves it to this loop and replaces any earlier binding.
void PLT_EventLoop::BindWindow(std::uint32_t window) {
  std::lock_guard<std::mutex> lk(g_bind_mu);
  g_bound[window] = this;
}

bool PLT_WatchWindowSocket(std::uint32_t window, PLT_Socket s, std::uint32_t message, std::uint64_t tag,
                           std::uint32_t mask) {
  std::lock_guard<std::mutex> lk(g_bind_mu);  // keeps the loop alive meanwhile
  auto it = g_bound.find(window);
  if (it == g_bound.end()) return false;
  it->second->WatchSocketEvents(s, window, message, tag, mask);
  return true;
}

// Does nothing for a window that no loop delivers.
void PLT_RearmWindowSocket(std::uint32_t window, PLT_Socket s, std::uint32_t events) {
  std::lock_guard<std::mutex> lk(g_bind_mu);
  auto it = g_bound.find(window);
  if (it != g_bound.end()) it->second->RearmSocket(s, events);
}

void PLT_UnwatchWindowSocket(std::uint32_t window, PLT_Socket s) {
  std::lock_guard<std::mutex> lk(g_bind_mu);
  auto it = g_bound.find(window);
  if (it != g_bound.end()) it->second->UnwatchSocket(s);
}

// The poll set is rebuilt on every pass from a snapshot taken under mu, and poll itself runs
// without the lock.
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
        // The flag is reset so the loop can run again after a quit.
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
        // timeout becomes the shortest time left, and -1 (wait without end) when there are no
        // timers. Example: timers 30 ms and 10 ms away give 10. Only the first due timer fires per
        // call, and the others come on later calls.
        std::uint64_t left = t.due - now;
        if (timeout < 0 || left < static_cast<std::uint64_t>(timeout)) timeout = static_cast<int>(left);
      }
      watches.clear();
      // Masked watches with nothing armed are left out, while accept watches are always polled.
      for (const Watch& w : impl_->watches)
        if (w.mask == 0 || masked_events(w) != 0) watches.push_back(w);
    }
    // The wake descriptor sits at index 0, so fds[i] pairs with watches[i - 1].
    fds.push_back({impl_->wake_fd, POLLIN, 0});
    for (const Watch& w : watches) fds.push_back({w.sock, w.mask == 0 ? short(POLLIN) : masked_events(w), 0});
    int rc = poll(fds.data(), fds.size(), timeout);
    // A poll failure other than EINTR ends Get with false and leaves out as it was.
    if (rc < 0 && errno != EINTR) return false;
    // A timeout or a signal goes round again so that due timers fire.
    if (rc <= 0) continue;
    if (fds[0].revents) {
      std::uint64_t drained;
      // The eventfd is nonblocking: the first read resets its count, and the next read fails,
      // which ends the loop.
      while (read(impl_->wake_fd, &drained, sizeof drained) > 0) {
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const Watch& polled = watches[i - 1];
      if (polled.mask == 0) {
        // Accept watches are never disarmed, so the message comes again on each Get while a
        // connection waits.
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) {
          out = {polled.window, polled.message, static_cast<std::uint64_t>(polled.sock), PLT_kFdAccept};
          return true;
        }
        continue;
      }
      // The watch may have changed or ended while poll ran (its descriptor
      // may even belong to another socket by now): only the same watch counts.
      std::lock_guard<std::mutex> lk(impl_->mu);
      Watch* w = impl_->FindWatch(polled.sock);
      if (!w || w->serial != polled.serial) continue;
      // The first ready watch wins. Other ready descriptors are seen again by the next poll.
      if (std::int64_t ev = masked_event(*w, fds[i].revents)) {
        out = {w->window, w->message, w->tag, ev};
        return true;
      }
    }
  }
}
