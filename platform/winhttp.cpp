// The HTTP stack's handles: sessions, connections (resolve and connect) and
// requests with their options, headers and queries.
#include "platform/winhttp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/codepage.h"
#include "platform/handles.h"
#include "platform/last_error.h"
#include "platform/winhttp_internal.h"

namespace plt_http {

namespace {

constexpr std::uint32_t kDefaultResolveConnectMs = 60000;

// Sets the thread's last error and returns false, so handle-returning callers can write `return
// Fail(code), 0` and get 0 with the error recorded.
bool Fail(std::uint32_t code) {
  PLT_SetLastError(code);
  return false;
}

// Strips only spaces and tabs at both ends; other whitespace stays.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Wildcard match without regard to case; "*" is any run.
bool WildMatch(std::string_view pattern, std::string_view text) {
  // `star` is the pattern index of the last "*" seen and `mark` the text position it began
  // covering; on a mismatch the star covers one more character and matching resumes just behind
  // it. For example "*.lan" against "a.lan": the star first covers nothing, '.' fails on 'a', the
  // star takes 'a', then ".lan" matches the rest.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Entries are split at ';', space or tab, and empty entries are skipped, so "a; b;;c" calls `f`
// with "a", "b" and "c" only.
template <class F>
void ForEachEntry(std::string_view list, F f) {
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t end = list.find_first_of("; \t", i);
    if (end == std::string_view::npos) end = list.size();
    if (end > i) f(list.substr(i, end - i));
    i = end + 1;
  }
}

// "<local>" covers only bare names with neither a dot nor a colon, so dotted names and IPv6
// literals are not local; other entries are case-insensitive wildcards. Once one entry hits, the
// rest are not examined.
bool Bypassed(std::string_view bypass, std::string_view host) {
  bool hit = false;
  ForEachEntry(bypass, [&](std::string_view entry) {
    if (hit) return;
    if (EqualsNoCase(entry, "<local>")) {
      hit = host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos;
    } else {
      hit = WildMatch(entry, host);
    }
  });
  return hit;
}

// "host:port", "[v6]:port", "http://host:port"; port 80 when none.
bool SplitProxy(std::string_view entry, Route& out) {
  std::size_t scheme = entry.find("://");
  if (scheme != std::string_view::npos) entry.remove_prefix(scheme + 3);
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  std::string_view host = entry, port;
  // A bracketed host is taken as IPv6; anything after "]" other than ":port" is ignored, and an
  // empty port falls back to 80.
  if (!entry.empty() && entry.front() == '[') {
    std::size_t close = entry.find(']');
    if (close == std::string_view::npos) return false;
    host = entry.substr(1, close - 1);
    if (close + 1 < entry.size() && entry[close + 1] == ':') port = entry.substr(close + 2);
  } else {
    // Without brackets the last colon separates host and port, so "proxy:8080" gives host "proxy"
    // and port 8080.
    std::size_t colon = entry.rfind(':');
    if (colon != std::string_view::npos) {
      host = entry.substr(0, colon);
      port = entry.substr(colon + 1);
    }
  }
  if (host.empty()) return false;
  unsigned long p = 80;
  // The port must be all digits; the check after each digit refuses any value above 65535 before
  // it can grow further.
  if (!port.empty()) {
    p = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      p = p * 10 + static_cast<unsigned>(c - '0');
      if (p > 65535) return false;
    }
  }
  out.via_proxy = true;
  out.host = std::string(host);
  out.port = static_cast<std::uint16_t>(p);
  return true;
}

}  // namespace

// A "scheme=host:port" entry matching the request's scheme beats a generic entry; for each kind
// the first entry that parses wins, and one that fails to parse lets a later one be tried. For
// example the list "http=p1:3128;p2" gives p1:3128 for plain requests and p2:80 for secure ones.
// Bypassed hosts, sessions without a named proxy, and lists with nothing usable go direct.
Route RouteFor(const ProxyConfig& proxy, std::string_view host, std::uint16_t port, bool secure) {
  Route direct{false, std::string(host), port};
  if (!proxy.named || Bypassed(proxy.bypass, host)) return direct;
  Route generic, scheme_specific;
  bool have_generic = false, have_specific = false;
  const std::string_view want = secure ? "https" : "http";
  ForEachEntry(proxy.list, [&](std::string_view entry) {
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      if (!have_generic) have_generic = SplitProxy(entry, generic);
    } else if (!have_specific && EqualsNoCase(entry.substr(0, eq), want)) {
      have_specific = SplitProxy(entry.substr(eq + 1), scheme_specific);
    }
  });
  if (have_specific) return scheme_specific;
  if (have_generic) return generic;
  return direct;
}

Connection::~Connection() {
  if (fd >= 0) close(fd);
}

// The exchange is ended before the socket is closed.
Request::~Request() {
  EndExchange(*this);
  if (fd >= 0) close(fd);
}

// Milliseconds on the monotonic clock, so deadlines are not moved by changes to the wall clock.
std::uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

// Percent-encodes only bytes at or below 0x20 and at or above 0x7F, with upper-case hex; "%" and
// every other printable byte pass through, so escapes already present stay as they are. "a b"
// becomes "a%20b".
std::string EncodeUnsafe(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {

// A name lookup that gives up at its deadline: the lookup runs on a helper
// thread, which frees its own result when nobody waits for it any more.
struct Lookup {
  // The waiter and the helper thread share this block through a shared_ptr; every field below is
  // read and written under `m`.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // Set by the waiter at its deadline, so the helper frees the result itself instead of storing
  // it.
  bool abandoned = false;
  int rc = 0;
  addrinfo* result = nullptr;
};

std::uint32_t Resolve(const std::string& host, std::uint64_t deadline, addrinfo*& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  auto job = std::make_shared<Lookup>();
  try {
    // The lambda holds its own copy of `job` and of `host`, so both stay valid after Resolve has
    // returned on a time-out.
    std::thread([job, host, hints] {
      addrinfo* res = nullptr;
      int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
      std::lock_guard<std::mutex> lock(job->m);
      if (job->abandoned) {
        if (res) freeaddrinfo(res);
        return;
      }
      job->rc = rc;
      job->result = res;
      job->done = true;
      job->cv.notify_one();
    }).detach();
  } catch (const std::exception&) {
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &out);
    return rc == 0 ? 0u : static_cast<std::uint32_t>(PLT_kHttpNameNotResolved);
  }
  std::unique_lock<std::mutex> lock(job->m);
  // The loop covers spurious wake-ups and recomputes the time left before each wait.
  while (!job->done) {
    std::uint64_t now = NowMs();
    if (now >= deadline) {
      // Set while holding the lock, so a helper finishing later is sure to see it and free its own
      // result.
      job->abandoned = true;
      return PLT_kHttpTimeout;
    }
    job->cv.wait_for(lock, std::chrono::milliseconds(deadline - now));
  }
  if (job->rc != 0) return PLT_kHttpNameNotResolved;
  // The address list now belongs to the caller, which must release it with freeaddrinfo.
  out = job->result;
  return 0;
}

// One connect attempt with a deadline; the socket, or -1 with the code.
// The connect is left non-blocking: curl connects the socket it is handed
// once more, which completes a connect still pending but fails on one that
// a blocking connect finished.
int ConnectOne(const sockaddr* addr, socklen_t len, std::uint64_t deadline, std::uint32_t& code) {
  int fd = socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    code = PLT_kHttpCannotConnect;
    return -1;
  }
  // A non-blocking connect may still finish at once, as to a local address.
  if (connect(fd, addr, len) == 0) return fd;
  if (errno != EINPROGRESS) {
    code = PLT_kHttpCannotConnect;
    close(fd);
    return -1;
  }
  for (;;) {
    const std::uint64_t now = NowMs();
    if (now >= deadline) {
      code = PLT_kHttpTimeout;
      close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    // Waits at most a second at a time; a poll that times out or is interrupted loops back to the
    // deadline check.
    const int r = poll(&p, 1, static_cast<int>(std::min<std::uint64_t>(deadline - now, 1000)));
    if (r <= 0) continue;
    int err = 0;
    socklen_t el = sizeof err;
    // SO_ERROR gives the outcome of the pending connect; ETIMEDOUT from the system is reported as
    // a time-out like the deadline.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el);
    if (err == 0) return fd;
    code = err == ETIMEDOUT ? PLT_kHttpTimeout : PLT_kHttpCannotConnect;
    close(fd);
    return -1;
  }
}

// Any family other than IPv4 is printed as IPv6; the candidates from Dial are only ever one of the
// two.
std::string AddressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  else
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  return text;
}

// Connects to host:port within the time-outs; the socket or -1 with the code.
int Dial(const std::string& host, std::uint16_t port, const Timeouts& t, std::string& address,
         std::uint32_t& code) {
  // The deadlines are absolute times; a zero time-out means the 60 s default.
  const std::uint64_t start = NowMs();
  const std::uint64_t resolve_deadline = start + (t.resolve ? t.resolve : kDefaultResolveConnectMs);
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  addrinfo* list = nullptr;
  std::vector<std::pair<const sockaddr*, socklen_t>> candidates;
  // Numeric IPv4 or IPv6 hosts skip name resolution and become the single candidate, held in the
  // locals `v4` or `v6`, which outlive the connect loop.
  if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    candidates.emplace_back(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
  } else if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    candidates.emplace_back(reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
  } else {
    code = Resolve(host, resolve_deadline, list);
    if (code != 0) return -1;
    // The port is written straight into each resolved address; entries of other families are
    // skipped.
    for (addrinfo* a = list; a; a = a->ai_next) {
      if (a->ai_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_port = htons(port);
      else if (a->ai_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_port = htons(port);
      else
        continue;
      candidates.emplace_back(a->ai_addr, a->ai_addrlen);
    }
  }
  // An explicit connect time-out counts from now. Otherwise the connect gets 60 s from now when a
  // resolve time-out was set, or shares one 60 s budget with resolving: if a default resolve takes
  // 5 s, the connect has 55 s left.
  const std::uint64_t connect_deadline =
      t.connect ? NowMs() + t.connect : (t.resolve ? NowMs() : start) + kDefaultResolveConnectMs;
  int fd = -1;
  // Preset so an empty candidate list still reports a failed connect.
  code = PLT_kHttpCannotConnect;
  for (const auto& [addr, len] : candidates) {
    fd = ConnectOne(addr, len, connect_deadline, code);
    if (fd >= 0) {
      address = AddressText(addr);
      code = 0;
      break;
    }
    // All attempts share one deadline, so after a time-out later addresses are not tried.
    if (code == PLT_kHttpTimeout) break;
  }
  if (list) freeaddrinfo(list);
  return fd;
}

std::string Ansi(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

template <class T>
T* Get(HINTERNET h, std::uint32_t magic) {
  // A handle that is registered under another magic reports the wrong handle type; one that is not
  // registered at all reports an invalid handle.
  T* block = PLT_HandleGetT<T>(h, magic);
  if (!block) PLT_SetLastError(PLT_HandleMagic(h) ? PLT_kHttpIncorrectHandleType : PLT_kHttpInvalidHandle);
  return block;
}

// Gives null for any option that is not one of the four time-outs, which lets callers tell
// time-out options apart from the rest.
std::uint32_t* TimeoutField(Timeouts& t, std::uint32_t option) {
  switch (option) {
    case WINHTTP_OPTION_RESOLVE_TIMEOUT: return &t.resolve;
    case WINHTTP_OPTION_CONNECT_TIMEOUT: return &t.connect;
    case WINHTTP_OPTION_SEND_TIMEOUT: return &t.send;
    case WINHTTP_OPTION_RECEIVE_TIMEOUT: return &t.receive;
    default: return nullptr;
  }
}

// NUL, CR and LF anywhere refuse the line, as does a missing colon or an empty name; an empty
// value is allowed.
bool ValidHeaderLine(std::string_view line, std::string& name, std::string& value) {
  if (line.find('\0') != std::string_view::npos || line.find('\r') != std::string_view::npos ||
      line.find('\n') != std::string_view::npos)
    return false;
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  name = std::string(Trim(line.substr(0, colon)));
  value = std::string(Trim(line.substr(colon + 1)));
  return !name.empty();
}

const PLT_HttpHead* FinalHead(Request* r) {
  if (!r->head_done) {
    PLT_SetLastError(PLT_kHttpIncorrectHandleState);
    return nullptr;
  }
  return &r->head;
}

// The buffer must hold the text and a terminating zero unit, but the length given back counts the
// text alone: "200" needs 8 bytes and reports 6.
bool AnswerText(std::u16string_view text, void* buffer, std::uint32_t& length) {
  const std::size_t bytes = text.size() * sizeof(char16_t);
  if (!buffer || length < bytes + sizeof(char16_t)) {
    length = static_cast<std::uint32_t>(bytes);
    return Fail(PLT_kHttpInsufficientBuffer);
  }
  std::memcpy(buffer, text.data(), bytes);
  static_cast<char16_t*>(buffer)[text.size()] = u'\0';
  length = static_cast<std::uint32_t>(bytes);
  return true;
}

// Answers the header as a 32-bit decimal number; blanks around it are allowed, anything else in it
// is refused.
bool AnswerNumber(std::string_view text, void* buffer, std::uint32_t& length) {
  if (!buffer || length < sizeof(std::uint32_t)) {
    length = sizeof(std::uint32_t);
    return Fail(PLT_kHttpInsufficientBuffer);
  }
  std::uint32_t n = 0;
  text = Trim(text);
  if (text.empty()) return Fail(PLT_kHttpInvalidServerResponse);
  for (char c : text) {
    const auto digit = static_cast<std::uint32_t>(c - '0');
    // `n > (max - digit) / 10` is exactly the case where `n * 10 + digit` would pass 0xFFFFFFFF;
    // the digit test runs first, so the wrapped `digit` of a non-digit character is never used.
    if (c < '0' || c > '9' || n > (0xFFFFFFFFu - digit) / 10) return Fail(PLT_kHttpInvalidServerResponse);
    n = n * 10 + digit;
  }
  std::memcpy(buffer, &n, sizeof n);
  length = sizeof n;
  return true;
}

// Makes sure curl's global setup runs once per process, at the first WinHttpOpen.
std::once_flag g_curl_once;

// A block's handle; 0 (and the block freed) when the registry is full.
template <class T>
HINTERNET Register(std::uint32_t magic, std::unique_ptr<T> block) {
  HINTERNET h = PLT_HandleAddT(magic, block.get());
  if (h == 0) {
    PLT_SetLastError(PLT_kHttpNotEnoughMemory);
    return 0;
  }
  // The registry keeps the block only once it has been accepted; otherwise the unique_ptr frees it
  // on return.
  block.release();
  return h;
}

}  // namespace

}  // namespace plt_http

using namespace plt_http;

HINTERNET WinHttpOpen(std::u16string_view agent, std::uint32_t access_type, std::u16string_view proxy,
                      std::u16string_view bypass, std::uint32_t) {
  std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto s = std::make_unique<Session>();
  s->agent = Ansi(agent);
  // Only a named proxy keeps the proxy and bypass lists; every other access type leaves `named`
  // false and RouteFor goes direct.
  s->proxy.named = access_type == WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  if (s->proxy.named) {
    s->proxy.list = Ansi(proxy);
    s->proxy.bypass = Ansi(bypass);
  }
  return Register(kSessionMagic, std::move(s));
}

HINTERNET WinHttpConnect(HINTERNET session, std::u16string_view host, std::uint16_t port, std::uint32_t flags) {
  Session* s = Get<Session>(session, kSessionMagic);
  if (!s) return 0;
  std::string name = Ansi(host);
  // "[::1]" is dialed as "::1"; "[]" is too short to be stripped.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (name.empty()) return Fail(PLT_kHttpInvalidUrl), 0;
  auto c = std::make_unique<Connection>();
  c->agent = s->agent;
  c->proxy = s->proxy;
  // Time-outs are copied now, so later session changes do not reach this connection.
  c->timeouts = s->timeouts;
  c->host = name;
  c->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  // Port 0 means the scheme's default, 443 with WINHTTP_FLAG_SECURE and 80 without.
  c->port = port ? port : (c->secure ? 443 : 80);
  c->route = RouteFor(c->proxy, c->host, c->port, c->secure);
  std::uint32_t code = 0;
  // The connection dials at once; if the dial fails no handle is made and the dial's code becomes
  // the last error.
  c->fd = Dial(c->route.host, c->route.port, c->timeouts, c->address, code);
  if (c->fd < 0) return Fail(code), 0;
  return Register(kConnectMagic, std::move(c));
}

HINTERNET WinHttpOpenRequest(HINTERNET connection, std::u16string_view verb, std::u16string_view object,
                             std::u16string_view, std::uint32_t flags) {
  Connection* c = Get<Connection>(connection, kConnectMagic);
  if (!c) return 0;
  auto r = std::make_unique<Request>();
  r->agent = c->agent;
  r->proxy = c->proxy;
  r->timeouts = c->timeouts;
  r->host = c->host;
  r->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  r->port = c->port;
  // A default port follows the request's scheme when it differs from the connection's: connecting
  // plainly with port 0 gives 80, and a secure request on it then uses 443. Ports given explicitly
  // are kept.
  if (r->secure != c->secure && c->port == (c->secure ? 443 : 80)) r->port = r->secure ? 443 : 80;
  r->verb = Ansi(verb);
  if (r->verb.empty()) r->verb = "GET";
  r->object = EncodeUnsafe(Ansi(object));
  // The object is encoded first, then given a leading "/" when it lacks one.
  if (r->object.empty() || r->object.front() != '/') r->object.insert(0, "/");
  // The connection's socket serves this request when it leads where the
  // request goes; otherwise the transfer connects on its own.
  Route route = RouteFor(r->proxy, r->host, r->port, r->secure);
  if (c->fd >= 0 && route.via_proxy == c->route.via_proxy && route.host == c->route.host &&
      route.port == c->route.port) {
    r->fd = c->fd;
    // The socket moves to the request: the connection no longer closes it, and a second request on
    // the same connection finds no socket and connects on its own.
    c->fd = -1;
    r->fd_route = route;
    r->fd_address = c->address;
  }
  return Register(kRequestMagic, std::move(r));
}

bool WinHttpSetOption(HINTERNET handle, std::uint32_t option, std::uint32_t value) {
  // A session accepts only the time-outs; a connection handle falls through to Get, which reports
  // the wrong handle type.
  if (Session* s = PLT_HandleGetT<Session>(handle, kSessionMagic)) {
    std::uint32_t* field = TimeoutField(s->timeouts, option);
    if (!field) return Fail(PLT_kHttpIncorrectHandleType);
    *field = value;
    return true;
  }
  Request* r = Get<Request>(handle, kRequestMagic);
  if (!r) return false;
  if (std::uint32_t* field = TimeoutField(r->timeouts, option)) {
    *field = value;
    return true;
  }
  switch (option) {
    // Feature bits accumulate across calls; they cannot be queried back.
    case WINHTTP_OPTION_DISABLE_FEATURE: r->disable_feature |= value; return true;
    case WINHTTP_OPTION_SECURITY_FLAGS: r->security_flags = value; return true;
    case WINHTTP_OPTION_SECURE_PROTOCOLS: r->protocols = value; return true;
    case PLT_WINHTTP_OPTION_WAIT_SLICE:
      // The wait slice is limited to 0 through 100.
      if (value > 100) return Fail(PLT_kHttpInvalidParameter);
      r->wait_slice = value;
      return true;
    default: return Fail(PLT_kHttpInvalidOption);
  }
}

bool WinHttpQueryOption(HINTERNET handle, std::uint32_t option, std::uint32_t& value) {
  Timeouts* t = nullptr;
  if (Session* s = PLT_HandleGetT<Session>(handle, kSessionMagic)) t = &s->timeouts;
  // A handle is registered under one magic at most, so at most one of the two lookups succeeds.
  Request* r = PLT_HandleGetT<Request>(handle, kRequestMagic);
  if (r) t = &r->timeouts;
  if (!t) return Fail(PLT_HandleMagic(handle) ? PLT_kHttpIncorrectHandleType : PLT_kHttpInvalidHandle);
  if (std::uint32_t* field = TimeoutField(*t, option)) {
    value = *field;
    return true;
  }
  if (!r) return Fail(PLT_kHttpIncorrectHandleType);
  switch (option) {
    case WINHTTP_OPTION_SECURITY_FLAGS: value = r->security_flags; return true;
    case WINHTTP_OPTION_SECURE_PROTOCOLS: value = r->protocols; return true;
    case PLT_WINHTTP_OPTION_WAIT_SLICE: value = r->wait_slice; return true;
    default: return Fail(PLT_kHttpInvalidOption);
  }
}

bool WinHttpQueryOption(HINTERNET handle, std::uint32_t option, std::u16string& value) {
  Request* r = Get<Request>(handle, kRequestMagic);
  if (!r) return false;
  if (option != WINHTTP_OPTION_URL) return Fail(PLT_kHttpInvalidOption);
  // An empty URL means the exchange has not produced one yet.
  if (r->url.empty()) return Fail(PLT_kHttpIncorrectHandleState);
  value = PLT_AnsiToUtf16(r->url);
  return true;
}

bool WinHttpAddRequestHeaders(HINTERNET request, std::u16string_view headers, std::uint32_t modifiers) {
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  // Headers cannot change once the request is sent.
  if (r->sent) return Fail(PLT_kHttpIncorrectHandleState);
  std::string text = Ansi(headers);
  // Lines end at CR LF; a lone CR or LF inside a line is refused with it.
  std::vector<RequestHeader> added;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find("\r\n", i);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + i, end - i);
    // Skips the CR LF; for the last line `end` is the text's size, so `i` passes it and the loop
    // ends.
    i = end + 2;
    if (line.empty()) continue;
    RequestHeader h;
    std::string value;
    // Every line is checked before any is stored, so one bad line leaves the request's headers
    // unchanged.
    if (!ValidHeaderLine(line, h.name, value)) return Fail(PLT_kHttpInvalidParameter);
    // "Name;" is curl's form for a header sent with an empty value.
    h.line = value.empty() ? h.name + ";" : h.name + ": " + value;
    h.origin_only = (modifiers & PLT_WINHTTP_ADDREQ_FLAG_ORIGIN_ONLY) != 0;
    added.push_back(std::move(h));
  }
  for (RequestHeader& h : added) {
    // Removes every earlier header of that name, case-insensitively, including ones added earlier
    // in this same call, so a call carrying the name twice keeps only the last.
    if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE)
      std::erase_if(r->headers, [&](const RequestHeader& old) { return EqualsNoCase(old.name, h.name); });
    r->headers.push_back(std::move(h));
  }
  return true;
}

bool WinHttpSendRequest(HINTERNET request, std::u16string_view extra_headers, const void* optional,
                        std::size_t optional_length, std::uint64_t total_length) {
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  // A request is sent at most once.
  if (r->sent || r->multi) return Fail(PLT_kHttpIncorrectHandleState);
  // Extra headers are added with ADD; if that fails, its last error stands.
  if (!extra_headers.empty() && !WinHttpAddRequestHeaders(request, extra_headers, WINHTTP_ADDREQ_FLAG_ADD))
    return false;
  if (optional_length > 0 && optional) r->body.assign(static_cast<const char*>(optional), optional_length);
  r->chunked = total_length == PLT_WINHTTP_UNKNOWN_LENGTH;
  // The total is never smaller than the body given here: a total of 100 with 40 bytes of body
  // means 60 more must come through WinHttpWriteData.
  r->total = r->chunked ? 0 : std::max<std::uint64_t>(total_length, r->body.size());
  r->streamed = r->chunked || r->total > r->body.size();
  // A streamed request feeds the bytes given here through the upload buffer, ahead of what
  // WinHttpWriteData adds later.
  if (r->streamed) {
    r->upload = std::move(r->body);
    r->body.clear();
  }
  if (!StartExchange(*r)) return false;
  // Waits for the transfer's prereq flag; after that a streamed request, or one whose head has
  // arrived or is coming in, returns at once, and a fixed body is waited on until curl has
  // uploaded all of it.
  std::uint32_t code = Pump(*r, Phase::Send, [r] {
    if (!r->prereq) return false;
    if (r->streamed || r->head_done || r->head_reader.Pending() > 0) return true;
    curl_off_t up = 0;
    curl_easy_getinfo(r->easy, CURLINFO_SIZE_UPLOAD_T, &up);
    return static_cast<std::uint64_t>(up) >= r->body.size();
  });
  // A transfer that ended before any head arrived reports its own code.
  if (code == 0 && r->done && !r->head_done) code = CodeOf(*r);
  // Pending is not a failure: the request still counts as sent.
  if (code != 0 && code != PLT_kHttpPending) {
    EndExchange(*r);
    return Fail(code);
  }
  r->sent = true;
  return true;
}

bool WinHttpWriteData(HINTERNET request, const void* data, std::size_t length, std::size_t& written) {
  written = 0;
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  // Writing is allowed only after a streamed send and before WinHttpReceiveResponse closes the
  // upload.
  if (!r->sent || !r->streamed || r->upload_end) return Fail(PLT_kHttpIncorrectHandleState);
  if (r->error || (r->done && !r->head_done)) return Fail(CodeOf(*r));
  // For a fixed length, bytes already taken plus bytes still queued plus the new ones must fit:
  // with a total of 100, 40 taken and none queued, 70 more are refused.
  if (!r->chunked && r->upload_taken + (r->upload.size() - r->upload_off) + length > r->total)
    return Fail(PLT_kHttpInvalidParameter);
  // An upload buffer that curl has fully taken is emptied, so it does not keep growing.
  if (r->upload_off == r->upload.size()) {
    r->upload.clear();
    r->upload_off = 0;
  }
  r->upload.append(static_cast<const char*>(data), length);
  if (r->upload_paused) {
    r->upload_paused = false;
    // Resumes sending while keeping a paused receive paused.
    curl_easy_pause(r->easy, r->rx_paused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
  }
  // Waits until curl has taken everything queued, or until the response head arrives.
  std::uint32_t code = Pump(*r, Phase::Send, [r] { return r->upload_off == r->upload.size() || r->head_done; });
  if (code == 0 && r->done && !r->head_done && r->upload_off != r->upload.size()) code = CodeOf(*r);
  if (code != 0) return Fail(code);
  // Either all of `length` counts as written or, on failure, none of it.
  written = length;
  return true;
}

bool WinHttpReceiveResponse(HINTERNET request) {
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  if (!r->sent) return Fail(PLT_kHttpIncorrectHandleState);
  if (r->streamed && !r->upload_end) {
    // Marks the end of the upload and wakes a paused upload, so the transfer can see the end.
    r->upload_end = true;
    if (r->upload_paused) {
      r->upload_paused = false;
      curl_easy_pause(r->easy, r->rx_paused ? CURLPAUSE_RECV : CURLPAUSE_CONT);
    }
  }
  if (r->head_done) return true;
  std::uint32_t code = Pump(*r, Phase::Receive, [r] { return r->head_done; });
  // A transfer that stopped without a head gives its own code, or an invalid server response when
  // it has none.
  if (code == 0 && !r->head_done) code = CodeOf(*r) ? CodeOf(*r) : PLT_kHttpInvalidServerResponse;
  if (code != 0) {
    // A pending exchange is kept, so a later call can pick it up.
    if (code != PLT_kHttpPending) EndExchange(*r);
    return Fail(code);
  }
  return true;
}

bool WinHttpQueryHeaders(HINTERNET request, std::uint32_t level, std::u16string_view name, void* buffer,
                         std::uint32_t& length) {
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  const PLT_HttpHead* h = FinalHead(r);
  if (!h) return false;
  const bool number = (level & WINHTTP_QUERY_FLAG_NUMBER) != 0;
  // The number flag is removed before the level is matched.
  level &= ~WINHTTP_QUERY_FLAG_NUMBER;
  std::string text;
  switch (level) {
    case WINHTTP_QUERY_STATUS_CODE: text = std::to_string(h->status); break;
    case WINHTTP_QUERY_STATUS_TEXT: text = h->status_text; break;
    case WINHTTP_QUERY_RAW_HEADERS_CRLF: text = h->raw; break;
    default: {
      std::string field;
      if (level == WINHTTP_QUERY_CUSTOM) field = Ansi(name);
      else if (level == WINHTTP_QUERY_CONTENT_TYPE) field = "Content-Type";
      else if (level == WINHTTP_QUERY_CONTENT_LENGTH) field = "Content-Length";
      else if (level == WINHTTP_QUERY_LOCATION) field = "Location";
      else return Fail(PLT_kHttpInvalidParameter);
      auto it = std::find_if(h->fields.begin(), h->fields.end(),
                             [&](const auto& f) { return EqualsNoCase(f.first, field); });
      // A custom query with an empty name is reported as not found; of repeated fields, the first
      // one is answered.
      if (field.empty() || it == h->fields.end()) return Fail(PLT_kHttpHeaderNotFound);
      text = it->second;
    }
  }
  return number ? AnswerNumber(text, buffer, length) : AnswerText(PLT_AnsiToUtf16(text), buffer, length);
}

namespace {

// Waits until body bytes are buffered or the body ended; 0, or the code.
std::uint32_t AwaitBody(Request& r) {
  // Answers at once when body bytes are already buffered; otherwise waits for more, and at the end
  // of the body gives the transfer's code, so a clean end yields 0 with nothing buffered.
  if (!r.head_done) return PLT_kHttpIncorrectHandleState;
  if (r.rx_off < r.rx.size()) return 0;
  std::uint32_t code = Pump(r, Phase::Receive, [&r] { return r.rx_off < r.rx.size(); });
  if (code == 0 && r.rx_off == r.rx.size() && r.done) code = CodeOf(r);
  return code;
}

// Resets the buffer once it is drained, and resumes a paused receive when less than 64 KiB is
// still buffered, keeping a paused upload paused.
void Consumed(Request& r, std::size_t n) {
  r.rx_off += n;
  if (r.rx_off == r.rx.size()) {
    r.rx.clear();
    r.rx_off = 0;
  }
  if (r.rx_paused && r.rx.size() - r.rx_off < 65536 && r.easy) {
    r.rx_paused = false;
    curl_easy_pause(r.easy, r.upload_paused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
  }
}

}  // namespace

bool WinHttpQueryDataAvailable(HINTERNET request, std::uint32_t& available) {
  available = 0;
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  std::uint32_t code = AwaitBody(*r);
  if (code != 0) return Fail(code);
  // Counts above 32 bits are capped; 0 with success means the body has ended.
  available = static_cast<std::uint32_t>(std::min<std::size_t>(r->rx.size() - r->rx_off, 0xFFFFFFFFu));
  return true;
}

bool WinHttpReadData(HINTERNET request, void* buffer, std::uint32_t length, std::uint32_t& read) {
  read = 0;
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  // A zero-length read succeeds at once without waiting for data.
  if (length == 0) return true;
  std::uint32_t code = AwaitBody(*r);
  if (code != 0) return Fail(code);
  std::size_t n = std::min<std::size_t>(length, r->rx.size() - r->rx_off);
  std::memcpy(buffer, r->rx.data() + r->rx_off, n);
  read = static_cast<std::uint32_t>(n);
  Consumed(*r, n);
  return true;
}

bool PLT_WinHttpReadAll(HINTERNET request, const std::function<bool(const char*, std::size_t)>& sink,
                        const PLT_HttpReadBounds& bounds, PLT_HttpReadCut* cut) {
  if (cut) *cut = PLT_HttpReadCut::kNone;
  Request* r = Get<Request>(request, kRequestMagic);
  if (!r) return false;
  if (!r->head_done) return Fail(PLT_kHttpIncorrectHandleState);
  const std::uint64_t limit = bounds.limit;
  // `sink_left` is the byte budget for the whole read, the buffered bytes included.
  r->sink_left = limit;
  r->read_start = r->window_start = NowMs();
  r->window_bytes = 0;
  r->read_cut = PLT_HttpReadCut::kNone;
  // What is buffered goes first; only then may curl hand over the piece it
  // holds while paused, which must follow it.
  if (r->rx_off < r->rx.size()) {
    // With a limit of 10 and 25 bytes buffered, the sink gets 10, the exchange ends and the call
    // fails with not enough memory.
    std::size_t n = r->rx.size() - r->rx_off;
    const bool over = n > limit;
    if (over) n = static_cast<std::size_t>(limit);
    // A sink that refuses returns false with no last error set here.
    if (n && !sink(r->rx.data() + r->rx_off, n)) return false;
    r->sink_left -= n;
    r->window_bytes += n;
    r->rx.clear();
    r->rx_off = 0;
    if (over) {
      EndExchange(*r);
      r->over_limit = true;
      return Fail(PLT_kHttpNotEnoughMemory);
    }
  }
  // The caller's sink and bounds are used by the pump only while this call runs, and are cleared
  // before it returns.
  r->sink = &sink;
  r->read_bounds = &bounds;
  if (r->rx_paused && r->easy) {
    r->rx_paused = false;
    curl_easy_pause(r->easy, r->upload_paused ? CURLPAUSE_SEND : CURLPAUSE_CONT);
  }
  // The condition is never met, so the pump runs until the transfer ends or fails.
  std::uint32_t code = Pump(*r, Phase::Receive, [] { return false; });
  r->sink = nullptr;
  r->read_bounds = nullptr;
  if (cut) *cut = r->read_cut;
  if (r->sink_failed) return false;
  if (code == 0) code = CodeOf(*r);
  if (code != 0) return Fail(code);
  return true;
}

// Each kind is tried in turn; deleting a request ends its exchange and closes any socket it holds.
bool WinHttpCloseHandle(HINTERNET handle) {
  if (auto* s = PLT_HandleDropT<Session>(handle, kSessionMagic)) {
    delete s;
    return true;
  }
  if (auto* c = PLT_HandleDropT<Connection>(handle, kConnectMagic)) {
    delete c;
    return true;
  }
  if (auto* r = PLT_HandleDropT<Request>(handle, kRequestMagic)) {
    delete r;
    return true;
  }
  return Fail(PLT_kHttpInvalidHandle);
}
