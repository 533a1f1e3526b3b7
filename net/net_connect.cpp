// The client side: resolve a host and port, try each address with a
// non-blocking connect that waits up to the time-out, and hand back the
// first connected socket (non-blocking).
#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_internal.h"

namespace {

// Used when a time-out of 0 or less is given.
constexpr std::int32_t kDefaultWaitSeconds = 30;

// Unspecified family with TCP streams, so the resolver may return both IPv4 and IPv6 records.
NW_AddrHints connect_hints() {
  NW_AddrHints h;
  h.family = NW_kAfUnspec;
  h.socktype = NW_kSockStream;
  h.protocol = NW_kIpProtoTcp;
  return h;
}

// The held reference is released before the socket is discarded, and the result of
// NW_Internal_Discard is passed through as the routine's result.
NW_Socket drop(NW_Socket s, NetRef& held) {
  held.Reset();
  return NW_Internal_Discard(s);
}

// v starts at 0 and the call's result is not checked, so 0 means no pending error was read.
std::int32_t socket_error(const NetSocket& s) {
  std::int32_t v = 0;
  PLT_NetGetOpt(s.fd, PLT_NetOpt::Error, v);
  return v;
}

}  // namespace

NW_Socket NW_Connect(std::string_view host, std::int32_t port, std::int32_t timeout) {
  if (!NW_CheckInit(1)) return NW_kInvalidSocket;
  const std::int32_t seconds = timeout > 0 ? timeout : kDefaultWaitSeconds;
  // Blanks are trimmed and the text is cut to 255 characters; a host of only blanks is refused,
  // like a port outside 1..65535.
  const std::string_view host_text = NW_Internal_Cut(TextTrimBlanks(host), 255);
  NW_Socket result = NW_kInvalidSocket;
  if (host_text.empty() || port < 1 || port > 65535) {
    MCP_LogLine(1) << "NW_Connect: Invalid host or port number for host \"" << host << "\", port "
                   << MCP_SignBlank{port};
  } else {
    std::vector<NW_AddrInfo> list;
    // The port goes to the resolver as decimal text, e.g. 443 as "443"; a resolver code is logged
    // through NW_GetAddrInfoErrorText.
    if (std::int32_t e = PLT_NetResolve(host_text, std::to_string(port), connect_hints(), list)) {
      MCP_LogLine(1) << "NW_Connect: WS_getaddrinfo failed: \"" << NW_GetAddrInfoErrorText(e) << "\"";
    } else if (list.empty()) {
      MCP_LogLine(1) << "NW_Connect: No addresses resolved for host \"" << host << "\", port " << MCP_SignBlank{port};
    } else {
      MCP_LogLine(3) << "NW_Connect_CountAddresses: Resolved " << MCP_SignBlank{NW_Connect_CountAddresses(list)}
                     << " addresses";
      // Each address gets the whole time-out, so three addresses that all time out at 30 s take
      // about 90 s.
      result = NW_Connect_TryAddresses(list, seconds, host_text);
    }
  }
  // One summary line covers every failure, bad arguments included; the error shown is whatever the
  // last step left.
  if (result == NW_kInvalidSocket)
    MCP_LogLine(1) << "NW_Connect: Failed to connect to any available address for host \"" << host << "\", port "
                   << MCP_SignBlank{port} << ", Last WSAError: " << MCP_SignBlank{NW_GetLastError()};
  return result;
}

std::int32_t NW_Connect_CountAddresses(const std::vector<NW_AddrInfo>& list) {
  return static_cast<std::int32_t>(list.size());
}

NW_Socket NW_Connect_TryAddresses(const std::vector<NW_AddrInfo>& list, std::int32_t seconds, std::string_view host) {
  for (const NW_AddrInfo& a : list) {
    MCP_LogLine(3) << "NW_Connect_TryAddresses: Trying family " << MCP_SignBlank{a.family} << " for host \"" << host
                   << "\"";
    NW_Socket s = NW_Connect_TryAddress(a, seconds);
    if (s != NW_kInvalidSocket) {
      MCP_LogLine(3) << "NW_Connect_TryAddresses: Connected successfully on family " << MCP_SignBlank{a.family}
                     << " for host \"" << host << "\"";
      return s;
    }
  }
  return NW_kInvalidSocket;
}

NW_Socket NW_Connect_TryAddress(const NW_AddrInfo& address, std::int32_t seconds) {
  PLT_NetFd fd;
  NW_Socket s = NW_kInvalidSocket;
  // The platform descriptor is wrapped as a library handle; either step failing lands on the same
  // error path.
  if (PLT_NetOpen(address.family, address.socktype, address.protocol, fd) == 0) s = NW_Internal_Adopt(fd);
  if (s == NW_kInvalidSocket) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "NW_Connect_TryAddress: WS_socket failed for family " << MCP_SignBlank{address.family}
                   << ", WSAError " << MCP_SignBlank{e};
    return NW_kInvalidSocket;
  }
  // Non-blocking makes connect return at once, mostly with 10035, so the wait below can bound the
  // attempt.
  if (NW_SetNonBlocking(s, 1) != 0) {
    std::int32_t e = NW_CaptureLastError();
    MCP_LogLine(1) << "NW_Connect_TryAddress: NW_SetNonBlocking failed, WSAError " << MCP_SignBlank{e};
    return NW_Internal_Discard(s);
  }
  MCP_LogLine(3) << "NW_Connect_TryAddress: Calling WS_connect on family " << MCP_SignBlank{address.family};
  NetRef r = NW_Internal_Acquire(s);
  if (PLT_NetConnect(r->fd, address.addr) == 0) return s;
  std::int32_t e = NW_CaptureLastError();
  // A failed connect that left no error number is treated as still in progress and goes on to the
  // wait.
  if (e == 0) e = NW_kWsaWouldBlock;
  if (e != NW_kWsaWouldBlock) {
    MCP_LogLine(1) << "NW_Connect_TryAddress: Immediate connect failure, WSAError " << MCP_SignBlank{e};
    return drop(s, r);
  }
  // Seconds become milliseconds in 64 bits, so a large time-out such as 3,000,000 s does not
  // overflow.
  const std::int32_t got =
      NW_Internal_Wait(*r, PLT_kNetWrite | PLT_kNetExcept, static_cast<std::int64_t>(seconds) * 1000);
  if (got < 0) {
    e = NW_CaptureLastError();
    MCP_LogLine(1) << "NW_Connect_TryAddress: select failed on connect. WSAError=" << MCP_SignBlank{e};
    return drop(s, r);
  }
  if (got == 0) {
    MCP_Log(1, "NW_Connect_TryAddress: Timeout on connect select");
    NW_SetLastError(NW_kWsaTimedOut);
    return drop(s, r);
  }
  // Writable with SO_ERROR 0 means connected; writable with an error, e.g. 10061, means the
  // attempt failed.
  if (got & PLT_kNetWrite) {
    if (std::int32_t v = socket_error(*r)) {
      MCP_LogLine(1) << "NW_Connect_TryAddress: Connection failed after select. SO_ERROR=" << MCP_SignBlank{v};
      return drop(s, r);
    }
    return s;
  }
  // Reached when the wait reports only the except event.
  MCP_LogLine(1) << "NW_Connect_TryAddress: Connection failed, socket in error set. SO_ERROR="
                 << MCP_SignBlank{socket_error(*r)};
  return drop(s, r);
}

std::int32_t NW_Connect_InitHints(std::string_view host, std::int32_t port, NW_AddrHints& hints,
                                  std::string& host_text, std::string& port_text) {
  MCP_LogLine(3) << "NW_Connect_InitHints: Preparing to connect to \"" << host << "\":" << MCP_SignBlank{port};
  // host_text is cut but keeps its blanks; trimming only decides whether it is empty. port_text is
  // filled even when the port is out of range.
  host_text = NW_Internal_Cut(host, 255);
  port_text = std::to_string(port);
  if (TextTrimBlanks(host_text).empty() || port < 1 || port > 65535) {
    MCP_Log(1, "NW_Connect_InitHints: Invalid host or port provided.");
    return 0;
  }
  hints = connect_hints();
  return 1;
}

// Earlier results are dropped first. A successful resolve returns 1 even when the address list
// comes back empty.
std::int32_t NW_Connect_ResolveAddresses(NW_ConnectContext& context) {
  context.addresses.clear();
  const std::string_view host = NW_Internal_Cut(context.host, 255);
  const std::string_view port = NW_Internal_Cut(context.port, 31);
  if (std::int32_t e = PLT_NetResolve(host, port, context.hints, context.addresses)) {
    MCP_LogLine(1) << "NW_Connect_ResolveAddresses: WS_getaddrinfo failed: \"" << NW_GetAddrInfoErrorText(e) << "\"";
    return 0;
  }
  return 1;
}
