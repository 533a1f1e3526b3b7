/*
 * Implements the shared loopback plumbing: a Listener accepts connections on its own thread and
 * runs the serve callback for each on a worker thread, tracking open sockets so Stop can wake and
 * join them all. Reader, Relay and the accept loop poll in 100 ms steps and check Stopping(),
 * which is how Stop ends connections waiting for data. SendAll, ConnectLoopback and ParseHead are
 * stateless helpers the stubs build on.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/support/stub_net_internal.h"

namespace http_stub::net {

// Binding to port 0 (the zeroed address) lets the kernel pick a free port, which getsockname then
// reads back into port_.
Listener::Listener(bool ipv6, Serve serve) : serve_(std::move(serve)) {
  fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin6_port);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  listen(fd_, 512);
  // Started last, once the socket and port_ are ready, because it runs AcceptLoop on this object
  // at once.
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

Listener::~Listener() { Stop(); }

// wait_for with a predicate returns true when stopping_ was set, so the result is false exactly
// when the listener stopped.
bool Listener::Sleep(int ms) {
  std::unique_lock<std::mutex> lock(m_);
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void Listener::AcceptLoop() {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, 100);
    // Checked right after every poll, so the loop ends within about 100 ms of Stop.
    if (stopping_) return;
    if (r <= 0) continue;
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++accepted_;
    // The second check under m_ closes a connection accepted while Stop runs, which Stop's
    // shutdown of open_ would otherwise miss.
    std::lock_guard<std::mutex> lock(m_);
    if (stopping_) {
      close(c);
      return;
    }
    // Joins finished workers now so the list does not grow with every connection.
    Reap(false);
    // Kept in open_ so Stop can shut the socket down and wake a worker waiting on it.
    open_.insert(c);
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, c, done] {
                          // Writes to a client that left fail with EPIPE.
                          sigset_t pipe;
                          sigemptyset(&pipe);
                          sigaddset(&pipe, SIGPIPE);
                          pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
                          serve_(c);
                          {
                            std::lock_guard<std::mutex> l(m_);
                            // Removed before close so Stop never shuts down a descriptor number
                            // the system has already handed out again.
                            open_.erase(c);
                          }
                          close(c);
                          *done = true;
                        }),
                        done});
  }
}

void Listener::Reap(bool all) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (all || *it->done) {
      if (it->thread.joinable()) it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Listener::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    // exchange makes a second Stop, such as the destructor's after an explicit call, return at
    // once.
    if (stopping_.exchange(true)) return;
    // shutdown makes the workers' pending reads return, so their loops end.
    for (int c : open_) shutdown(c, SHUT_RDWR);
  }
  cv_.notify_all();
  // The accept thread is joined before fd_ is closed so it never polls a closed descriptor.
  if (accept_thread_.joinable()) accept_thread_.join();
  close(fd_);
  std::list<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(m_);
    // Workers are joined outside m_, because each one takes m_ to leave open_ before it ends.
    workers.swap(workers_);
  }
  for (Worker& w : workers)
    if (w.thread.joinable()) w.thread.join();
}

// One recv of up to 64 KiB per call; false on stop, on a poll error other than EINTR, or when the
// peer closed or recv failed.
bool Reader::Fill() {
  char tmp[65536];
  for (;;) {
    if (l_.Stopping()) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }
}

bool Reader::Head(std::string& head) {
  for (;;) {
    std::size_t end = buf_.find("\r\n\r\n");
    if (end != std::string::npos) {
      head = buf_.substr(0, end + 4);
      buf_.erase(0, end + 4);
      return true;
    }
    // More than 1 MiB buffered without the end of the head gives false.
    if (buf_.size() > (1u << 20) || !Fill()) return false;
  }
}

bool Reader::Exactly(std::size_t n, std::string& out) {
  while (buf_.size() < n)
    if (!Fill()) return false;
  out.append(buf_, 0, n);
  buf_.erase(0, n);
  return true;
}

bool Reader::Line(std::string& line) {
  for (;;) {
    std::size_t end = buf_.find("\r\n");
    if (end != std::string::npos) {
      line = buf_.substr(0, end + 2);
      buf_.erase(0, end + 2);
      return true;
    }
    if (buf_.size() > (1u << 20) || !Fill()) return false;
  }
}

// Example: "5\r\nhello\r\n0\r\n\r\n" reads size 5, takes "hello\r\n" and appends "hello" to data,
// then size 0 and the empty trailer line, returning true with every byte in raw. strtoul stops at
// the first non-hex character, so "5;x" is size 5.
bool Reader::Chunked(std::string& data, std::string& raw) {
  for (;;) {
    std::string line;
    if (!Line(line)) return false;
    raw += line;
    std::size_t size = std::strtoul(line.c_str(), nullptr, 16);
    if (size == 0) {
      // Trailers up to the blank line.
      for (;;) {
        if (!Line(line)) return false;
        raw += line;
        if (line == "\r\n") return true;
      }
    }
    std::string chunk;
    if (!Exactly(size + 2, chunk)) return false;
    raw += chunk;
    data.append(chunk, 0, size);
  }
}

std::string Reader::TakeBuffered() {
  std::string out;
  out.swap(buf_);
  return out;
}

// MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE; partial sends loop until all
// bytes are out, and a send of 0 or an error gives false.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int ConnectLoopback(std::string_view host, std::uint16_t port) {
  // Drops the brackets of a bracketed IPv6 host, so "[::1]" becomes "::1".
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  int fd = -1;
  if (host == "::1") {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    a.sin6_port = htons(port);
    fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
  } else if (host == "127.0.0.1" || host == "localhost") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
  }
  if (fd >= 0) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// Example: "GET /a HTTP/1.1\r\nHost: x \r\n\r\n" gives method "GET", target "/a", version
// "HTTP/1.1" and header {"Host", "x"}; header lines stop at the first empty line, lines without a
// colon are skipped and only spaces are trimmed.
bool ParseHead(std::string_view head, Request& r) {
  std::size_t eol = head.find("\r\n");
  if (eol == std::string_view::npos) return false;
  std::string_view line = head.substr(0, eol);
  std::size_t a = line.find(' ');
  std::size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
  if (b == std::string_view::npos) return false;
  r.method = std::string(line.substr(0, a));
  r.target = std::string(line.substr(a + 1, b - a - 1));
  r.version = std::string(line.substr(b + 1));
  std::size_t i = eol + 2;
  while (i < head.size()) {
    std::size_t end = head.find("\r\n", i);
    if (end == std::string_view::npos || end == i) break;
    std::string_view field = head.substr(i, end - i);
    i = end + 2;
    std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = field.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    r.headers.push_back({std::string(field.substr(0, colon)), std::string(value)});
  }
  return true;
}

void Relay(int a, int b, const Listener& l) {
  char buf[65536];
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  for (;;) {
    if (l.Stopping()) return;
    int r = poll(p, 2, 100);
    if (r < 0 && errno != EINTR) return;
    if (r <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR count too, so a closed or failed side is read, yields 0 or an error
      // and ends the relay.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
      if (n <= 0) {
        // Half-closes the other socket so its peer sees end of stream; the relay then ends.
        shutdown(p[1 - i].fd, SHUT_WR);
        return;
      }
      if (!SendAll(p[1 - i].fd, std::string_view(buf, static_cast<std::size_t>(n)))) return;
    }
  }
}

}  // namespace http_stub::net
