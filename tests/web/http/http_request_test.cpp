/*
 * Drives the WinHTTP-based request functions against local stub servers, TLS fronts and a proxy,
 * checking what reaches the wire, the status returned and the recorded error code and text. A
 * request returns the HTTP status when it succeeds and 0 when it fails, and the error is read back
 * afterwards, so each check must follow its own call. Receive time-outs and errors are per thread:
 * tests that run requests on extra threads set and read them there. The body budget, the body-read
 * bounds and the trusted authorities are shared by every thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/env_guard.h"
#include "tests/support/proxy_stub.h"
#include "tests/support/temp_folder.h"
#include "tests/web/http/http_fixture.h"
#include "web/http/http_download.h"
#include "web/http/http_internal.h"

using http_stub::Reply;

namespace {

// The agent text sent when neither the thread nor the call chooses another index.
const std::string kAgent = "Varkel (Win); https://vrk-mcp-server.invalid";

// The Host header a stub sees when reached by its IPv4 loopback URL; the port is always written.
std::string HostHeader(const http_stub::Server& s) { return "127.0.0.1:" + std::to_string(s.Port()); }

std::string A(const std::u16string& s) { return PLT_Utf16ToAnsi(s); }

TEST_F(HttpTest, GetAndPostAsTheServerSeesThem) {
  http_stub::Server server;
  server.Route("/get", Reply::Ok("hello", "text/plain; charset=utf-8"));
  server.Route("/post", Reply::Status(201, "{}", "application/json"));
  HTP_HeaderArray h = Headers({{u"X-One", u" 1 "}, {u"Accept-Language", u"de"}, {u"X-Empty", u""}});
  // A GET drops the given body, so the wire shows neither Content-Length nor a body. Host and
  // User-Agent come first, then the caller's headers in order. " 1 " goes out trimmed to "1", and
  // an empty value is still sent as "X-Empty:".
  EXPECT_EQ(Call("get", server.Url("/get?q=1"), "dropped", &h), 200);
  EXPECT_EQ(raw, "hello");
  EXPECT_EQ(HTP_GetLastContentType(), "text/plain; charset=utf-8");
  EXPECT_EQ(HTP_GetWResult(), u"hello");
  EXPECT_EQ(HTP_GetLastErrorCode(), 0u);
  EXPECT_EQ(server.Last().raw, "GET /get?q=1 HTTP/1.1\r\nHost: " + HostHeader(server) + "\r\nUser-Agent: " + kAgent +
                                   "\r\nX-One: 1\r\nAccept-Language: de\r\nX-Empty:\r\n\r\n");

  HTP_HeaderArray j = Headers({{u"Content-Type", u"application/json"}, {u"X-Two", u"2"}});
  // The method is trimmed and upper-cased; the body brings a Content-Length of 7, placed after the
  // caller's headers.
  EXPECT_EQ(Call(" post ", server.Url("/post"), R"({"a":1})", &j), 201);
  EXPECT_EQ(server.Last().raw, "POST /post HTTP/1.1\r\nHost: " + HostHeader(server) + "\r\nUser-Agent: " + kAgent +
                                   "\r\nContent-Type: application/json\r\nX-Two: 2\r\nContent-Length: 7\r\n\r\n"
                                   "{\"a\":1}");
  // PUT and PATCH announce an empty body; DELETE drops one.
  EXPECT_EQ(Call("PUT", server.Url("/put")), 0);
  // Neither /put nor /del has a route and both calls return 0; only what the stub received is
  // checked.
  EXPECT_EQ(server.Last().Get("Content-Length"), "0");
  EXPECT_EQ(Call("DELETE", server.Url("/del"), "gone"), 0);
  EXPECT_EQ(server.Last().method, "DELETE");
  EXPECT_FALSE(server.Last().Has("Content-Length"));
}

TEST_F(HttpTest, ParseUrlTable) {
  struct Case {
    std::string url;
    std::int32_t ok, scheme;
    std::u16string host;
    std::uint16_t port;
    std::u16string path;
  } cases[] = {
      {"HTTPS://Example.COM:8443/a/b?x=1", 1, 2, u"Example.COM", 8443, u"/a/b?x=1"},
      {"http://host", 1, 1, u"host", 80, u"/"},
      {"https://host", 1, 2, u"host", 443, u"/"},
      {"http://host?q=1", 1, 1, u"host", 80, u"/?q=1"},
      // An empty port is port 0, which connects to the scheme's port.
      {"http://host:/p", 1, 1, u"host", 0, u"/p"},
      {"http://h/p#frag", 1, 1, u"h", 80, u"/p#frag"},
      // The authority ends at "#" as at "/" and "?"; the fragment stays in
      // the path, and the stack does not send it.
      {"http://h:81#f", 1, 1, u"h", 81, u"/#f"},
      {"http://a#b", 1, 1, u"a", 80, u"/#b"},
      {"http://h:81#f?x/y", 1, 1, u"h", 81, u"/#f?x/y"},
      {"http://[::1]:81#f", 1, 1, u"::1", 81, u"/#f"},
      {"http://h:81?q", 1, 1, u"h", 81, u"/?q"},
      {"http://h/#", 1, 1, u"h", 80, u"/#"},
      {"http://h:/", 1, 1, u"h", 0, u"/"},
      // A bracketed literal is one host; the plain first-colon split read
      // "[" as the host.
      {"http://[::1]:8080/x", 1, 1, u"::1", 8080, u"/x"},
      {"http://[::1]/", 1, 1, u"::1", 80, u"/"},
  };
  // Scheme 1 is http and 2 is https, as the rows show. The scheme is matched without case while
  // the host keeps its case, and a missing port becomes 80 or 443.
  for (const Case& c : cases) {
    HTP_UrlParts p;
    ASSERT_EQ(INT_ParseURL(c.url, p), c.ok) << c.url;
    EXPECT_EQ(p.scheme, c.scheme) << c.url;
    EXPECT_EQ(p.host, c.host) << c.url;
    EXPECT_EQ(p.port, c.port) << c.url;
    EXPECT_EQ(p.path, c.path) << c.url;
  }
  // Paths are kept whole; the URL's own bound limits them.
  HTP_UrlParts p;
  std::string long_path = "/" + std::string(8000, 'p');
  // An 8001-character path comes back whole.
  ASSERT_EQ(INT_ParseURL("http://h" + long_path, p), 1);
  EXPECT_EQ(p.path.size(), long_path.size());
  const std::string base = "http://h/";
  // 8191 characters in all is accepted; the failure table refuses 8192 with 122.
  EXPECT_EQ(INT_ParseURL(base + std::string(8191 - base.size(), 'a'), p), 1);
}

TEST_F(HttpTest, ParseUrlFailures) {
  struct Case {
    std::string url;
    std::uint32_t code;
    std::string tail;
  } cases[] = {
      {"   ", 12005, "INT_ParseURL (URL: URL is empty...): Error ( 12005): Invalid URL format"},
      {"http://h/" + std::string(8192 - 9, 'a'), 122, "INT_ParseURL (URL: URL too long...): Error ( 122): Insufficient buffer"},
      {"FTP://h/x", 12006, "INT_ParseURL (URL: Unsupported scheme: ftp...): Error ( 12006): URL scheme not recognized"},
      {"http://h:65536/", 12005, "INT_ParseURL (URL: Port out of range...): Error ( 12005): Invalid URL format"},
      // A port is digits alone: read up to the first other character, each
      // went to port 81 of 127.0.0.1 (a standard reader: 82 of localhost).
      {"http://127.0.0.1:81@localhost:82/ok", 12005,
       "INT_ParseURL (URL: Invalid port in URL...): Error ( 12005): Invalid URL format"},
      {"http://127.0.0.1:81:82/ok", 12005, "INT_ParseURL (URL: Invalid port in URL...): Error ( 12005): Invalid URL format"},
      {"http://127.0.0.1:81abc/ok", 12005, "INT_ParseURL (URL: Invalid port in URL...): Error ( 12005): Invalid URL format"},
      {"http://h:abc/", 12005, "INT_ParseURL (URL: Invalid port in URL...): Error ( 12005): Invalid URL format"},
      {"http://[::1]:81x/", 12005, "INT_ParseURL (URL: Invalid port in URL...): Error ( 12005): Invalid URL format"},
      {"http://[::1]x:81/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"http://user@evil:1/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"http://a b/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"http://a\\b/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"http://a\x01/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"http://[::1/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      // Port 0 went to the scheme's port, where a standard parser goes to 0.
      {"http://h:0/", 12005, "INT_ParseURL (URL: Port out of range...): Error ( 12005): Invalid URL format"},
      {"http://h:00000#f", 12005, "INT_ParseURL (URL: Port out of range...): Error ( 12005): Invalid URL format"},
      {"https://[::1]:0", 12005, "INT_ParseURL (URL: Port out of range...): Error ( 12005): Invalid URL format"},
      // A percent code in a host was looked up as it stands, and decoded by a proxy.
      {"http://127.0.0.%31:80/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"http://loc%61lhost/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"http://[::%31]:80/", 12005, "INT_ParseURL (URL: Invalid host in URL...): Error ( 12005): Invalid URL format"},
      {"example.com/x", 12006, "WinHttpCrackUrl (URL: example.com/x...): Error ( 12006): URL scheme not recognized"},
  };
  // Every row returns 0 and sets both code and text. The text names the failing step: INT_ParseURL
  // for its own checks, and WinHttpCrackUrl for the URL without a scheme. An '@', a '%', a space,
  // a backslash or a control byte in the authority is refused, as is port 0 in any spelling,
  // including 00000.
  for (const Case& c : cases) {
    HTP_UrlParts p;
    EXPECT_EQ(INT_ParseURL(c.url, p), 0) << c.url;
    EXPECT_EQ(HTP_GetLastErrorCode(), c.code) << c.url;
    EXPECT_EQ(ErrorTail(), c.tail) << c.url;
  }
}

TEST_F(HttpTest, RefusedBeforeAnySession) {
  struct Case {
    std::string method, url;
    std::uint32_t code;
    std::string tail;
  } cases[] = {
      {"GET", "  ", 12005, "HTP_Request (URL: URL is empty...) (Type: GET): Error ( 12005): Invalid URL format"},
      {"OPTIONS", "http://127.0.0.1:1/", 12006,
       "HTP_Request (URL: Invalid Request Type...) (Type: OPTIONS): Error ( 12006): URL scheme not recognized"},
      {"GET", "ftp://127.0.0.1/", 12006,
       "INT_ParseURL (URL: Unsupported scheme: ftp...): Error ( 12006): URL scheme not recognized"},
      {"GET", "http://127.0.0.1:1@localhost:2/ok", 12005,
       "INT_ParseURL (URL: Invalid port in URL...): Error ( 12005): Invalid URL format"},
  };
  for (const Case& c : cases) {
    // A stale response is planted so the empty result and content type below show that a refused
    // call clears the previous answer.
    HTP_Result().response_bytes = "old";
    // OPTIONS is known to HTP_Get_Request_Type yet refused by HTP_Request itself with 12006. The
    // other rows fail inside the URL parser, so their text names INT_ParseURL.
    EXPECT_EQ(Call(c.method, c.url), 0);
    EXPECT_EQ(HTP_GetLastErrorCode(), c.code);
    EXPECT_EQ(ErrorTail(), c.tail);
    EXPECT_EQ(HTP_GetResult(), "");
    EXPECT_EQ(HTP_GetLastContentType(), "");
  }
}

TEST_F(HttpTest, StatusOutcomes) {
  http_stub::Server server;
  server.Route("/missing", Reply::Status(404, "<h1>gone</h1>", "text/html"));
  server.Route("/empty", Reply::Status(204));
  server.Route("/untyped", Reply::Ok("x", ""));
  const std::string url = server.Url("/missing");
  // A 404 returns 0 with the status as the error code, yet the body and content type are still
  // kept. The expected text holds the URL without "?key=secret", and since the expected text runs
  // on past the URL, a query in the message would fail the prefix match.
  EXPECT_EQ(Call("GET", url + "?key=secret"), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 404u);
  const std::string want = "HTP_Request (URL: " + url + "...) (Type: GET HTTP Status Error): Error ( 404): ";
  EXPECT_EQ(ErrorTail().substr(0, want.size()), want);
  EXPECT_EQ(raw, "<h1>gone</h1>");
  EXPECT_EQ(HTP_GetWResult(), u"<h1>gone</h1>");
  EXPECT_EQ(HTP_GetLastContentType(), "text/html");

  // 204 with no body counts as success with an empty result.
  EXPECT_EQ(Call("GET", server.Url("/empty")), 204);
  EXPECT_EQ(raw, "");
  // A reply given empty type text yields an empty content type, and the code 0 shows the earlier
  // 404 was cleared.
  EXPECT_EQ(Call("GET", server.Url("/untyped")), 200);
  EXPECT_EQ(HTP_GetLastContentType(), "");
  EXPECT_EQ(HTP_GetLastErrorCode(), 0u);
}

TEST_F(HttpTest, HeadAndTheHeadFlag) {
  http_stub::Server server;
  // A HEAD answer announces a length it never sends: nobody waits for it.
  server.Route("/", Reply::Ok("body").With("X-Kind", "k"));
  EXPECT_EQ(Call("HEAD", server.Url("/")), 200);
  EXPECT_EQ(server.Last().method, "HEAD");
  EXPECT_EQ(raw, "");
  // HTP_kFlagHead sends a GET as HEAD on the wire and reads no body.
  EXPECT_EQ(Call("GET", server.Url("/"), {}, nullptr, HTP_kFlagHead), 200);
  EXPECT_EQ(server.Last().method, "HEAD");
  EXPECT_EQ(raw, "");
}

TEST_F(HttpTest, TlsFlagsSetNothingOnHttp) {
  http_stub::Server server;
  HINTERNET s = 0, c = 0, r = 0;
  for (const std::string& url : {server.Url("/"), "https://127.0.0.1:" + std::to_string(server.Port()) + "/"}) {
    HTP_UrlParts parts;
    // Runs the request steps by hand up to the options, for http and then https on the same port.
    // Nothing is sent, so the plain stub's lack of TLS does not matter.
    ASSERT_TRUE(INT_ParseURL(url, parts) && INT_InitializeSession(0, s) && INT_ConnectToServer(s, parts, c) &&
                INT_CreateRequest(c, "GET", parts, 0, r));
    ASSERT_TRUE(INT_SetRequestOptions(r, parts, HTP_kFlagNoSslCheck | HTP_kFlagWeakSsl));
    std::uint32_t security = 0, protocols = 0;
    WinHttpQueryOption(r, WINHTTP_OPTION_SECURITY_FLAGS, security);
    WinHttpQueryOption(r, WINHTTP_OPTION_SECURE_PROTOCOLS, protocols);
    // The security and protocol options are written only for scheme 2; on http both read back 0.
    EXPECT_EQ(security, parts.scheme == 2 ? 0x3300u : 0u) << url;
    EXPECT_EQ(protocols, parts.scheme == 2 ? 0xA80u : 0u) << url;
    // Handles are closed request first, then connection, then session; s, c and r are reused by
    // the next pass.
    INT_CloseRequestHandles(r, c, s);
  }
}

TEST_F(HttpTest, HeaderArrayRules) {
  http_stub::Server server;
  HTP_HeaderArray zero = HTP_HeaderArray::None();
  zero.At(0) = HTP_MakeHeader(u"X-Zero", u"0");
  // Slot 0 of a None array lies outside the headers that are sent, so X-Zero never reaches the
  // stub.
  EXPECT_EQ(Call("GET", server.Url("/"), {}, &zero), 0);
  EXPECT_FALSE(server.Last().Has("X-Zero"));
  // A record with an empty name is skipped and the rest still go out.
  HTP_HeaderArray skip = Headers({{u"", u"v"}, {u"X-Kept", u"k"}});
  Call("GET", server.Url("/"), {}, &skip);
  EXPECT_EQ(server.Last().Get("X-Kept"), "k");
  // Cut to the fields' sizes.
  HTP_Header cut = HTP_MakeHeader(std::u16string(300, u'n'), std::u16string(2000, u'v'));
  // Making a header cuts the name to 256 characters and the value to 1024, before any request uses
  // it.
  EXPECT_EQ(cut.name.size(), 256u);
  EXPECT_EQ(cut.value.size(), 1024u);
}

TEST_F(HttpTest, HeaderInjectionIsRefused) {
  http_stub::Server server;
  for (const std::u16string& value : {std::u16string(u"a\r\nX-Evil: 1"), std::u16string(u"a\nb"),
                                      std::u16string(u"a\0b", 3)}) {
    HTP_HeaderArray h = Headers({{u"X-Bad", value}});
    // CR, LF or NUL anywhere in a value fails the call with 87. The text names the header but not
    // its value.
    EXPECT_EQ(Call("GET", server.Url("/"), {}, &h), 0);
    EXPECT_EQ(HTP_GetLastErrorCode(), 87u);
    EXPECT_EQ(ErrorTail(),
              "INT_AddHeaders (URL: Header with a line break or NUL: X-Bad...): Error ( 87): The parameter is "
              "incorrect.\r\n");
  }
  // A line break in the name is refused the same way; a count of 0 shows none of the four calls
  // reached the stub.
  HTP_HeaderArray bad_name = Headers({{u"X-A\r\nX-B", u"1"}});
  EXPECT_EQ(Call("GET", server.Url("/"), {}, &bad_name), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 87u);
  EXPECT_EQ(server.Count(), 0u);
}

TEST_F(HttpTest, TransportFailures) {
  http_stub::Server server;
  server.Route("/silent", [] {
    Reply r;
    r.silent = true;
    return r;
  }());
  // A port nobody listens on.
  std::uint16_t closed;
  {
    http_stub::Server gone;
    // The port of a stub that has just closed: nothing listens on it.
    closed = gone.Port();
  }
  const std::string closed_url = "http://127.0.0.1:" + std::to_string(closed) + "/";
  // A refused connection is reported from WinHttpConnect with 12029, and the text gives only the
  // host.
  EXPECT_EQ(Call("GET", closed_url), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 12029u);
  EXPECT_EQ(ErrorTail(), "WinHttpConnect (URL: 127.0.0.1...): Error ( 12029): Cannot connect to server");

  // The silent route never answers, so only this 500 ms receive time-out ends the wait. The 450 ms
  // lower bound shows the time-out was waited out, not failed early.
  HTP_SetReceiveTimeout(500);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Call("GET", server.Url("/silent")), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(HTP_GetLastErrorCode(), 12002u);
  EXPECT_GE(took, std::chrono::milliseconds(450));
  EXPECT_LT(took, std::chrono::seconds(30));  // ended by the time-out; the server never answers
  const std::string tail = ErrorTail();
  // The step is WinHttpReceiveResponse with its phase. The middle of the text varies, so only its
  // head and its last 20 characters are compared.
  EXPECT_EQ(tail.substr(0, tail.find(" (URL:")), "WinHttpReceiveResponse (Finalizing Send)");
  EXPECT_EQ(tail.substr(tail.size() - 20), "): Request timed out");
}

// A body that breaks off fails its read ("WinHttpReadData"); one whose
// first byte never comes fails the size query that waits for it.
TEST_F(HttpTest, BodyThatBreaksOffIsNoSuccess) {
  http_stub::Server server;
  Reply cut = Reply::Ok(std::string(1000, 'a'));
  // Wire() is the whole answer, head included, so cutting 500 bytes before its end sends the head
  // and the first 500 body bytes and no more.
  cut.cut_at = cut.Wire().size() - 500;
  Reply stall = Reply::Ok(std::string(1000, 'b'));
  // A 3000 ms pause at the same point outlasts the 400 ms receive time-out below, so the read
  // times out with 12002 instead.
  stall.pauses = {{stall.Wire().size() - 500, 3000}};
  Reply none = Reply::Ok(std::string(1000, 'c'));
  // Cut exactly where the body starts, so no body byte ever comes.
  none.cut_at = none.Wire().size() - 1000;
  server.Route("/cut", cut);
  server.Route("/stall", stall);
  server.Route("/none", none);
  HTP_SetReceiveTimeout(400);
  const struct {
    const char* path;
    std::uint32_t code;
    std::string body;
    const char* context;
  } cases[] = {
      {"/cut", 12030, std::string(500, 'a'), "WinHttpReadData (URL: hRequest="},
      {"/stall", 12002, std::string(500, 'b'), "WinHttpReadData (URL: hRequest="},
      {"/none", 12030, "", "WinHttpQueryDataAvailable (URL: hRequest="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call("GET", server.Url(c.path)), 0) << c.path;
    EXPECT_EQ(HTP_GetLastErrorCode(), c.code) << c.path;
    // Each failure keeps the bytes that arrived before it: 500 for the cut and stalled bodies,
    // none for the one that never starts.
    EXPECT_EQ(raw, c.body) << c.path;
    // rfind with position 0 tests that the text starts with the step name; the handle value after
    // it changes from run to run.
    EXPECT_EQ(ErrorTail().rfind(c.context, 0), 0u) << ErrorTail();
  }
}

TEST_F(HttpTest, BodyInMemoryIsBounded) {
  http_stub::Server server;
  Reply big = Reply::Ok("");
  // One byte over the in-memory limit: the read stops with 8 after keeping exactly
  // HTP_kMaxBodyBytes, and the text states the limit in bytes.
  big.filler = HTP_kMaxBodyBytes + 1;
  server.Route("/big", big);
  EXPECT_EQ(Call("GET", server.Url("/big")), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 8u);
  EXPECT_EQ(raw.size(), HTP_kMaxBodyBytes);
  EXPECT_EQ(ErrorTail().substr(0, 67), "INT_ReceiveResponseRaw (URL: Response body over 268435456 bytes...)");
}

// A peer announces 300 MiB, sends most of the body budget at once and then
// 1 KiB every 20 s. Fetches of 1 MiB beside it, one once it holds its bulk
// and one 30 s after it began, both succeed: the read holding the most of
// the budget yields its share to a read holding less (8, its body dropped),
// and its thread notices while it waits, long before the next 1 KiB; its
// text says so, with the URL (no query) in its place.
TEST_F(HttpTest, ATricklingBodyShutsNoneOut) {
  // 268,000,000 lies just under the 268435456-byte limit, so the trickler holds nearly the whole
  // budget without passing it.
  constexpr std::size_t kBulk = 268'000'000;
  constexpr int kTrickleMs = 20000;
  http_stub::Server server;
  Reply trickle = Reply::Ok("");
  trickle.length = false;
  // The stub's own length is turned off, and the announced length is larger than anything that
  // will be sent.
  trickle.With("Content-Length", "314572800");
  const std::size_t head = trickle.Wire().size();
  trickle.filler = kBulk + 3 * 1024;
  // Three 20 s pauses, one before each 1 KiB after the bulk, placed by wire offset with the head
  // counted in.
  for (std::size_t i = 0; i < 3; ++i) trickle.pauses.push_back({head + kBulk + i * 1024, kTrickleMs});
  server.Route("/trickle", trickle);
  server.Route("/small", Reply::Ok(std::string(1 << 20, 's')));

  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> trickler_done{false};
  std::int32_t trickler_result = -1;
  std::uint32_t trickler_code = 0;
  std::string trickler_text;
  std::thread trickler([&] {
    // Runs on its own thread, and its code and text are read there because errors are kept per
    // thread. The query carries a key that the expected text, built without it, must not show.
    trickler_result = HTP_HTTPRequestInPlace("GET", server.Url("/trickle?key=sk-yield-secret"), {}, 0, -1, nullptr);
    trickler_code = HTP_GetLastErrorCode();
    trickler_text = ErrorTail();
    trickler_done = true;
  });
  // Polls every 20 ms until done() or the cap, then asks done() once more so a success at the last
  // moment still counts.
  auto wait_for = [](auto done, std::chrono::seconds cap) {
    for (const auto end = std::chrono::steady_clock::now() + cap; !done() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  // Waits until the trickler holds the bulk; the 300 s cap leaves room to read about 268 MB over
  // loopback.
  EXPECT_TRUE(wait_for([] { return HTP_BodyBudgetInUse() >= kBulk; }, std::chrono::seconds(300)));

  // This 1 MiB fetch needs budget that the trickler holds.
  EXPECT_EQ(Call("GET", server.Url("/small")), 200);
  EXPECT_EQ(raw.size(), 1u << 20);
  // The trickler must end within kTrickleMs/1000 − 5 = 15 s, inside its first 20 s pause.
  EXPECT_TRUE(wait_for([&] { return trickler_done.load(); }, std::chrono::seconds(kTrickleMs / 1000 - 5)));
  std::this_thread::sleep_until(start + std::chrono::seconds(30));
  EXPECT_EQ(Call("GET", server.Url("/small")), 200);
  EXPECT_EQ(raw.size(), 1u << 20);

  trickler.join();
  EXPECT_EQ(trickler_result, 0);
  EXPECT_EQ(trickler_code, 8u);
  EXPECT_EQ(trickler_text.rfind("INT_ReceiveResponseRaw (URL: " + server.Url("/trickle") +
                                    "...) (Type: Body read gave way to another body): Error ( 8): ",
                                0),
            0u)
      << trickler_text;
  // Releasing this thread's last response, the second 1 MiB body, brings the budget in use to 0,
  // so nothing of the trickler's body is still held.
  HTP_ReleaseLastResponse();
  EXPECT_EQ(HTP_BodyBudgetInUse(), 0u);
}

// The time bounds of a body read into memory, shortened for the test: the
// whole within 6 s, 2000 bytes in every 2 s (each at least the receive
// time-out). A cut ends with 12002, keeps what came, and its text names the
// bound and the URL the body came from, without its query. The floor leaves
// a body alone until it has brought 2000 bytes: small answers trickled a
// byte at a time are read whole, with a length, chunked or up to the close,
// while one that holds more and then trickles is cut. The cases run at once.
TEST_F(HttpTest, ABodyInMemoryHasAFloorAndATotalTime) {
  struct Shortened {
    // Shortens the shared bounds for this test only. The destructor restores the defaults with an
    // empty setting, also when an assertion leaves early.
    Shortened() { INT_SetBodyReadTimes({.total_ms = 6000, .floor_bytes = 2000, .floor_window_ms = 2000}); }
    ~Shortened() { INT_SetBodyReadTimes({}); }
  } shortened;
  // Pauses of `gap_ms` before every `step` bytes of the answer after the
  // first `first` bytes past its head.
  auto paced = [](Reply r, std::size_t first, std::size_t step, int gap_ms) {
    const std::string wire = r.Wire();
    for (std::size_t at = wire.find("\r\n\r\n") + 4 + first; at < wire.size(); at += step)
      r.pauses.push_back({at, gap_ms});
    return r;
  };
  // Eight newlines and an 11-byte JSON object make 19 bytes, the whole that each small case
  // expects.
  const std::string small = std::string(8, '\n') + R"({"ok":true})";
  Reply chunked = Reply::Ok(small, "application/json");
  chunked.chunked = 1;
  Reply close_delimited = Reply::Ok(small, "application/json");
  close_delimited.length = false;
  close_delimited.close = true;
  Reply holds_a_lot = Reply::Ok(std::string(3000 + 40 * 100, 'h'));
  holds_a_lot.length = false;
  holds_a_lot.close = true;
  http_stub::Server server;
  // A pause before each byte after the first: 18 × 250 ms = 4.5 s, under the 6 s total, and never
  // 2000 bytes, so the floor does not apply.
  server.Route("/small", paced(Reply::Ok(small, "application/json"), 1, 1, 250));  // a byte every 250 ms: 4.5 s
  server.Route("/small-chunked", paced(chunked, 6, 6, 250));                       // "1\r\nb\r\n" likewise
  server.Route("/small-close", paced(close_delimited, 1, 1, 250));
  // The first 3000 bytes pass the 2000-byte floor at once. After that, 100 bytes per 250 ms gives
  // 800 bytes in 2 s, under the floor, so the read is cut.
  server.Route("/holds-a-lot", paced(holds_a_lot, 3000, 100, 250));  // 3000 bytes, then 400 bytes/s
  // 24 pauses of 300 ms, one after each 4000 bytes, overrun the 6 s total even though every 2 s
  // brings far more than 2000 bytes. /brisk has 4 such pauses and ends in time.
  server.Route("/long", paced(Reply::Ok(std::string(25 * 4000, 'l')), 4000, 4000, 300));  // 7.2 s at 13 kB/s
  server.Route("/brisk", paced(Reply::Ok(std::string(5 * 4000, 'b')), 4000, 4000, 300));  // 1.2 s
  // One 5 s pause after 2500 bytes, enough to pass the floor, leaves a 2 s window with no new
  // bytes, so it is cut unless a 6 s receive time-out widens that window.
  server.Route("/late", paced(Reply::Ok(std::string(2510, 'w')), 2500, 10, 5000));          // 5 s of silence
  // /moved redirects to /long, so its text names /long, the URL the body came from.
  server.Route("/moved", Reply::Status(302).With("Location", "/long"));
  const std::string kFloor = "Body read below 2000 bytes in 2 s";
  const std::string kTotal = "Body read past 6 s";
  const struct {
    const char* path;
    std::int32_t receive_ms;  // 0: not set (30 s)
    std::size_t whole;
    std::string cut;        // the bound's text; empty: read whole
    const char* came_from;  // the URL's path in the text
  } cases[] = {
      {"/small", 0, 19, "", ""},
      {"/small-chunked", 0, 19, "", ""},
      {"/small-close", 0, 19, "", ""},
      {"/holds-a-lot", 0, 7000, kFloor, "/holds-a-lot"},
      {"/holds-a-lot", 2500, 7000, "Body read below 2000 bytes in 2.5 s", "/holds-a-lot"},
      {"/long", 0, 100000, kTotal, "/long"},
      {"/moved", 0, 100000, kTotal, "/long"},
      // A receive time-out longer than either bound moves it.
      {"/long", 10000, 100000, "", ""},
      {"/brisk", 0, 20000, "", ""},
      {"/late", 0, 2510, kFloor, "/late"},
      {"/late", 6000, 2510, "", ""},
  };
  struct Outcome {
    std::int32_t status = -1;
    std::uint32_t code = 0;
    std::size_t size = 0;
    std::string text;
  };
  std::vector<Outcome> got(std::size(cases));
  std::vector<std::thread> threads;
  // Every case starts at once on its own thread, so each receive time-out set below applies only
  // to that thread's request.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    threads.emplace_back([&, i] {
      if (cases[i].receive_ms) HTP_SetReceiveTimeout(cases[i].receive_ms);
      std::string body;
      // The key in the query must be missing from the text, which the expected string, built from
      // the path alone, checks.
      got[i].status = HTP_HTTPRequest("GET", server.Url(std::string(cases[i].path) + "?key=sk-bounds-secret"), {}, 0,
                                      -1, nullptr, body);
      got[i].code = HTP_GetLastErrorCode();
      got[i].size = body.size();
      got[i].text = ErrorTail();
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(c.path) + " receive " + std::to_string(c.receive_ms));
    if (c.cut.empty()) {
      EXPECT_EQ(got[i].status, 200) << got[i].text;
      EXPECT_EQ(got[i].size, c.whole);
      continue;
    }
    // A cut returns 0 with 12002 and keeps part of the body: more than none, less than the whole.
    EXPECT_EQ(got[i].status, 0);
    EXPECT_EQ(got[i].code, 12002u);
    EXPECT_GT(got[i].size, 0u);
    EXPECT_LT(got[i].size, c.whole);
    EXPECT_EQ(got[i].text, "INT_ReceiveResponseRaw (URL: " + server.Url(c.came_from) + "...) (Type: " + c.cut +
                               "): Error ( 12002): Request timed out");
  }
}

TEST_F(HttpTest, OversizedHeadIs12183) {
  http_stub::Server server;
  Reply r = Reply::Ok("x");
  // 40 headers of 8000 bytes put 320,000 bytes of values in the head.
  for (int i = 0; i < 40; ++i) r.With("X-Filler-" + std::to_string(i), std::string(8000, 'f'));
  server.Route("/", r);
  EXPECT_EQ(Call("GET", server.Url("/")), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 12183u);
}

// Content-Length fields that cannot say where the body ends make the answer
// invalid (12152) however it is read: into memory, as a HEAD, into a file.
// Equal repeats agree, so they stand; a length the body never reaches is a
// body that breaks off.
TEST_F(HttpTest, LengthsThatCannotFrameTheBodyAreInvalid) {
  http_stub::Server server;
  TempFolder dir;
  enum Outcome { kWhole, kBreaksOff, kInvalid };
  const struct {
    const char* path;
    std::vector<std::string> lengths;
    std::string body;
    Outcome outcome;
  } cases[] = {
      {"/one", {"5"}, "hello", kWhole},
      {"/equal", {"5", "5"}, "hello", kWhole},
      {"/most", {"9223372036854775807"}, "hello", kBreaksOff},
      {"/differ", {"5", "50"}, std::string(50, 'd'), kInvalid},
      {"/huge", {"99999999999999999999999"}, "hello", kInvalid},
      {"/two-to-63", {"9223372036854775808"}, "hello", kInvalid},
      {"/sign", {"+5"}, "hello", kInvalid},
      {"/list", {"5, 5"}, "hello", kInvalid},
  };
  for (const auto& c : cases) {
    Reply r = Reply::Ok(c.body);
    // The stub's own length is turned off so only the listed Content-Length fields go out. Closing
    // after the body makes a length the body never reaches end in a break, not a wait.
    r.length = false;
    r.close = true;
    for (const std::string& n : c.lengths) r.With("Content-Length", n);
    server.Route(c.path, r);
  }
  // 2^63 − 1 is accepted as a length and the body then breaks off. 2^63, larger values, a sign and
  // a list are invalid even when the list repeats one value, while separate equal fields stand.
  for (const auto& c : cases) {
    const std::string url = server.Url(c.path);
    // Invalid framing fails with 12152; a length never reached fails like any break-off, with
    // 12030.
    const std::uint32_t failure = c.outcome == kInvalid ? 12152u : 12030u;
    EXPECT_EQ(Call("GET", url), c.outcome == kWhole ? 200 : 0) << c.path;
    EXPECT_EQ(HTP_GetLastErrorCode(), c.outcome == kWhole ? 0u : failure) << c.path;
    // A break-off keeps the five bytes that came; an invalid answer keeps none.
    EXPECT_EQ(raw, c.outcome == kInvalid ? "" : c.body.substr(0, 5)) << c.path;

    // HEAD reads no body, so only invalid lengths make it fail.
    EXPECT_EQ(Call("HEAD", url), c.outcome == kInvalid ? 0 : 200) << c.path;
    EXPECT_EQ(HTP_GetLastErrorCode(), c.outcome == kInvalid ? 12152u : 0u) << c.path;

    const std::string out = dir.ansi("out.bin");
    // The file is removed first, so its presence afterwards shows this download wrote it; a failed
    // download leaves no file.
    std::filesystem::remove(dir.path() / "out.bin");
    EXPECT_EQ(HTP_DownloadToFile(url, out, nullptr, 0, 0, 0), c.outcome == kWhole ? 200 : 0) << c.path;
    EXPECT_EQ(HTP_GetLastErrorCode(), c.outcome == kWhole ? 0u : failure) << c.path;
    EXPECT_EQ(std::filesystem::exists(dir.path() / "out.bin"), c.outcome == kWhole) << c.path;
  }
}

TEST_F(HttpTest, ThreadDefaults) {
  http_stub::Server server;
  server.Route("/r", Reply::Status(302).With("Location", "/t"));
  server.Route("/t", Reply::Ok("t"));
  HTP_SetDefaultFlags(HTP_kFlagNoRedirect);
  HTP_SetUserAgentIndex(3);
  // Call passes flags 0 and agent index −1, so both thread defaults apply and the 302 comes back
  // as the error code.
  EXPECT_EQ(Call("GET", server.Url("/r")), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 302u);
  EXPECT_EQ(server.Last().Get("User-Agent"), A(HTP_UserAgent(3)));
  // Flags given win over the default; HTP_Request takes index -1 as text 0.
  std::string body, type;
  EXPECT_EQ(HTP_Request("GET", server.Url("/r"), {}, 32, -1, nullptr, body, type), 200);
  EXPECT_EQ(body, "t");
  // kAgent again shows that index −1 here ignores the thread's index 3.
  EXPECT_EQ(server.Last().Get("User-Agent"), kAgent);
}

TEST_F(HttpTest, Redirects) {
  http_stub::Server a, b;
  a.Route("/start", Reply::Status(301).With("Location", "/next"));
  a.Route("/next", Reply::Status(302).With("Location", b.Url("/end")));
  b.Route("/end", Reply::Ok("end"));
  a.Route("/see-other", Reply::Status(303).With("Location", "/echo"));
  a.Route("/temporary", Reply::Status(307).With("Location", "/echo"));
  a.Route("/echo", Reply::Ok("echo"));
  a.Route("/ftp", Reply::Status(302).With("Location", "ftp://127.0.0.1/x"));
  a.Route("/loop", Reply::Status(302).With("Location", "/loop"));
  HTP_HeaderArray h = Headers({{u"Authorization", u"Bearer s3cret"}, {u"X-API-KEY", u"k"}, {u"X-Plain", u"p"}});

  // Two hops: a relative Location on the same stub, then an absolute one to the other stub.
  EXPECT_EQ(Call("GET", a.Url("/start"), {}, &h), 200);
  EXPECT_EQ(raw, "end");
  // The origin of the caller's URL got every header; the other origin none
  // of the secret ones.
  EXPECT_EQ(a.Requests()[1].Get("Authorization"), "Bearer s3cret");
  EXPECT_EQ(a.Requests()[1].Get("X-API-KEY"), "k");
  EXPECT_FALSE(b.Last().Has("Authorization"));
  EXPECT_FALSE(b.Last().Has("X-API-KEY"));
  EXPECT_EQ(b.Last().Get("X-Plain"), "p");

  a.Clear();
  // A 303 turns POST into GET and drops the body; a 307 keeps both.
  EXPECT_EQ(Call("POST", a.Url("/see-other"), "payload"), 200);
  EXPECT_EQ(a.Last().method, "GET");
  EXPECT_EQ(a.Last().body, "");
  EXPECT_EQ(Call("POST", a.Url("/temporary"), "payload"), 200);
  EXPECT_EQ(a.Last().method, "POST");
  EXPECT_EQ(a.Last().body, "payload");

  // A redirect to an unsupported scheme fails with 12156, as does the loop below once its
  // redirects run out.
  EXPECT_EQ(Call("GET", a.Url("/ftp")), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 12156u);
  a.Clear();
  EXPECT_EQ(Call("GET", a.Url("/loop")), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 12156u);
  EXPECT_EQ(a.Count(), 11u);  // the request and ten redirects

  // The per-call no-redirect flag returns the first 301 as the error.
  EXPECT_EQ(Call("GET", a.Url("/start"), {}, nullptr, HTP_kFlagNoRedirect), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 301u);
}

// A redirect to another scheme, host or port takes along only the headers
// that are plainly no credential; the origin asked for gets them all.
TEST_F(HttpTest, CredentialsStayWithTheirOrigin) {
  http_stub::Server a, b;
  http_stub::TlsFront tls(b.Port());
  b.Route("/end", Reply::Ok("end"));
  a.Route("/end", Reply::Ok("end"));
  a.Route("/same", Reply::Status(307).With("Location", "/end"));
  a.Route("/port", Reply::Status(307).With("Location", b.Url("/end")));
  a.Route("/host", Reply::Status(307).With("Location", "http://localhost:" + std::to_string(a.Port()) + "/end"));
  // The TLS front forwards to b, so the https hop lands on b's routes.
  a.Route("/scheme", Reply::Status(307).With("Location", tls.Url("/end")));
  // Each of these names, in the case written, is dropped on a hop to another origin; only X-Plain
  // and Accept-Language pass.
  const std::vector<std::pair<std::u16string, std::u16string>> credentials = {
      {u"Cookie", u"sid=c00kie"},
      {u"X-Auth-Key", u"authk"},
      {u"Ocp-Apim-Subscription-Key", u"subk"},
      {u"X-Session", u"sess1"},
      {u"Authorization", u"Bearer s3cret"},
      {u"X-Refresh-TOKEN", u"tok-3"},
      {u"Client-Secret", u"shh-5"},
      {u"X-Password", u"pw-7"},
      {u"X-Cookie-Consent", u"consent-9"},
  };
  const std::vector<std::pair<std::u16string, std::u16string>> plain = {{u"X-Plain", u"p"},
                                                                        {u"Accept-Language", u"de"}};
  HTP_HeaderArray h;
  for (const auto& [n, v] : credentials) h.records.push_back(HTP_MakeHeader(n, v));
  for (const auto& [n, v] : plain) h.records.push_back(HTP_MakeHeader(n, v));

  const struct {
    const char* path;
    const http_stub::Server& lands;
    bool same_origin;
  } cases[] = {{"/same", a, true}, {"/port", b, false}, {"/host", a, false}, {"/scheme", b, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    a.Clear();
    b.Clear();
    ASSERT_EQ(Call("GET", a.Url(c.path), {}, &h), 200);
    const http_stub::Request first = a.Requests().front();
    const http_stub::Request second = c.lands.Last();
    EXPECT_EQ(second.Path(), "/end");
    for (const auto& [n, v] : credentials) {
      EXPECT_EQ(first.Get(A(n)), A(v)) << A(n);
      EXPECT_EQ(second.Has(A(n)), c.same_origin) << A(n);
    }
    for (const auto& [n, v] : plain) EXPECT_EQ(second.Get(A(n)), A(v)) << A(n);
  }

  // The trace shows none of their values.
  HTP_SetDebug(1);
  // stderr is captured around a single call with debug output on.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Call("GET", a.Url("/port"), {}, &h), 200);
  const std::string trace = testing::internal::GetCapturedStderr();
  for (const auto& [n, v] : credentials) {
    EXPECT_NE(trace.find("    " + A(n) + ": ***\r\n"), std::string::npos) << A(n);
    EXPECT_EQ(trace.find(A(v)), std::string::npos) << A(v);
  }
  EXPECT_NE(trace.find("    X-Plain: p\r\n"), std::string::npos);
}

TEST_F(HttpTest, HttpsToHttpIsNotFollowed) {
  http_stub::Server plain;
  plain.Route("/down", Reply::Status(302).With("Location", plain.Url("/plain")));
  http_stub::TlsFront tls(plain.Port());
  // An https answer redirecting to http is returned as the 302 rather than followed; plain's count
  // of 1 is the first request, passed on by the front.
  EXPECT_EQ(Call("GET", tls.Url("/down")), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 302u);
  EXPECT_EQ(plain.Count(), 1u);
}

TEST_F(HttpTest, TlsChecks) {
  using http_stub::CertKind;
  http_stub::Server plain;
  plain.Route("/", Reply::Ok("secure"));
  struct Case {
    CertKind kind;
    bool tls13_only;
    std::int32_t flags;
    std::int32_t want;
  } cases[] = {
      {CertKind::Trusted, false, 0, 200},
      {CertKind::SelfSigned, false, 0, 0},
      {CertKind::SelfSigned, false, HTP_kFlagNoSslCheck, 200},
      {CertKind::WrongUsage, false, 0, 0},
      {CertKind::WrongUsage, false, HTP_kFlagNoSslCheck, 200},
      {CertKind::WrongName, false, 0, 0},
      {CertKind::WrongName, false, HTP_kFlagNoSslCheck, 200},
      {CertKind::Expired, false, 0, 0},
      {CertKind::Expired, false, HTP_kFlagNoSslCheck, 200},
      // Flag 8 excuses exactly its four errors, not a forged signature.
      {CertKind::BadSignature, false, HTP_kFlagNoSslCheck, 0},
      {CertKind::Trusted, true, 0, 200},
      {CertKind::Trusted, true, HTP_kFlagWeakSsl, 0},
  };
  for (const Case& c : cases) {
    // A new TLS front for each row, with the row's certificate kind, accepting only TLS 1.3 when
    // asked.
    http_stub::TlsFront tls(plain.Port(), c.kind, c.tls13_only);
    SCOPED_TRACE(static_cast<int>(c.kind) * 100 + c.flags);
    // With HTP_kFlagWeakSsl, a front that accepts only TLS 1.3 fails the handshake.
    EXPECT_EQ(Call("GET", tls.Url("/"), {}, nullptr, c.flags ? c.flags : 32), c.want);
    if (c.want == 0) {
      EXPECT_EQ(HTP_GetLastErrorCode(), 12175u);
      // Every handshake failure is reported from WinHttpSendRequest with 12175, whatever the
      // certificate fault.
      EXPECT_EQ(ErrorTail(), "WinHttpSendRequest: Error ( 12175): Secure connection failed");
    } else {
      EXPECT_EQ(raw, "secure");
    }
  }
}

// A change of the trusted authorities holds for every request that starts
// after it, also on a thread whose earlier https requests saw the old ones.
TEST_F(HttpTest, TrustFollowsItsSettingOnEveryThread) {
  http_stub::Server plain;
  plain.Route("/", Reply::Ok("secure"));
  http_stub::TlsFront tls(plain.Port());
  // Sets the trust file on a separate thread and joins it, so the change is never made on the
  // thread that sends.
  const auto set_elsewhere = [](std::string file) { std::thread([&file] { PLT_HttpSetCaFile(file); }).join(); };
  const std::string test_ca = http_stub::TestCa().CaFile();
  EXPECT_EQ(Call("GET", tls.Url("/")), 200);  // this thread now holds what its https requests keep
  const struct {
    std::string ca_file;
    std::int32_t want;
  } steps[] = {{"", 0}, {test_ca, 200}, {"", 0}, {test_ca, 200}};
  for (const auto& s : steps) {
    set_elsewhere(s.ca_file);
    SCOPED_TRACE(s.ca_file);
    EXPECT_EQ(Call("GET", tls.Url("/")), s.want);
    if (s.want == 0) {
      EXPECT_EQ(HTP_GetLastErrorCode(), 12175u);
    }
    // Twice: the first request after a change may not be the only one to see it.
    EXPECT_EQ(Call("GET", tls.Url("/")), s.want);
  }
  // Nor does a certificate excused once stay excused for the next request.
  http_stub::TlsFront self_signed(plain.Port(), http_stub::CertKind::SelfSigned);
  // The certificate is excused with the flag once, then must fail again on the same front with 32.
  EXPECT_EQ(Call("GET", self_signed.Url("/"), {}, nullptr, HTP_kFlagNoSslCheck), 200);
  EXPECT_EQ(Call("GET", self_signed.Url("/"), {}, nullptr, 32), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 12175u);
}

TEST_F(HttpTest, ProxyAndBypass) {
  http_stub::Server origin;
  origin.Route("/p", Reply::Ok("via"));
  http_stub::TlsFront tls(origin.Port());
  http_stub::Proxy proxy;
  // With an empty bypass list every host goes through the proxy.
  HTP_SetProxy(proxy.Address(), "");
  EXPECT_EQ(Call("GET", origin.Url("/p")), 200);
  EXPECT_EQ(raw, "via");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].method, "GET");
  // Plain http reaches the proxy with the absolute URL as its target; the origin sees only the
  // path.
  EXPECT_EQ(proxy.Requests()[0].target, origin.Url("/p"));
  EXPECT_EQ(origin.Last().target, "/p");

  EXPECT_EQ(Call("GET", tls.Url("/p")), 200);
  ASSERT_EQ(proxy.Requests().size(), 2u);
  // https reaches the proxy as a CONNECT to host:port, with TLS then running inside the tunnel.
  EXPECT_EQ(proxy.Requests()[1].method, "CONNECT");
  EXPECT_EQ(proxy.Requests()[1].target, "127.0.0.1:" + std::to_string(tls.Port()));

  // Scheme-specific entries, and hosts that go direct.
  HTP_SetProxy("https=" + proxy.Address(), "");
  // An https= entry proxies only https, so this http request goes direct and the count stays at 2.
  EXPECT_EQ(Call("GET", origin.Url("/p")), 200);
  EXPECT_EQ(proxy.Requests().size(), 2u);
  for (const std::string& bypass : {std::string("127.0.0.1"), std::string("127.*"), std::string("x.y; 127.0.*.1")}) {
    HTP_SetProxy(proxy.Address(), bypass);
    EXPECT_EQ(Call("GET", origin.Url("/p")), 200) << bypass;
    EXPECT_EQ(proxy.Requests().size(), 2u) << bypass;
  }
  // <LOCAL> bypasses a host name without dots, such as localhost.
  HTP_SetProxy(proxy.Address(), "<LOCAL>");
  EXPECT_EQ(Call("GET", "http://localhost:" + std::to_string(origin.Port()) + "/p"), 200);
  EXPECT_EQ(proxy.Requests().size(), 2u);
}

// One URL reaches one place, with a proxy or without: a fragment right after
// the host or port was refused as a port, port 0 went to port 80, and a
// percent code in the host was looked up as it stands but decoded by the
// proxy's client.
TEST_F(HttpTest, AUrlReachesOnePlaceWithOrWithoutAProxy) {
  http_stub::Server origin;
  origin.Route("/", Reply::Ok("root"));
  http_stub::Proxy proxy;
  const std::string p = std::to_string(origin.Port());
  const struct {
    std::string url, target;
  } sent[] = {
      {"http://127.0.0.1:" + p + "#frag", "/"},
      {"http://127.0.0.1:" + p + "?q#frag", "/?q"},
      {"http://127.0.0.1:" + p + "/#", "/"},
  };
  const std::string refused[] = {"http://127.0.0.1:0/", "http://127.0.0.%31:" + p + "/",
                                 "http://loc%61lhost:" + p + "/"};
  for (const bool via_proxy : {true, false}) {
    SCOPED_TRACE(via_proxy ? "through the proxy" : "direct");
    // Settings are reset between passes so the direct pass carries no proxy.
    HTP_Config() = HTP_ThreadConfig{};
    if (via_proxy) HTP_SetProxy(proxy.Address(), "");
    for (const auto& c : sent) {
      const std::size_t before = proxy.Requests().size();
      EXPECT_EQ(Call("GET", c.url), 200) << c.url;
      EXPECT_EQ(origin.Last().target, c.target) << c.url;
      const std::vector<http_stub::Request> asked = proxy.Requests();
      EXPECT_EQ(asked.size(), before + (via_proxy ? 1 : 0)) << c.url;
      if (via_proxy && asked.size() > before) {
        // Through the proxy the target is absolute, with the fragment dropped.
        EXPECT_EQ(asked.back().target, "http://127.0.0.1:" + p + c.target) << c.url;
      }
    }
    const int connections = origin.Connections();
    const std::size_t asked = proxy.Requests().size();
    for (const std::string& url : refused) {
      EXPECT_EQ(Call("GET", url), 0) << url;
      EXPECT_EQ(HTP_GetLastErrorCode(), 12005u) << url;
    }
    // Refused URLs open no connection to the origin and ask nothing of the proxy.
    EXPECT_EQ(origin.Connections(), connections);
    EXPECT_EQ(proxy.Requests().size(), asked);
  }
}

TEST_F(HttpTest, ProxyEnvironmentIsNeverRead) {
  http_stub::Server origin;
  origin.Route("/p", Reply::Ok("direct"));
  http_stub::Proxy proxy;
  EnvGuard env;
  const std::string address = "http://" + proxy.Address();
  // Proxy variables in each common spelling point at the stub proxy, yet this first request still
  // goes direct.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) env.Set(name, &address);
  EXPECT_EQ(Call("GET", origin.Url("/p")), 200);
  HTP_SetProxy(proxy.Address(), "");
  const std::string everything = "*";
  env.Set("no_proxy", &everything);
  env.Set("NO_PROXY", &everything);
  EXPECT_EQ(Call("GET", origin.Url("/p")), 200);
  ASSERT_EQ(proxy.Requests().size(), 1u);  // only the second, by the setting
}

TEST_F(HttpTest, Ipv6Literal) {
  http_stub::Server server(true);
  server.Route("/six", Reply::Ok("v6"));
  EXPECT_EQ(Call("GET", server.Url("/six")), 200);
  // An IPv6 literal goes into Host with its brackets and port.
  EXPECT_EQ(server.Last().Get("Host"), "[::1]:" + std::to_string(server.Port()));
}

// Name lookups are only tried inside a private network namespace, where no
// query can leave the machine.
TEST_F(HttpTest, NameThatDoesNotResolve) {
  // Outside the namespace the test runs only itself again under unshare -rn with VRK_IN_NETNS set,
  // and passes if that run exits 0; inside, the variable sends it straight to the lookup.
  if (std::getenv("VRK_IN_NETNS") == nullptr) {
    // Skips where unshare -rn cannot run.
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no private network namespace";
    // /proc/self/exe gives this test binary's path for the second run.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd =
        "VRK_IN_NETNS=1 unshare -rn '" + self + "' --gtest_filter=HttpTest.NameThatDoesNotResolve >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return;
  }
  // A failed name lookup is reported from WinHttpConnect with 12007.
  EXPECT_EQ(Call("GET", "http://no-such-host.invalid/"), 0);
  EXPECT_EQ(HTP_GetLastErrorCode(), 12007u);
  EXPECT_EQ(ErrorTail(),
            "WinHttpConnect (URL: no-such-host.invalid...): Error ( 12007): Server name could not be resolved");
}

}  // namespace
