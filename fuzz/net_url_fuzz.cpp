// URLs for the socket HTTP client: a URL taken as valid gives a host, a
// port and a path from which the request head is built with exactly its
// own line ends, so no URL can add a header line or a second request.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "net/net_protocols.h"

namespace {

bool plain(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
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
  if (!INT_Http_SplitUrl(url, host, port, path)) return 0;
  FUZZ_CHECK(!host.empty() && port > 0 && port <= 65535 && !path.empty() && path[0] == '/');
  FUZZ_CHECK(plain(host) && plain(path));
  if (host[0] == '[') FUZZ_CHECK(host.size() > 2 && host.back() == ']');
  const std::string request = INT_Http_BuildRequest("GET", path, host + ":" + std::to_string(port), "");
  FUZZ_CHECK(line_ends(request) == 4 && request.ends_with("\r\n\r\n"));
  return 0;
}
