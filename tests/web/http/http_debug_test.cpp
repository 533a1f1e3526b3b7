/*
 * Checks the request trace that HTP_SetDebug(1) writes to standard error, captured with gtest and
 * compared line by line. The trace masks the Authorization value and the api_key query value,
 * while the server still receives both. A traced request must end with the same return value,
 * body, content type and error code as the plain one. Failure traces are read from their tail for
 * a refused connection, and in full for a blank URL. The last test covers HTP_Simple's body
 * decoding and the key it sends as Bearer authorization.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/web/http/http_fixture.h"
#include "web/http/http_debug.h"
#include "web/http/http_simple.h"

using http_stub::Reply;

namespace {

// Splits on CRLF. Text after the last CRLF becomes a last line, and a trailing CRLF adds no empty
// one: "a\r\nb\r\n" gives {"a","b"}, while "a\r\n\r\nb" keeps its empty middle line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find("\r\n", i);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(i, end - i));
    i = end + 2;
  }
  return out;
}

TEST_F(HttpTest, TracedPostLineByLine) {
  http_stub::Server server;
  server.Route("/p", Reply::Ok("ok", "application/json"));
  HTP_SetDebug(1);
  // The receive timeout set here is what the trace's VERIFY line reports, 700 ms.
  HTP_SetReceiveTimeout(700);
  HTP_HeaderArray h = Headers({{u"Content-Type", u"application/json"}, {u"Authorization", u"Bearer sk-live"}});
  // The trace shows this URL with the api_key value as *** and q kept.
  const std::string url = server.Url("/p?api_key=sk-live&q=1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Call("post", url, R"({"prompt":"hello!!"})", &h), 200);
  const std::vector<std::string> got = Lines(testing::internal::GetCapturedStderr());
  // The body {"prompt":"hello!!"} is 20 bytes, and the hex preview stops after its first 16 with
  // "...". The reply "ok" gives the raw lengths of 2.
  const std::vector<std::string> want = {
      "=== [HTP Debug Request Start] ===",
      "  Request Type: POST",
      "  URL: " + server.Url("/p?api_key=***&q=1"),
      "  Flags: 0 (Decimal:  0)",
      "  User Agent Index:  0",
      "  Payload Size:  20 bytes",
      "  Payload Preview (Hex): 7B 22 70 72 6F 6D 70 74 22 3A 22 68 65 6C 6C 6F ...",
      "  Headers:",
      "    Content-Type: application/json",
      "    Authorization: ***",
      "---------------------------------",
      "  Executing Core Request Steps...",
      "    Debug Step: Parsing URL...",
      "      OK - Parsed URL",
      "    Debug Step: Initializing Session...",
      "      OK - Session Initialized",
      "    Debug Step: Configuring Session (Resolve/Connect Timeouts)...",
      "      OK - Session Configured",
      "    Debug Step: Connecting to Server...",
      "      OK - Connected",
      "    Debug Step: Creating Request Handle...",
      "      OK - Request Handle Created",
      "    Debug Step: Setting Request Timeouts (Send/Receive)...",
      "      OK - Request Timeouts Set",
      "      VERIFY - Active Receive Timeout:  700 ms",
      "    Debug Step: Setting Request Options (SSL/Redirects)...",
      "      OK - Request Options Set",
      "    Debug Step: Adding Request Headers...",
      "      OK - Request Headers Added",
      "    Debug Step: Sending Request...",
      "      OK - Request Sent",
      "    Debug Step: Receiving Response Headers...",
      "      OK - Response Headers Received",
      "    Debug Step: Querying Status Code...",
      "      OK - Status Code:  200",
      "    Debug Step: Querying Content-Type...",
      "      OK - Content-Type: application/json",
      "    Debug Step: Receiving Response Body...",
      "      OK - Response Body Received (Raw Length= 2)",
      "  Core Request Steps Completed Successfully.",
      "---------------------------------",
      "  Execution Result Summary:",
      "    Function Return Value:  200",
      "    Final HTP Error: No errors recorded.",
      "    Final Raw Response Length:  2 bytes",
      "  Cleaning up handles...",
      "  Cleanup complete.",
      "=== [HTP Debug Request End] ===",
  };
  EXPECT_EQ(got, want);
  // The masking applies only to the trace; the server got the full header.
  EXPECT_EQ(server.Last().Get("Authorization"), "Bearer sk-live");
}

TEST_F(HttpTest, TracedRequestEndsAsThePlainOne) {
  http_stub::Server server;
  server.Route("/ok", Reply::Ok("fine", "text/plain"));
  server.Route("/no", Reply::Status(404, "nope", "text/plain"));
  // Each path runs once plain (debug 0) and once traced (debug 1), and the four results are
  // compared across the two runs.
  for (const char* path : {"/ok", "/no"}) {
    std::int32_t result[2];
    std::string body[2], type[2];
    std::uint32_t code[2];
    for (int debug = 0; debug < 2; ++debug) {
      HTP_SetDebug(debug);
      testing::internal::CaptureStderr();
      result[debug] = Call("GET", server.Url(path));
      const std::string trace = testing::internal::GetCapturedStderr();
      // Only the traced run writes anything to stderr.
      EXPECT_EQ(trace.empty(), debug == 0);
      body[debug] = raw;
      type[debug] = HTP_GetLastContentType();
      code[debug] = HTP_GetLastErrorCode();
    }
    EXPECT_EQ(result[0], result[1]) << path;
    EXPECT_EQ(body[0], body[1]) << path;
    EXPECT_EQ(type[0], type[1]) << path;
    EXPECT_EQ(code[0], code[1]) << path;
  }
  // The last call was the traced 404, and the error it left is attributed to
  // HTP_Debug_HTTPRequest.
  EXPECT_EQ(ErrorTail().substr(0, 22), "HTP_Debug_HTTPRequest ");
}

TEST_F(HttpTest, TracedFailures) {
  std::uint16_t closed;
  {
    http_stub::Server gone;
    closed = gone.Port();
  }
  HTP_SetDebug(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Call("GET", "http://127.0.0.1:" + std::to_string(closed) + "/"), 0);
  std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
  // The last 11 lines hold the failure block: the failed-step marker, the return value 0, the
  // failed step's name, and the final error with WinHttpConnect's code and text.
  const std::vector<std::string> tail(lines.end() - 11, lines.end());
  EXPECT_EQ(tail[0], "      >> CORE STEP FAILED <<");
  EXPECT_EQ(tail[4], "    >> Overall Failure indicated by Return Value 0 <<");
  EXPECT_EQ(tail[5], "    Failed Step: Connect To Server");
  EXPECT_EQ(tail[6].substr(0, 22), "    Final HTP Error: [");
  EXPECT_NE(tail[6].find("WinHttpConnect (URL: 127.0.0.1...): Error ( 12029): Cannot connect to server"),
            std::string::npos);

  // The trace's own checks: the lines up to the steps, then the cleaning.
  testing::internal::CaptureStderr();
  // A blank URL fails the trace's own checks before any core step, logging 12005 with the URL
  // shown as empty. The trace then has just 13 lines: request, payload, header list and cleanup.
  EXPECT_EQ(Call("GET", " "), 0);
  lines = Lines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(ErrorTail(), "HTP_Debug_HTTPRequest (URL: URL empty...) (Type: GET): Error ( 12005): Invalid URL format");
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[5], "  Payload: None");
  EXPECT_EQ(lines[7], "    None Provided");
  EXPECT_EQ(lines[10], "  Cleaning up handles...");
}

TEST_F(HttpTest, SimpleJsonRequest) {
  http_stub::Server server;
  server.Route("/j", Reply::Ok("{\"v\":\"\xE4\"}", "application/json; charset=iso-8859-1"));
  server.Route("/bad", Reply::Status(400, "{\"error\":\"x\"}", "application/json"));
  std::int32_t status = -1;
  std::u16string text;
  // The reply declares iso-8859-1, so its 0xE4 byte becomes U+00E4 in text.
  HTP_Simple("POST", server.Url("/j"), status, text, "{}", "");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(text, u"{\"v\":\"\u00E4\"}");
  // No key anywhere: only the Content-Type header.
  EXPECT_EQ(server.Last().Get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_FALSE(server.Last().Has("Authorization"));
  // The stored key is trimmed before use, giving "Bearer thread-key".
  HTP_SetAPIKey(" thread-key ");
  HTP_Simple("POST", server.Url("/bad"), status, text, "{}", "");
  // A 400 answer gives status 0, but its body still reaches text.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, u"{\"error\":\"x\"}");
  EXPECT_EQ(server.Last().Get("Authorization"), "Bearer thread-key");
  EXPECT_EQ(HTP_GetLastErrorCode(), 0u);  // the decode's success
  EXPECT_NE(HTP_GetLastErrorText().find("(Type: POST HTTP Status Error)"), std::string::npos);
  // The key passed as an argument takes the place of the stored thread key.
  HTP_Simple("GET", server.Url("/j"), status, text, "", "own-key");
  EXPECT_EQ(server.Last().Get("Authorization"), "Bearer own-key");
}

}  // namespace
