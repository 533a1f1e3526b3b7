// A plain HTTP/1.1 client on the socket library: one request per new
// connection to an "http://" URL, the head read line by line, the body by
// its Content-Length or up to the server's close. No TLS, redirects or
// chunked decoding.
#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_protocols_internal.h"
#include "platform/http_head.h"

namespace {

constexpr std::int32_t kBodyChunk = 1048576;
constexpr std::size_t kFirstRoom = 65536;
constexpr std::int32_t kMaxPort = 65535;
constexpr std::int32_t kMinStatus = 100;

// The numeric value of a text as the system reads one (leading blanks,
// then the leading digits; anything else gives 0), held at `most`: a value
// past it is `most`, never one that wrapped back into range.
std::int32_t leading_number(std::string_view text, std::int32_t most) {
  text = TextTrimBlanks(text);
  std::int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = std::min(n * 10 + (c - '0'), most);
  }
  return n;
}

// Bytes that would change what the request line or the Host line says.
bool has_control_or_blank(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

// Whether a standard parser reads the host as it stands: a bracketed IPv6
// literal, or a name of ASCII letters, digits and the marks a name holds
// without percent codes. Anything else (a percent code, a backslash that
// some parsers take for a slash, bytes past ASCII) is decoded, mapped or
// refused there, so the host it reads would not be the one connected to.
bool plain_host(std::string_view host) {
  if (host.starts_with('[')) {
    const std::string_view inner = host.substr(1, host.size() - 2);
    return host.size() > 2 && host.ends_with(']') && inner.find(':') != std::string_view::npos &&
           inner.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
  }
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
  });
}

// The status of a status line: "HTTP/", a digit, ".", a digit, a blank and
// three digits, then a blank and a reason or the line's end; 0 for any
// other line. "HTTPX 201" or "HTTP/2 200" is no status line, so it names no
// status either.
std::int32_t status_of(std::string_view line) {
  const auto digit = [&line](std::size_t at) { return line[at] >= '0' && line[at] <= '9'; };
  if (line.size() < 12 || !line.starts_with("HTTP/") || !digit(5) || line[6] != '.' || !digit(7) || line[8] != ' ' ||
      !digit(9) || !digit(10) || !digit(11) || (line.size() > 12 && line[12] != ' '))
    return 0;
  return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

}  // namespace

std::int32_t INT_Http_SplitUrl(std::string_view url, std::string& host, std::int32_t& port, std::string& path) {
  host.clear();
  port = 80;
  path = "/";
  if (!TextEqualsNoCaseAscii(url.substr(0, 7), "HTTP://") || has_control_or_blank(url)) return 0;
  // The authority ends where every standard parser ends it, so a caller
  // that checked the URL's host with one is sent to that host and no other.
  const std::string_view rest = url.substr(7);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (end != std::string_view::npos) {
    // A fragment belongs to the caller and is never sent.
    const std::string_view target = rest.substr(end, rest.find('#', end) - end);
    if (!target.empty()) path.assign(target[0] == '/' ? "" : "/").append(target);
  }
  // User information is refused, not dropped: this client sends no
  // credentials, and parsers differ on where it ends.
  if (authority.find('@') != std::string_view::npos) return 0;
  std::size_t colon = authority.find(':');
  if (!authority.empty() && authority[0] == '[') {
    // An IPv6 literal is one host, colons and all.
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return 0;
    colon = close + 1 < authority.size() && authority[close + 1] == ':' ? close + 1 : std::string_view::npos;
    if (colon == std::string_view::npos && close + 1 != authority.size()) return 0;
  }
  if (colon != std::string_view::npos) {
    // Digits only; none at all is the scheme's port.
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    if (!digits.empty()) port = leading_number(digits, kMaxPort + 1);
    authority = authority.substr(0, colon);
  }
  host.assign(authority);
  return plain_host(host) && port > 0 && port <= kMaxPort ? 1 : 0;
}

std::string INT_Http_BuildRequest(std::string_view method, std::string_view path, std::string_view host,
                                  std::string_view body) {
  std::string text;
  text.reserve(method.size() + path.size() + host.size() + body.size() + 80);
  text.append(method).append(" ").append(path).append(" HTTP/1.1\r\n");
  text.append("Host: ").append(host).append("\r\n");
  text.append("Connection: close\r\n");
  if (!body.empty()) text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  text.append("\r\n");
  text.append(body);
  return text;
}

std::int32_t INT_Http_ReadResponseHead(NW_Socket s, std::int32_t timeout, std::string& head, std::int32_t& status,
                                       std::int64_t& content_length) {
  head.clear();
  status = 0;
  content_length = 0;
  std::int64_t seen = -1;
  bool first = true;
  const auto invalid_status_line = [&status] {
    MCP_Log(1, "NW_HttpRequest: Invalid status line in the response head");
    status = 0;
    return false;
  };
  std::int32_t rc = INT_Http_ReadHead("NW_HttpRequest", s, NW_Internal_Deadline(timeout), [&](std::string_view line) {
    head.append(line).append("\r\n");
    // Only the first line is the status line, and it must be one: a head
    // that begins otherwise is no answer this client can read, and a header
    // such as HTTP-Date begins with the same four letters.
    if (std::exchange(first, false)) {
      status = status_of(line);
      if (status < kMinStatus) return invalid_status_line();
    } else if (TextEqualsNoCaseAscii(line.substr(0, 15), "CONTENT-LENGTH:")) {
      if (!PLT_HttpContentLength(line.substr(15), seen)) {
        MCP_Log(1, "NW_HttpRequest: Invalid Content-Length in the response head");
        return false;
      }
      content_length = seen;
    }
    return true;
  });
  // A blank line before any other ended the head before its status line.
  if (rc == 1 && first) {
    invalid_status_line();
    rc = 0;
  }
  return rc;
}

std::int32_t NW_Internal_HttpReadResponseBody(NW_Socket s, std::int32_t timeout, std::int64_t content_length,
                                              std::string& body) {
  constexpr const char* kName = "NW_Internal_HttpReadResponseBody";
  body.clear();
  if (content_length > NW_kMaxResponseBody) {
    MCP_LogLine(1) << kName << ": Content-Length " << MCP_SignBlank{content_length} << " exceeds limit "
                   << MCP_SignBlank{NW_kMaxResponseBody};
    return 0;
  }
  NetRef r = NW_Internal_Acquire(s);
  const NetDeadline deadline = NW_Internal_Deadline(timeout);
  // Up to the close, one byte past the bound tells that the body is larger.
  const std::int64_t most = content_length > 0 ? content_length : NW_kMaxResponseBody + 1;
  std::int64_t received = 0, result = -1;
  bool over = false;
  for (;;) {
    if (deadline.Exceeded()) {
      MCP_LogLine(1) << kName << ": Master timeout exceeded after receiving " << MCP_SignBlank{received} << " bytes";
      break;
    }
    // The body grows as bytes come, never by what the peer announced.
    if (static_cast<std::int64_t>(body.size()) == received) {
      const std::size_t grown = std::min<std::int64_t>(std::max(kFirstRoom, 2 * body.size()), most);
      body.resize(std::max(grown, body.size() + 1));
    }
    const std::int64_t want = std::min<std::int64_t>({kBodyChunk, most - received,
                                                      static_cast<std::int64_t>(body.size()) - received});
    const std::int32_t n = NW_RecvAsync(s, body.data() + received, static_cast<std::int32_t>(want), 0, 0);
    if (n > 0) {
      received += n;
      if (content_length <= 0 && received > NW_kMaxResponseBody) {
        MCP_LogLine(1) << kName << ": Body exceeds limit " << MCP_SignBlank{NW_kMaxResponseBody};
        received = NW_kMaxResponseBody;
        over = true;
        break;
      }
      if (content_length > 0 && received >= content_length) {
        result = received;
        MCP_LogLine(3) << kName << ": Successfully received expected " << MCP_SignBlank{received} << " bytes";
        break;
      }
    } else if (n == 0) {
      result = received;
      MCP_LogLine(3) << kName << ": Graceful disconnect after receiving " << MCP_SignBlank{received} << " bytes";
      break;
    } else if (n == -2 && r && NW_Internal_Wait(*r, PLT_kNetRead, deadline.WaitMs()) >= 0) {
      continue;
    } else {
      MCP_LogLine(1) << kName << ": Receive error, WSAError " << MCP_SignBlank{NW_CaptureLastError()};
      break;
    }
  }
  body.resize(static_cast<std::size_t>(received));
  if (over) return 0;
  if (result == -1 && received > 0) result = received;
  if (content_length > 0) {
    if (result == content_length) return 1;
    MCP_LogLine(1) << kName << ": Expected " << MCP_SignBlank{content_length} << " bytes, received "
                   << MCP_SignBlank{result};
    return 0;
  }
  if (result == -1) {
    MCP_Log(1, "NW_Internal_HttpReadResponseBody: Failed to read body until disconnect.");
    return 0;
  }
  return 1;
}

std::int32_t NW_HttpRequest(std::string_view method, std::string_view url, std::string_view body, std::string& head,
                            std::string& response_body, std::int32_t timeout) {
  head.clear();
  response_body.clear();
  std::string host, path;
  std::int32_t port = 80;
  if (!INT_Http_SplitUrl(url, host, port, path) || has_control_or_blank(method) || method.empty()) return -1;
  // A bracketed literal connects without its brackets; the Host line keeps them.
  const std::string_view address =
      host.front() == '[' ? std::string_view(host).substr(1, host.size() - 2) : std::string_view(host);
  const NW_Socket s = NW_Connect(address, port, timeout);
  if (s == NW_kInvalidSocket) return -1;
  const std::string host_field = port == 80 ? host : host + ":" + std::to_string(port);
  std::int32_t status = -1, result = -1;
  std::int64_t length = 0;
  if (NW_Send(s, INT_Http_BuildRequest(method, path, host_field, body), timeout) >= 0 &&
      INT_Http_ReadResponseHead(s, timeout, head, status, length) &&
      NW_Internal_HttpReadResponseBody(s, timeout, length, response_body))
    result = status;
  NW_CloseSocket(s);
  return result;
}

std::int32_t NW_HttpGet(std::string_view url, std::string& head, std::string& response_body, std::int32_t timeout) {
  return NW_HttpRequest("GET", url, {}, head, response_body, timeout);
}
