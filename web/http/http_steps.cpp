// The request steps and the queries on a request's response.
#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/http_body_read.h"
#include "foundation/http_state.h"
#include "foundation/secrets.h"
#include "foundation/text_ascii.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "web/http/http_internal.h"
#include "web/http/http_request.h"
#include "web/http/http_secret_forms.h"

namespace {

constexpr std::size_t kMaxHeaderLineUnits = 8448;
constexpr std::size_t kRawHeadersBufferBytes = 8192;
constexpr std::string_view kReceiveContext = "INT_ReceiveResponseRaw";

std::string Ansi(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

std::string HandleText(HINTERNET h) { return "hRequest=" + std::to_string(h); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = PLT_AnsiToLower(c);
  return out;
}

bool HasLineBreakOrNul(std::u16string_view text) {
  return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// A name as an error text may show it: line breaks and NULs as "?".
std::string Printable(std::u16string_view name) {
  std::string out = Ansi(name);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\0') c = '?';
  return out;
}

// The raw head with the values of secret headers as "***".
std::string MaskedHead(std::string_view raw) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t end = raw.find('\n', i);
    std::size_t next = end == std::string_view::npos ? raw.size() : end + 1;
    std::string_view line = raw.substr(i, next - i);
    std::size_t colon = line.find(':');
    if (i > 0 && colon != std::string_view::npos &&
        INT_IsCredentialHeaderName(TextTrimBlanks(line.substr(0, colon)))) {
      out += INT_ShownHeaderLine(TextTrimBlanks(line.substr(0, colon)), "");
      out += "\r\n";
    } else {
      out.append(line);
    }
    i = next;
  }
  return out;
}

}  // namespace

std::u16string INT_CutUnits(std::u16string_view text, std::size_t units) {
  return std::u16string(text.substr(0, std::min(text.size(), units)));
}

std::string INT_ShownHeaderLine(std::string_view name, std::string_view value) {
  return std::string(name) + ": " + (INT_IsCredentialHeaderName(name) ? std::string("***") : std::string(value));
}

std::string INT_MaskSentSecrets(std::string_view text, const HTP_HeaderArray& sent, bool whole) {
  std::vector<std::string> secrets;
  for (const HTP_Header& h : sent.records) {
    if (!INT_IsCredentialHeaderName(Ansi(TextTrimBlanks(std::u16string_view(h.name))))) continue;
    for (std::string& secret : INT_CredentialValueTexts(Ansi(TextTrimBlanks(std::u16string_view(h.name))),
                                                        Ansi(std::u16string_view(h.value))))
      secrets.push_back(std::move(secret));
  }
  // Every form a service may echo a secret in (the longest at a place, so a
  // whole "Bearer ..." value goes as one "***"), and the end of a body that
  // broke off that could begin one.
  std::string out(text);
  HTP_SecretForms(secrets).HideInBody(out, whole);
  // A value too short for those forms (they would stand in ordinary words)
  // is still hidden as it is, the longer first.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.size() >= HTP_kMinSecretChars) continue;
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
      out.replace(at, secret.size(), "***");
  }
  return out;
}

HTP_Header HTP_MakeHeader(std::u16string_view name, std::u16string_view value) {
  return HTP_Header{INT_CutUnits(name, HTP_kHeaderNameUnits), INT_CutUnits(value, HTP_kHeaderValueUnits)};
}

void INT_CopyHeaderArray(const HTP_HeaderArray* source, HTP_HeaderArray& target) {
  target = HTP_HeaderArray{};
  if (!source) return;
  target.lower = source->lower;
  target.records.reserve(source->records.size());
  for (const HTP_Header& h : source->records) target.records.push_back(HTP_MakeHeader(h.name, h.value));
}

void INT_CloseRequestHandles(HINTERNET& request, HINTERNET& connection, HINTERNET& session) {
  for (HINTERNET* h : {&request, &connection, &session}) {
    if (*h) WinHttpCloseHandle(*h);
    *h = 0;
  }
}

std::int32_t INT_ParseURL(std::string_view url, HTP_UrlParts& parts) {
  parts = HTP_UrlParts{};
  if (TextTrimBlanks(url).empty()) {
    HTP_SetLastError("INT_ParseURL", 12005, "URL is empty", "");
    return 0;
  }
  if (url.size() >= HTP_kMaxUrlBytes) {
    HTP_SetLastError("INT_ParseURL", 122, "URL too long", "");
    return 0;
  }
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) {
    PLT_UrlComponents c;
    if (!WinHttpCrackUrl(PLT_AnsiToUtf16(url), c)) {
      HTP_SetLastError("WinHttpCrackUrl", PLT_GetLastError(), url, "");
      return 0;
    }
    if (c.scheme != 1 && c.scheme != 2) {
      HTP_SetLastError("INT_ParseURL", 12006,
                       "Unsupported scheme parsed by WinHttpCrackUrl: " + std::to_string(c.scheme), "");
      return 0;
    }
    parts.scheme = static_cast<std::int32_t>(c.scheme);
    parts.host = c.host;
    parts.port = c.port;
    parts.path = c.path + c.extra;
    if (parts.path.empty() || parts.path.front() != u'/') parts.path.insert(0, u"/");
    return 1;
  }
  const std::string scheme = Lower(url.substr(0, sep));
  if (scheme == "http") {
    parts.scheme = 1;
  } else if (scheme == "https") {
    parts.scheme = 2;
  } else {
    HTP_SetLastError("INT_ParseURL", 12006, "Unsupported scheme: " + scheme, "");
    return 0;
  }
  // The authority ends where a standard parser ends it, at "/", "?" or "#";
  // a fragment stays in the path, and the stack never sends it.
  std::string_view rest = url.substr(sep + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string path;
  if (end == std::string_view::npos) path = "/";
  else if (rest[end] != '/') path = "/" + std::string(rest.substr(end));
  else path = std::string(rest.substr(end));

  // A bracketed literal is one host, whatever colons it holds.
  std::string_view host = authority, port;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      HTP_SetLastError("INT_ParseURL", 12005, "Invalid host in URL", "");
      return 0;
    }
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') {
        HTP_SetLastError("INT_ParseURL", 12005, "Invalid host in URL", "");
        return 0;
      }
      has_port = true;
      port = authority.substr(close + 2);
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    has_port = true;
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  // A host curl would read another way (user information, a backslash,
  // blanks or controls) is refused rather than sent somewhere; so is a
  // percent code, which curl decodes before a proxy while the direct lookup
  // takes it as it stands, so one URL would reach two hosts.
  for (char ch : host) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || ch == '@' || ch == '\\' || ch == '%') {
      HTP_SetLastError("INT_ParseURL", 12005, "Invalid host in URL", "");
      return 0;
    }
  }
  // The port is digits alone: read up to its first other character,
  // "127.0.0.1:81@localhost:82" would go to port 81 of 127.0.0.1, where a
  // standard parser sees port 82 of localhost. An empty one is port 0, which
  // the connection takes as the scheme's; digits that say 0 are refused, as
  // a standard parser goes to port 0 (and fails) where the connection would
  // go to the scheme's port.
  std::uint32_t number = parts.scheme == 2 ? 443 : 80;
  if (has_port) {
    number = 0;
    for (char c : port) {
      if (c < '0' || c > '9') {
        HTP_SetLastError("INT_ParseURL", 12005, "Invalid port in URL", "");
        return 0;
      }
      number = std::min<std::uint32_t>(number * 10 + static_cast<std::uint32_t>(c - '0'), 65536);
    }
    if (number > 65535 || (number == 0 && !port.empty())) {
      HTP_SetLastError("INT_ParseURL", 12005, "Port out of range", "");
      return 0;
    }
  }
  parts.host = PLT_AnsiToUtf16(host);
  parts.port = static_cast<std::uint16_t>(number);
  parts.path = PLT_AnsiToUtf16(path);
  return 1;
}

std::int32_t INT_InitializeSession(std::int32_t user_agent_index, HINTERNET& session) {
  const std::u16string agent = HTP_UserAgent(user_agent_index);
  if (HTP_Config().use_proxy) {
    session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, HTP_GetProxyName(), HTP_GetProxyBypass(), 0);
  } else {
    session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NO_PROXY, u"", u"", 0);
  }
  if (session == 0) {
    HTP_SetLastError("WinHttpOpen", PLT_GetLastError(), "", "");
    return 0;
  }
  return 1;
}

namespace {

// Sets a positive time-out; 1 when set or not asked for.
std::int32_t SetTimeout(HINTERNET h, std::uint32_t option, std::int32_t ms, std::string_view context) {
  if (ms <= 0) return 1;
  if (!WinHttpSetOption(h, option, static_cast<std::uint32_t>(ms))) {
    HTP_SetLastError(context, PLT_GetLastError(), "", "");
    return 0;
  }
  return 1;
}

std::int32_t SetOption(HINTERNET h, std::uint32_t option, std::uint32_t value, std::string_view context) {
  if (!WinHttpSetOption(h, option, value)) {
    HTP_SetLastError(context, PLT_GetLastError(), "", "");
    return 0;
  }
  return 1;
}

}  // namespace

std::int32_t INT_ConfigureSession(HINTERNET session) {
  return SetTimeout(session, WINHTTP_OPTION_RESOLVE_TIMEOUT, HTP_GetResolveTimeout(),
                    "WinHttpSetOption (Resolve Timeout)") &&
         SetTimeout(session, WINHTTP_OPTION_CONNECT_TIMEOUT, HTP_GetConnectTimeout(),
                    "WinHttpSetOption (Connect Timeout)");
}

std::int32_t INT_ConnectToServer(HINTERNET session, const HTP_UrlParts& parts, HINTERNET& connection) {
  connection = WinHttpConnect(session, parts.host, parts.port, parts.scheme == 2 ? WINHTTP_FLAG_SECURE : 0);
  if (connection == 0) {
    HTP_SetLastError("WinHttpConnect", PLT_GetLastError(), Ansi(parts.host), "");
    return 0;
  }
  return 1;
}

std::int32_t INT_CreateRequest(HINTERNET connection, std::string_view method, const HTP_UrlParts& parts,
                               std::int32_t flags, HINTERNET& request) {
  const std::u16string verb = (flags & HTP_kFlagHead) ? u"HEAD" : HTP_MethodName(HTP_MethodCode(method));
  const std::u16string object = parts.path.empty() ? u"/" : parts.path;
  request = WinHttpOpenRequest(connection, verb, object, u"HTTP/1.1", parts.scheme == 2 ? WINHTTP_FLAG_SECURE : 0);
  if (request == 0) {
    HTP_SetLastError("WinHttpOpenRequest", PLT_GetLastError(), Ansi(object), Ansi(verb));
    return 0;
  }
  return 1;
}

std::int32_t INT_SetRequestTimeouts(HINTERNET request) {
  return SetTimeout(request, WINHTTP_OPTION_SEND_TIMEOUT, HTP_GetSendTimeout(), "WinHttpSetOption (Send Timeout)") &&
         SetTimeout(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, HTP_GetReceiveTimeout(),
                    "WinHttpSetOption (Receive Timeout)");
}

std::int32_t INT_SetRequestOptions(HINTERNET request, const HTP_UrlParts& parts, std::int32_t flags) {
  if ((flags & HTP_kFlagNoRedirect) &&
      !SetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS, "WinHttpSetOption (NoRedirect)"))
    return 0;
  if (parts.scheme != 2) return 1;
  if ((flags & HTP_kFlagNoSslCheck) &&
      !SetOption(request, WINHTTP_OPTION_SECURITY_FLAGS,
                 SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE |
                     SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID,
                 "WinHttpSetOption (NoSSLCheck)"))
    return 0;
  if ((flags & HTP_kFlagWeakSsl) &&
      !SetOption(request, WINHTTP_OPTION_SECURE_PROTOCOLS,
                 WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 |
                     WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2,
                 "WinHttpSetOption (WeakSSL)"))
    return 0;
  return 1;
}

std::int32_t INT_AddHeaders(HINTERNET request, const HTP_HeaderArray* headers) {
  if (!headers || headers->Upper() <= 0) return 1;
  for (std::int32_t i = headers->lower; i <= headers->Upper(); ++i) {
    const HTP_Header& h = headers->At(i);
    const std::u16string_view name = TextTrimBlanks(std::u16string_view(h.name));
    if (name.empty()) continue;
    const std::u16string_view value = TextTrimBlanks(std::u16string_view(h.value));
    // A line break or NUL would end the header line and start another.
    if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value)) {
      HTP_SetLastError("INT_AddHeaders", 87, "Header with a line break or NUL: " + Printable(name), "");
      return 0;
    }
    const std::u16string line = INT_CutUnits(std::u16string(name) + u": " + std::u16string(value), kMaxHeaderLineUnits);
    const std::string name8 = Ansi(name);
    const std::uint32_t modifiers =
        WINHTTP_ADDREQ_FLAG_ADD | (INT_IsCredentialHeaderName(name8) ? PLT_WINHTTP_ADDREQ_FLAG_ORIGIN_ONLY : 0);
    if (!WinHttpAddRequestHeaders(request, line, modifiers)) {
      HTP_SetLastError("WinHttpAddRequestHeaders", PLT_GetLastError(), INT_ShownHeaderLine(name8, Ansi(value)), "");
      return 0;
    }
  }
  return 1;
}

std::int32_t INT_SendRequest(HINTERNET request, std::string_view body) {
  if (!WinHttpSendRequest(request, u"", body.data(), body.size(), body.size())) {
    HTP_SetLastError("WinHttpSendRequest", PLT_GetLastError(), "", "");
    return 0;
  }
  return 1;
}

std::int32_t INT_ReceiveHeaders(HINTERNET request) {
  if (WinHttpReceiveResponse(request)) return 1;
  const std::uint32_t error = PLT_GetLastError();
  std::string message = "WinHttpReceiveResponse (Finalizing Send): Error (" + std::to_string(error) + ")";
  std::uint32_t status = 0, length = sizeof status;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, u"", &status, length) &&
      status != 0)
    message += ", HTTP Status: " + std::to_string(status);
  std::u16string raw(kRawHeadersBufferBytes / 2, u'\0');
  length = kRawHeadersBufferBytes;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, u"", raw.data(), length)) {
    raw.resize(length / 2);
    message += "\r\n  Raw Response Headers:\r\n" + MaskedHead(Ansi(raw));
  } else {
    message += "\r\n  (Could not retrieve raw response headers. QueryHeaders Error: " +
               std::to_string(PLT_GetLastError()) + ")";
  }
  HTP_SetLastError("WinHttpReceiveResponse (Finalizing Send)", error, message, "");
  return 0;
}

std::int32_t INT_GetStatusCode(HINTERNET request) {
  std::uint32_t status = 0, length = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, u"", &status, length)) {
    HTP_SetLastError("WinHttpQueryHeadersNum (Status Code)", PLT_GetLastError(), HandleText(request), "");
    return 0;
  }
  return static_cast<std::int32_t>(status);
}

std::u16string INT_QueryHeaderText(HINTERNET request, std::u16string_view name) {
  const std::u16string field = INT_CutUnits(name, HTP_kHeaderNameUnits);
  std::uint32_t size = 0;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, field, nullptr, size)) return {};
  const std::uint32_t error = PLT_GetLastError();
  if (error != 122) {
    if (error != 12150) HTP_SetLastError("WinHttpQueryHeadersStr (Size Custom)", error, Ansi(field), "");
    return {};
  }
  std::u16string value(size / 2 + 2, u'\0');
  std::uint32_t length = static_cast<std::uint32_t>(value.size() * sizeof(char16_t));
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, field, value.data(), length)) {
    HTP_SetLastError("WinHttpQueryHeadersStr (Get Custom)", PLT_GetLastError(), Ansi(field), "");
    return {};
  }
  value.resize(size / 2);
  return value;
}

INT_BodyEnd INT_ReadBody(HINTERNET request, std::string_view detail, PLT_HttpReadBounds bounds,
                         const std::function<bool(const char*, std::size_t)>& sink) {
  std::uint32_t available = 0;
  if (!WinHttpQueryDataAvailable(request, available)) {
    HTP_SetLastError("WinHttpQueryDataAvailable", PLT_GetLastError(), detail, "");
    return INT_BodyEnd::kFailed;
  }
  if (available == 0) return INT_BodyEnd::kWhole;
  bool stopped = false;
  if (bounds.stop) {
    bounds.stop = [&stopped, ask = std::move(bounds.stop)] {
      if (ask()) stopped = true;
      return stopped;
    };
  }
  PLT_HttpReadCut cut = PLT_HttpReadCut::kNone;
  const bool ok = PLT_WinHttpReadAll(
      request,
      [&](const char* data, std::size_t n) {
        stopped = !sink(data, n);
        return !stopped;
      },
      bounds, &cut);
  if (ok) return INT_BodyEnd::kWhole;
  if (stopped) return INT_BodyEnd::kStopped;
  if (cut == PLT_HttpReadCut::kTotal) return INT_BodyEnd::kPastTotal;
  if (cut == PLT_HttpReadCut::kFloor) return INT_BodyEnd::kUnderFloor;
  const std::uint32_t error = PLT_GetLastError();
  if (error == 8) return INT_BodyEnd::kOverLimit;
  HTP_SetLastError("WinHttpReadData", error, detail, "");
  return INT_BodyEnd::kFailed;
}

namespace {

std::atomic<std::uint32_t> g_read_total_ms{0};
std::atomic<std::uint64_t> g_read_floor_bytes{0};
std::atomic<std::uint32_t> g_read_floor_window_ms{0};

// The bounds of a body read into memory, its read open to yield. The whole
// time and the floor's window are each at least the request's receive
// time-out: a service allowed to stay silent that long (one that sends its
// head before a slow answer) is allowed as long to bring the floor's bytes,
// and its whole body.
PLT_HttpReadBounds InMemoryBounds(HINTERNET request, const HTP_BodyRead& read) {
  const std::uint32_t total = g_read_total_ms.load(std::memory_order_relaxed);
  const std::uint32_t window = g_read_floor_window_ms.load(std::memory_order_relaxed);
  const auto silence = static_cast<std::uint32_t>(std::max(HTP_QueryReceiveTimeout(request), 0));
  PLT_HttpReadBounds b;
  b.limit = HTP_kMaxBodyBytes;
  b.total_ms = std::max(total ? total : HTP_kBodyReadMaxMs, silence);
  b.floor_bytes = window ? g_read_floor_bytes.load(std::memory_order_relaxed) : HTP_kBodyFloorBytes;
  b.floor_window_ms = std::max(window ? window : HTP_kBodyFloorWindowMs, silence);
  b.stop = [&read] { return read.Yielded(); };
  return b;
}

// A span as the bound texts name it: "600 s", "1.5 s".
std::string Seconds(std::uint32_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (const std::uint32_t rest = ms % 1000) {
    std::string part = std::to_string(1000 + rest).substr(1);
    text += '.' + part.substr(0, part.find_last_not_of('0') + 1);
  }
  return text + " s";
}

// The URL a body came from, as an error's URL slot shows it (its query and
// user information are left out there); the handle when the stack has none.
std::string BodyUrl(HINTERNET request) {
  std::u16string url;
  return WinHttpQueryOption(request, WINHTTP_OPTION_URL, url) ? Ansi(url) : HandleText(request);
}

}  // namespace

void INT_SetBodyReadTimes(const INT_BodyReadTimes& times) {
  g_read_total_ms.store(times.total_ms, std::memory_order_relaxed);
  g_read_floor_bytes.store(times.floor_bytes, std::memory_order_relaxed);
  g_read_floor_window_ms.store(times.floor_window_ms, std::memory_order_relaxed);
}

std::int32_t INT_ReceiveResponseRaw(HINTERNET request, std::string& body, HTP_BodyCharge* charge) {
  body.clear();
  HTP_BodyCharge own;
  HTP_BodyCharge& held = charge ? *charge : own;
  held.Release();
  // A known length is made room for once (within the bound); the pieces are
  // appended as they arrive, each taking its share of the body budget first.
  std::uint32_t declared = 0, length = sizeof declared;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, u"", &declared, length))
    body.reserve(std::min<std::uint64_t>(declared, HTP_kMaxBodyBytes));
  HTP_BodyRead read(held);
  const PLT_HttpReadBounds bounds = InMemoryBounds(request, read);
  INT_BodyEnd end = INT_ReadBody(request, HandleText(request), bounds, [&](const char* data, std::size_t n) {
    if (!read.Grow(n)) return false;
    body.append(data, n);
    return true;
  });
  // A share taken as the read ended (whole or not) takes its body along.
  if (read.Finish()) end = INT_BodyEnd::kStopped;
  HTP_Result().body_cut = end != INT_BodyEnd::kWhole;
  switch (end) {
    case INT_BodyEnd::kWhole: return 1;
    case INT_BodyEnd::kFailed: return 0;
    case INT_BodyEnd::kPastTotal:
      HTP_SetLastError(kReceiveContext, 12002, BodyUrl(request), "Body read past " + Seconds(bounds.total_ms));
      return 0;
    case INT_BodyEnd::kUnderFloor: {
      const std::string span =
          bounds.floor_window_ms == HTP_kBodyFloorWindowMs ? std::string("a minute") : "in " + Seconds(bounds.floor_window_ms);
      HTP_SetLastError(kReceiveContext, 12002, BodyUrl(request),
                       "Body read below " + std::to_string(bounds.floor_bytes) + " bytes " + span);
      return 0;
    }
    case INT_BodyEnd::kStopped:
      // Its share is given back already: the body goes with it.
      std::string().swap(body);
      if (read.Yielded())
        HTP_SetLastError(kReceiveContext, 8, BodyUrl(request), "Body read gave way to another body");
      else
        HTP_SetLastError(kReceiveContext, 8,
                         "Response bodies held at once over " + std::to_string(HTP_kBodyBudgetBytes) + " bytes", "");
      return 0;
    case INT_BodyEnd::kOverLimit:
      HTP_SetLastError(kReceiveContext, 8,
                       "Response body over " + std::to_string(HTP_kMaxBodyBytes) + " bytes", "");
      return 0;
  }
  return 0;
}
