/*
 * Writes HTTP responses onto one end of a loopback pair and compares the exact bytes read at the
 * other end. It covers plain and chunked bodies, refused status, reason or header text that could
 * break a line, failure when a send cannot finish in time, the file-response header block with its
 * date, keep-alive and custom records, and the argument checks of the header sender. Refusals
 * report their reason through the JSON error slot, which LastJsonError reads back; cases that
 * compare codes reset that slot first.
 */
#include <re2/re2.h>

#include <ctime>

#include "json/json.h"
#include "net/net_protocols.h"
#include "net/net_protocols_internal.h"
#include "tests/net/net_fixture.h"
#include "tests/net/protocol_fixture.h"

namespace {

using Response = NetPair;
using FileHeaders = NetTest;

std::string LastJsonError() { return INT_WstrToUtf8(W_JSON_GetLastErrorMessage()); }

// Fills the peer's receive window, so nothing more can go to it.
void FillWindow(NW_Socket s) {
  const std::string block(1 << 20, 'f');
  // Sends 1 MiB blocks until one moves no bytes, leaving the local send buffer and the peer's
  // receive window full.
  while (NW_TrySend(s, block) > 0) {
  }
}

}  // namespace

TEST_F(Response, WritesPlainAndChunkedResponses) {
  const std::string big(65537, 'b');
  const struct {
    std::string body;
    std::int32_t chunked;
    std::string wire;
  } cases[] = {
      {"{}", 0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}"},
      {"{}", 1, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n2\r\n{}\r\n0\r\n\r\n"},
      {"", 1, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n0\r\n\r\n"},
      {"", 0, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nContent-Type: application/json\r\n\r\n"},
      {big, 1, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n10000\r\n" +
                   big.substr(0, 65536) + "\r\n1\r\nb\r\n0\r\n\r\n"},
      {big, 0, "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\nContent-Type: application/json\r\n\r\n" + big},
  };
  // The reason and the header are trimmed of blanks, and the length or Transfer-Encoding line
  // comes before the caller's headers. Chunks hold at most 65536 bytes, so 65537 bytes go out as
  // 10000 hex, then 1. An empty chunked body is only the terminating zero chunk.
  for (const auto& c : cases) {
    EXPECT_EQ(NW_SendHttpResponse(a, 200, " OK ", "  Content-Type: application/json ", c.body, 5, c.chunked), 1);
    EXPECT_EQ(ReadAll(b), c.wire) << c.body.size() << " " << c.chunked;
  }
  // Header lines separated by CRLF are kept in their order.
  EXPECT_EQ(NW_SendHttpResponse(a, 201, "Created", "A: 1\r\nB: 2", "x", 5, 0), 1);
  EXPECT_EQ(ReadAll(b), "HTTP/1.1 201 Created\r\nContent-Length: 1\r\nA: 1\r\nB: 2\r\n\r\nx");
}

// Nothing a caller passes can end a line early and add a header or a
// response of its own.
TEST_F(Response, RefusesWhatCouldEndALine) {
  const struct {
    std::int32_t status;
    std::string reason, headers;
  } cases[] = {
      {99, "OK", ""},
      {600, "OK", ""},
      {200, "  ", ""},
      {200, "OK\r\nSet-Cookie: x=1", ""},
      {200, std::string("O\0K", 3), ""},
      {200, "OK", "A: 1\nB: 2"},
      {200, "OK", "A: 1\rB: 2"},
      {200, "OK", "A: 1\r\n\r\nB: 2"},
      {200, "OK", "A: 1\r\n"},
      {200, "OK", std::string("A: \0", 4)},
  };
  // Each case is refused with 0 and nothing written: 99 and 600, a blank reason, a CR, LF or NUL
  // in the reason or headers, and headers ending in CRLF.
  for (const auto& c : cases) {
    EXPECT_EQ(NW_SendHttpResponse(a, c.status, c.reason, c.headers, "body", 5, 0), 0) << c.status << c.reason << c.headers;
    EXPECT_EQ(ReadAll(b, 50), "");
  }
  // An invalid socket is refused even when all the text is valid.
  EXPECT_EQ(NW_SendHttpResponse(NW_kInvalidSocket, 200, "OK", "", "", 5, 0), 0);
}

// A response that could not go out within its time is no success.
TEST_F(Response, ASendThatRunsOutOfTimeFails) {
  FillWindow(a);
  // With the window full, 8 MiB cannot drain within 1 s, so the call fails instead of reporting a
  // partial send.
  EXPECT_EQ(NW_SendHttpResponse(a, 200, "OK", "", std::string(8 << 20, 'x'), 1, 0), 0);
  // The kernel may have grown the send buffer during that wait: full again.
  FillWindow(a);
  // The chunked path fails the same way, even with a tiny body.
  EXPECT_EQ(NW_SendHttpResponse(a, 200, "OK", "", "small", 1, 1), 0);
}

TEST_F(FileHeaders, BuildsTheBlock) {
  // Content-Length is written with a blank before the number. keep-alive 0 gives Connection:
  // close.
  const std::string block = NW_Internal_BuildFileHeaders(200, "OK", 1234, "text/plain", 0);
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length:  1234\r\nServer: Corvane-NW/1.0\r\n"
      "Connection: close\r\nDate: ";
  ASSERT_EQ(block.substr(0, head.size()), head);
  // The date is the text between "Date: " and the final blank line.
  const std::string date = block.substr(head.size(), block.size() - head.size() - 4);
  EXPECT_EQ(block.substr(block.size() - 4), "\r\n\r\n");
  EXPECT_TRUE(RE2::FullMatch(date, "(Sun|Mon|Tue|Wed|Thu|Fri|Sat), [0-3][0-9] "
                                   "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                   "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT"))
      << date;
  std::tm tm{};
  ASSERT_NE(strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm), nullptr);
  // Read as UTC, the date must lie within 5 s of the current time.
  EXPECT_LE(std::abs(static_cast<double>(timegm(&tm) - std::time(nullptr))), 5.0);

  // A blank MIME type falls back to application/octet-stream, and keep-alive 1 gives Connection:
  // keep-alive.
  EXPECT_NE(NW_Internal_BuildFileHeaders(404, "Not Found", 0, "   ", 1).find(
                "Content-Type: application/octet-stream\r\nContent-Length:  0\r\nServer: Corvane-NW/1.0\r\n"
                "Connection: keep-alive\r\n"),
            std::string::npos);
}

TEST_F(FileHeaders, AddsTheCustomRecordsWithAName) {
  // The record whose name is only blanks is dropped. The others follow the Date line in their
  // given order.
  NW_HttpHeaderArray custom{0, {{u"X-A", u"1"}, {u"   ", u"skipped"}, {u"X-C", u"3"}}};
  const std::string block = NW_Internal_BuildFileHeaders(200, "OK", 1, "text/plain", 1, &custom);
  EXPECT_TRUE(block.ends_with(" GMT\r\nX-A: 1\r\nX-C: 3\r\n\r\n")) << block;
}

TEST_F(FileHeaders, RefusesWithTheReason) {
  const NW_HttpHeaderArray negative{-1, {{u"X", u"1"}}}, empty{1, {}}, broken{1, {{u"X", u"1\r\nY: 2"}}};
  const struct {
    std::int32_t status;
    std::string reason;
    std::int64_t length;
    std::string mime;
    std::int32_t keep_alive;
    const NW_HttpHeaderArray* custom;
    std::string text;
    std::int32_t code;
  } cases[] = {
      {99, "OK", 1, "t/p", 0, nullptr, "Invalid status code:  99", 1},
      {600, "OK", 1, "t/p", 0, nullptr, "Invalid status code:  600", 1},
      {200, "", 1, "t/p", 0, nullptr, "Empty status text", 1},
      {200, "OK", -1, "t/p", 0, nullptr, "Negative content length: -1", 1},
      {200, "OK", 1, "", 0, nullptr, "Empty MIME type", 1},
      {200, "OK", 1, "t/p", 2, nullptr, "Invalid keep-alive flag:  2", 1},
      {200, "OK", 1, "t/p", 0, &negative, "Invalid custom header array bounds", 1},
      {200, "OK", 1, "t/p", 0, &empty, "Invalid custom header array bounds", 1},
      {200, "  ", 1, "t/p", 0, nullptr, "Header input validation failed", 1},
      {200, "OK\r\nX: 1", 1, "t/p", 0, nullptr, "Invalid header text", 1},
      {200, "OK", 1, "t/p\r\nX: 1", 0, nullptr, "Invalid header text", 1},
      {200, "OK", 1, "t/p", 0, &broken, "Invalid header text", 1},
  };
  // Each case must return an empty block and code 1 with its reason. An empty reason has its own
  // message, while a blank reason fails the general header check.
  for (const auto& c : cases) {
    W_JSON_SetError("", "", 0);
    EXPECT_EQ(NW_Internal_BuildFileHeaders(c.status, c.reason, c.length, c.mime, c.keep_alive, c.custom), "")
        << c.text;
    EXPECT_EQ(W_JSON_GetLastError(), c.code) << c.text;
    EXPECT_NE(LastJsonError().find("[JSON:NW_Internal_BuildFileHeaders] Error (1): " + c.text), std::string::npos)
        << LastJsonError();
  }
}

TEST_F(Response, SendingTheHeaderBlockChecksItsArguments) {
  // A deadline 5 s ahead on the tick clock, for the cases that do not test the deadline.
  const std::int64_t later = static_cast<std::int64_t>(PLT_TickMs()) + 5000;
  const struct {
    NW_Socket s;
    std::string block;
    std::int32_t timeout;
    std::int64_t deadline;
    std::string text;
  } cases[] = {
      {0, "X\r\n\r\n", 5, later, "Invalid socket handle"},
      {1, "", 5, later, "Empty header string"},
      {1, "X\r\n\r\n", -1, later, "Negative timeout: -1"},
      {1, "X\r\n\r\n", 5, 0, "Invalid master timeout:  0"},
      {1, "X\r\n\r\n", 5, static_cast<std::int64_t>(PLT_TickMs()) - 10, "Master timeout exceeded"},
  };
  for (const auto& c : cases) {
    // A handle of 1 in the table stands for the fixture's socket a, and 0 is passed as it is. The
    // last case's deadline is already 10 ms past.
    EXPECT_EQ(NW_Internal_SendHttpHeaders(c.s == 1 ? a : c.s, c.block, c.timeout, c.deadline), 0) << c.text;
    EXPECT_NE(LastJsonError().find("[JSON:NW_Internal_SendHttpHeaders]"), std::string::npos);
    EXPECT_NE(LastJsonError().find(c.text), std::string::npos) << LastJsonError();
  }
  // None of the refused calls wrote anything.
  EXPECT_EQ(ReadAll(b, 50), "");
  EXPECT_EQ(NW_Internal_SendHttpHeaders(a, "X\r\n\r\n", 5, later), 1);
  EXPECT_EQ(ReadAll(b), "X\r\n\r\n");
}
