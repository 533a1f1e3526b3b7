// One request for the socket MCP endpoint: method, path and body as texts
// up to a newline, or (low bit of the first byte) a POST to "/mcp" with
// the rest as its body. Every request gets one chunked JSON response that
// parses and names the JSON-RPC version, and the connection closes.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_net_pair.h"
#include "json/json.h"
#include "net/net_protocols.h"

namespace {

// The chunked body's bytes, or false when its framing is broken.
bool dechunk(std::string_view wire, std::string& out) {
  for (;;) {
    const std::size_t line = wire.find("\r\n");
    if (line == std::string_view::npos || line == 0) return false;
    std::size_t n = 0;
    for (char c : wire.substr(0, line)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0 || n > 0xFFFFFFF) return false;
      n = n * 16 + static_cast<std::size_t>(digit);
    }
    wire.remove_prefix(line + 2);
    if (n == 0) return wire == "\r\n";
    if (wire.size() < n + 2 || wire.substr(n, 2) != "\r\n") return false;
    out.append(wire.substr(0, n));
    wire.remove_prefix(n + 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const bool posted = in.Byte() & 1;
  const std::string_view method = posted ? "POST" : in.Until('\n');
  const std::string_view path = posted ? "/mcp" : in.Until('\n');
  const std::string_view body = in.Rest();
  NW_Internal_ExtractJsonValue(body, "id");
  NW_Internal_ExtractJsonValue(body, "method");
  FuzzNetPair pair;
  FUZZ_CHECK(pair.Ready());
  NW_HandleMcpRequest(pair.ours, method, path, body);
  pair.ours = NW_kInvalidSocket;  // the endpoint closed it
  const std::string wire = pair.PeerReads();
  const std::size_t end = wire.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos && wire.starts_with("HTTP/1.1 "));
  FUZZ_CHECK(wire.substr(0, end + 4).ends_with("Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"));
  std::string json;
  FUZZ_CHECK(dechunk(std::string_view(wire).substr(end + 4), json));
  const std::int32_t doc = W_JSON_ParseUtf8(json);
  FUZZ_CHECK(doc != 0);
  FUZZ_CHECK(W_JSON_GetStringByPath(doc, u"jsonrpc") == u"2.0");
  W_JSON_FreeHandle(doc);
  return 0;
}
