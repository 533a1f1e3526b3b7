// URLs for the socket HTTP client: a URL taken as valid gives a host, a
// port and a path from which the request head is built with exactly its
// own line ends, so no URL can add a header line or a second request. The
// host, port and path are those a standard parser reads (the authority
// ends at the first "/", "?" or "#"; a fragment is not sent), and a plain
// host with a port in range is always taken.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "net/net_protocols.h"

namespace {

bool plain(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

bool http_scheme(std::string_view url) {
  std::string scheme(url.substr(0, 7));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http://";
}

bool digits_only(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

// The port a standard parser reads from its digits (none: 80), or -1 when
// it lies past 65535.
std::int32_t port_of(std::string_view digits) {
  if (digits.empty()) return 80;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.size() > 5) return -1;
  std::int32_t n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n <= 65535 ? n : -1;
}

// A host of letters, digits, dots and hyphens with an optional port part.
bool plain_authority(std::string_view authority) {
  const std::size_t colon = authority.find(':');
  const std::string_view name = authority.substr(0, colon);
  if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                          std::string_view::npos)
    return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view digits = authority.substr(colon + 1);
  return digits_only(digits) && port_of(digits) > 0;
}

std::size_t line_ends(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string_view url = in.Rest();
  std::string host, path;
  std::int32_t port = -1;
  const bool http = http_scheme(url);
  const std::string_view rest = http ? url.substr(7) : std::string_view();
  const std::size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  if (!INT_Http_SplitUrl(url, host, port, path)) {
    FUZZ_CHECK(!http || !plain(url) || !plain_authority(authority));
    return 0;
  }
  FUZZ_CHECK(http && authority.find_first_of("@\\%") == std::string_view::npos);
  // The authority is the host, or the host, ":" and digits that name the port.
  FUZZ_CHECK(authority.starts_with(host));
  const std::string_view after = authority.substr(host.size());
  FUZZ_CHECK(after.empty() ? port == 80 : after[0] == ':' && digits_only(after.substr(1)) && port_of(after.substr(1)) == port);
  // A name of ASCII alone, or an IPv6 literal.
  if (host[0] != '[')
    FUZZ_CHECK(std::all_of(host.begin(), host.end(), [](char c) { return c > 0x20 && c < 0x7F; }) &&
               host.find_first_of(":[]") == std::string::npos);
  else
    FUZZ_CHECK(host.find(':') != std::string::npos && host.find_first_not_of("0123456789abcdefABCDEF:.[]") == std::string::npos);
  // The path is what follows the authority up to a fragment.
  const std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end, rest.find('#', end) - end);
  FUZZ_CHECK(path == (target.empty() ? "/" : target[0] == '/' ? std::string(target) : "/" + std::string(target)));
  FUZZ_CHECK(!host.empty() && port > 0 && port <= 65535 && !path.empty() && path[0] == '/');
  FUZZ_CHECK(plain(host) && plain(path));
  if (host[0] == '[') FUZZ_CHECK(host.size() > 2 && host.back() == ']');
  const std::string request = INT_Http_BuildRequest("GET", path, host + ":" + std::to_string(port), "");
  FUZZ_CHECK(line_ends(request) == 4 && request.ends_with("\r\n\r\n"));
  return 0;
}
