/*
 * Drives NW_HandleMcpRequest over a loopback pair and checks the raw HTTP reply: its head, its
 * body with the chunked encoding undone, and whether the connection ends afterwards. It covers the
 * initialize and tools/list answers, how the request id is echoed, JSON-RPC errors for a wrong
 * method, path, body or call, the reasons attached when id or method cannot be read, and the
 * value-extraction helper on its own. Head and Error build the exact expected texts, so a test can
 * compare a whole reply.
 */
#include "json/json.h"
#include "net/net_protocols.h"
#include "tests/net/net_fixture.h"
#include "tests/net/protocol_fixture.h"

namespace {

// The head runs up to and including the blank line, and json holds the de-chunked body. Both stay
// empty when no blank line arrived.
struct Answer {
  std::string head, json;
  bool closed = false;
};

// One request on a fresh connection: the response's head, its body
// de-chunked, and whether the connection was closed after it.
struct Mcp : NetPair {
  // The endpoint closes its socket after answering, so each request needs a fresh pair. Setting a
  // to invalid keeps TearDown from closing that socket a second time.
  Answer Ask(std::string_view method, std::string_view path, std::string_view body) {
    NW_CloseSocket(b);
    NW_CloseSocket(a);
    NetPair::SetUp();
    NW_HandleMcpRequest(a, method, path, body);
    a = NW_kInvalidSocket;  // the endpoint closed it
    const std::string wire = ReadAll(b, 2000);
    std::string probe(1, ' ');
    Answer out;
    // Once everything is read, a receive result of 0 counts as the peer's orderly close. A
    // time-out leaves closed false.
    out.closed = NW_RecvWithTimeoutMs(b, probe, 1, 2000) == 0;
    const std::size_t end = wire.find("\r\n\r\n");
    if (end == std::string::npos) return out;
    out.head = wire.substr(0, end + 4);
    // Each chunk is a hex size line, then that many bytes and a CRLF. For example,
    // "2\r\n{}\r\n0\r\n\r\n" adds {} and stops at the zero chunk. A missing size line ends the
    // loop.
    for (std::size_t at = end + 4; at < wire.size();) {
      const std::size_t line = wire.find("\r\n", at);
      if (line == std::string::npos) break;
      const std::size_t n = std::stoul(wire.substr(at, line - at), nullptr, 16);
      if (n == 0) break;
      out.json += wire.substr(line + 2, n);
      // Skips the data and its trailing CRLF to reach the next size line.
      at = line + 2 + n + 2;
    }
    return out;
  }
};

std::string Head(const std::string& status) {
  return "HTTP/1.1 " + status + "\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n";
}

// Keys appear in alphabetical order at both levels. data is left out when empty, and id goes in
// raw, so it can be a number, a quoted string or null.
std::string Error(std::int32_t code, const std::string& message, const std::string& data, const std::string& id) {
  return R"({"error":{"code":)" + std::to_string(code) + (data.empty() ? "" : R"(,"data":")" + data + "\"") +
         R"(,"message":")" + message + R"("},"id":)" + id + R"(,"jsonrpc":"2.0"})";
}

}  // namespace

TEST_F(Mcp, AnswersInitializeAndToolsList) {
  Answer r = Ask("POST", "/mcp", R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
  EXPECT_EQ(r.head, Head("200 OK"));
  EXPECT_TRUE(r.closed);
  JsonDoc doc(W_JSON_ParseUtf8(r.json));
  ASSERT_TRUE(doc) << r.json;
  EXPECT_EQ(W_JSON_GetNumberByPath(doc.Get(), u"id"), u"1");
  // The client's hints count: the version it asked for is the one answered.
  EXPECT_EQ(W_JSON_GetStringByPath(doc.Get(), u"result.protocolVersion"), u"2025-03-26");

  // A lowercase method, an uppercase path and a capitalised method name are still answered as
  // tools/list, so this matching ignores case.
  r = Ask("post", "/MCP", R"({"jsonrpc":"2.0","id":2,"method":"Tools/List"})");
  EXPECT_EQ(r.head, Head("200 OK"));
  doc.Reset(W_JSON_ParseUtf8(r.json));
  ASSERT_TRUE(doc) << r.json;
  EXPECT_EQ(W_JSON_GetNumberByPath(doc.Get(), u"id"), u"2");
  EXPECT_GE(W_JSON_GetArraySizeByPath(doc.Get(), u"result.tools"), 1);
  EXPECT_EQ(W_JSON_GetStringByPath(doc.Get(), u"result.tools[0].name"), u"vrk_server_assistant");
}

// Clients match a reply to their request by its id: it comes back as sent,
// and null when it was never read.
TEST_F(Mcp, TheIdComesBackAsSent) {
  // The reply must start with the id byte for byte, so 7 and "7" stay distinct. tools/call gets
  // method-not-found, carrying the same id.
  for (std::string id : {"7", R"("7")", R"("a7")", "null", "-1.5"}) {
    const Answer r = Ask("POST", "/mcp", R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/list"})");
    EXPECT_EQ(r.json.find(R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)"), 0u) << r.json;
    const Answer e = Ask("POST", "/mcp", R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call"})");
    EXPECT_EQ(e.json, Error(-32601, "Method not found", "Received: tools/call", id));
  }
}

TEST_F(Mcp, AnswersErrors) {
  const struct {
    std::string method, path, body, status, json;
  } cases[] = {
      {"GET", "/mcp", "", "405 ERROR", Error(-32600, "Method must be POST", "Received: GET", "null")},
      {"POST", "/mcp/", "{}", "404 ERROR", Error(-32600, "Path must be /mcp", "Received: /mcp/", "null")},
      {"POST", "/mcp", "", "400 ERROR", Error(-32700, "Empty request body", "", "null")},
      {"POST", "/mcp", R"({"id":3,"method":"resources/list"})", "404 ERROR",
       Error(-32601, "Method not found", "Received: resources/list", "3")},
  };
  // A non-POST method gives 405, any path but /mcp (a trailing slash included) gives 404, an empty
  // body gives 400, and an unknown method gives 404. Only the last case had its id read; the
  // others answer with null.
  for (const auto& c : cases) {
    const Answer r = Ask(c.method, c.path, c.body);
    EXPECT_EQ(r.head, Head(c.status)) << c.json;
    EXPECT_EQ(r.json, c.json);
    EXPECT_TRUE(r.closed);
  }
}

// The reason a value could not be used reaches the reply's data.
TEST_F(Mcp, ExplainsUnusableRequests) {
  // The method is read before the id, which is why a body that is not JSON reports the method. The
  // helper's coded error text ends up in the reply's data.
  const struct {
    std::string body, message, data;
  } cases[] = {
      {R"({"jsonrpc":"2.0","method":"tools/list"})", "Missing or invalid ID", "Error (2): Key 'id' not found"},
      {R"({"id":{},"method":"tools/list"})", "Missing or invalid ID", "Error (5): ID must be string, number, or null"},
      {R"({"id":1,"method":5})", "Missing or invalid method", "Error (5): Method must be a string"},
      {R"({"id":1})", "Missing or invalid method", "Error (2): Key 'method' not found"},
      {"not json", "Missing or invalid method", "Error (8): Invalid JSON: "},
  };
  for (const auto& c : cases) {
    const Answer r = Ask("POST", "/mcp", c.body);
    EXPECT_EQ(r.head, Head("400 ERROR")) << c.body;
    JsonDoc doc(W_JSON_ParseUtf8(r.json));
    ASSERT_TRUE(doc) << r.json;
    EXPECT_EQ(W_JSON_GetNumberByPath(doc.Get(), u"error.code"), u"-32600");
    EXPECT_EQ(W_JSON_GetStringByPath(doc.Get(), u"error.message"), INT_Utf8ToWstr(c.message));
    // The id is null in each case, since it was either unusable or never reached.
    EXPECT_TRUE(W_JSON_IsNullByPath(doc.Get(), u"id"));
    const std::string data = INT_WstrToUtf8(W_JSON_GetStringByPath(doc.Get(), u"error.data"));
    EXPECT_NE(data.find("[JSON:NW_Internal_ExtractJsonValue] " + c.data), std::string::npos) << data;
  }
}

TEST_F(Mcp, ASocketOfZeroIsAnsweredNowhere) {
  NW_HandleMcpRequest(0, "POST", "/mcp", "{}");
  // A handle of 0 is refused, so the other end hears nothing for 50 ms.
  EXPECT_EQ(ReadAll(b, 50), "");
}

TEST_F(Mcp, ExtractsValues) {
  const struct {
    std::string json, key, value, error;
    std::int32_t code;
  } cases[] = {
      {R"({"id":"a7"})", "id", "a7", "", 0},
      {R"({"id":7})", "id", "7", "", 0},
      {R"({"id":null})", "id", "null", "", 0},
      {R"({"method":"tools/list"})", "method", "tools/list", "", 0},
      {"", "id", "", "Empty JSON string", 1},
      {"{}", "", "", "Empty key name", 1},
      {"{", "id", "", "Invalid JSON: ", 8},
      {"{}", "id", "", "Key 'id' not found", 2},
      {R"({"method":1})", "method", "", "Method must be a string", 5},
      {R"({"id":[1]})", "id", "", "ID must be string, number, or null", 5},
      {R"({"x":1})", "x", "", "Unsupported key: x", 1},
      {R"({"id":1})", "ID", "", "Key 'ID' not found", 2},
  };
  // Only id and method are supported, and keys are case-sensitive: ID is not found, while x is
  // refused as unsupported.
  for (const auto& c : cases) {
    // Clears the shared JSON error first, so a success is seen as code 0 rather than as a code
    // left over from the previous case.
    W_JSON_SetError("", "", 0);
    EXPECT_EQ(NW_Internal_ExtractJsonValue(c.json, c.key), c.value) << c.json;
    EXPECT_EQ(W_JSON_GetLastError(), c.code) << c.json;
    if (c.code != 0) {
      EXPECT_NE(INT_WstrToUtf8(W_JSON_GetLastErrorMessage()).find("[JSON:NW_Internal_ExtractJsonValue] Error (" +
                                                                    std::to_string(c.code) + "): " + c.error),
                  std::string::npos)
            << INT_WstrToUtf8(W_JSON_GetLastErrorMessage());
    }
  }
}
