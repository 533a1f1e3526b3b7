/*
 * Presents POSIX sockets and the system resolver through a Windows-style interface. A PLT_NetAddr
 * record holds the native sockaddr bytes with only its family field rewritten to Windows
 * numbering; to_record and to_native convert in each direction. Each call returns 0 or a Windows
 * error code, and fail also stores a nonzero code per thread for PLT_NetLastError. Name lookups
 * first go to an optional resolver seam, which may answer a call itself or return -1 to pass it on
 * to getaddrinfo or getnameinfo. Calls that a signal can interrupt are retried on EINTR, and
 * PLT_NetPoll keeps its deadline across such retries.
 */
#include "platform/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/socket.h"

namespace {

// Separate from PLT_GetLastError's code: only this file's calls set it.
thread_local std::int32_t t_last_error = 0;

std::mutex g_seam_mu;
// Guarded by g_seam_mu; readers copy the function they need under the lock.
PLT_NetResolverSeam g_seam;

// Records and answers a failure (0 passes through).
std::int32_t fail(std::int32_t code) {
  // A success leaves the thread's previous error in place and does not clear it.
  if (code != 0) t_last_error = code;
  return code;
}

std::int32_t fail_errno() { return fail(PLT_WsaFromErrno(errno)); }

// Resolver failures as the Windows resolver reports them.
std::int32_t wsa_from_gai(int rc) {
  switch (rc) {
    case EAI_NONAME: return PLT_kWsaHostNotFound;
    case EAI_AGAIN: return PLT_kWsaTryAgain;
    case EAI_FAIL: return PLT_kWsaNoRecovery;
#ifdef EAI_NODATA
    case EAI_NODATA: return PLT_kWsaNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return PLT_kWsaNoData;
#endif
    case EAI_FAMILY: return 10047;
    case EAI_SOCKTYPE: return 10044;
    case EAI_SERVICE: return 10109;
    case EAI_BADFLAGS: return PLT_kWsaInvalid;
    case EAI_MEMORY: return 8;
    // EAI_SYSTEM carries its real cause in errno, so the code comes from there.
    case EAI_SYSTEM: return PLT_WsaFromErrno(errno);
    default: return PLT_kWsaNoRecovery;
  }
}

int native_family(std::int32_t family) {
  switch (family) {
    case PLT_kNetAfInet: return AF_INET;
    case PLT_kNetAfInet6: return AF_INET6;
    case PLT_kNetAfUnspec: return AF_UNSPEC;
    default: return -1;
  }
}

std::int32_t windows_family(int family) {
  // Families other than the two IP families pass through unchanged.
  return family == AF_INET ? PLT_kNetAfInet : family == AF_INET6 ? PLT_kNetAfInet6 : family;
}

// memcpy allows an unaligned read; the value stays in host byte order, as sa_family is.
std::uint16_t read16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void write16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// A native address into the Windows record: the same bytes, the family
// field rewritten.
void to_record(const sockaddr* sa, socklen_t len, PLT_NetAddr& out) {
  out = PLT_NetAddr{};
  // Addresses longer than the record are cut to fit, and len records what was kept.
  std::size_t n = len > sizeof out.bytes ? sizeof out.bytes : len;
  std::memcpy(out.bytes, sa, n);
  out.len = static_cast<std::int32_t>(n);
  // Only the first two bytes change; the port and the address bytes keep network order.
  if (n >= 2) write16(out.bytes, static_cast<std::uint16_t>(windows_family(sa->sa_family)));
}

// The Windows record as a native address; false for another family or a
// record too short for its family.
bool to_native(const PLT_NetAddr& a, sockaddr_storage& ss, socklen_t& len) {
  std::memset(&ss, 0, sizeof ss);
  if (a.len < 2) return false;
  std::int32_t family = read16(a.bytes);
  // The record must hold the whole native structure of its family, such as sizeof(sockaddr_in)
  // bytes for IPv4.
  std::size_t need = family == PLT_kNetAfInet ? sizeof(sockaddr_in) : family == PLT_kNetAfInet6 ? sizeof(sockaddr_in6) : 0;
  if (need == 0 || static_cast<std::size_t>(a.len) < need) return false;
  std::memcpy(&ss, a.bytes, need);
  // The first two bytes were copied with the Windows family, so they are set back to the native
  // value here.
  ss.ss_family = static_cast<sa_family_t>(native_family(family));
  len = static_cast<socklen_t>(need);
  return true;
}

// Whether a service text is a number the system's resolver would take and
// keep only the low 16 bits of (it reads one with strtoul): a port past
// 65535 (or below 0) would become another port.
bool port_out_of_range(const std::string& service) {
  if (service.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Examples: "70000" exceeds 65535 and is refused. "-1" parses, because strtoul accepts a sign,
  // and is caught by the '-' test. "80x" is no number, so it is left to the resolver.
  const unsigned long value = std::strtoul(service.c_str(), &end, 10);
  if (end == service.c_str() || *end != '\0') return false;
  return errno == ERANGE || value > 65535 || service.find('-') != std::string::npos;
}

std::int32_t system_resolve(std::optional<std::string_view> host, std::optional<std::string_view> service,
                            const PLT_NetHints& hints, std::vector<PLT_NetAddrInfo>& out) {
  addrinfo h{};
  int fam = native_family(hints.family);
  if (fam < 0) return 10047;
  h.ai_family = fam;
  h.ai_socktype = hints.socktype;
  h.ai_protocol = hints.protocol;
  if (hints.flags & PLT_kNetAiPassive) h.ai_flags |= AI_PASSIVE;
  if (hints.flags & PLT_kNetAiNumericHost) h.ai_flags |= AI_NUMERICHOST;
  if (hints.flags & PLT_kNetAiNumericServ) h.ai_flags |= AI_NUMERICSERV;
  // The copies give the resolver NUL-terminated strings; an absent host or service is passed on as
  // nullptr, not as an empty string.
  std::string host_text = host ? std::string(*host) : std::string();
  std::string service_text = service ? std::string(*service) : std::string();
  // Checked before getaddrinfo, so an out-of-range port never becomes another port.
  if (port_out_of_range(service_text)) return 10109;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host ? host_text.c_str() : nullptr, service ? service_text.c_str() : nullptr, &h, &list);
  if (rc != 0) return wsa_from_gai(rc);
  for (addrinfo* p = list; p; p = p->ai_next) {
    PLT_NetAddrInfo info;
    info.family = windows_family(p->ai_family);
    info.socktype = p->ai_socktype;
    info.protocol = p->ai_protocol;
    to_record(p->ai_addr, p->ai_addrlen, info.addr);
    out.push_back(info);
  }
  // Every entry has been copied into out, so the native list is freed here on the success path.
  freeaddrinfo(list);
  return 0;
}

// Socket options as level and name.
bool option_of(PLT_NetOpt opt, int& level, int& name) {
  switch (opt) {
    case PLT_NetOpt::ReuseAddr: level = SOL_SOCKET, name = SO_REUSEADDR; return true;
    case PLT_NetOpt::RcvBuf: level = SOL_SOCKET, name = SO_RCVBUF; return true;
    case PLT_NetOpt::SndBuf: level = SOL_SOCKET, name = SO_SNDBUF; return true;
    case PLT_NetOpt::SndTimeo: level = SOL_SOCKET, name = SO_SNDTIMEO; return true;
    case PLT_NetOpt::RcvTimeo: level = SOL_SOCKET, name = SO_RCVTIMEO; return true;
    case PLT_NetOpt::Error: level = SOL_SOCKET, name = SO_ERROR; return true;
    case PLT_NetOpt::NoDelay: level = IPPROTO_TCP, name = TCP_NODELAY; return true;
    case PLT_NetOpt::AcceptConn: level = SOL_SOCKET, name = SO_ACCEPTCONN; return true;
  }
  return false;
}

}  // namespace

std::int32_t PLT_NetLastError() { return t_last_error; }

void PLT_NetSetLastError(std::int32_t code) { t_last_error = code; }

std::int32_t PLT_NetResolve(std::optional<std::string_view> host, std::optional<std::string_view> service,
                            const PLT_NetHints& hints, std::vector<PLT_NetAddrInfo>& out) {
  out.clear();
  // The seam is copied under the lock and called after the lock is released, so
  // PLT_NetSetResolverSeam can swap seams while a lookup runs.
  decltype(g_seam.resolve) seam;
  {
    std::lock_guard<std::mutex> lk(g_seam_mu);
    seam = g_seam.resolve;
  }
  if (seam) {
    std::int32_t rc = seam(host, service, hints, out);
    // A return of -1 passes the call on to the system. Anything the seam put in out is cleared so
    // its entries do not mix with the system's.
    if (rc != -1) return fail(rc);
    out.clear();
  }
  return fail(system_resolve(host, service, hints, out));
}

std::int32_t PLT_NetNameOf(const PLT_NetAddr& addr, std::string& host) {
  host.clear();
  decltype(g_seam.name_of) seam;
  {
    std::lock_guard<std::mutex> lk(g_seam_mu);
    seam = g_seam.name_of;
  }
  if (seam) {
    std::int32_t rc = seam(addr, host);
    if (rc != -1) return fail(rc);
    host.clear();
  }
  sockaddr_storage ss;
  socklen_t len;
  // A record of an unknown family, or one too short for its family, never reaches getnameinfo.
  if (!to_native(addr, ss, len)) return fail(10047);
  char name[NI_MAXHOST];
  int rc = getnameinfo(reinterpret_cast<sockaddr*>(&ss), len, name, sizeof name, nullptr, 0, 0);
  if (rc != 0) return fail(wsa_from_gai(rc));
  host = name;
  return 0;
}

void PLT_NetSetResolverSeam(PLT_NetResolverSeam seam) {
  std::lock_guard<std::mutex> lk(g_seam_mu);
  g_seam = std::move(seam);
}

// IPv4 text is tried first, then IPv6; the port is stored in network order, as in a sockaddr.
bool PLT_NetAddrFromText(std::string_view ip, std::uint16_t port, PLT_NetAddr& out) {
  out = PLT_NetAddr{};
  std::string text(ip);
  sockaddr_in a4{};
  sockaddr_in6 a6{};
  if (inet_pton(AF_INET, text.c_str(), &a4.sin_addr) == 1) {
    a4.sin_family = AF_INET;
    a4.sin_port = htons(port);
    to_record(reinterpret_cast<sockaddr*>(&a4), sizeof a4, out);
    return true;
  }
  if (inet_pton(AF_INET6, text.c_str(), &a6.sin6_addr) == 1) {
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port);
    to_record(reinterpret_cast<sockaddr*>(&a6), sizeof a6, out);
    return true;
  }
  return false;
}

std::int32_t PLT_NetAddrFamily(const PLT_NetAddr& a) { return a.len >= 2 ? read16(a.bytes) : 0; }

// Bytes 2 and 3 hold the port in network order for both families, so one read serves IPv4 and
// IPv6.
std::uint16_t PLT_NetAddrPort(const PLT_NetAddr& a) { return a.len >= 4 ? ntohs(read16(a.bytes + 2)) : 0; }

std::string PLT_NetAddrText(const PLT_NetAddr& a) {
  sockaddr_storage ss;
  socklen_t len;
  if (!to_native(a, ss, len)) return {};
  char buf[INET6_ADDRSTRLEN + 16];
  if (ss.ss_family == AF_INET) {
    const auto* s4 = reinterpret_cast<const sockaddr_in*>(&ss);
    inet_ntop(AF_INET, &s4->sin_addr, buf, sizeof buf);
    std::string text = buf;
    if (s4->sin_port != 0) text += ":" + std::to_string(ntohs(s4->sin_port));
    return text;
  }
  const auto* s6 = reinterpret_cast<const sockaddr_in6*>(&ss);
  inet_ntop(AF_INET6, &s6->sin6_addr, buf, sizeof buf);
  std::string text = buf;
  if (s6->sin6_scope_id != 0) text += "%" + std::to_string(s6->sin6_scope_id);
  // The scope goes inside the brackets: "[fe80::1%2]:443". Without a port the address prints bare.
  if (s6->sin6_port != 0) text = "[" + text + "]:" + std::to_string(ntohs(s6->sin6_port));
  return text;
}

std::int32_t PLT_NetOpen(std::int32_t family, std::int32_t socktype, std::int32_t protocol, PLT_NetFd& out) {
  out = PLT_kNoNetFd;
  int fam = native_family(family);
  // A socket needs a concrete family, so AF_UNSPEC is refused here though the resolver accepts it.
  if (fam < 0 || fam == AF_UNSPEC) return fail(10047);
  int fd = socket(fam, socktype | SOCK_CLOEXEC, protocol);
  if (fd < 0) return fail_errno();
  if (fam == AF_INET6) {
    int one = 1;
    // IPv6 sockets take only IPv6 peers, so an IPv4 socket can bind the same port alongside one. A
    // failure of this call is ignored.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  }
  out = fd;
  return 0;
}

std::int32_t PLT_NetPair(PLT_NetFd& a, PLT_NetFd& b) {
  a = b = PLT_kNoNetFd;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return fail_errno();
  a = fds[0];
  b = fds[1];
  return 0;
}

std::int32_t PLT_NetBind(PLT_NetFd fd, const PLT_NetAddr& addr) {
  sockaddr_storage ss;
  socklen_t len;
  if (!to_native(addr, ss, len)) return fail(PLT_kWsaFault);
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return fail_errno();
  return 0;
}

std::int32_t PLT_NetListen(PLT_NetFd fd, std::int32_t backlog) {
  if (listen(fd, backlog < 0 ? 0 : backlog) != 0) return fail_errno();
  return 0;
}

std::int32_t PLT_NetAccept(PLT_NetFd listener, PLT_NetFd& out, PLT_NetAddr& peer) {
  out = PLT_kNoNetFd;
  peer = PLT_NetAddr{};
  sockaddr_storage ss{};
  for (;;) {
    socklen_t len = sizeof ss;
    // Accepted sockets come out non-blocking and close-on-exec whatever the listener's flags.
    // EINTR retries; any other failure is returned.
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      to_record(reinterpret_cast<sockaddr*>(&ss), len, peer);
      out = fd;
      return 0;
    }
    if (errno != EINTR) return fail_errno();
  }
}

std::int32_t PLT_NetConnect(PLT_NetFd fd, const PLT_NetAddr& addr) {
  sockaddr_storage ss;
  socklen_t len;
  if (!to_native(addr, ss, len)) return fail(PLT_kWsaFault);
  // When connect returns 0 the connection is made; a non-blocking socket usually reaches the next
  // line instead.
  if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) return 0;
  // A connection under way is "would block" to a Windows caller.
  if (errno == EINPROGRESS || errno == EINTR) return fail(PLT_kWsaWouldBlock);
  return fail_errno();
}

std::int32_t PLT_NetRecv(PLT_NetFd fd, void* buf, std::size_t n, std::size_t& got, bool now) {
  got = 0;
  for (;;) {
    // When now is set the call does not wait. got is 0 when the peer has closed its side.
    ssize_t r = recv(fd, buf, n, now ? MSG_DONTWAIT : 0);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return 0;
    }
    if (errno != EINTR) return fail_errno();
  }
}

std::int32_t PLT_NetSend(PLT_NetFd fd, const void* data, std::size_t n, std::size_t& sent) {
  sent = 0;
  for (;;) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error code and not raise SIGPIPE.
    ssize_t r = send(fd, data, n, MSG_NOSIGNAL);
    if (r >= 0) {
      sent = static_cast<std::size_t>(r);
      return 0;
    }
    if (errno != EINTR) return fail_errno();
  }
}

std::int32_t PLT_NetSetNonBlocking(PLT_NetFd fd, bool on) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return fail_errno();
  int want = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  // fcntl is called to set the flags only when they change.
  if (want != flags && fcntl(fd, F_SETFL, want) != 0) return fail_errno();
  return 0;
}

std::int32_t PLT_NetShutdown(PLT_NetFd fd, std::int32_t how) {
  std::int32_t listening = 0;
  // Shutdown of a listening socket is refused before the native call is made.
  if (PLT_NetGetOpt(fd, PLT_NetOpt::AcceptConn, listening) == 0 && listening) return fail(PLT_kWsaNotConnected);
  // how takes the values 0, 1 and 2 for receive, send and both; anything else is refused.
  int h = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : how == 2 ? SHUT_RDWR : -1;
  if (h < 0) return fail(PLT_kWsaInvalid);
  if (shutdown(fd, h) != 0) return fail_errno();
  return 0;
}

std::int32_t PLT_NetClose(PLT_NetFd fd) {
  // A descriptor is gone after close even when it reports EINTR: no retry.
  if (close(fd) != 0 && errno == EBADF) return fail(PLT_kWsaNotSock);
  return 0;
}

// Shuts down both directions, ignoring any failure and recording no error.
void PLT_NetInterrupt(PLT_NetFd fd) { shutdown(fd, SHUT_RDWR); }

std::int32_t PLT_NetPeerAddr(PLT_NetFd fd, PLT_NetAddr& out) {
  out = PLT_NetAddr{};
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return fail_errno();
  to_record(reinterpret_cast<sockaddr*>(&ss), len, out);
  return 0;
}

std::int32_t PLT_NetLocalAddr(PLT_NetFd fd, PLT_NetAddr& out) {
  out = PLT_NetAddr{};
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return fail_errno();
  to_record(reinterpret_cast<sockaddr*>(&ss), len, out);
  return 0;
}

std::int32_t PLT_NetSetOpt(PLT_NetFd fd, PLT_NetOpt opt, std::int32_t value) {
  int level, name;
  if (!option_of(opt, level, name)) return fail(10042);
  int rc;
  if (opt == PLT_NetOpt::SndTimeo || opt == PLT_NetOpt::RcvTimeo) {
    // The value is read as unsigned milliseconds: 1500 becomes 1 s and 500000 µs.
    std::uint32_t ms = static_cast<std::uint32_t>(value);
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    rc = setsockopt(fd, level, name, &tv, sizeof tv);
  } else {
    int v = value;
    // Boolean options are stored as 0 or 1, so any nonzero value turns them on.
    if (opt == PLT_NetOpt::ReuseAddr || opt == PLT_NetOpt::NoDelay) v = value != 0;
    rc = setsockopt(fd, level, name, &v, sizeof v);
  }
  return rc == 0 ? 0 : fail_errno();
}

std::int32_t PLT_NetGetOpt(PLT_NetFd fd, PLT_NetOpt opt, std::int32_t& value) {
  value = 0;
  int level, name;
  if (!option_of(opt, level, name)) return fail(10042);
  if (opt == PLT_NetOpt::SndTimeo || opt == PLT_NetOpt::RcvTimeo) {
    timeval tv{};
    socklen_t len = sizeof tv;
    if (getsockopt(fd, level, name, &tv, &len) != 0) return fail_errno();
    // Converted back to milliseconds, dropping the microseconds below one millisecond.
    value = static_cast<std::int32_t>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    return 0;
  }
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt(fd, level, name, &v, &len) != 0) return fail_errno();
  // SO_ERROR holds an errno value, so it is translated like a failed call's errno.
  value = opt == PLT_NetOpt::Error ? PLT_WsaFromErrno(v) : v;
  return 0;
}

std::int32_t PLT_NetSetLinger(PLT_NetFd fd, std::uint16_t on, std::uint16_t seconds) {
  // on is turned into a flag, and seconds sets the linger time when it is on.
  linger l{on != 0, seconds};
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : fail_errno();
}

std::int32_t PLT_NetPoll(std::span<PLT_NetPollItem> items, std::int64_t timeout_ms, std::int32_t& ready) {
  ready = 0;
  // Up to eight items use a stack array; more than eight allocate a vector.
  constexpr std::size_t kInline = 8;
  pollfd inline_fds[kInline];
  std::vector<pollfd> many;
  pollfd* fds = inline_fds;
  if (items.size() > kInline) {
    many.resize(items.size());
    fds = many.data();
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    short ev = 0;
    if (items[i].want & PLT_kNetRead) ev |= POLLIN;
    if (items[i].want & PLT_kNetWrite) ev |= POLLOUT;
    if (items[i].want & PLT_kNetExcept) ev |= POLLPRI;
    fds[i] = {items[i].fd, ev, 0};
    // Every got is cleared up front, so a timeout returns all zero.
    items[i].got = 0;
  }
  const std::uint64_t start = PLT_TickMs();
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      std::int64_t left = timeout_ms - static_cast<std::int64_t>(PLT_TickMs() - start);
      // The remaining time is worked out again on each pass, so EINTR retries keep the deadline:
      // with 1000 ms given and 300 ms gone, the wait is 700. The value is clamped to INT_MAX.
      wait = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    int rc = poll(fds, items.size(), wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return fail_errno();
    }
    if (rc == 0) {
      // A zero result before the deadline runs another poll with the time left.
      if (timeout_ms < 0 || static_cast<std::int64_t>(PLT_TickMs() - start) >= timeout_ms) return 0;
      continue;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      short rev = fds[i].revents;
      // An invalid descriptor in any item fails the whole call.
      if (rev & POLLNVAL) return fail(PLT_kWsaNotSock);
      std::uint8_t got = 0;
      // Hang-up and error count as readable, so the recv that follows reports end of stream or the
      // error.
      if ((items[i].want & PLT_kNetRead) && (rev & (POLLIN | POLLHUP | POLLERR))) got |= PLT_kNetRead;
      // A hung-up socket counts as writable, so the send that follows
      // reports the failure instead of the wait running out.
      if ((items[i].want & PLT_kNetWrite) && (rev & (POLLOUT | POLLERR | POLLHUP))) got |= PLT_kNetWrite;
      if ((items[i].want & PLT_kNetExcept) && (rev & (POLLPRI | POLLERR))) got |= PLT_kNetExcept;
      items[i].got = got;
      // ready counts items with at least one event, not the events themselves.
      if (got) ++ready;
    }
    return 0;
  }
}
