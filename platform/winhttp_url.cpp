// The HTTP stack's URL splitter.
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/winhttp.h"

namespace {

// Records the code for the last-error query and returns false, so each failure is one return.
bool Fail(std::uint32_t code) {
  PLT_SetLastError(code);
  return false;
}

// A letter must come first; later characters may also be digits, '+', '-' or '.'.
bool SchemeChar(char16_t c, bool first) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  return !first && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.');
}

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

}  // namespace

bool WinHttpCrackUrl(std::u16string_view url, PLT_UrlComponents& parts) {
  // Reset first; a failure can still leave the fields filled before it.
  parts = PLT_UrlComponents{};
  std::size_t colon = url.find(u':');
  // Index 0 means an empty scheme.
  if (colon == 0 || colon == std::u16string_view::npos) return Fail(PLT_kHttpUnrecognizedScheme);
  for (std::size_t i = 0; i < colon; ++i)
    if (!SchemeChar(url[i], i == 0)) return Fail(PLT_kHttpUnrecognizedScheme);
  for (std::size_t i = 0; i < colon; ++i) parts.scheme_name += Lower(url[i]);
  std::uint16_t default_port = 0;
  // Compared after lowering, so "HTTPS" is accepted.
  if (parts.scheme_name == u"http") {
    parts.scheme = 1;
    default_port = 80;
  } else if (parts.scheme_name == u"https") {
    parts.scheme = 2;
    default_port = 443;
  } else {
    return Fail(PLT_kHttpUnrecognizedScheme);
  }
  // substr clamps, so text ending right after the colon fails this comparison instead of throwing.
  if (url.substr(colon + 1, 2) != u"//") return Fail(PLT_kHttpInvalidUrl);
  std::u16string_view rest = url.substr(colon + 3);
  // With no '/', '?' or '#', the whole rest is the authority and the tail stays empty.
  std::size_t end = rest.find_first_of(u"/?#");
  std::u16string_view authority = rest.substr(0, end);
  std::u16string_view tail = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end);
  // The last '@' ends the user info: "u:p@x@host" gives user "u", password "p@x", host "host".
  std::size_t at = authority.rfind(u'@');
  if (at != std::u16string_view::npos) {
    std::u16string_view info = authority.substr(0, at);
    std::size_t c = info.find(u':');
    parts.user = std::u16string(info.substr(0, c));
    if (c != std::u16string_view::npos) parts.password = std::u16string(info.substr(c + 1));
    authority = authority.substr(at + 1);
  }
  std::u16string_view host = authority, port;
  // "[::1]:8080" gives host "::1" and port "8080"; text after ']' must start with ':'.
  if (!authority.empty() && authority.front() == u'[') {
    std::size_t close = authority.find(u']');
    if (close == std::u16string_view::npos) return Fail(PLT_kHttpInvalidUrl);
    host = authority.substr(1, close - 1);
    std::u16string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != u':') return Fail(PLT_kHttpInvalidUrl);
      port = after.substr(1);
    }
  } else {
    std::size_t c = authority.find(u':');
    if (c != std::u16string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
    }
  }
  if (host.empty()) return Fail(PLT_kHttpInvalidUrl);
  for (char16_t c : host)
    if (c <= u' ' || c == 0x7F || c == u'\\' || c == u'#' || c == u'@') return Fail(PLT_kHttpInvalidUrl);
  std::uint32_t p = default_port;
  // An empty port, as in "host:", keeps the scheme's default.
  if (!port.empty()) {
    p = 0;
    for (char16_t c : port) {
      if (c < u'0' || c > u'9') return Fail(PLT_kHttpInvalidUrl);
      p = p * 10 + static_cast<std::uint32_t>(c - u'0');
      // Checked after each digit, so "65536" fails on its last digit and long digit runs never
      // overflow.
      if (p > 65535) return Fail(PLT_kHttpInvalidUrl);
    }
  }
  parts.host = std::u16string(host);
  parts.port = static_cast<std::uint16_t>(p);
  // "/a?b#c" gives path "/a" and extra "?b#c".
  std::size_t extra = tail.find_first_of(u"?#");
  parts.path = std::u16string(tail.substr(0, extra));
  if (extra != std::u16string_view::npos) parts.extra = std::u16string(tail.substr(extra));
  return true;
}
