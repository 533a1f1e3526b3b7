#include "net/net_protocols.h"
#include "tests/e2e/server_process.h"
#include "tests/net/net_fixture.h"
#include "tests/support/http_stub.h"

namespace {

using HttpClient = NetTest;

std::string Port(const http_stub::Server& s) { return std::to_string(s.Port()); }

http_stub::Reply Raw(std::string bytes) {
  http_stub::Reply r;
  r.raw = std::move(bytes);
  return r;
}

}  // namespace

TEST_F(HttpClient, SplitsUrls) {
  const struct {
    std::string url;
    std::int32_t ok;
    std::string host;
    std::int32_t port;
    std::string path;
  } cases[] = {
      {"http://h:8080/a/b?x=1", 1, "h", 8080, "/a/b?x=1"},
      {"HTTP://h", 1, "h", 80, "/"},
      {"http://[::1]:8080/", 1, "[::1]", 8080, "/"},
      {"http://[::1]/x", 1, "[::1]", 80, "/x"},
      {"https://h/", 0, "", 80, "/"},
      {"http://", 0, "", 80, "/"},
      {"http://h:0/", 0, "h", 0, "/"},
      {"http://h:abc/", 0, "h", 0, "/"},
      {"http://h:65535/", 1, "h", 65535, "/"},
      {"http://h:65536/", 0, "", 80, "/"},
      // Digits past 32 bits once wrapped into a port that looked valid.
      {"http://127.0.0.1:4294985996/", 0, "", 80, "/"},
      {"http://h:99999999999999999999999/", 0, "", 80, "/"},
      {"http://[::1/", 0, "", 80, "/"},
      {"http://[::1]x/", 0, "", 80, "/"},
      // The authority ends where a standard parser ends it; its port is
      // digits only (none: the scheme's) and user information is refused.
      {"http://h:/p", 1, "h", 80, "/p"},
      {"http://[::1]:/", 1, "[::1]", 80, "/"},
      {"http://h:0080/", 1, "h", 80, "/"},
      {"http://h?x=/y", 1, "h", 80, "/?x=/y"},
      {"http://h:81?q", 1, "h", 81, "/?q"},
      {"http://h#@e:82/x", 1, "h", 80, "/"},
      {"http://h/a?b#c/d", 1, "h", 80, "/a?b"},
      {"http://h:80x/p", 0, "", 80, "/"},
      {"http://h:1:2/", 0, "", 80, "/"},
      {"http://h:1@e:2/", 0, "", 80, "/"},
      {"http://u@h/", 0, "", 80, "/"},
      {"http://u:p@h:81/", 0, "", 80, "/"},
      {"http://h:1\\@e:2/", 0, "", 80, "/"},
      {"http://e\\.h/", 0, "", 80, "/"},
      {"http://[::1]:1@e:2/", 0, "", 80, "/"},
      // A host that a standard parser decodes, maps or refuses.
      {"http://%6cocalhost/", 0, "", 80, "/"},
      {"http://a]:81/", 0, "", 80, "/"},
      {"http://[localhost]/", 0, "", 80, "/"},
      {"http://[127.0.0.1]/", 0, "", 80, "/"},
      {"http://l\xC3\xB6" "cal/", 0, "", 80, "/"},
      {"http://a_b-c.d~1/", 1, "a_b-c.d~1", 80, "/"},
      // Bytes that would change the request line or add a header line.
      {"http://h/a b", 0, "", 80, "/"},
      {"http://h/a\r\nX-Injected: 1", 0, "", 80, "/"},
  };
  for (const auto& c : cases) {
    std::string host, path;
    std::int32_t port = -5;
    EXPECT_EQ(INT_Http_SplitUrl(c.url, host, port, path), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
    EXPECT_EQ(path, c.path) << c.url;
  }
}

TEST_F(HttpClient, BuildsRequests) {
  EXPECT_EQ(INT_Http_BuildRequest("GET", "/", "h", ""), "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(INT_Http_BuildRequest("POST", "/p?q", "h:81", "abc"),
            "POST /p?q HTTP/1.1\r\nHost: h:81\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc");
}

// The Host line carries a port other than 80, so a server that checks Host
// (the program's own does) takes the request.
TEST_F(HttpClient, SendsTheRequestByteForByte) {
  http_stub::Server stub;
  stub.Route("/a/b", http_stub::Reply::Ok("hi"));
  std::string head, body;
  EXPECT_EQ(NW_HttpGet(stub.Url("/a/b?x=1"), head, body, 5), 200);
  EXPECT_EQ(stub.Last().raw, "GET /a/b?x=1 HTTP/1.1\r\nHost: 127.0.0.1:" + Port(stub) + "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(body, "hi");
  EXPECT_EQ(head.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(NW_HttpRequest("POST", stub.Url("/a/b"), "{\"k\":1}", head, body, 5), 200);
  EXPECT_EQ(stub.Last().raw, "POST /a/b HTTP/1.1\r\nHost: 127.0.0.1:" + Port(stub) +
                                 "\r\nConnection: close\r\nContent-Length: 7\r\n\r\n{\"k\":1}");
}

TEST_F(HttpClient, ABracketedLiteralIsOneHost) {
  http_stub::Server stub(true);
  stub.Route("/", http_stub::Reply::Ok("six"));
  std::string head, body;
  ASSERT_EQ(NW_HttpGet(stub.Url("/"), head, body, 5), 200);
  EXPECT_EQ(stub.Last().Get("Host"), "[::1]:" + Port(stub));
  EXPECT_EQ(body, "six");
}

TEST_F(HttpClient, ReadsResponses) {
  const struct {
    std::string wire;
    std::int32_t result;
    std::string head, body, log;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n123456789", 404,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n", "123456789", ""},
      {"HTTP/1.1 200 OK\r\nServer: s\r\n\r\nup to the close", 200, "HTTP/1.1 200 OK\r\nServer: s\r\n",
       "up to the close", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd", -1, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", "abcd",
       "[ERROR] NW_Internal_HttpReadResponseBody: Expected  10 bytes, received  4"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200,
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", "3\r\nabc\r\n0\r\n\r\n", ""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n   \r\nok", 200, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "ok", ""},
      {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 100, "HTTP/1.1 100 Continue\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", ""},
      {"HTTP/1.1 200 OK\r\ncontent-length:  2 \r\nContent-Length: 2\r\n\r\nok", 200,
       "HTTP/1.1 200 OK\r\ncontent-length:  2 \r\nContent-Length: 2\r\n", "ok", ""},
      // Framing that could be read two ways is no response.
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nok", -1, "", "",
       "NW_HttpRequest: Invalid Content-Length in the response head"},
      {"HTTP/1.1 200 OK\r\nContent-Length: +2\r\n\r\nok", -1, "", "",
       "NW_HttpRequest: Invalid Content-Length in the response head"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\nok", -1, "", "",
       "NW_Internal_HttpReadResponseBody: Content-Length  300000000 exceeds limit  268435456"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 50\r\n\r\n" + std::string(50, 'x'), -1, "", "",
       "NW_HttpRequest: Invalid Content-Length in the response head"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nabcde", -1, "", "",
       "NW_HttpRequest: Invalid Content-Length in the response head"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nok", -1, "", "",
       "NW_HttpRequest: Invalid Content-Length in the response head"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0000000000000000000002\r\n\r\nok", 200, "", "ok", ""},
      // A status is three digits: more once wrapped into one that looked
      // like success, and is an answer as broken as one without a status.
      {"HTTP/1.1 4294967496 Internal Server Error\r\nContent-Length: 2\r\n\r\nok", -1, "", "",
       "NW_HttpRequest: Invalid status line in the response head"},
      {"HTTP/1.1 2147483848 Error\r\nContent-Length: 2\r\n\r\nok", -1, "", "",
       "NW_HttpRequest: Invalid status line in the response head"},
      {"HTTP/1.1 1000 X\r\nContent-Length: 2\r\n\r\nok", -1, "", "",
       "NW_HttpRequest: Invalid status line in the response head"},
      {"HTTP/1.1 99 X\r\nContent-Length: 2\r\n\r\nok", -1, "", "",
       "NW_HttpRequest: Invalid status line in the response head"},
      {"HTTP/1.1 999 Mine\r\nContent-Length: 2\r\n\r\nok", 999, "", "ok", ""},
      // Only the first line is the status line, whatever a header begins with.
      {"HTTP/1.1 200 OK\r\nHTTPS-Upgrade-Hint: 301\r\nContent-Length: 2\r\n\r\nok", 200,
       "HTTP/1.1 200 OK\r\nHTTPS-Upgrade-Hint: 301\r\nContent-Length: 2\r\n", "ok", ""},
      {"HTTP/1.1 204 No Content\r\nHTTP-Date: Tue, 1 Jul 2025\r\nContent-Length: 0\r\n\r\n", 204, "", "", ""},
      {"X-First: 1\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", -1, "X-First: 1\r\n", "",
       "NW_HttpRequest: Invalid status line in the response head"},
  };
  for (const auto& c : cases) {
    http_stub::Server stub;
    stub.Route("/", Raw(c.wire));
    std::string head, body;
    EXPECT_EQ(NW_HttpGet(stub.Url("/"), head, body, 5), c.result) << c.wire;
    if (!c.head.empty()) {
      EXPECT_EQ(head, c.head) << c.wire;
    }
    EXPECT_EQ(body, c.body) << c.wire;
    const auto lines = TakeLines();
    if (!c.log.empty()) {
      EXPECT_TRUE(HasLine(lines, c.log)) << c.wire;
    }
  }
}

// The first line must be a status line: "HTTPX 201" gave 201, and a head
// that began with a blank line was empty, its status 0, and the real head
// came back as the body.
TEST_F(HttpClient, TheFirstLineIsAStatusLine) {
  const struct {
    std::string first;
    std::int32_t result;
  } cases[] = {
      {"HTTP/1.1 200 OK", 200},
      {"HTTP/1.0 404 Not Found", 404},
      {"HTTP/1.1 200", 200},
      {"HTTP/1.1 200 ", 200},
      {"HTTP/1.1 503 Service  Unavailable: try later", 503},
      {"HTTPX 201", -1},
      {"HTTPX/1.1 201 Created", -1},
      {"\r\nHTTP/1.1 200 OK", -1},
      {"   \r\nHTTP/1.1 200 OK", -1},
      {" HTTP/1.1 200 OK", -1},
      {"http/1.1 200 OK", -1},
      {"HTTP/2 200", -1},
      {"HTTP/11 200 OK", -1},
      {"HTTP/1.1 20", -1},
      {"HTTP/1.1 20 OK", -1},
      {"HTTP/1.1 2000", -1},
      {"HTTP/1.1 200OK", -1},
      {"HTTP/1.1  200 OK", -1},
      {"HTTP/1.1 2x0 OK", -1},
      {"HTTP/1.1 099 Low", -1},
  };
  for (const auto& c : cases) {
    http_stub::Server stub;
    stub.Route("/", Raw(c.first + "\r\nContent-Length: 2\r\n\r\nok"));
    std::string head, body;
    EXPECT_EQ(NW_HttpGet(stub.Url("/"), head, body, 5), c.result) << c.first;
    if (c.result > 0) {
      EXPECT_EQ(head, c.first + "\r\nContent-Length: 2\r\n") << c.first;
    }
    EXPECT_EQ(body, c.result > 0 ? "ok" : "") << c.first;
    if (c.result < 0) {
      EXPECT_TRUE(HasLine(TakeLines(), "NW_HttpRequest: Invalid status line in the response head")) << c.first;
    }
    TakeLines();
  }
}

// A port given past 32 bits once wrapped into another port, which was
// connected to.
TEST_F(HttpClient, APortThatDoesNotFitIsNoUrl) {
  http_stub::Server stub;
  std::string head, body;
  EXPECT_EQ(NW_HttpGet("http://127.0.0.1:" + std::to_string(4294967296ll + stub.Port()) + "/", head, body, 5), -1);
  EXPECT_EQ(stub.Connections(), 0);
}

// A URL whose port part holds more than digits once went to the port its
// leading digits named, where a standard parser reads another host or port,
// or none; a query or fragment right after the host was taken as the host.
TEST_F(HttpClient, TheUrlNamesTheHostItGoesTo) {
  http_stub::Server first, second;
  first.Route("/ok", http_stub::Reply::Ok("first"));
  first.Route("/", http_stub::Reply::Ok("root"));
  const std::string p1 = Port(first), p2 = Port(second);
  std::string head, body;
  for (const std::string& url : {"http://127.0.0.1:" + p1 + "@localhost:" + p2 + "/ok",
                                "http://127.0.0.1:" + p1 + ":" + p2 + "/ok", "http://127.0.0.1:" + p1 + "abc/ok",
                                "http://127.0.0.1:" + p1 + "%2F/ok", "http://x@127.0.0.1:" + p1 + "/ok"}) {
    EXPECT_EQ(NW_HttpGet(url, head, body, 5), -1) << url;
  }
  EXPECT_EQ(first.Connections(), 0);
  EXPECT_EQ(second.Connections(), 0);
  const struct {
    std::string url, request_line, body;
  } sent[] = {
      {"http://127.0.0.1:" + p1 + "?x=/ok", "GET /?x=/ok HTTP/1.1\r\n", "root"},
      {"http://127.0.0.1:" + p1 + "/ok#@localhost:" + p2, "GET /ok HTTP/1.1\r\n", "first"},
  };
  for (const auto& c : sent) {
    EXPECT_EQ(NW_HttpGet(c.url, head, body, 5), 200) << c.url;
    EXPECT_TRUE(first.Last().raw.starts_with(c.request_line)) << first.Last().raw;
    EXPECT_EQ(first.Last().Get("Host"), "127.0.0.1:" + p1);
    EXPECT_EQ(body, c.body);
  }
  EXPECT_EQ(second.Connections(), 0);
}

TEST_F(HttpClient, HttpsIsRefusedBeforeConnecting) {
  http_stub::Server stub;
  std::string head = "x", body = "y";
  EXPECT_EQ(NW_HttpGet("https://127.0.0.1:" + Port(stub) + "/", head, body, 5), -1);
  EXPECT_EQ(NW_HttpRequest("GET\r\nX: y", stub.Url("/"), "", head, body, 5), -1);
  EXPECT_EQ(stub.Connections(), 0);
  EXPECT_EQ(head, "");
  EXPECT_EQ(body, "");
}

TEST_F(HttpClient, TheHeadIsBounded) {
  std::string many = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 200; ++i) many += "X-" + std::to_string(i) + ": v\r\n";
  const struct {
    std::string wire, log;
  } cases[] = {
      {many + "\r\n", "NW_HttpRequest: Head exceeds 200 lines"},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'v') + "\r\n\r\n", "NW_HttpRequest: Head exceeds 65536 bytes"},
  };
  for (const auto& c : cases) {
    http_stub::Server stub;
    stub.Route("/", Raw(c.wire));
    std::string head, body;
    EXPECT_EQ(NW_HttpGet(stub.Url("/"), head, body, 5), -1);
    EXPECT_TRUE(HasLine(TakeLines(), c.log));
  }
}

// A server that sends its head a line at a time, each within the time-out,
// is still held to the time-out for the whole head.
TEST_F(HttpClient, TheHeadComesWithinTheTimeOutAsAWhole) {
  http_stub::Server stub;
  http_stub::Reply r = Raw("HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nContent-Length: 2\r\n\r\nok");
  r.pauses = {{17, 1500}, {23, 1500}, {29, 1500}, {35, 1500}};
  stub.Route("/", r);
  std::string head, body;
  const double start = NowMs();
  EXPECT_EQ(NW_HttpGet(stub.Url("/"), head, body, 2), -1);
  EXPECT_LT(NowMs() - start, 5000.0);  // ended by the 2 s, well before the head's 6 s
  // The deadline ends the head whether it passes in a wait or between lines.
  EXPECT_TRUE(HasLine(TakeLines(), "[ERROR] NW_HttpRequest: "));
}

TEST_F(HttpClient, ASilentServerEndsWithTheTimeOut) {
  http_stub::Server stub;
  http_stub::Reply r;
  r.silent = true;
  stub.Route("/", r);
  std::string head, body;
  const double start = NowMs(), cpu = ThreadCpuMs();
  EXPECT_EQ(NW_HttpGet(stub.Url("/"), head, body, 1), -1);
  EXPECT_GE(NowMs() - start, 990.0);
  EXPECT_LT(ThreadCpuMs() - cpu, QuietCpuMs(1000));
}

// Read up to the close, a body is held to 256 MiB.
TEST_F(HttpClient, BodyPastTheBoundFails) {
  http_stub::Server stub;
  http_stub::Reply r = http_stub::Reply::Ok("");
  r.length = false;
  r.filler = static_cast<std::size_t>(NW_kMaxResponseBody) + 1;
  stub.Route("/", r);
  std::string head, body;
  EXPECT_EQ(NW_HttpGet(stub.Url("/"), head, body, 60), -1);
  EXPECT_TRUE(HasLine(TakeLines(), "NW_Internal_HttpReadResponseBody: Body exceeds limit  268435456"));
  EXPECT_LE(body.size(), static_cast<std::size_t>(NW_kMaxResponseBody));
}

TEST_F(HttpClient, InitializeToTheBuiltProgram) {
  e2e::Server program;
  program.Start();
  ASSERT_TRUE(program.WaitListening());
  std::string head, body;
  EXPECT_EQ(NW_HttpRequest("POST", "http://127.0.0.1:" + std::to_string(program.port) + "/mcp",
                           R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})", head, body, 10),
            200);
  EXPECT_NE(body.find(R"("protocolVersion":"2024-10-07")"), std::string::npos) << body;
}
