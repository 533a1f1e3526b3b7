/*
 * Wraps POSIX TCP sockets behind Windows socket error numbers, translating each errno through
 * kWsaMap or by an offset of 10000. Sockets are non-blocking once set up; receive and send retry
 * on EINTR and, when the socket is not ready, wait with poll. Sending gathers several buffers into
 * one sendmsg call and resumes where a short write stopped.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"

namespace {

struct WsaMap {
  int err;
  std::int32_t wsa;
};

// Several errno values share one entry, e.g. EMFILE and ENFILE, EPIPE and ECONNRESET, ENOBUFS and
// ENOMEM; values not listed get 10000 + errno in PLT_WsaFromErrno.
constexpr WsaMap kWsaMap[] = {
    {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},       {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},       {ENFILE, 10024},       {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},     {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},     {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
    {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},     {ENETUNREACH, 10051},  {ENETRESET, 10052},    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},        {ENOBUFS, 10055},      {ENOMEM, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},     {ESHUTDOWN, 10058},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},        {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

std::int32_t last_wsa() { return PLT_WsaFromErrno(errno); }

// 0 when the socket is ready for `events` within the time-out.
std::int32_t wait_ready(PLT_Socket s, short events, std::int64_t timeout_ms) {
  // The deadline is fixed once, so waits cut short by signals do not extend it; a negative
  // time-out means no waiting.
  std::uint64_t deadline = PLT_TickMs() + static_cast<std::uint64_t>(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    std::int64_t left = static_cast<std::int64_t>(deadline) - static_cast<std::int64_t>(PLT_TickMs());
    if (left < 0) left = 0;
    pollfd p{s, events, 0};
    // poll takes an int time-out, so the wait is clamped to its largest value.
    int rc = poll(&p, 1, static_cast<int>(left > 0x7fffffff ? 0x7fffffff : left));
    if (rc > 0) return 0;  // errors and hang-ups surface in the call that follows
    if (rc == 0) return PLT_kWsaTimedOut;
    if (errno != EINTR) return last_wsa();
  }
}

// A non-blocking TCP socket listening on, or connected to, host:port (host
// in host byte order). 0 or a Windows socket error number.
std::int32_t open_tcp(std::uint32_t host, std::uint16_t port, bool listening, PLT_Socket& out) {
  out = PLT_kNoSocket;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return last_wsa();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(host);
  const auto* addr = reinterpret_cast<const sockaddr*>(&a);
  bool ok;
  if (listening) {
    int one = 1;
    // Lets a restarted server take its port again while old connections
    // linger, but not while another socket listens on it.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ok = bind(s, addr, sizeof a) == 0 && listen(s, SOMAXCONN) == 0;
  } else {
    // The connect runs while the socket still blocks; the non-blocking flag is set only once it is
    // connected.
    ok = connect(s, addr, sizeof a) == 0;
  }
  if (!ok) {
    // errno is taken before close can change it.
    std::int32_t e = last_wsa();
    close(s);
    return e;
  }
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  out = s;
  return 0;
}

}  // namespace

std::int32_t PLT_WsaFromErrno(int err) {
  if (err == 0) return 0;
  for (const WsaMap& m : kWsaMap)
    if (m.err == err) return m.wsa;
  return 10000 + err;
}

std::int32_t PLT_SockListen(bool loopback_only, std::uint16_t port, PLT_Socket& out) {
  return open_tcp(loopback_only ? INADDR_LOOPBACK : INADDR_ANY, port, true, out);
}

std::uint16_t PLT_SockLocalPort(PLT_Socket s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  // After listening on port 0 this gives the port the system chose; 0 when the name cannot be
  // read.
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

std::int32_t PLT_SockAccept(PLT_Socket listener, PLT_Socket& out) {
  out = PLT_kNoSocket;
  for (;;) {
    // The new socket is non-blocking and close-on-exec from the start; an empty queue on a
    // non-blocking listener answers the would-block error 10035.
    int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c >= 0) {
      int one = 1;
      // Turns off Nagle delays for small writes; a failure here is ignored.
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      out = c;
      return 0;
    }
    if (errno != EINTR) return last_wsa();
  }
}

std::int32_t PLT_SockConnectLoopback(std::uint16_t port, PLT_Socket& out) {
  return open_tcp(INADDR_LOOPBACK, port, false, out);
}

std::int32_t PLT_SockRecv(PLT_Socket s, char* buf, std::size_t n, std::int64_t timeout_ms, std::size_t& got) {
  got = 0;
  // A zero-size read answers at once; otherwise got 0 with result 0 means the peer closed its
  // side. The deadline spans every wait of the call.
  if (n == 0) return 0;
  std::uint64_t deadline = PLT_TickMs() + static_cast<std::uint64_t>(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    ssize_t r = recv(s, buf, n, 0);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return last_wsa();
    std::int64_t left = static_cast<std::int64_t>(deadline) - static_cast<std::int64_t>(PLT_TickMs());
    if (left <= 0) return PLT_kWsaTimedOut;
    if (std::int32_t e = wait_ready(s, POLLIN, left)) return e;
  }
}

std::int32_t PLT_SockSend(PLT_Socket s, const char* data, std::size_t n, std::int64_t timeout_ms) {
  std::size_t sent = 0;
  const std::string_view part(data, n);
  return PLT_SockSendParts(s, {&part, 1}, timeout_ms, sent);
}

std::int32_t PLT_SockSendParts(PLT_Socket s, std::span<const std::string_view> parts, std::int64_t timeout_ms,
                               std::size_t& sent) {
  sent = 0;
  // More parts than PLT_kSockMaxParts would not fit iov, so they answer the EINVAL mapping.
  if (parts.size() > PLT_kSockMaxParts) return PLT_WsaFromErrno(EINVAL);
  std::size_t total = 0;
  for (std::string_view p : parts) total += p.size();
  while (sent < total) {
    // What is left: the part where the last call stopped, from that byte on,
    // and every part after it.
    iovec iov[PLT_kSockMaxParts];
    int count = 0;
    // e.g. parts of 3 and 5 bytes with sent = 4: the first ends at 3 and is skipped, the second
    // starts at 3, so from = 1 and its last 4 bytes go.
    std::size_t offset = 0;
    for (std::string_view p : parts) {
      const std::size_t end = offset + p.size();
      if (end > sent && !p.empty()) {
        const std::size_t from = sent > offset ? sent - offset : 0;
        iov[count++] = {const_cast<char*>(p.data() + from), p.size() - from};
      }
      offset = end;
    }
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
    ssize_t r = sendmsg(s, &msg, MSG_NOSIGNAL);
    if (r > 0) {
      sent += static_cast<std::size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return last_wsa();
    // Each wait gets the whole time-out anew, so the limit is per stall, not for the call; on an
    // error, sent tells the caller how far it got.
    if (std::int32_t e = wait_ready(s, POLLOUT, timeout_ms)) return e;
  }
  return 0;
}

void PLT_SockShutdown(PLT_Socket s) {
  if (s >= 0) shutdown(s, SHUT_RDWR);
}

void PLT_SockShutdownSend(PLT_Socket s) {
  if (s >= 0) shutdown(s, SHUT_WR);
}

// As with the shutdowns, a negative handle is ignored.
void PLT_SockClose(PLT_Socket s) {
  if (s >= 0) close(s);
}
