// The HTTP stack's exchange: one curl easy handle per hop on the request's
// own multi handle, pumped on the calling thread; the head read and judged
// (redirects followed here), the body buffered until read.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <cstring>

#include "platform/last_error.h"
#include "platform/winhttp_internal.h"

namespace plt_http {

namespace {

// Body bytes a request holds for its reader before the transfer pauses.
constexpr std::size_t kRxHigh = 256 * 1024;
constexpr std::uint32_t kDefaultSendReceiveMs = 30000;
constexpr std::uint32_t kDefaultResolveConnectMs = 60000;

std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

bool IsLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string OriginOf(bool secure, const std::string& host, std::uint16_t port) {
  std::string o = secure ? "https://" : "http://";
  for (char c : host) o += AsciiLower(c);
  return o + ":" + std::to_string(port);
}

std::uint32_t Limit(std::uint32_t ms) { return ms ? ms : kDefaultSendReceiveMs; }

struct Target {
  bool secure = false;
  bool http = false;
  std::string host;
  std::uint16_t port = 0;
  std::string object;
};

// The absolute target of a Location, resolved against the hop's URL.
bool ResolveLocation(const std::string& base, std::string_view location, Target& out) {
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, EncodeUnsafe(TrimLine(location)).c_str(), CURLU_NON_SUPPORT_SCHEME) ==
                CURLUE_OK;
  char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr, *query = nullptr;
  if (ok) ok = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
  if (ok) {
    std::string s;
    for (const char* p = scheme; *p; ++p) s += AsciiLower(*p);
    out.http = s == "http" || s == "https";
    out.secure = s == "https";
    if (out.http) {
      ok = curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
           curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
           curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK;
      if (ok) {
        out.host = host;
        if (out.host.size() > 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
        out.port = static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10));
        out.object = path;
        if (curl_url_get(u, CURLUPART_QUERY, &query, 0) == CURLUE_OK && query) out.object += "?" + std::string(query);
      }
    }
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_free(path);
  curl_free(query);
  curl_url_cleanup(u);
  return ok;
}

// Decides at the end of a final head whether it is the answer, a redirect
// to follow, a failed redirect (12156) or no answer at all (12152).
void JudgeHead(Request& r, PLT_HttpHead&& h) {
  // curl would take the last of differing lengths, and one past its range
  // as "until the close", which makes a body cut short look whole.
  if (!h.LengthsAgree()) {
    r.error = PLT_kHttpInvalidServerResponse;
    return;
  }
  const bool redirect = h.status == 301 || h.status == 302 || h.status == 303 || h.status == 307 || h.status == 308;
  const std::string* location = redirect ? h.Field("Location") : nullptr;
  if (!location || location->empty() || (r.disable_feature & WINHTTP_DISABLE_REDIRECTS)) {
    r.head = std::move(h);
    r.head_done = true;
    r.in_body = true;
    return;
  }
  Target t;
  if (!ResolveLocation(r.url, *location, t) || !t.http) {
    r.error = PLT_kHttpRedirectFailed;
    return;
  }
  const bool keeps_body = h.status == 307 || h.status == 308 || (h.status != 303 && r.hop_verb != "POST");
  // https to http, or a body that cannot be sent again: the 3xx is the answer.
  if ((r.hop_secure && !t.secure) || (keeps_body && r.hop_body && r.streamed)) {
    r.head = std::move(h);
    r.head_done = true;
    r.in_body = true;
    return;
  }
  if (r.hops >= PLT_kHttpMaxRedirects) {
    r.error = PLT_kHttpRedirectFailed;
    return;
  }
  r.redirect_to = (t.secure ? "https://" : "http://") + HostForUrl(t.host) + ":" + std::to_string(t.port) + t.object;
  if (!keeps_body) {
    if (r.hop_verb != "HEAD") r.hop_verb = "GET";
    r.hop_body = false;
  }
  r.hop_secure = t.secure;
  r.hop_host = t.host;
  r.hop_port = t.port;
  r.hop_object = t.object.empty() ? "/" : t.object;
}

size_t OnHeader(char* data, size_t size, size_t n, void* p) {
  auto& r = *static_cast<Request*>(p);
  const size_t len = size * n;
  r.last_activity = NowMs();
  if (r.in_body) return len;  // trailers
  switch (r.head_reader.Line(std::string_view(data, len))) {
    case PLT_HttpHeadReader::Step::More: return len;
    case PLT_HttpHeadReader::Step::TooLarge: r.error = PLT_kHttpHeaderSizeOverflow; return 0;
    case PLT_HttpHeadReader::Step::Done: break;
  }
  JudgeHead(r, r.head_reader.Take());
  return r.error || !r.redirect_to.empty() ? 0 : len;
}

size_t OnBody(char* data, size_t size, size_t n, void* p) {
  auto& r = *static_cast<Request*>(p);
  const size_t len = size * n;
  r.last_activity = NowMs();
  if (r.sink) {
    size_t k = len;
    if (k > r.sink_left) {
      k = static_cast<size_t>(r.sink_left);
      r.over_limit = true;
    }
    if (k && !(*r.sink)(data, k)) {
      r.sink_failed = true;
      return 0;
    }
    r.sink_left -= k;
    r.window_bytes += k;
    return r.over_limit ? 0 : len;
  }
  if (r.rx.size() - r.rx_off >= kRxHigh) {
    r.rx_paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  r.rx.append(data, len);
  return len;
}

size_t OnUpload(char* buf, size_t size, size_t n, void* p) {
  auto& r = *static_cast<Request*>(p);
  const size_t room = size * n;
  const size_t left = r.upload.size() - r.upload_off;
  if (left == 0) {
    if (r.upload_end || (!r.chunked && r.upload_taken >= r.total)) return 0;
    r.upload_paused = true;
    return CURL_READFUNC_PAUSE;
  }
  const size_t k = std::min(room, left);
  std::memcpy(buf, r.upload.data() + r.upload_off, k);
  r.upload_off += k;
  r.upload_taken += k;
  r.last_activity = NowMs();
  return k;
}

int OnPrereq(void* p, char*, char*, int, int) {
  static_cast<Request*>(p)->prereq = true;
  return CURL_PREREQFUNC_OK;
}

// The connection's socket, handed to curl once as already connected.
curl_socket_t OnOpenSocket(void* p, curlsocktype purpose, curl_sockaddr* address) {
  auto& r = *static_cast<Request*>(p);
  if (purpose == CURLSOCKTYPE_IPCXN && r.fd >= 0) {
    r.handed_fd = r.fd;
    r.fd = -1;
    return r.handed_fd;
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnSocketOptions(void* p, curl_socket_t fd, curlsocktype) {
  auto& r = *static_cast<Request*>(p);
  if (fd == r.handed_fd) {
    r.handed_fd = -1;
    return CURL_SOCKOPT_ALREADY_CONNECTED;
  }
  return CURL_SOCKOPT_OK;
}

long SslVersion(std::uint32_t protocols) {
  if (!protocols) return static_cast<long>(CURL_SSLVERSION_DEFAULT);
  long low = CURL_SSLVERSION_TLSv1_3, high = CURL_SSLVERSION_MAX_TLSv1_0;
  struct Bit {
    std::uint32_t flag;
    long min, max;
  };
  static constexpr Bit kBits[] = {
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1, CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0},
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1, CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1},
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2, CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2},
      {WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3, CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3},
  };
  bool any = false;
  for (const Bit& b : kBits) {
    if (!(protocols & b.flag)) continue;
    if (!any || b.min < low) low = b.min;
    if (!any || b.max > high) high = b.max;
    any = true;
  }
  return any ? (low | high) : static_cast<long>(CURL_SSLVERSION_DEFAULT);
}

bool SetUpHop(Request& r) {
  CURL* e = curl_easy_init();
  if (!e) {
    r.error = PLT_kHttpNotEnoughMemory;
    return false;
  }
  r.easy = e;
  r.prereq = false;
  r.head_reader = PLT_HttpHeadReader{};
  r.url = (r.hop_secure ? "https://" : "http://") + HostForUrl(r.hop_host) + ":" + std::to_string(r.hop_port) +
          r.hop_object;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 65536L);
  if (!r.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, r.agent.c_str());
  const Timeouts& t = r.timeouts;
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>((t.resolve || t.connect ? t.resolve + t.connect : kDefaultResolveConnectMs) +
                                     Limit(t.send)));

  // Names are looked up anew for every hop: nothing stays in the (reused)
  // multi handle's cache.
  curl_easy_setopt(e, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  const bool handed = r.hops == 0 && r.fd >= 0;
  const Route route = handed ? r.fd_route : RouteFor(r.proxy, r.hop_host, r.hop_port, r.hop_secure);
  // The handed-over socket is connected to the address the connection
  // found: curl is pointed at that address, so it looks up nothing again.
  const std::string& proxy_host = handed ? r.fd_address : route.host;
  const std::string proxy =
      route.via_proxy ? "http://" + HostForUrl(proxy_host) + ":" + std::to_string(route.port) : "";
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  if (handed) {
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &r);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, OnSocketOptions);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &r);
    if (!route.via_proxy && !IsLiteral(route.host)) {
      const std::string entry = route.host + ":" + std::to_string(route.port) + ":" + HostForUrl(r.fd_address) +
                                ":" + std::to_string(route.port);
      r.connect_to_list = curl_slist_append(nullptr, entry.c_str());
      curl_easy_setopt(e, CURLOPT_CONNECT_TO, r.connect_to_list);
    }
  }

  // Headers: the caller's, minus those kept to the origin when this hop goes
  // elsewhere; curl's own Accept, Expect and Content-Type only when given.
  const bool same_origin = OriginOf(r.hop_secure, r.hop_host, r.hop_port) == OriginOf(r.secure, r.host, r.port);
  bool accept = false, expect = false, content_type = false;
  curl_slist* list = nullptr;
  for (const RequestHeader& h : r.headers) {
    if (h.origin_only && !same_origin) continue;
    accept |= EqualsNoCase(h.name, "Accept");
    expect |= EqualsNoCase(h.name, "Expect");
    content_type |= EqualsNoCase(h.name, "Content-Type");
    list = curl_slist_append(list, h.line.c_str());
  }
  if (!accept) list = curl_slist_append(list, "Accept:");
  if (!expect) list = curl_slist_append(list, "Expect:");
  if (!content_type) list = curl_slist_append(list, "Content-Type:");
  r.header_list = list;
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnPrereq);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &r);

  if (r.hop_verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (r.hop_body) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    if (r.streamed) {
      curl_easy_setopt(e, CURLOPT_READFUNCTION, OnUpload);
      curl_easy_setopt(e, CURLOPT_READDATA, &r);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, r.chunked ? curl_off_t{-1} : static_cast<curl_off_t>(r.total));
    } else {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
    }
    if (r.hop_verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.hop_verb.c_str());
  } else if (r.hop_verb != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.hop_verb.c_str());
  }

  if (r.hop_secure) {
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, (r.security_flags & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) ? 0L : 2L);
    curl_easy_setopt(e, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(e, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, SetUpTls);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &r);
    curl_easy_setopt(e, CURLOPT_SSLVERSION, SslVersion(r.protocols));
    // The process's one store is the trust in force: curl keeps no store of
    // its own in the (reused) multi handle, which would outlive a change of
    // PLT_HttpSetCaFile on this thread.
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  }
  if (curl_multi_add_handle(r.multi, e) != CURLM_OK) {
    r.error = PLT_kHttpInternalError;
    return false;
  }
  return true;
}

void DropHop(Request& r) {
  if (r.easy) {
    curl_multi_remove_handle(r.multi, r.easy);
    curl_easy_cleanup(r.easy);
    r.easy = nullptr;
  }
  curl_slist_free_all(r.header_list);
  r.header_list = nullptr;
  curl_slist_free_all(r.connect_to_list);
  r.connect_to_list = nullptr;
  if (r.fd >= 0) {
    close(r.fd);
    r.fd = -1;
  }
  r.done = false;
  r.result = CURLE_OK;
  r.rx_paused = false;
  r.upload_paused = false;
}

bool NextHop(Request& r) {
  DropHop(r);
  ++r.hops;
  const bool ok = SetUpHop(r);
  r.redirect_to.clear();
  return ok;
}

// Ends the transfer after a failure of ours; the code stays.
std::uint32_t Abort(Request& r, std::uint32_t code) {
  r.error = code;
  DropHop(r);
  r.done = true;
  return code;
}

}  // namespace

namespace {

// Multi handles a thread has finished with, kept for its next requests: a
// fresh one costs a socket pair and its set-up each time. A request owns
// the one it takes until its exchange ends.
struct MultiPool {
  std::vector<CURLM*> idle;
  ~MultiPool() {
    for (CURLM* m : idle) curl_multi_cleanup(m);
  }
};

constexpr std::size_t kIdleMultisPerThread = 4;

MultiPool& ThreadMultis() {
  thread_local MultiPool pool;
  return pool;
}

}  // namespace

bool StartExchange(Request& r) {
  MultiPool& pool = ThreadMultis();
  if (!pool.idle.empty()) {
    r.multi = pool.idle.back();
    pool.idle.pop_back();
  } else {
    r.multi = curl_multi_init();
  }
  if (!r.multi) {
    r.error = PLT_kHttpNotEnoughMemory;
    PLT_SetLastError(r.error);
    return false;
  }
  r.hop_verb = r.verb;
  r.hop_body = !r.body.empty() || r.streamed || r.verb == "POST" || r.verb == "PUT" || r.verb == "PATCH";
  r.hop_secure = r.secure;
  r.hop_host = r.host;
  r.hop_port = r.port;
  r.hop_object = r.object;
  r.last_activity = NowMs();
  if (!SetUpHop(r)) {
    PLT_SetLastError(r.error);
    return false;
  }
  return true;
}

namespace {

// How often a whole read's stop check is asked while it waits.
constexpr std::uint64_t kStopCheckMs = 100;

// A whole read's bounds beyond silence: 0 while they hold, else the code
// to end it with; `wait` is cut to the next moment one must be looked at.
std::uint32_t ReadBoundPassed(Request& r, std::uint64_t now, std::uint64_t& wait) {
  const PLT_HttpReadBounds& b = *r.read_bounds;
  if (b.stop) {
    if (b.stop()) return PLT_kHttpOperationCancelled;
    wait = std::min(wait, kStopCheckMs);
  }
  if (b.total_ms) {
    const std::uint64_t end = r.read_start + b.total_ms;
    if (now >= end) {
      r.read_cut = PLT_HttpReadCut::kTotal;
      return PLT_kHttpTimeout;
    }
    wait = std::min(wait, end - now);
  }
  if (b.floor_window_ms) {
    if (now - r.window_start >= b.floor_window_ms) {
      const std::uint64_t brought = b.limit - r.sink_left;
      if (r.window_bytes < b.floor_bytes && brought >= b.floor_bytes) {
        r.read_cut = PLT_HttpReadCut::kFloor;
        return PLT_kHttpTimeout;
      }
      r.window_start = now;
      r.window_bytes = 0;
    }
    wait = std::min(wait, r.window_start + b.floor_window_ms - now);
  }
  return 0;
}

}  // namespace

// curl sends with MSG_NOSIGNAL, TLS records too, so a peer that left gives
// an error, never SIGPIPE.
std::uint32_t Pump(Request& r, Phase phase, const std::function<bool()>& ready) {
  const std::uint64_t start = NowMs();
  if (phase != r.phase) {
    r.phase = phase;
    r.last_activity = start;
  }
  const std::uint32_t limit = Limit(phase == Phase::Send ? r.timeouts.send : r.timeouts.receive);
  for (;;) {
    if (r.error) return r.done ? 0 : Abort(r, r.error);
    if (ready() || r.done) return 0;
    int running = 0;
    if (curl_multi_perform(r.multi, &running) != CURLM_OK) return Abort(r, PLT_kHttpInternalError);
    if (!r.redirect_to.empty()) {
      if (!NextHop(r)) return Abort(r, r.error);
      continue;
    }
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(r.multi, &queued)) {
      if (m->msg == CURLMSG_DONE && m->easy_handle == r.easy) {
        r.done = true;
        r.result = m->data.result;
      }
    }
    if (r.error) return Abort(r, r.error);
    if (ready() || r.done) return 0;
    const std::uint64_t now = NowMs();
    if (phase == Phase::Send && r.easy) {
      curl_off_t up = 0;
      curl_easy_getinfo(r.easy, CURLINFO_SIZE_UPLOAD_T, &up);
      if (static_cast<std::uint64_t>(up) != r.uploaded_seen) {
        r.uploaded_seen = static_cast<std::uint64_t>(up);
        r.last_activity = now;
      }
    }
    const std::uint64_t quiet = now > r.last_activity ? now - r.last_activity : 0;
    if (quiet >= limit) return Abort(r, PLT_kHttpTimeout);
    std::uint64_t wait = limit - quiet;
    if (r.read_bounds) {
      if (const std::uint32_t code = ReadBoundPassed(r, now, wait)) {
        // A stop is the reader's own end, as a sink that declines a piece.
        if (code == PLT_kHttpOperationCancelled) r.sink_failed = true;
        return Abort(r, code);
      }
    }
    if (r.wait_slice) {
      const std::uint64_t spent = now - start;
      if (spent >= r.wait_slice) return PLT_kHttpPending;
      wait = std::min<std::uint64_t>(wait, r.wait_slice - spent);
    }
    long curl_wait = -1;
    curl_multi_timeout(r.multi, &curl_wait);
    if (curl_wait >= 0) wait = std::min<std::uint64_t>(wait, static_cast<std::uint64_t>(curl_wait));
    if (wait > 0) curl_multi_poll(r.multi, nullptr, 0, static_cast<int>(std::min<std::uint64_t>(wait, 1000)), nullptr);
  }
}

void EndExchange(Request& r) {
  DropHop(r);
  if (!r.multi) return;
  MultiPool& pool = ThreadMultis();
  // A request closed on another thread than its own gives its handle back
  // to that thread's pool, which is as good.
  if (pool.idle.size() < kIdleMultisPerThread) pool.idle.push_back(r.multi);
  else curl_multi_cleanup(r.multi);
  r.multi = nullptr;
}

std::uint32_t CodeOf(const Request& r) {
  if (r.error) return r.error;
  if (r.over_limit) return PLT_kHttpNotEnoughMemory;
  switch (r.result) {
    case CURLE_OK: return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return PLT_kHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT: return PLT_kHttpCannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return PLT_kHttpTimeout;
    case CURLE_URL_MALFORMAT: return PLT_kHttpInvalidUrl;
    case CURLE_OUT_OF_MEMORY: return r.head_done ? PLT_kHttpNotEnoughMemory : PLT_kHttpHeaderSizeOverflow;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING: return PLT_kHttpInvalidServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED: return PLT_kHttpSecureFailure;
    default: return PLT_kHttpConnectionError;
  }
}

}  // namespace plt_http
