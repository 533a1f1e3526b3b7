#include "server/http/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/heap.h"

#include "tests/support/conn_pair.h"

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
  Send(std::string(4097, 'x'));
  std::string m, p, v;
  EXPECT_EQ(INT_HTP_ReadRequestLine(conn, m, p, v, 5), 0);
}

TEST_F(Pair, ClosedConnectionEndsTheRequestLineReadAtOnce) {
  PLT_SockClose(client);
  client = PLT_kNoSocket;
  std::string m, p, v;
  // Without the end-of-stream check this would poll for the whole 30 s.
  EXPECT_EQ(INT_HTP_ReadRequestLine(conn, m, p, v, 30), 0);
}

TEST_F(Pair, HeadersKeepColonsAndTabs) {
  Send("Host: a:1:2\r\n  X-Pad  :\tv \r\nX-Empty:\r\n\r\nBODY");
  INT_HTP_Headers h;
  ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
  ASSERT_EQ(h.Count(), 3u);
  EXPECT_EQ(h.names[0], "Host");
  EXPECT_EQ(h.values[0], "a:1:2");
  EXPECT_EQ(h.names[1], "X-Pad");
  EXPECT_EQ(h.values[1], "\tv");
  EXPECT_EQ(h.values[2], "");
  EXPECT_EQ(INT_HTP_FindHeader(h, "host"), "a:1:2");
  EXPECT_EQ(INT_HTP_FindHeader(h, "x-none"), "");
  // The bytes after the header block are still there for the body reader.
  std::string rest;
  EXPECT_EQ(SRV_ConnRecv(conn, 4, rest), 0);
  EXPECT_EQ(rest, "BODY");
}

// A head that a reader in front of the server could frame differently is
// refused with 400; the request line names one of the two versions.
TEST_F(Pair, MalformedHeadsAreRefused) {
  using namespace std::string_view_literals;
  for (std::string head : {std::string("nocolon\r\n\r\n"), std::string(": empty name\r\n\r\n"),
                           std::string("X-A: b\0c\r\n\r\n"sv)}) {
    Send(head);
    INT_HTP_Headers h;
    EXPECT_EQ(INT_HTP_ReadHeaders(conn, h), 0) << head;
    EXPECT_EQ(INT_HTP_ReadFailureStatus(), 400);
    TearDown();
    SetUp();
  }
  for (std::string line : {std::string("GET / HTTP/2.0\r\n"), std::string("GET / HTTP/1.1 extra\r\n"),
                           std::string("GET /\0 HTTP/1.1\r\n"sv), std::string("GET / http/1.1\r\n")}) {
    Send(line);
    std::string m, p, v;
    EXPECT_EQ(INT_HTP_ReadRequestLine(conn, m, p, v, 5), 0) << line;
    EXPECT_EQ(INT_HTP_ReadFailureStatus(), 400) << line;
  }
}

// The limits begin where the README says: 200 header lines pass, 201 do not.
TEST_F(Pair, HeaderLineLimitIsExact) {
  for (std::size_t n : {INT_HTP_kMaxHeaderLines, INT_HTP_kMaxHeaderLines + 1}) {
    std::string head;
    for (std::size_t i = 0; i < n; ++i) head += "X-" + std::to_string(i) + ": v\r\n";
    Send(head + "\r\n");
    INT_HTP_Headers h;
    EXPECT_EQ(INT_HTP_ReadHeaders(conn, h), n == INT_HTP_kMaxHeaderLines ? 1 : 0) << n;
    TearDown();
    SetUp();
  }
}

TEST_F(Pair, BodyByLengthOrChunks) {
  struct Case {
    std::string headers, wire;
    int ok;
    std::string body;
  } cases[] = {
      {"Content-Length: 5", "hello", 1, "hello"},
      {"Content-Length: 2\r\ncontent-length: 2", "ab", 1, "ab"},  // the same length twice
      {"Transfer-Encoding: chunked", "1a;x=y\r\nabcdefghijklmnopqrstuvwxyz\r\n1A\r\n"
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0\r\nT: 1\r\n\r\n",
       1, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"Transfer-Encoding: Chunked", "0\r\n\r\n", 1, ""},
      // Framing that could be read two ways is refused.
      {"Content-Length: abc", "", 0, ""},
      {"Content-Length: -1", "", 0, ""},
      {"Content-Length: 5.8e1", "", 0, ""},
      {"Content-Length: 58abc", "", 0, ""},
      {"Content-Length: +5", "hello", 0, ""},
      {"Content-Length: 9\r\ncontent-length: 2", "ab", 0, ""},
      {"Transfer-Encoding: chunked\r\nContent-Length: 3", "0\r\n\r\n", 0, ""},
      {"Transfer-Encoding: gzip, chunked", "0\r\n\r\n", 0, ""},
      {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked", "0\r\n\r\n", 0, ""},
      {"Transfer-Encoding: chunked", "\r\n", 0, ""},
      {"Transfer-Encoding: chunked", "z\r\n", 0, ""},
      {"Transfer-Encoding: chunked", "-1\r\n", 0, ""},
      {"Transfer-Encoding: chunked", "3\r\nabcX\r\n0\r\n\r\n", 0, ""},  // no CRLF after the data
  };
  for (const Case& k : cases) {
    Send(k.headers + "\r\n\r\n" + k.wire);
    INT_HTP_Headers h;
    ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
    std::string body;
    EXPECT_EQ(INT_HTP_ReadBody(conn, h, body), k.ok) << k.headers << " | " << k.wire;
    if (k.ok) {
      EXPECT_EQ(body, k.body) << k.headers;
    } else {
      EXPECT_EQ(INT_HTP_ReadFailureStatus(), 400) << k.headers;
    }
    TearDown();
    SetUp();
  }
  // What this thread read counts until its request is done.
  EXPECT_EQ(INT_HTP_BodyBytesInFlight(), 3u);
  INT_HTP_ReleaseBodyBudget();
  EXPECT_EQ(INT_HTP_BodyBytesInFlight(), 0u);
  EXPECT_EQ(INT_HTP_ParseHexSize("1a"), 26);
  EXPECT_EQ(INT_HTP_ParseHexSize(""), 0);
  EXPECT_EQ(INT_HTP_ParseHexSize("80000000"), -1);
}

// A body counts against the bodies in flight until its request is done;
// beyond the bound the answer is 503.
TEST_F(Pair, BodiesInFlightAreBounded) {
  const std::size_t size = INT_HTP_kMaxBodyBytesInFlight * 3 / 8;  // two fit, three do not
  std::atomic<int> holding{0};
  std::atomic<bool> release{false};
  auto hold = [&] {
    // Another connection's thread reads a body and keeps it.
    PLT_Socket l = PLT_kNoSocket, cl = PLT_kNoSocket, s = PLT_kNoSocket;
    ASSERT_EQ(PLT_SockListen(true, 0, l), 0);
    ASSERT_EQ(PLT_SockConnectLoopback(PLT_SockLocalPort(l), cl), 0);
    while (PLT_SockAccept(l, s) == PLT_kWsaWouldBlock) {
    }
    SRV_Conn other = SRV_ConnAdopt(s, 5000);
    std::thread feed([&] {
      std::string wire = "Content-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'x');
      PLT_SockSend(cl, wire.data(), wire.size(), 10000);
    });
    INT_HTP_Headers h;
    std::string body;
    EXPECT_EQ(INT_HTP_ReadHeaders(other, h), 1);
    EXPECT_EQ(INT_HTP_ReadBody(other, h, body), 1);
    feed.join();
    ++holding;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    INT_HTP_ReleaseBodyBudget();
    SRV_ConnClose(other);
    PLT_SockClose(cl);
    PLT_SockClose(l);
  };
  std::thread a(hold), b(hold);
  while (holding < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(INT_HTP_BodyBytesInFlight(), 2 * size);
  Send("Content-Length: " + std::to_string(size) + "\r\n\r\n");
  INT_HTP_Headers h;
  std::string refused;
  EXPECT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
  EXPECT_EQ(INT_HTP_ReadBody(conn, h, refused), 0);
  EXPECT_EQ(INT_HTP_ReadFailureStatus(), 503);
  release = true;
  a.join();
  b.join();
  EXPECT_EQ(INT_HTP_BodyBytesInFlight(), 0u);
}

// One byte at a time keeps no head open past its deadline.
TEST_F(Pair, HeadHasAnOverallDeadline) {
  SRV_ConnSetDeadline(conn, PLT_TickMs() + 300);
  // A byte every 50 ms for up to a minute, far past the deadline.
  std::atomic<bool> done{false};
  std::thread slow([&] {
    for (int i = 0; i < 1200 && !done; ++i) {
      Send("X");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::string line;
  std::uint64_t start = PLT_TickMs();
  while (SRV_ConnRecvLine(conn, line) == 0 && !SRV_ConnDeadlinePassed(conn)) {
  }
  done = true;
  EXPECT_TRUE(SRV_ConnDeadlinePassed(conn));
  // Ended by the deadline, however late a busy machine noticed it: the
  // bytes went on for far longer.
  EXPECT_LT(PLT_TickMs() - start, 30000u);
  slow.join();
}

TEST_F(Pair, OversizedBodyIsRefusedWith413) {
  Send("Content-Length: 40000000\r\n\r\n");
  INT_HTP_Headers h;
  ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
  std::string body;
  EXPECT_EQ(INT_HTP_ReadBody(conn, h, body), 0);
  EXPECT_EQ(INT_HTP_ReadFailureStatus(), 413);
}


// A body announced at the bound whose client sends a little and leaves:
// the body holds what came, and the buffer was made ready only a step
// ahead of it, not for all that was announced.
TEST_F(Pair, AnAnnouncedBodyTakesMemoryOnlyAsItsBytesCome) {
  Send("Content-Length: " + std::to_string(INT_HTP_kMaxBodyBytes) + "\r\n\r\n" + std::string(3000, 'x'));
  INT_HTP_Headers h;
  ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
  PLT_SockClose(client);
  client = PLT_kNoSocket;
  const std::size_t before = PLT_ResidentBytes();
  std::string body;
  EXPECT_EQ(INT_HTP_ReadBody(conn, h, body), 1);
  EXPECT_EQ(body, std::string(3000, 'x'));
  EXPECT_LT(PLT_ResidentBytes(), before + INT_HTP_kMaxBodyBytes / 4);
  INT_HTP_ReleaseBodyBudget();
}

TEST_F(Pair, ExpectContinueIsAnsweredBeforeTheBodyInAnyLetterCase) {
  for (const char* expect : {"100-Continue", "100-continue", "something-else"}) {
    Send(std::string("Expect: ") + expect + "\r\nContent-Length: 2\r\n\r\nok");
    INT_HTP_Headers h;
    ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
    std::string body;
    ASSERT_EQ(INT_HTP_ReadBody(conn, h, body), 1);
    EXPECT_EQ(body, "ok");
    const bool continued = std::string(expect).substr(0, 3) == "100";
    EXPECT_EQ(ReadAll(), continued ? "HTTP/1.1 100 Continue\r\n\r\n" : "") << expect;
  }
}
