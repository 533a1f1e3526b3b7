// Addresses: resolving names and address texts, address records to text and
// back, the resolver's error texts and the one-line socket event log.
#include "foundation/log_line.h"
#include "net/net_internal.h"

namespace {

// Address texts have room for 46 characters with their end.
constexpr std::size_t kAddrTextRoom = 46;

// The text of a record of family 2 or 23 that fits its room, else "".
std::string fitting_text(const PLT_NetAddr& a) {
  // Any family other than 2 (IPv4) or 23 (IPv6) gives "", which every caller here reads as "no
  // usable text".
  std::int32_t family = PLT_NetAddrFamily(a);
  if (family != PLT_kNetAfInet && family != PLT_kNetAfInet6) return {};
  std::string text = PLT_NetAddrText(a);
  return text.size() < kAddrTextRoom ? text : std::string();
}

}  // namespace

// Keeps at most n leading characters and hands a shorter text back whole, so cutting "example" to
// 3 gives "exa".
std::string_view NW_Internal_Cut(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string NW_GetAddrInfoErrorText(std::int32_t code) {
  switch (code) {
    case 11001: return "Host not found";
    case 11002: return "Temporary failure in name resolution";
    case 11003: return "Non-recoverable name resolution error";
    case 11004: return "No data record of requested type";
    case 10047: return "Address family not supported";
    case 10044: return "Socket type not supported";
    case 10036: return "Operation now in progress";
    case 10055: return "No buffer space available";
    // Codes not listed, 0 among them, fall back to their number, e.g. 11005 gives "getaddrinfo
    // error 11005".
    default: return "getaddrinfo error " + std::to_string(code);
  }
}

std::int32_t NW_ResolveHost(std::string_view host, std::string& address, std::int32_t) {
  address.clear();
  // The out text is cleared first, so every path that does not return 1 leaves it empty; -1 means
  // only that the library could not be made ready.
  if (!NW_CheckInit(1)) return -1;
  if (host.empty()) return 0;
  NW_AddrHints hints;
  hints.socktype = NW_kSockStream;
  std::vector<NW_AddrInfo> list;
  // The host is cut to 256 characters and resolved for stream sockets with no service; a resolver
  // failure gives 0, not -1.
  if (PLT_NetResolve(NW_Internal_Cut(host, 256), std::nullopt, hints, list) != 0) return 0;
  // The first record of family 2 or 23 whose text fits wins, so the resolver's order decides
  // between IPv4 and IPv6.
  for (const NW_AddrInfo& a : list) {
    std::string text = fitting_text(a.addr);
    if (!text.empty()) {
      address = text;
      return 1;
    }
  }
  return 0;
}

std::int32_t NW_ReverseLookup(std::string_view address, std::string& host, std::int32_t) {
  host.clear();
  if (!NW_CheckInit(1)) return -1;
  if (address.empty()) return 0;
  NW_AddrHints hints;
  // Numeric-host only: an address text resolves, while a host name gives 0 here.
  hints.flags = PLT_kNetAiNumericHost;
  std::vector<NW_AddrInfo> list;
  if (PLT_NetResolve(address, std::nullopt, hints, list) != 0 || list.empty()) return 0;
  std::string name;
  // Only the first resolved record is named, and the name is cut to 255 characters.
  if (PLT_NetNameOf(list.front().addr, name) != 0 || name.empty()) return 0;
  host = NW_Internal_Cut(name, 255);
  return 1;
}

std::int32_t NW_SockAddrToText(const NW_SockAddr& record, std::int32_t length, std::string& text) {
  text.clear();
  if (!NW_CheckInit(1)) return -1;
  NW_SockAddr a = record;
  // The given length is clamped to 0..128 before the record is read, e.g. -5 becomes 0 and 300
  // becomes 128.
  a.len = length < 0 ? 0 : length > 128 ? 128 : length;
  text = fitting_text(a);
  return text.empty() ? 0 : 1;
}

std::int32_t NW_TextToSockAddr(std::string_view text, NW_SockAddr& record, std::int32_t& length, std::int32_t) {
  record = NW_SockAddr{};
  length = 0;
  if (!NW_CheckInit(1)) return -1;
  if (text.empty()) return 0;
  std::string_view host = text;
  std::optional<std::string_view> port;
  const std::size_t open = text.find('['), close = text.find(']');
  if (open != std::string_view::npos && close != std::string_view::npos) {
    // "[v6]:port": the host between the first brackets, the port after the
    // first colon behind them.
    host = open < close ? text.substr(open + 1, close - open - 1) : std::string_view();
    const std::size_t colon = text.find(':', close);
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  NW_AddrHints hints;
  // The port must be numeric only when one was split off; with none the service stays unset.
  hints.flags = PLT_kNetAiNumericHost | (port ? PLT_kNetAiNumericServ : 0);
  std::vector<NW_AddrInfo> list;
  if (PLT_NetResolve(host, port, hints, list) != 0 || list.empty()) return 0;
  // Only the first resolved record is kept, and the record's own length field becomes the out
  // length.
  record = list.front().addr;
  length = record.len;
  return 1;
}

void NW_LogSocketEvent(NW_Socket s, std::int32_t event, std::int32_t error) {
  const char* name = nullptr;
  switch (event) {
    case NW_kFdRead: name = "Read event"; break;
    case NW_kFdWrite: name = "Write event"; break;
    case NW_kFdClose: name = "Close event"; break;
    case NW_kFdAccept: name = "Accept event"; break;
    case NW_kFdConnect: name = "Connect event"; break;
  }
  // Level 1 when any error number came with the event, level 2 otherwise.
  MCP_LogLine line(error != 0 ? 1 : 2);
  line << "NW_LogSocketEvent: s=" << s << " ";
  if (name)
    line << name;
  else
    line << "Unknown event " << event;
  // Only a positive error number is shown; a negative one still selects level 1.
  if (error > 0) line << " WSA=" << error;
}
