// What the HTTP stack's files share: the session, connection and request
// blocks behind the handles, the proxy decision, the TLS set-up and the
// transfer pump.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http_head.h"
#include "platform/winhttp.h"

namespace plt_http {

constexpr std::uint32_t kSessionMagic = 0x48545353;  // "HTSS"
constexpr std::uint32_t kConnectMagic = 0x4854434E;  // "HTCN"
constexpr std::uint32_t kRequestMagic = 0x48545251;  // "HTRQ"

// Milliseconds; 0 means the stack's default for the phase.
struct Timeouts {
  std::uint32_t resolve = 0, connect = 0, send = 0, receive = 0;
};

struct ProxyConfig {
  bool named = false;
  std::string list;    // Windows-1252
  std::string bypass;
};

struct Session {
  std::string agent;
  ProxyConfig proxy;
  Timeouts timeouts;
};

// Where a socket goes: the origin itself or a proxy in front of it.
struct Route {
  bool via_proxy = false;
  std::string host;  // the host connected to (origin or proxy), no brackets
  std::uint16_t port = 0;
};

// The proxy that the list names for a host and scheme, or none (direct).
Route RouteFor(const ProxyConfig& proxy, std::string_view host, std::uint16_t port, bool secure);

struct Connection {
  std::string agent;
  ProxyConfig proxy;
  Timeouts timeouts;
  std::string host;  // no brackets
  std::uint16_t port = 0;
  bool secure = false;
  Route route;
  int fd = -1;           // connected socket until a request takes it
  std::string address;   // the numeric address connected to
  ~Connection();
};

struct RequestHeader {
  std::string line;  // "Name: value" or "Name;" for an empty value
  std::string name;
  bool origin_only = false;
};

enum class Phase { Idle, Send, Receive };

struct Request {
  // From the connection.
  std::string agent;
  ProxyConfig proxy;
  Timeouts timeouts;
  std::string host;
  std::uint16_t port = 0;  // never 0 here
  bool secure = false;
  int fd = -1;  // the connection's socket, when it goes where this request goes
  Route fd_route;
  std::string fd_address;

  std::string verb;
  std::string object;  // the encoded path with its query
  std::uint32_t disable_feature = 0;
  std::uint32_t security_flags = 0;
  std::uint32_t protocols = 0;
  std::uint32_t wait_slice = 0;
  std::vector<RequestHeader> headers;

  // Body: the optional data, and what WinHttpWriteData adds.
  std::string body;
  std::uint64_t total = 0;
  bool streamed = false;  // WinHttpWriteData completes the body
  bool chunked = false;
  std::string upload;     // bytes written but not yet taken
  std::size_t upload_off = 0;
  bool upload_end = false;
  bool upload_paused = false;
  std::uint64_t upload_taken = 0;

  // The exchange.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* connect_to_list = nullptr;
  std::string url;          // this hop's
  std::string hop_object;
  int handed_fd = -1;       // the socket given to curl as already connected
  std::string hop_verb;
  bool hop_body = false;    // this hop sends the body
  bool hop_secure = false;
  std::string hop_host;
  std::uint16_t hop_port = 0;
  int hops = 0;
  bool sent = false;
  bool prereq = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::uint32_t error = 0;  // sticky: the exchange failed with it
  Phase phase = Phase::Idle;
  std::uint64_t last_activity = 0;
  std::uint64_t uploaded_seen = 0;

  // The head being read, and the final one.
  PLT_HttpHeadReader head_reader;
  bool head_done = false;
  bool in_body = false;
  PLT_HttpHead head;
  std::string redirect_to;  // a redirect to follow, set by the head's end

  // Body bytes not yet handed over.
  std::string rx;
  std::size_t rx_off = 0;
  bool rx_paused = false;
  const std::function<bool(const char*, std::size_t)>* sink = nullptr;
  std::uint64_t sink_left = 0;
  bool sink_failed = false;
  bool over_limit = false;
  // A whole read's other bounds, while it lasts: its start, and the bytes
  // of the window of its low-speed floor that began at window_start; which
  // time bound ended it.
  const PLT_HttpReadBounds* read_bounds = nullptr;
  std::uint64_t read_start = 0;
  std::uint64_t window_start = 0;
  std::uint64_t window_bytes = 0;
  PLT_HttpReadCut read_cut = PLT_HttpReadCut::kNone;

  ~Request();
};

// Starts the first hop (WinHttpSendRequest); false with the error.
bool StartExchange(Request& r);
// Runs the exchange until `ready` holds, the exchange ends, the phase's
// silence limit passes (12002) or the wait slice ends (997). 0 when ready
// or ended, else the code.
std::uint32_t Pump(Request& r, Phase phase, const std::function<bool()>& ready);
// Ends the exchange and frees its curl handles.
void EndExchange(Request& r);
// The WinHTTP code of a failed exchange.
std::uint32_t CodeOf(const Request& r);

// TLS: the request's certificate checks on a fresh OpenSSL context.
CURLcode SetUpTls(CURL* easy, void* ssl_ctx, void* request);

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Percent-encodes blanks, controls and bytes above 126.
std::string EncodeUnsafe(std::string_view text);

std::uint64_t NowMs();

}  // namespace plt_http
