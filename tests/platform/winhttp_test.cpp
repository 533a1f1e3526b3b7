/*
 * Drives the HTTP client layer against a local stub server. Exchange opens a session, connection
 * and request in that order and closes them on scope exit. With a wait slice set, a call that
 * would wait past its slice fails with 997 and is called again. The tests cover reading through a
 * pause, catching up on a 3 MiB body, a bounded read-all, a receive time-out that spans many
 * slices, streamed uploads, header and option queries with their error codes, and URL splitting.
 */
#include "platform/winhttp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/last_error.h"
#include "tests/support/http_stub.h"

using http_stub::Reply;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed milliseconds on the steady clock, which wall-clock changes do not move.
long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A session, connection and request to the stub, closed at the end.
struct Exchange {
  HINTERNET session = 0, connection = 0, request = 0;
  Exchange(const http_stub::Server& server, std::u16string_view verb, std::u16string_view path) {
    session = WinHttpOpen(u"test", WINHTTP_ACCESS_TYPE_NO_PROXY, u"", u"", 0);
    connection = WinHttpConnect(session, u"127.0.0.1", server.Port(), 0);
    request = WinHttpOpenRequest(connection, verb, path, u"HTTP/1.1", 0);
  }
  ~Exchange() {
    // Handles close in reverse order of opening, and any left at 0 because opening failed are
    // skipped.
    for (HINTERNET h : {request, connection, session})
      if (h) WinHttpCloseHandle(h);
  }
};

TEST(WinHttp, BytesAsTheyArriveWithWaitSlices) {
  http_stub::Server server;
  // Each query ends with its 50 ms slice, the first bytes come at once: on a
  // busy machine either may take a while, never as long as the pause.
  constexpr int kPauseMs = 3000;
  // 1500 ms: a call measured below this cannot have sat through the 3000 ms pause.
  constexpr int kFarBeforeThePauseEnds = kPauseMs / 2;
  Reply r = Reply::Ok("abcdef");
  // The stub pauses three bytes before the end of the wire reply, so "abc" arrives at once and
  // "def" only after kPauseMs.
  r.pauses = {{r.Wire().size() - 3, kPauseMs}};
  server.Route("/s", r);
  Exchange x(server, u"GET", u"/s");
  // The 50 ms slice makes blocking calls give 997 instead of holding through the pause; the 30 s
  // receive time-out keeps the 3 s pause from counting as an error.
  ASSERT_TRUE(WinHttpSetOption(x.request, PLT_WINHTTP_OPTION_WAIT_SLICE, 50));
  ASSERT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_RECEIVE_TIMEOUT, 30000));
  ASSERT_TRUE(WinHttpSendRequest(x.request, u"", nullptr, 0, 0));
  const auto start = Clock::now();
  while (!WinHttpReceiveResponse(x.request)) ASSERT_EQ(PLT_GetLastError(), 997u);
  std::string got;
  int pending = 0;
  long long first_bytes_ms = -1;
  for (;;) {
    std::uint32_t avail = 0;
    const auto ask = Clock::now();
    // During the pause, each query fails with 997. It is counted and must itself return long
    // before the pause ends.
    if (!WinHttpQueryDataAvailable(x.request, avail)) {
      ASSERT_EQ(PLT_GetLastError(), 997u);
      EXPECT_LE(MsSince(ask), kFarBeforeThePauseEnds);
      ++pending;
      continue;
    }
    // Zero bytes available marks the end of the body.
    if (avail == 0) break;
    char buf[65536];
    std::uint32_t n = 0;
    ASSERT_TRUE(WinHttpReadData(x.request, buf, sizeof buf, n));
    got.append(buf, n);
    if (first_bytes_ms < 0) first_bytes_ms = MsSince(start);
  }
  EXPECT_EQ(got, "abcdef");
  EXPECT_LT(first_bytes_ms, kFarBeforeThePauseEnds);  // "abc" came before the pause ended
  // A 3000 ms pause at 50 ms per slice gives many pending results, and at least 3 are required.
  EXPECT_GE(pending, 3);
}

// A reader that comes late finds the buffer full and the transfer paused;
// every byte must still arrive once, in order, whichever way it reads.
TEST(WinHttp, LateReaderGetsEveryByteInOrder) {
  std::string body(3 * 1024 * 1024, '\0');
  // Each byte is derived from its index, so a dropped, doubled or reordered chunk changes the
  // content and fails the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) ^ (i >> 12));
  http_stub::Server server;
  server.Route("/big", Reply::Ok(body));
  // In way 0 the rest is read through PLT_WinHttpReadAll; in way 1 WinHttpReadData is repeated
  // until it returns 0 bytes.
  for (int way = 0; way < 2; ++way) {
    Exchange x(server, u"GET", u"/big");
    ASSERT_TRUE(WinHttpSendRequest(x.request, u"", nullptr, 0, 0));
    // The answer waits in the socket, so reading the head takes far more.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(WinHttpReceiveResponse(x.request));
    std::string got;
    char buf[1000];
    std::uint32_t n = 0;
    // The first 1000 bytes are read alone, so both ways continue from the middle of the body.
    ASSERT_TRUE(WinHttpReadData(x.request, buf, sizeof buf, n));
    got.append(buf, n);
    if (way == 0) {
      ASSERT_TRUE(PLT_WinHttpReadAll(
          x.request,
          [&](const char* d, std::size_t k) {
            got.append(d, k);
            return true;
          },
          {}));
    } else {
      while (WinHttpReadData(x.request, buf, sizeof buf, n) && n > 0) got.append(buf, n);
    }
    EXPECT_EQ(got.size(), body.size()) << way;
    EXPECT_TRUE(got == body) << way;
  }
}

// The bound of a whole read: what fits is handed over, then 8.
TEST(WinHttp, ReadAllStopsAtItsLimit) {
  http_stub::Server server;
  server.Route("/b", Reply::Ok(std::string(100000, 'z')));
  Exchange x(server, u"GET", u"/b");
  ASSERT_TRUE(WinHttpSendRequest(x.request, u"", nullptr, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request));
  std::size_t got = 0;
  PLT_HttpReadBounds bounds;
  // With 100000 bytes offered and a limit of 70000, the callback gets exactly 70000 bytes, and
  // then the read fails with 8.
  bounds.limit = 70000;
  EXPECT_FALSE(PLT_WinHttpReadAll(
      x.request,
      [&](const char*, std::size_t n) {
        got += n;
        return true;
      },
      bounds));
  EXPECT_EQ(PLT_GetLastError(), 8u);
  EXPECT_EQ(got, 70000u);
}

TEST(WinHttp, SilencePastTheReceiveTimeoutAcrossSlices) {
  http_stub::Server server;
  Reply r = Reply::Ok("abcdef");
  // After "abc" the stub stays silent for 60 s, so only the 300 ms receive time-out can end the
  // wait.
  r.pauses = {{r.Wire().size() - 3, 60000}};
  server.Route("/s", r);
  Exchange x(server, u"GET", u"/s");
  // A 20 ms slice gives about fifteen 997 results within 300 ms; the silence must add up across
  // slices rather than restart with each one.
  WinHttpSetOption(x.request, PLT_WINHTTP_OPTION_WAIT_SLICE, 20);
  WinHttpSetOption(x.request, WINHTTP_OPTION_RECEIVE_TIMEOUT, 300);
  ASSERT_TRUE(WinHttpSendRequest(x.request, u"", nullptr, 0, 0));
  while (!WinHttpReceiveResponse(x.request)) ASSERT_EQ(PLT_GetLastError(), 997u);
  char buf[16];
  std::uint32_t n = 0;
  ASSERT_TRUE(WinHttpReadData(x.request, buf, sizeof buf, n));
  EXPECT_EQ(std::string(buf, n), "abc");
  const auto start = Clock::now();
  std::uint32_t error = 0;
  // Loops until an error other than 997 appears. It must be 12002, the time-out, after at least
  // 250 ms.
  while (!WinHttpReadData(x.request, buf, sizeof buf, n) && (error = PLT_GetLastError()) == 997u) {
  }
  EXPECT_EQ(error, 12002u);
  EXPECT_GE(MsSince(start), 250);
  EXPECT_LT(MsSince(start), 30000);  // the time-out's, long before the silence ends
}

TEST(WinHttp, StreamedUploads) {
  http_stub::Server server;
  server.Route("/u", Reply::Ok("got"));
  // 11 is the length of "hello world" and is sent as Content-Length; the unknown length makes the
  // body go chunked instead.
  for (std::uint64_t total : {std::uint64_t{11}, PLT_WINHTTP_UNKNOWN_LENGTH}) {
    Exchange x(server, u"POST", u"/u");
    // "hello" goes out with the request as its first 5 bytes, and the writes add the rest.
    ASSERT_TRUE(WinHttpSendRequest(x.request, u"", "hello", 5, total));
    std::size_t written = 0;
    ASSERT_TRUE(WinHttpWriteData(x.request, " ", 1, written));
    ASSERT_TRUE(WinHttpWriteData(x.request, "world", 5, written));
    // written holds the count of the last write only.
    EXPECT_EQ(written, 5u);
    ASSERT_TRUE(WinHttpReceiveResponse(x.request));
    EXPECT_EQ(server.Last().body, "hello world");
    EXPECT_EQ(server.Last().Has("Content-Length"), total == 11);
    EXPECT_EQ(server.Last().Get("Transfer-Encoding"), total == 11 ? "" : "chunked");
  }
  // More than announced is refused.
  Exchange x(server, u"POST", u"/u");
  // 2 bytes are announced and 3 written, so the write is refused with 87.
  ASSERT_TRUE(WinHttpSendRequest(x.request, u"", nullptr, 0, 2));
  std::size_t written = 0;
  EXPECT_FALSE(WinHttpWriteData(x.request, "abc", 3, written));
  EXPECT_EQ(PLT_GetLastError(), 87u);
}

TEST(WinHttp, QueriesAndHandleStates) {
  http_stub::Server server;
  server.Route("/q", Reply::Ok("x", "text/plain").With("X-Num", "42").With("X-Wide", "4294967338"));
  Exchange x(server, u"GET", u"/q");
  std::uint32_t len = 0;
  // Before any response, header queries fail with 12019.
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE, u"", nullptr, len));
  EXPECT_EQ(PLT_GetLastError(), 12019u);  // no head yet
  ASSERT_TRUE(WinHttpSendRequest(x.request, u"", nullptr, 0, 0));
  ASSERT_TRUE(WinHttpReceiveResponse(x.request));
  len = 0;
  // With no buffer, the call fails with 122 and sets len to the number of bytes needed.
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CUSTOM, u"content-type", nullptr, len));
  EXPECT_EQ(PLT_GetLastError(), 122u);
  EXPECT_EQ(len, 20u);  // "text/plain" in UTF-16, without a terminator
  char16_t text[11];
  // len is in bytes going in and coming out: 11 units make 22 bytes, and len / 2 gives the units
  // back.
  len = sizeof text;
  // The header name matches whatever its case: "content-type" above and "Content-Type" here.
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CUSTOM, u"Content-Type", text, len));
  EXPECT_EQ(std::u16string(text, len / 2), u"text/plain");
  std::uint32_t number = 0;
  len = sizeof number;
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CUSTOM | WINHTTP_QUERY_FLAG_NUMBER, u"X-Num", &number, len));
  EXPECT_EQ(number, 42u);
  // A number past 32 bits is no number here, never its low bits.
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CUSTOM | WINHTTP_QUERY_FLAG_NUMBER, u"X-Wide", &number, len));
  EXPECT_EQ(PLT_GetLastError(), 12152u);
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CUSTOM, u"X-None", nullptr, len));
  // A header that is absent gives 12150.
  EXPECT_EQ(PLT_GetLastError(), 12150u);
  std::uint32_t value = 0;
  EXPECT_TRUE(WinHttpSetOption(x.request, WINHTTP_OPTION_RECEIVE_TIMEOUT, 1234));
  EXPECT_TRUE(WinHttpQueryOption(x.request, WINHTTP_OPTION_RECEIVE_TIMEOUT, value));
  EXPECT_EQ(value, 1234u);
  // 101 is refused as a slice, while 50 and 20 were taken above.
  EXPECT_FALSE(WinHttpSetOption(x.request, PLT_WINHTTP_OPTION_WAIT_SLICE, 101));
  // 0x7777 is no open handle, so the call fails with 6.
  EXPECT_FALSE(WinHttpCloseHandle(0x7777));
  EXPECT_EQ(PLT_GetLastError(), 6u);
  // Reading through a session handle gives 12018, the wrong handle type.
  EXPECT_FALSE(WinHttpReadData(x.session, text, 2, len));
  EXPECT_EQ(PLT_GetLastError(), 12018u);
}

TEST(WinHttp, CrackUrlTable) {
  // Scheme 1 is http and 2 is https, with ports 80 and 443 when none is given. A missing or other
  // scheme gives 12006; a bad host, separator or port, such as 70000, gives 12005.
  struct Case {
    std::u16string url;
    bool ok;
    std::uint32_t error, scheme;
    std::u16string host;
    std::uint16_t port;
    std::u16string path, extra, user;
  } cases[] = {
      {u"http://u:p@Host:81/a/b?c=1#f", true, 0, 1, u"Host", 81, u"/a/b", u"?c=1#f", u"u"},
      {u"HTTPS://[::1]/x", true, 0, 2, u"::1", 443, u"/x", u"", u""},
      {u"http://h", true, 0, 1, u"h", 80, u"", u"", u""},
      {u"example.com/x", false, 12006, 0, u"", 0, u"", u"", u""},
      {u"mailto:x@y", false, 12006, 0, u"", 0, u"", u"", u""},
      {u"http:/h", false, 12005, 0, u"", 0, u"", u"", u""},
      {u"http://h:70000/", false, 12005, 0, u"", 0, u"", u"", u""},
      {u"http://a b/", false, 12005, 0, u"", 0, u"", u"", u""},
      {u"http://a\\b/", false, 12005, 0, u"", 0, u"", u"", u""},
  };
  for (const Case& c : cases) {
    PLT_UrlComponents p;
    // For failures, only the error code is checked and the fields are ignored.
    ASSERT_EQ(WinHttpCrackUrl(c.url, p), c.ok);
    if (!c.ok) {
      EXPECT_EQ(PLT_GetLastError(), c.error);
      continue;
    }
    EXPECT_EQ(p.scheme, c.scheme);
    EXPECT_EQ(p.host, c.host);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.path, c.path);
    EXPECT_EQ(p.extra, c.extra);
    EXPECT_EQ(p.user, c.user);
  }
}

}  // namespace
