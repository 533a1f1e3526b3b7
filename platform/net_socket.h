// The sockets under the socket library (net/): TCP over POSIX with the
// Windows socket interface's values at the edge. Families are 2 (IPv4) and
// 23 (IPv6), address records keep the Windows layout, failures are Windows
// socket error numbers (errno through PLT_WsaFromErrno's table, resolver
// errors as 11001 ...), and every failing call leaves its number as the
// calling thread's current socket error (what WSAGetLastError reads).
//
// Unlike platform/socket.h (the live endpoint's loopback sockets), nothing
// here waits by itself: each call does one step, and waits are PLT_NetPoll.
// Sends never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using PLT_NetFd = int;
constexpr PLT_NetFd PLT_kNoNetFd = -1;

// Windows values of families, types, protocols and resolver flags.
enum : std::int32_t {
  PLT_kNetAfUnspec = 0,
  PLT_kNetAfInet = 2,
  PLT_kNetAfInet6 = 23,
  PLT_kNetSockStream = 1,
  PLT_kNetIpProtoTcp = 6,
  PLT_kNetAiPassive = 1,
  PLT_kNetAiNumericHost = 4,
  PLT_kNetAiNumericServ = 8,
};

// Windows socket error numbers the socket library names.
enum : std::int32_t {
  PLT_kWsaFault = 10014,
  PLT_kWsaInvalid = 10022,
  PLT_kWsaNotSock = 10038,
  PLT_kWsaNotConnected = 10057,
  PLT_kWsaNotInitialised = 10093,
  PLT_kWsaHostNotFound = 11001,
  PLT_kWsaTryAgain = 11002,
  PLT_kWsaNoRecovery = 11003,
  PLT_kWsaNoData = 11004,
};

// A socket address in the Windows layout: the family (2 or 23) in the first
// 16-bit field, then the port in network order and the address as
// sockaddr_in or sockaddr_in6 hold them; `len` is the bytes in use.
struct PLT_NetAddr {
  std::uint8_t bytes[128] = {};
  std::int32_t len = 0;
};

struct PLT_NetHints {
  std::int32_t flags = 0;
  std::int32_t family = PLT_kNetAfUnspec;
  std::int32_t socktype = 0;
  std::int32_t protocol = 0;
};

struct PLT_NetAddrInfo {
  std::int32_t family = 0;
  std::int32_t socktype = 0;
  std::int32_t protocol = 0;
  PLT_NetAddr addr;
};

// The calling thread's current socket error.
std::int32_t PLT_NetLastError();
void PLT_NetSetLastError(std::int32_t code);

// getaddrinfo: 0 and the addresses in the resolver's order, or a resolver
// error number (also the current socket error). An absent host or service
// is none at all, not an empty text.
std::int32_t PLT_NetResolve(std::optional<std::string_view> host, std::optional<std::string_view> service,
                            const PLT_NetHints& hints, std::vector<PLT_NetAddrInfo>& out);
// getnameinfo without flags: 0 and the host name of an address, or an error.
std::int32_t PLT_NetNameOf(const PLT_NetAddr& addr, std::string& host);

// Test seam: answers in place of the system's resolver. A member that is
// empty, or that answers -1, leaves the call to the system.
struct PLT_NetResolverSeam {
  std::function<std::int32_t(std::optional<std::string_view> host, std::optional<std::string_view> service,
                             const PLT_NetHints& hints, std::vector<PLT_NetAddrInfo>& out)>
      resolve;
  std::function<std::int32_t(const PLT_NetAddr& addr, std::string& host)> name_of;
};
void PLT_NetSetResolverSeam(PLT_NetResolverSeam seam);

// A record for an IPv4 or IPv6 address text and a port (tests and seams);
// false when the text is not a numeric address.
bool PLT_NetAddrFromText(std::string_view ip, std::uint16_t port, PLT_NetAddr& out);
// The family (2, 23, or the record's own value) and the port of a record.
std::int32_t PLT_NetAddrFamily(const PLT_NetAddr& a);
std::uint16_t PLT_NetAddrPort(const PLT_NetAddr& a);
// The address as WSAAddressToString writes it: "a.b.c.d" or the IPv6 colon
// form (with "%scope"), with ":port" ("[...]:port" for IPv6) when the port
// is not 0; "" for another family or a record too short for its family.
std::string PLT_NetAddrText(const PLT_NetAddr& a);

// A new socket of the Windows family, type and protocol; IPv6 sockets take
// IPv6 only, as on Windows. Not inherited by child processes.
std::int32_t PLT_NetOpen(std::int32_t family, std::int32_t socktype, std::int32_t protocol, PLT_NetFd& out);
// A connected pair of local stream sockets (tests and fuzzing).
std::int32_t PLT_NetPair(PLT_NetFd& a, PLT_NetFd& b);
std::int32_t PLT_NetBind(PLT_NetFd fd, const PLT_NetAddr& addr);
std::int32_t PLT_NetListen(PLT_NetFd fd, std::int32_t backlog);
// One pending connection, non-blocking from the start; 10035 when none
// waits.
std::int32_t PLT_NetAccept(PLT_NetFd listener, PLT_NetFd& out, PLT_NetAddr& peer);
// Starts a connection; 10035 while a non-blocking one is under way.
std::int32_t PLT_NetConnect(PLT_NetFd fd, const PLT_NetAddr& addr);
// One receive: got = 0 means the peer closed; 10035 when nothing waits.
// `now`: never waits, even on a blocking socket.
std::int32_t PLT_NetRecv(PLT_NetFd fd, void* buf, std::size_t n, std::size_t& got, bool now = false);
// One send: `sent` may be less than n; 10035 when the socket takes nothing.
std::int32_t PLT_NetSend(PLT_NetFd fd, const void* data, std::size_t n, std::size_t& sent);
std::int32_t PLT_NetSetNonBlocking(PLT_NetFd fd, bool on);
// how: 0 receive, 1 send, 2 both. A listening socket is refused with 10057
// (Windows leaves it listening; Linux would stop it).
std::int32_t PLT_NetShutdown(PLT_NetFd fd, std::int32_t how);
std::int32_t PLT_NetClose(PLT_NetFd fd);
// Ends the socket's traffic (a listener's too), so that a thread waiting on
// it wakes; closing comes after.
void PLT_NetInterrupt(PLT_NetFd fd);
std::int32_t PLT_NetPeerAddr(PLT_NetFd fd, PLT_NetAddr& out);
std::int32_t PLT_NetLocalAddr(PLT_NetFd fd, PLT_NetAddr& out);

// Socket options with the Windows meaning of their values: time-outs in
// milliseconds, the pending error as a Windows socket error number, flags
// as 0 or 1.
enum class PLT_NetOpt { ReuseAddr, RcvBuf, SndBuf, SndTimeo, RcvTimeo, Error, NoDelay, AcceptConn };
std::int32_t PLT_NetSetOpt(PLT_NetFd fd, PLT_NetOpt opt, std::int32_t value);
std::int32_t PLT_NetGetOpt(PLT_NetFd fd, PLT_NetOpt opt, std::int32_t& value);
std::int32_t PLT_NetSetLinger(PLT_NetFd fd, std::uint16_t on, std::uint16_t seconds);

// Readiness of several sockets at once, in select's terms: readable also at
// the peer's close or an error, writable also at an error or a hang-up,
// "except" for urgent data or an error.
enum : std::uint8_t { PLT_kNetRead = 1, PLT_kNetWrite = 2, PLT_kNetExcept = 4 };
struct PLT_NetPollItem {
  PLT_NetFd fd = PLT_kNoNetFd;
  std::uint8_t want = 0;
  std::uint8_t got = 0;
};
// Waits until one item is ready or the time-out (ms; < 0 = no limit) ends;
// `ready` counts the items with something in `got`. Interrupted waits go on
// for the time left. 0 or an error number.
std::int32_t PLT_NetPoll(std::span<PLT_NetPollItem> items, std::int64_t timeout_ms, std::int32_t& ready);
