/*
 * Tests the HTTP reading and writing helpers over a real loopback connection. Cases cover
 * request-line parsing and its length limit, header parsing, bodies sent by length or in chunks,
 * the 413 refusal of an oversized body, error replies that always carry a JSON body, the GUID text
 * form, and the debug hex dump of a reply. The Pair fixture listens on a free port, connects a raw
 * client socket and adopts the accepted socket as the server-side SRV_Conn. Tests write through
 * Send and collect the server's output with ReadAll. The looped cases share one connection, so
 * each read must consume exactly its own bytes.
 */
#include "server/http/http_io.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/log.h"
#include "platform/socket.h"
#include "server/core/config.h"

namespace {

// A server-side connection fed by a raw client socket.
struct Pair : ::testing::Test {
  PLT_Socket listener = PLT_kNoSocket, client = PLT_kNoSocket;
  SRV_Conn conn = 0;
  void SetUp() override {
    INT_SetSessionTimeoutSec(30);
    ASSERT_EQ(PLT_SockListen(true, 0, listener), 0);
    ASSERT_EQ(PLT_SockConnectLoopback(PLT_SockLocalPort(listener), client), 0);
    PLT_Socket s = PLT_kNoSocket;
    // The accept is retried for as long as it reports would-block, since the loopback connect may
    // not have completed yet.
    while (PLT_SockAccept(listener, s) == PLT_kWsaWouldBlock) {
    }
    conn = SRV_ConnAdopt(s, 2000);
    // A connection value of 0 means the adoption failed.
    ASSERT_NE(conn, 0);
  }
  void TearDown() override {
    SRV_ConnClose(conn);
    PLT_SockClose(client);
    PLT_SockClose(listener);
  }
  void Send(const std::string& s) { ASSERT_EQ(PLT_SockSend(client, s.data(), s.size(), 2000), 0); }
  // Reads until a 200 ms receive times out or the peer closes. This returns what the server has
  // sent so far without needing a close.
  std::string ReadAll() {
    std::string got;
    char buf[65536];
    std::size_t n;
    while (PLT_SockRecv(client, buf, sizeof buf, 200, n) == 0 && n > 0) got.append(buf, n);
    return got;
  }
};

}  // namespace

// A line needs method, path and version separated by single spaces. "GET /a" fills method and path
// but fails for lack of a version. A double space leaves the path empty and shifts "/a" into the
// version. The OPTIONS line is 4095 characters before its CR LF and is still accepted.
TEST_F(Pair, RequestLineRules) {
  struct Case {
    std::string text;
    int ok;
    std::string method, path, version;
  } cases[] = {
      {"GET /a?b=1 HTTP/1.1\r\n", 1, "GET", "/a?b=1", "HTTP/1.1"},
      {"\r\n", 0, "", "", ""},
      {"GET /a\r\n", 0, "GET", "/a", ""},
      {"GET  /a HTTP/1.1\r\n", 0, "GET", "", "/a"},
      {"OPTIONS /" + std::string(4095 - 18, 'x') + " HTTP/1.1\r\n", 1, "OPTIONS", "/" + std::string(4095 - 18, 'x'),
       "HTTP/1.1"},
  };
  for (const Case& k : cases) {
    Send(k.text);
    std::string m, p, v;
    EXPECT_EQ(INT_HTP_ReadRequestLine(conn, m, p, v, 5), k.ok) << k.text.substr(0, 20);
    EXPECT_EQ(m, k.method);
    EXPECT_EQ(p, k.path);
    EXPECT_EQ(v, k.version);
  }
  // 4097 bytes with no line end exceed the limit and are refused.
  Send(std::string(4097, 'x'));
  std::string m, p, v;
  EXPECT_EQ(INT_HTP_ReadRequestLine(conn, m, p, v, 5), 0);
}

TEST_F(Pair, ClosedConnectionEndsTheRequestLineReadAtOnce) {
  // Closing the client lets the server see the end of the stream.
  PLT_SockClose(client);
  client = PLT_kNoSocket;
  std::string m, p, v;
  // Without the end-of-stream check this would poll for the whole 30 s.
  EXPECT_EQ(INT_HTP_ReadRequestLine(conn, m, p, v, 30), 0);
}

TEST_F(Pair, HeadersKeepColonsAndTabsAndSkipLinesWithoutColon) {
  // Spaces around names and values are trimmed, but the tab is kept and inner colons stay in the
  // value. The line without a colon is skipped, and the empty value still counts, which makes
  // three headers.
  Send("Host: a:1:2\r\n  X-Pad  :\tv \r\nnocolon\r\nX-Empty:\r\n\r\nBODY");
  INT_HTP_Headers h;
  ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
  ASSERT_EQ(h.Count(), 3u);
  EXPECT_EQ(h.names[0], "Host");
  EXPECT_EQ(h.values[0], "a:1:2");
  EXPECT_EQ(h.names[1], "X-Pad");
  EXPECT_EQ(h.values[1], "\tv");
  EXPECT_EQ(h.values[2], "");
  // The header lookup ignores case.
  EXPECT_EQ(INT_HTP_FindHeader(h, "host"), "a:1:2");
  // The bytes after the header block are still there for the body reader.
  std::string rest;
  EXPECT_EQ(SRV_ConnRecv(conn, 4, rest), 0);
  EXPECT_EQ(rest, "BODY");
}

TEST_F(Pair, BodyByLengthOrChunks) {
  struct Case {
    std::string headers, wire, body;
  } cases[] = {
      {"Content-Length: 5", "hello", "hello"},
      {"Content-Length: abc", "", ""},
      {"Content-Length: -4", "", ""},
      {"Content-Length: 4.5", "abcd", "abcd"},  // halves round to even
      {"Transfer-Encoding: gzip, chunked\r\nContent-Length: 3", "1a;x=y\r\nabcdefghijklmnopqrstuvwxyz\r\n1A\r\n"
                                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0\r\nT: 1\r\n\r\n",
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"Transfer-Encoding: chunked", "\r\n", ""},
  };
  // A non-numeric or negative length reads an empty body and still succeeds. "4.5" is read as 4. A
  // chunked encoding wins over Content-Length, and chunk sizes are hex in either case, so 1a and
  // 1A are 26 each. Extensions after ';' are skipped and trailers after the 0 chunk are consumed.
  // A lone CR LF parses as an empty size, which is 0, so it ends the body at once.
  for (const Case& k : cases) {
    Send(k.headers + "\r\n\r\n" + k.wire);
    INT_HTP_Headers h;
    ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
    std::string body;
    EXPECT_EQ(INT_HTP_ReadBody(conn, h, body), 1) << k.headers;
    EXPECT_EQ(body, k.body) << k.headers;
  }
  EXPECT_EQ(INT_HTP_ParseHexSize("1a"), 26);
  EXPECT_EQ(INT_HTP_ParseHexSize(""), 0);
  // 0x80000000 is past the largest positive 32-bit value, so it is rejected with -1.
  EXPECT_EQ(INT_HTP_ParseHexSize("80000000"), -1);
}

TEST_F(Pair, OversizedBodyIsRefusedWith413) {
  Send("Content-Length: 40000000\r\n\r\n");
  INT_HTP_Headers h;
  ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
  std::string body;
  // The read fails and records 413 for the caller's reply.
  EXPECT_EQ(INT_HTP_ReadBody(conn, h, body), 0);
  EXPECT_EQ(INT_HTP_ReadFailureStatus(), 413);
}

TEST_F(Pair, ErrorRepliesAlwaysCarryABody) {
  struct Case {
    int status;
    std::string reason, body, sent;
  } cases[] = {
      {404, "Not Found", "{}", "{ \"error\": \"HTTP 404 Not Found\" }"},
      {400, "Bad Request", "   ", "{ \"error\": \"HTTP 400 Bad Request\" }"},
      {200, "OK", "{}", "{}"},
  };
  // Error statuses whose body is "{}" or only spaces get a JSON error text built from status and
  // reason. The 200 reply keeps its body. Content-Length always matches the bytes actually sent.
  for (const Case& k : cases) {
    ASSERT_EQ(INT_HTP_SendResponse(conn, k.status, k.reason, k.body, 1), 1);
    std::string got = ReadAll();
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), k.sent);
    EXPECT_NE(got.find("Content-Length: " + std::to_string(k.sent.size()) + "\r\n"), std::string::npos);
  }
  std::string big(8193, 'z');
  // With the last argument 0 the connection is closed after sending, and the 8193-byte body still
  // arrives whole.
  ASSERT_EQ(INT_HTP_SendResponse(conn, 200, "OK", big, 0), 1);
  EXPECT_FALSE(SRV_ConnIsOpen(conn));
  std::string got = ReadAll();
  EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), big);
}

TEST(Guid, RegistryFormUpperCaseAndUnique) {
  std::u16string a = UTL_NewGuidText(), b = UTL_NewGuidText();
  ASSERT_EQ(a.size(), 38u);
  EXPECT_NE(a, b);
  // The expected form is 38 characters: braces at 0 and 37, dashes at 9, 14, 19 and 24, and
  // upper-case hex digits everywhere else.
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (i == 0) EXPECT_EQ(c, u'{');
    else if (i == 37) EXPECT_EQ(c, u'}');
    else if (i == 9 || i == 14 || i == 19 || i == 24) EXPECT_EQ(c, u'-');
    else EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << i;
  }
}

// The debug hex dump of a reply shows what the [SEND] line shows: the reply
// is sent whole, its secrets never reach the log.
TEST_F(Pair, ReplyHexDumpHidesSecrets) {
  std::int32_t level = MCP_GetLogLevel();
  // Level 3 turns on the debug lines. The level read before is put back before any expectation
  // runs.
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  const std::string body = R"({"result":{"api_key":"ZZZZ"}})";
  // The body goes out unchanged on the wire, yet the log shows neither the value nor its bytes.
  HTP_SendJsonResponse(conn, 200, "OK", {}, body);
  std::string got = ReadAll();
  EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), body);
  std::u16string log;
  for (const std::u16string& line : MCP_TakeLogLines()) log += line;
  MCP_StoreLogLevel(level);
  EXPECT_NE(log.find(u"FINAL JSON BODY BYTES"), std::u16string::npos);
  EXPECT_EQ(log.find(u"5A 5A 5A 5A"), std::u16string::npos);  // "ZZZZ" in hex
  EXPECT_EQ(log.find(u"ZZZZ"), std::u16string::npos);
}
