// The server side: listening sockets, accepting one connection with its
// peer's address, and the small socket options.
#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_internal.h"
#include "platform/event_loop.h"

namespace {

constexpr std::int32_t kDefaultWaitSeconds = 30;

std::string_view ip_or_any(std::string_view ip) { return ip.empty() ? std::string_view("ANY") : ip; }

// Runs an option call on a live socket: 0, or -1 (also when the library is
// not ready or the id is not a socket).
template <class Fn>
std::int32_t with_socket(NW_Socket s, Fn fn) {
  // Any nonzero result from fn becomes -1, so a caller such as NW_GetSockName, whose lambda
  // returns PLT_kWsaFault, still reports just -1; the platform error stays set for the caller to
  // read.
  if (!NW_CheckInit(1)) return -1;
  NetRef r = NW_Internal_Acquire(s);
  if (!r) return -1;
  return fn(*r) == 0 ? 0 : -1;
}

}  // namespace

// Passive hints for TCP stream sockets of either address family, meant for binding a listener
// rather than connecting.
NW_AddrHints INT_Listen_InitHints() {
  NW_AddrHints h;
  h.flags = NW_kAiPassive;
  h.family = NW_kAfUnspec;
  h.socktype = NW_kSockStream;
  h.protocol = NW_kIpProtoTcp;
  return h;
}

std::int32_t INT_Listen_ResolveAddress(std::string_view ip, std::string_view port_text, const NW_AddrHints& hints,
                                       std::vector<NW_AddrInfo>& list) {
  list.clear();
  // The port text is trimmed and cut to 31 characters, the host to 255; an empty ip passes no host
  // at all rather than an empty one.
  const std::string_view port = NW_Internal_Cut(TextTrimBlanks(port_text), 31);
  if (port.empty()) {
    MCP_Log(1, "INT_Listen_ResolveAddress: Empty or invalid port string");
    return 0;
  }
  std::optional<std::string_view> host;
  if (!ip.empty()) host = NW_Internal_Cut(TextTrimBlanks(ip), 255);
  // A nonzero result is the resolver's own error code, turned into text by NW_GetAddrInfoErrorText
  // for the log.
  if (std::int32_t e = PLT_NetResolve(host, port, hints, list)) {
    MCP_LogLine(1) << "INT_Listen_ResolveAddress: Address resolution failed. Reason: \"" << NW_GetAddrInfoErrorText(e)
                   << "\" (Code: " << MCP_SignBlank{e} << ")";
    return 0;
  }
  if (list.empty()) {
    MCP_LogLine(1) << "INT_Listen_ResolveAddress: No addresses resolved for IP:port " << ip << ":" << port_text;
    return 0;
  }
  return 1;
}

// Opens, registers, sets SO_REUSEADDR, binds, listens and switches to non-blocking, in that order;
// after registration every failing step hands the socket to NW_Internal_Discard and returns its
// result.
NW_Socket INT_Listen_CreateAndBindSocket(const NW_AddrInfo& address, std::int32_t backlog) {
  PLT_NetFd fd;
  if (PLT_NetOpen(address.family, address.socktype, address.protocol, fd) != 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(3) << "INT_Listen_CreateAndBindSocket: WS_socket failed for family " << MCP_SignBlank{address.family}
                   << ", WSAError " << MCP_SignBlank{e};
    return NW_kInvalidSocket;
  }
  NW_Socket s = NW_Internal_Adopt(fd);
  if (s == NW_kInvalidSocket) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(3) << "INT_Listen_CreateAndBindSocket: WS_socket failed for family " << MCP_SignBlank{address.family}
                   << ", WSAError " << MCP_SignBlank{e};
    return NW_kInvalidSocket;
  }
  // The option must be set before the bind to affect it.
  if (PLT_NetSetOpt(fd, PLT_NetOpt::ReuseAddr, 1) != 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "INT_Listen_CreateAndBindSocket: setsockopt SO_REUSEADDR failed, WSAError " << MCP_SignBlank{e};
    return NW_Internal_Discard(s);
  }
  if (PLT_NetBind(fd, address.addr) != 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(3) << "INT_Listen_CreateAndBindSocket: WS_bind failed for family " << MCP_SignBlank{address.family}
                   << ", WSAError " << MCP_SignBlank{e};
    return NW_Internal_Discard(s);
  }
  if (PLT_NetListen(fd, backlog) != 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "INT_Listen_CreateAndBindSocket: WS_listen failed, WSAError " << MCP_SignBlank{e};
    return NW_Internal_Discard(s);
  }
  if (NW_SetNonBlocking(s, 1) != 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "INT_Listen_CreateAndBindSocket: NW_SetNonBlocking failed, WSAError " << MCP_SignBlank{e};
    return NW_Internal_Discard(s);
  }
  return s;
}

// Returns the first resolved address that gets through the whole bind and listen sequence;
// NW_kInvalidSocket when init, the port, resolution or every address fails.
NW_Socket NW_Listen(std::string_view ip, std::int32_t port, std::int32_t backlog) {
  if (!NW_CheckInit(1)) return NW_kInvalidSocket;
  MCP_LogLine(3) << "NW_Listen: Starting with IP=\"" << ip_or_any(ip) << "\", port=" << MCP_SignBlank{port}
                 << ", backlog=" << MCP_SignBlank{backlog};
  // Checked before the number becomes the port text: 0 or 70000 is refused without any resolution.
  if (port < 1 || port > 65535) {
    MCP_LogLine(1) << "NW_Listen: Invalid port number " << MCP_SignBlank{port};
    return NW_kInvalidSocket;
  }
  std::vector<NW_AddrInfo> list;
  if (!INT_Listen_ResolveAddress(ip, std::to_string(port), INT_Listen_InitHints(), list)) return NW_kInvalidSocket;
  // Addresses are tried in the order the resolver returned them; a failing one is only logged by
  // INT_Listen_CreateAndBindSocket and the loop moves on.
  for (const NW_AddrInfo& a : list) {
    NW_Socket s = INT_Listen_CreateAndBindSocket(a, backlog);
    if (s != NW_kInvalidSocket) {
      MCP_LogLine(3) << "NW_Listen: Successfully created listener socket " << MCP_SignBlank{s};
      return s;
    }
  }
  MCP_LogLine(1) << "NW_Listen: Failed to bind and listen on any available address for \"" << ip_or_any(ip)
                 << "\".";
  return NW_kInvalidSocket;
}

// ip and port are cleared first, so every failure leaves them empty and 0.
NW_Socket NW_Accept(NW_Socket listener, std::string& ip, std::int32_t& port, std::int32_t timeout) {
  ip.clear();
  port = 0;
  if (!NW_CheckInit(1)) return NW_kInvalidSocket;
  if (listener == 0) {
    MCP_Log(1, "NW_Accept: Invalid listening socket handle");
    return NW_kInvalidSocket;
  }
  // A timeout of 0 or below falls back to 30 seconds: 0 gives 30, 5 gives 5.
  const std::int32_t seconds = timeout > 0 ? timeout : kDefaultWaitSeconds;
  MCP_LogLine(3) << "NW_Accept: Starting accept on socket " << MCP_SignBlank{listener}
                 << ", timeout=" << MCP_SignBlank{seconds} << "s";
  // A timeout (0) and a wait failure (-1) both end as NW_kInvalidSocket; only the log tells them
  // apart.
  if (NW_Accept_WaitForConnection(listener, seconds) != 1) return NW_kInvalidSocket;
  return NW_Accept_AcceptAndConfigure(listener, ip, port);
}

std::int32_t NW_Accept_WaitForConnection(NW_Socket listener, std::int32_t seconds) {
  MCP_LogLine(3) << "NW_Accept_WaitForConnection: Calling select on socket " << MCP_SignBlank{listener}
                 << " with timeout " << MCP_SignBlank{seconds} << "s";
  NetRef r = NW_Internal_Acquire(listener);
  // The milliseconds are computed in 64 bits, so a large seconds value such as 3,000,000 does not
  // overflow; an unknown listener counts as a failed wait.
  std::int32_t got = r ? NW_Internal_Wait(*r, PLT_kNetRead, static_cast<std::int64_t>(seconds) * 1000) : -1;
  if (got == 0) {
    MCP_LogLine(3) << "NW_Accept_WaitForConnection: Timeout waiting for connection on socket "
                   << MCP_SignBlank{listener};
    return 0;
  }
  if (got < 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "NW_Accept_WaitForConnection: select failed on socket " << MCP_SignBlank{listener}
                   << ", WSAError " << MCP_SignBlank{e};
    return -1;
  }
  return 1;
}

namespace {

// NW_GetPeerInfo's text and the port of an IPv4 or IPv6 peer address;
// false (ip and port untouched) for another family.
bool client_address(const PLT_NetAddr& peer, std::string& ip, std::int32_t& port) {
  // Only IPv4 and IPv6 peers yield an address and port; anything else returns false and leaves
  // both outputs as they were.
  const std::int32_t family = PLT_NetAddrFamily(peer);
  if (family != NW_kAfInet && family != NW_kAfInet6) return false;
  ip = PLT_NetAddrText(peer);
  port = PLT_NetAddrPort(peer);
  return true;
}

}  // namespace

// Accepts one pending connection, registers it and fills ip and port from the peer address; the
// new socket is closed again when no address can be had.
NW_Socket NW_Accept_AcceptAndConfigure(NW_Socket listener, std::string& ip, std::int32_t& port) {
  PLT_NetFd fd = PLT_kNoNetFd;
  PLT_NetAddr peer;
  NetRef r = NW_Internal_Acquire(listener);
  if (!r || PLT_NetAccept(r->fd, fd, peer) != 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "NW_Accept_AcceptAndConfigure: WS_accept failed on socket " << MCP_SignBlank{listener}
                   << ", WSAError " << MCP_SignBlank{e};
    // The listener's accept notification is rearmed after every accept attempt, failed or not.
    if (r) NW_Internal_Rearm(*r, NW_kFdAccept);
    return NW_kInvalidSocket;
  }
  NW_Internal_Rearm(*r, NW_kFdAccept);
  // The accept made the socket non-blocking (NW_SetNonBlocking's work) and
  // brought the client's address: neither is asked for again.
  NW_Socket s = NW_Internal_Adopt(fd);
  if (s == NW_kInvalidSocket) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "NW_Accept_AcceptAndConfigure: NW_SetNonBlocking failed for accepted socket "
                   << MCP_SignBlank{s} << ", WSAError " << MCP_SignBlank{e};
    return NW_kInvalidSocket;
  }
  // The address that accept returned is tried first; NW_GetClientInfo asks the socket for its peer
  // only when that address was not IPv4 or IPv6.
  if (!client_address(peer, ip, port) && NW_GetClientInfo(s, ip, port) != 1) {
    MCP_LogLine(1) << "NW_Accept_AcceptAndConfigure: Failed to get client info for accepted socket "
                   << MCP_SignBlank{s};
    NW_CloseSocket(s);
    return NW_kInvalidSocket;
  }
  // Marks the connection as new, so the line readers' first receive is tried without waiting and
  // the flag is then cleared.
  if (NetRef a = NW_Internal_Acquire(s)) a->fresh.store(true, std::memory_order_relaxed);
  MCP_LogLine(3) << "NW_Accept_AcceptAndConfigure: Accepted connection from \"" << ip << "\":" << MCP_SignBlank{port};
  return s;
}

std::int32_t NW_GetPeerInfo(NW_Socket s, std::string& text) {
  text.clear();
  if (!NW_CheckInit(1)) return -1;
  PLT_NetAddr peer;
  NetRef r = NW_Internal_Acquire(s);
  if (r && PLT_NetPeerAddr(r->fd, peer) == 0) text = PLT_NetAddrText(peer);
  // Success is judged by the text: a peer address whose text comes out empty counts as a failure
  // too.
  if (!text.empty()) return 1;
  MCP_LogLine(1) << "NW_GetPeerInfo: Failed on socket " << MCP_SignBlank{s} << ", WSAError "
                 << MCP_SignBlank{PLT_NetLastError()};
  return 0;
}

std::int32_t NW_GetClientInfo(NW_Socket s, std::string& ip, std::int32_t& port) {
  ip.clear();
  port = 0;
  if (!NW_CheckInit(1)) return -1;
  PLT_NetAddr peer;
  NetRef r = NW_Internal_Acquire(s);
  // Needs a live socket, a peer address and an IPv4 or IPv6 family; failing any of them leaves ip
  // empty and port 0.
  if (r && PLT_NetPeerAddr(r->fd, peer) == 0 && client_address(peer, ip, port)) return 1;
  MCP_LogLine(1) << "NW_GetClientInfo: Failed on socket " << MCP_SignBlank{s} << ", WSAError "
                 << MCP_SignBlank{PLT_NetLastError()};
  return 0;
}

std::int32_t NW_SetNonBlocking(NW_Socket s, std::int32_t on) {
  return with_socket(s, [&](NetSocket& k) { return PLT_NetSetNonBlocking(k.fd, on != 0); });
}

std::int32_t NW_ShutdownSocket(NW_Socket s, std::int32_t direction) {
  NetRef r = NW_Internal_Acquire(s);
  if (!r || PLT_NetShutdown(r->fd, direction) != 0) {
    std::int32_t e = NW_CaptureLastError();
    // A socket that is not connected still returns -1 but is not logged.
    if (e != NW_kWsaNotConn)
      MCP_LogLine(3) << "NW_ShutdownSocket: Failed on socket " << MCP_SignBlank{s} << ", WSAError "
                     << MCP_SignBlank{e};
    return -1;
  }
  return 0;
}

std::int32_t NW_AsyncSelect(NW_Socket s, std::uint32_t window, std::uint32_t message, std::int32_t mask) {
  return with_socket(s, [&](NetSocket& k) -> std::int32_t {
    // The old window is taken and cleared in one step, so its watch is removed once even when
    // calls overlap.
    const std::uint32_t before = k.watch_window.exchange(0);
    if (before) PLT_UnwatchWindowSocket(before, k.fd);
    // A mask of 0 only removes the previous watch.
    if (mask == 0) return 0;
    if (!PLT_WatchWindowSocket(window, k.fd, message, k.id, static_cast<std::uint32_t>(mask))) {
      PLT_NetSetLastError(PLT_kWsaInvalid);
      return -1;
    }
    // The window is recorded only after the watch succeeded, so a failed call leaves no window
    // recorded.
    k.watch_window = window;
    return 0;
  });
}

std::int32_t NW_SetSendTimeout(NW_Socket s, std::int32_t ms) {
  return with_socket(s, [&](NetSocket& k) { return PLT_NetSetOpt(k.fd, PLT_NetOpt::SndTimeo, ms); });
}

std::int32_t NW_SetRecvTimeout(NW_Socket s, std::int32_t ms) {
  return with_socket(s, [&](NetSocket& k) { return PLT_NetSetOpt(k.fd, PLT_NetOpt::RcvTimeo, ms); });
}

std::int32_t NW_GetRecvTimeout(NW_Socket s, std::int32_t& ms) {
  // Reset first, so a failed read reports 0 ms.
  ms = 0;
  return with_socket(s, [&](NetSocket& k) { return PLT_NetGetOpt(k.fd, PLT_NetOpt::RcvTimeo, ms); });
}

std::int32_t NW_SetReuseAddr(NW_Socket s, std::int32_t value) {
  return with_socket(s, [&](NetSocket& k) { return PLT_NetSetOpt(k.fd, PLT_NetOpt::ReuseAddr, value); });
}

std::int32_t NW_SetLinger(NW_Socket s, NW_Linger linger) {
  return with_socket(s, [&](NetSocket& k) { return PLT_NetSetLinger(k.fd, linger.l_onoff, linger.l_linger); });
}

std::int32_t NW_GetSockName(NW_Socket s, NW_SockAddr& out) {
  // Cleared first, so every failure returns an all-zero record.
  out = NW_SockAddr{};
  return with_socket(s, [&](NetSocket& k) -> std::int32_t {
    PLT_NetAddr local;
    if (std::int32_t e = PLT_NetLocalAddr(k.fd, local)) return e;
    // The caller's record holds 16 bytes: an address that needs more does
    // not fit, as with the Windows call.
    if (local.len > 16) {
      PLT_NetSetLastError(PLT_kWsaFault);
      return PLT_kWsaFault;
    }
    out = local;
    return 0;
  });
}
