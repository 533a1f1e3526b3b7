#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "foundation/http_state.h"
#include "web/http/http_request.h"
#include "tests/web/tools/web_fixture.h"
#include "web/tools/web_tools.h"

using http_stub::Reply;

namespace {

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string_view(field).size()));
  return -1;
}

const std::string kNoUrl = R"({"error_code":"MISSING_PARAMETER","error_message":"Missing required parameter: url"})";

TEST_F(WebTest, DispatcherPicksTheFunctionBetweenTheFirstTwoSeparators) {
  const struct {
    std::string name, answer;
  } cases[] = {
      {"webtools::fetchtext", kNoUrl},
      {"WebTools::FETCHTEXT", kNoUrl},
      {"WEBTOOLS::FetchText::anything::more", kNoUrl},
      {"webtools::fetchheaders", kNoUrl},
      {"webtools::fetchmany", ErrorAnswer("MISSING_PARAMETER", "Missing required parameter: urls (array)")},
      // Reached whether Search was registered or not.
      {"webtools::search", ErrorAnswer("MISSING_PARAMETER", "Missing required parameter: query")},
      {"webtools::extracttext",
       ErrorAnswer("MISSING_PARAMETER", "No input source specified (file_path/source_memory_key/text).")},
      {"WebTools::Fetch_Text",
       ErrorAnswer("UNKNOWN_FUNCTION", "The function 'fetch_text' is not a valid function in the 'WebTools' category.")},
      {"WebTools", ErrorAnswer("UNKNOWN_FUNCTION", "The function '' is not a valid function in the 'WebTools' category.")},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(FM_Web_Dispatcher, c.name, "{}"), c.answer) << c.name;
}

// A HEAD answer's Content-Length announces no body: the walk never waits
// for one (a receive time-out of 30 s would otherwise end it as a failure;
// a busy machine may be slow, never that slow).
TEST_F(WebTest, HeadNeverWaitsForTheAnnouncedBody) {
  http_stub::Server server;
  Reply head = Reply::Status(200);
  head.length = false;
  server.Route("/big", head.With("Content-Length", "1000000000").With("ETag", "\"e1\""));
  HTP_SetReceiveTimeout(30000);
  const auto start = std::chrono::steady_clock::now();
  const std::string text = RoutedText(Run(WebTools::FetchHeaders, "WebTools::FetchHeaders",
                                          R"({"url":")" + server.Url("/big") + R"("})"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_NE(text.find(R"("status":200,"content_type":"","content_length":"1000000000","last_modified":"",)"
                      R"("etag":"\"e1\"")"),
            std::string::npos)
      << text;
  EXPECT_EQ(server.Last().method, "HEAD");
}

// Walks of an endless redirect chain: the hop limit is max_redirects held
// to 0..50, and the target of the last hop is the final URL, not requested.
TEST_F(WebTest, FetchHeadersHopLimit) {
  http_stub::Server server;
  server.Fallback([](const http_stub::Request& r) {
    const int n = std::stoi(r.Path().substr(3));
    return Reply::Status(302).With("Location", "/n/" + std::to_string(n + 1));
  });
  const struct {
    std::string args;
    std::size_t requests;
    int hops;
  } cases[] = {
      {R"("max_redirects":100)", 51, 51},
      {R"("max_redirects":-5)", 1, 1},
      {R"("max_redirects":3)", 4, 4},
      {R"("max_redirects":3,"no_redirect":true)", 1, 1},
      {R"("no_redirect":"1")", 1, 1},
      {"", 11, 11},
  };
  for (const auto& c : cases) {
    server.Clear();
    const std::string text = RoutedText(Run(WebTools::FetchHeaders, "WebTools::FetchHeaders",
                                            R"({"url":")" + server.Url("/n/0") + "\"" +
                                                (c.args.empty() ? "" : "," + c.args) + "}"));
    EXPECT_EQ(server.Count(), c.requests) << c.args;
    EXPECT_NE(text.find(R"("final_url":")" + server.Url("/n/" + std::to_string(c.hops)) + R"(","status":302,)"),
              std::string::npos)
        << c.args << ": " << text.substr(0, 200);
    EXPECT_NE(text.find(R"("redirect_count":)" + std::to_string(c.hops) + ","), std::string::npos) << c.args;
  }
}

// Locations that end the walk where they stand: none, one to the same URL in
// another letter case, one of another scheme (once pasted onto the current
// folder as a made-up URL and requested), and one from https to plain http
// (once followed with a plain HEAD).
TEST_F(WebTest, FetchHeadersLocationsThatEndTheWalk) {
  http_stub::Server server;
  http_stub::TlsFront tls(server.Port());
  server.Route("/Same", Reply::Status(301).With("Location", "/same"));
  server.Route("/ftp", Reply::Status(301).With("Location", "ftp://files.invalid/x"));
  server.Route("/mail", Reply::Status(302).With("Location", "mailto:someone@example.invalid"));
  server.Route("/none", Reply::Status(302).With("Location", "  "));
  server.Route("/down",
               Reply::Status(301).With("Location", " HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/plain"));
  for (const std::string& url : {server.Url("/Same"), server.Url("/ftp"), server.Url("/mail"), server.Url("/none"),
                                 tls.Url("/down")}) {
    server.Clear();
    const std::string text = RoutedText(
        Run(WebTools::FetchHeaders, "WebTools::FetchHeaders", R"({"url":")" + url + R"("})"));
    EXPECT_EQ(server.Count(), 1u) << url;
    EXPECT_NE(text.find(R"("final_url":")" + url + R"(",)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("redirect_count":0,"redirects":[]})"), std::string::npos) << text;
  }
}

// A hop's port is digits alone: a Location whose port part goes on past its
// digits (where a standard reader finds user information and another host,
// or a second port) is refused as invalid, and nothing reaches the port the
// digits name.
TEST_F(WebTest, FetchHeadersHopPortIsDigitsAlone) {
  http_stub::Server server, named;
  const std::string p1 = "http://127.0.0.1:" + std::to_string(named.Port());
  const std::string p2 = std::to_string(server.Port());
  for (const std::string& location : {p1 + "@localhost:" + p2 + "/ok", p1 + ":" + p2 + "/ok", p1 + "abc/ok"}) {
    server.Route("/moved", Reply::Status(302).With("Location", location));
    const std::string answer =
        Run(WebTools::FetchHeaders, "WebTools::FetchHeaders", R"({"url":")" + server.Url("/moved") + R"("})");
    EXPECT_NE(answer.find(R"("error_code":"HTTP_REQUEST_FAILED")"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Error ( 12005)"), std::string::npos) << answer;
  }
  EXPECT_EQ(named.Count(), 0u);
}

// Headers the client adds that name a credential go only to the origin it
// asked for, whichever tool follows the redirect to another port: the HTTP
// client (FetchText, FetchMany) or the tool's own walk (FetchHeaders).
TEST_F(WebTest, CredentialHeadersStayWithTheOriginAskedFor) {
  http_stub::Server a, b;
  a.Route("/moved", Reply::Status(307).With("Location", b.Url("/end")));
  b.Route("/end", Reply::Ok("end"));
  const std::string headers = "Cookie=sid=c00kie*X-Auth-Key=authk*Ocp-Apim-Subscription-Key=subk*X-Session=sess1*X-Plain=p";
  const std::string url = a.Url("/moved");
  const struct {
    std::int32_t (*handler)(std::int32_t);
    std::string name, args;
  } cases[] = {
      {WebTools::FetchText, "WebTools::FetchText", R"({"url":")" + url + R"(","headers":")" + headers + R"("})"},
      {WebTools::FetchMany, "WebTools::FetchMany", R"({"urls":[")" + url + R"("],"headers":")" + headers + R"("})"},
      {WebTools::FetchHeaders, "WebTools::FetchHeaders", R"({"url":")" + url + R"(","headers":")" + headers + R"("})"},
  };
  for (const auto& c : cases) {
    a.Clear();
    b.Clear();
    const std::string answer = Run(c.handler, c.name, c.args);
    EXPECT_NE(answer.find("COMPLETED"), std::string::npos) << c.name << ": " << answer;
    ASSERT_EQ(a.Count(), 1u) << c.name;
    ASSERT_EQ(b.Count(), 1u) << c.name;
    EXPECT_EQ(a.Last().Get("Cookie"), "sid=c00kie") << c.name;
    EXPECT_EQ(a.Last().Get("X-Session"), "sess1") << c.name;
    for (const char* credential : {"Cookie", "X-Auth-Key", "Ocp-Apim-Subscription-Key", "X-Session"})
      EXPECT_FALSE(b.Last().Has(credential)) << c.name << ": " << credential;
    EXPECT_EQ(b.Last().Get("X-Plain"), "p") << c.name;
  }
}

// The request lines of the log show the values of secret query names as
// "***"; the search key itself reaches no log line, result or error text.
TEST_F(WebTest, LoggedUrlsHideSecretQueryValues) {
  http_stub::Server server;
  server.Route("/p", Reply::Ok("<p>x</p>", "text/html"));
  server.Route("/search", Reply::Status(403, "{\"message\":\"bad key\"}", "application/json"));
  Run(WebTools::FetchText, "WebTools::FetchText", R"({"url":")" + server.Url("/p?api_key=s3cr3t&q=1") + R"("})");
  Run(WebTools::FetchMany, "WebTools::FetchMany", R"({"urls":[")" + server.Url("/p?key=s3cr3t") + R"("]})");
  Run(WebTools::FetchHeaders, "WebTools::FetchHeaders", R"({"url":")" + server.Url("/p?token=s3cr3t") + R"("})");
  const std::string log = Logged();
  EXPECT_NE(log.find("WebTools::FetchText GET " + server.Url("/p?api_key=***&q=1")), std::string::npos) << log;
  EXPECT_NE(log.find("WebTools::FetchMany GET " + server.Url("/p?key=***")), std::string::npos) << log;
  EXPECT_NE(log.find("WebTools::FetchHeaders HEAD " + server.Url("/p?token=***")), std::string::npos) << log;

  INT_SetWebSearch(u"configured-s3cr3t");
  INT_SetWebSearchEndpoint(server.Url("/search?api_key=endpoint-s3cr3t"));
  const std::string answer = Run(WebTools::Search, "WebTools::Search", R"({"query":"q"})");
  EXPECT_EQ(server.Last().Get("X-API-KEY"), "configured-s3cr3t");
  EXPECT_NE(answer.find("HTTP_REQUEST_FAILED"), std::string::npos);
  const std::string search_log = Logged();
  EXPECT_NE(search_log.find("WebTools::Search POST " + server.Url("/search?api_key=***")), std::string::npos)
      << search_log;
  // An answered search shows its endpoint so in its result too.
  server.Route("/found", Reply::Ok(R"({"organic":[]})", "application/json"));
  const std::string found = Run(WebTools::Search, "WebTools::Search",
                                R"({"query":"q","api_key":"own","endpoint":")" + server.Url("/found?key=s3cr3t") + R"("})");
  EXPECT_NE(RoutedText(found).find(R"("endpoint":")" + server.Url("/found?key=***") + "\""), std::string::npos) << found;
  for (const std::string& shown : {log, search_log, answer, found})
    EXPECT_EQ(shown.find("s3cr3t"), std::string::npos) << shown;
}

TEST_F(WebTest, SearchKeySources) {
  http_stub::Server server;
  server.Route("/search", Reply::Ok(R"({"organic":[]})", "application/json"));
  server.Route("/other", Reply::Ok(R"({"organic":[]})", "application/json"));
  INT_SetWebSearch(u"configured");
  INT_SetWebSearchEndpoint(server.Url("/search"));
  const std::string other = server.Url("/other");
  const struct {
    std::string thread_key, args, path, key;  // path "" when nothing is sent
  } cases[] = {
      {"", R"({"query":"q"})", "/search", "configured"},
      {" thread ", R"({"query":"q"})", "/search", "thread"},
      {"thread", R"({"query":"q","api_key":" given "})", "/search", "given"},
      // A stored key never goes to an endpoint the client named.
      {"thread", R"({"query":"q","endpoint":")" + other + R"("})", "", ""},
      {"", R"({"query":"q","endpoint":")" + other + R"(","api_key":"given"})", "/other", "given"},
  };
  for (const auto& c : cases) {
    server.Clear();
    HTP_SetAPIKey(c.thread_key);
    const std::string answer = Run(WebTools::Search, "WebTools::Search", c.args);
    if (c.path.empty()) {
      EXPECT_EQ(answer, ErrorAnswer("MISSING_API_KEY",
                                    "No API key set. Provide params.arguments.api_key or call HTP_SetAPIKey()."));
      EXPECT_EQ(server.Count(), 0u);
      continue;
    }
    ASSERT_EQ(server.Count(), 1u) << c.args;
    EXPECT_EQ(server.Last().Path(), c.path) << c.args;
    EXPECT_EQ(server.Last().Get("X-API-KEY"), c.key) << c.args;
  }
}

// The operator's key goes out only to a peer whose certificate checks out:
// no_ssl_check is ignored for it, while a key the client gives itself goes
// where the client says, unchecked if it asks so.
TEST_F(WebTest, StoredSearchKeyNeedsACheckedCertificate) {
  http_stub::Server plain;
  plain.Route("/search", Reply::Ok(R"({"organic":[{"title":"T","link":"L","snippet":"S"}]})", "application/json"));
  http_stub::TlsFront self_signed(plain.Port(), http_stub::CertKind::SelfSigned);
  http_stub::TlsFront trusted(plain.Port());
  INT_SetWebSearch(u"configured");

  INT_SetWebSearchEndpoint(self_signed.Url("/search"));
  std::string answer = Run(WebTools::Search, "WebTools::Search", R"({"query":"q","no_ssl_check":true})");
  EXPECT_NE(answer.find("HTTP_REQUEST_FAILED"), std::string::npos) << answer;
  EXPECT_EQ(plain.Count(), 0u);
  HTP_SetDefaultFlags(HTP_kFlagNoSslCheck);  // nor does a thread default excuse it
  answer = Run(WebTools::Search, "WebTools::Search", R"({"query":"q"})");
  EXPECT_NE(answer.find("HTTP_REQUEST_FAILED"), std::string::npos) << answer;
  EXPECT_EQ(plain.Count(), 0u);
  HTP_SetDefaultFlags(0);

  answer = Run(WebTools::Search, "WebTools::Search",
               R"({"query":"q","no_ssl_check":true,"api_key":"own","endpoint":")" + self_signed.Url("/search") + R"("})");
  EXPECT_EQ(plain.Count(), 1u);
  EXPECT_EQ(plain.Last().Get("X-API-KEY"), "own");

  INT_SetWebSearchEndpoint(trusted.Url("/search"));
  answer = Run(WebTools::Search, "WebTools::Search", R"({"query":"q","no_ssl_check":true})");
  EXPECT_EQ(plain.Count(), 2u);
  EXPECT_EQ(plain.Last().Get("X-API-KEY"), "configured");
  EXPECT_NE(RoutedText(answer).find(R"("items":[{"title":"T","url":"L","snippet":"S"}])"), std::string::npos)
      << answer;
}

// Three fetches of a 250 MB page at once, each wanting 100 characters: a
// fetch holds its body once, and the bodies held at once share one budget,
// past which a fetch fails with 8 rather than take more. The process never
// holds more than the budget and twice the largest body beyond where it
// started.
TEST_F(WebTest, LargeBodiesShareOneBudget) {
  constexpr std::uint64_t kBody = 250'000'000;
  http_stub::Server server;
  Reply big = Reply::Ok("", "text/plain");
  big.filler = kBody;
  server.Route("/big", big);
  const std::string args = R"({"url":")" + server.Url("/big") + R"(","max_chars":100})";
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
  const long before = StatusKiB("VmRSS:");
  ASSERT_GT(before, 0);
  std::vector<std::string> answers(3);
  std::vector<std::thread> calls;
  for (std::string& answer : answers)
    calls.emplace_back([&answer, &args] { answer = Run(WebTools::FetchText, "WebTools::FetchText", args); });
  for (std::thread& t : calls) t.join();
  const long peak = StatusKiB("VmHWM:");
  EXPECT_LE(peak - before, static_cast<long>((HTP_kBodyBudgetBytes + 2 * kBody) >> 10)) << "from " << before;
  int fetched = 0;
  for (const std::string& answer : answers) {
    if (answer.find(R"(\"body_chars\": 250000000)") != std::string::npos) {
      ++fetched;
      EXPECT_EQ(RoutedText(answer), std::string(100, 'x'));
    } else {
      EXPECT_NE(answer.find(R"("error_code":"HTTP_REQUEST_FAILED")"), std::string::npos) << answer.substr(0, 300);
      EXPECT_NE(answer.find("Error ( 8)"), std::string::npos) << answer.substr(0, 300);
    }
  }
  EXPECT_GE(fetched, 1);
  // The threads' last responses went with them, and their shares too.
  EXPECT_EQ(HTP_BodyBudgetInUse(), 0u);
}

}  // namespace
