#include "server/http/http_request.h"

#include <gtest/gtest.h>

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

TEST_F(Pair, HeadersKeepColonsAndTabsAndSkipLinesWithoutColon) {
  Send("Host: a:1:2\r\n  X-Pad  :\tv \r\nnocolon\r\nX-Empty:\r\n\r\nBODY");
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

TEST_F(Pair, BodyByLengthOrChunks) {
  struct Case {
    std::string headers, wire, body;
  } cases[] = {
      {"Content-Length: 5", "hello", "hello"},
      {"Content-Length: abc", "", ""},
      {"Content-Length: -4", "", ""},
      {"Content-Length: 4.5", "abcd", "abcd"},  // halves round to even
      {"Content-Length: 9\r\ncontent-length: 2", "ab", "ab"},  // the last one counts
      {"Transfer-Encoding: gzip, chunked\r\nContent-Length: 3", "1a;x=y\r\nabcdefghijklmnopqrstuvwxyz\r\n1A\r\n"
                                                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0\r\nT: 1\r\n\r\n",
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"Transfer-Encoding: chunked", "\r\n", ""},
  };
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
  EXPECT_EQ(INT_HTP_ParseHexSize("80000000"), -1);
}

TEST_F(Pair, OversizedBodyIsRefusedWith413) {
  Send("Content-Length: 40000000\r\n\r\n");
  INT_HTP_Headers h;
  ASSERT_EQ(INT_HTP_ReadHeaders(conn, h), 1);
  std::string body;
  EXPECT_EQ(INT_HTP_ReadBody(conn, h, body), 0);
  EXPECT_EQ(INT_HTP_ReadFailureStatus(), 413);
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
