// A response as a server could send it, then its close: the head reader
// and the body reader of the socket HTTP client take it. The head stays
// within its bounds, it begins with a status line ("HTTP/", a digit, ".", a
// digit, a blank, three digits, then a blank or the line's end) whose code
// is the status, a Content-Length body is whole or refused, and no reader
// hands out more bytes than were sent.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_net_pair.h"
#include "net/net_protocols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string_view wire = in.Rest();
  if (wire.size() > 131072) return 0;
  FuzzNetPair pair;
  FUZZ_CHECK(pair.Ready());
  FUZZ_CHECK(pair.PeerSends(wire, true));
  std::string head, body;
  std::int32_t status = -1;
  std::int64_t length = -1;
  if (!INT_Http_ReadResponseHead(pair.ours, 1, head, status, length)) return 0;
  FUZZ_CHECK(head.size() <= static_cast<std::size_t>(NW_kMaxHeadBytes));
  FUZZ_CHECK(head.empty() || head.ends_with("\r\n"));
  FUZZ_CHECK(status >= 100 && status <= 999 && length >= 0);
  const std::string_view first = std::string_view(head).substr(0, head.find("\r\n"));
  FUZZ_CHECK(first.size() >= 12 && (first.size() == 12 || first[12] == ' '));
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  FUZZ_CHECK(first.starts_with("HTTP/") && digits(first.substr(5, 1)) && first[6] == '.' && digits(first.substr(7, 1)) &&
             first[8] == ' ' && digits(first.substr(9, 3)));
  int code = 0;
  std::from_chars(first.data() + 9, first.data() + 12, code);
  FUZZ_CHECK(code == status);
  const bool whole = NW_Internal_HttpReadResponseBody(pair.ours, 1, length, body) == 1;
  FUZZ_CHECK(head.size() + body.size() <= wire.size());
  if (length > 0) FUZZ_CHECK(!whole || body.size() == static_cast<std::size_t>(length));
  if (length > 0) FUZZ_CHECK(body.size() <= static_cast<std::size_t>(length));
  return 0;
}
