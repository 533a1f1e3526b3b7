// WebTools over HTTP against pages, redirects and a search provider served by
// a loopback stub; answers compared byte for byte (dates by pattern).
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/e2e/rpc_post.h"
#include "tests/support/http_stub.h"

using e2e::Response;
using e2e::Server;
using http_stub::Reply;

namespace {

// Expected User-Agent value; the raw-request checks below compare every outgoing request against
// it byte for byte.
const std::string kAgent = "Varkel (Win); https://vrk-mcp-server.invalid";

// A string's content as JSON text writes it (the texts here are ASCII).
std::string J(std::string_view s) {
  // Escapes only quote, backslash, CR, LF and tab, so other control characters pass through
  // unchanged. Example: the three characters a, quote, newline become a\"\n. Applying J twice (as
  // some checks below do) yields the form a text has when it sits in a JSON string that is itself
  // inside an escaped payload.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// The outcome of a text routed inline.
std::string InlineOutcome(const std::string& rt) {
  // Builds the pretty-printed "io" member at the indentation it has inside the payload, with CRLF
  // line ends. An inline text route shows an empty name, changed "unknown" and written false. rt
  // is inserted verbatim, so the caller must pass it already JSON-escaped.
  return "\"io\": {\r\n      \"outcome\": {\r\n        \"output\": {\r\n          \"kind\": \"text\",\r\n          "
         "\"name\": \"\",\r\n          \"overwrite\": true\r\n        },\r\n        \"result_text\": \"" +
         rt + "\",\r\n        \"status\": {\r\n          \"changed\": \"unknown\",\r\n          \"restored\": false,\r\n"
              "          \"verified\": true,\r\n          \"written\": false\r\n        }\r\n      }\r\n    }";
}

// The answer of a web tool whose result went inline: the pretty payload with
// the "result.web" members (each "name": value, in key order) and the routed
// text `rt` (as JSON text writes it).
std::string Inline(const std::vector<std::string>& web, const std::string& rt) {
  // Members are joined with a comma, CRLF and six spaces (the indentation inside "web"), and the
  // first member gets no prefix. Callers must list them in the server's key order, which the
  // expected lists keep alphabetical.
  std::string fields;
  for (const std::string& f : web) fields += (fields.empty() ? "" : ",\r\n      ") + f;
  // The whole payload goes through J once more because Response carries it as a JSON string. So an
  // rt of backslash-r backslash-n appears in the answer as double backslashes.
  return Response("COMPLETED", J("{\r\n  \"result\": {\r\n    " + InlineOutcome(rt) + ",\r\n    \"web\": {\r\n      " +
                                 fields + "\r\n    }\r\n  },\r\n  \"result_text\": \"" + rt + "\"\r\n}"));
}

// A tool error object as the answer of tools/call (the message as it reads).
std::string ToolError(const std::string& code, const std::string& message) { return e2e::ToolError(code, J(message)); }

// The time stamps of the HTTP client's error texts as "[DATE]".
std::string Undated(std::string text) {
  // Matches a bracketed stamp of the shape dd-dd-dddd dd:dd:dd, so expectations need not depend on
  // when the call ran.
  static const RE2 stamp(R"(\[\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\])");
  // GlobalReplace rewrites every stamp, not just the first, so texts carrying several stamps are
  // normalised too.
  RE2::GlobalReplace(&text, stamp, "[DATE]");
  return text;
}

// One level of J undone.
std::string UnJ(std::string_view s) {
  // Reverses one level of J only.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A lone trailing backslash has nothing to unescape and is kept as it is.
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    // r, n and t map back to control characters, and any other escaped character, such as a quote
    // or backslash, maps to itself. Example: backslash, backslash, r becomes backslash, r.
    out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// The routed text of a COMPLETED inline answer, as JSON text writes it in
// the payload.
std::string RoutedText(const std::string& answer) {
  // The mark is searched in escaped form because the answer holds the payload as an escaped JSON
  // string.
  const std::string mark = J("\"result_text\": \"");
  // rfind picks the last occurrence. The io outcome nests its own result_text earlier in the
  // payload, so the last one is the top-level member.
  const std::size_t at = answer.rfind(mark);
  // With no mark, as in a tool error, the whole answer comes back, so a failed comparison prints
  // everything.
  if (at == std::string::npos) return answer;
  const std::size_t begin = at + mark.size();
  // The escaped quote, CRLF and brace close the payload, so the routed text ends just before them.
  const std::size_t end = answer.rfind(J("\"\r\n}"));
  // After one unescape the result is the text as JSON writes it inside the payload. A page line
  // break therefore reads as the four characters backslash, r, backslash, n, which is why the
  // expectations below spell them with doubled backslashes.
  return end == std::string::npos || end < begin ? answer : UnJ(answer.substr(begin, end - begin));
}

// Fixture shared by all tests: the stub serves pages and the search endpoint, and each test starts
// its own server through Start.
struct Web : ::testing::Test {
  http_stub::Server stub;
  std::unique_ptr<Server> server;

  // extra: more members of mcp_config.json.
  void Start(const std::string& key, const std::string& flags = "", const std::string& extra = "") {
    // The key is spliced in unescaped. The search endpoint always points at the stub's /search
    // path. The wildcard flags enable all three tool groups. `flags` lands inside featureFlags and
    // `extra` after it, so both must begin with a comma when given.
    server = std::make_unique<Server>(R"({"SerperAPIKey":")" + key + R"(","SerperEndpoint":")" + stub.Url("/search") +
                                      R"(","featureFlags":{"WebTools::*":"1","MemoryTools::*":"1","DataTools::*":"1")" +
                                      flags + "}" + extra + "}");
    server->Start();
    // An ASSERT in a helper returns only from Start. On failure the server's output is printed to
    // show why it never listened.
    ASSERT_TRUE(server->WaitListening()) << server->Output();
  }
  std::string Call(const std::string& name, const std::string& args, int ms = e2e::kWaitCapMs) {
    return e2e::ToolCall(*server, name, args, ms);
  }
  std::string Url(const std::string& path) { return stub.Url(path); }
  // Matches the Host header the server sends for stub URLs: the loopback address plus the stub's
  // port.
  std::string Host() { return "127.0.0.1:" + std::to_string(stub.Port()); }
  // Collects the WebTools function names in the order tools/list returns them, each followed by a
  // space, so the result always ends with a space.
  std::string Names() {
    const std::string list = e2e::Post(*server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").body;
    std::string names;
    // 18 is the length of the marker `"name":"WebTools::`. The name runs from there to the next
    // quote, and ++at moves past the current match so the loop cannot find it again.
    for (std::size_t at = 0; (at = list.find(R"("name":"WebTools::)", at)) != std::string::npos; ++at)
      names += list.substr(at + 18, list.find('"', at + 18) - at - 18) + " ";
    return names;
  }
};

TEST_F(Web, ToolsListWithoutSearchKey) {
  // An empty key means no search key is configured.
  Start("");
  // Search is absent from the list without a key.
  EXPECT_EQ(Names(), "FetchText ExtractText FetchHeaders FetchMany ");
  const std::string line = "WebTools::Search not registered (SerperAPIKey not found in mcp_config.json).";
  // The server logs why Search was left out.
  ASSERT_TRUE(server->WaitOutput(line)) << server->Output();
  const std::string out = server->Output();
  // Searching again from just past the first hit proves the line is logged once only.
  EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos);
  // The ExtractText entry is compared as compact JSON with keys in sorted order, description text
  // included.
  const std::string list = e2e::Post(*server, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").body;
  EXPECT_NE(list.find(
                R"({"description":"Loads HTML from input (text/memory/file), strips tags/scripts/styles, decodes basic )"
                R"(entities, then routes output via output_kind (same|text|memory|file).","inputSchema":{"properties":)"
                R"({"max_chars":{"description":"Maximum characters returned/stored after extraction. Default: 50000.",)"
                R"("type":"number"},"output_file_path":{"description":"If output_kind='file', writes result to this )"
                R"(file path.","type":"string"},"output_kind":{"description":"Optional output routing. One of: 'same' )"
                R"((default), 'text', 'memory', 'file'.","type":"string"},"output_memory_key":{"description":"If )"
                R"(output_kind='memory', stores result into this memory key.","type":"string"},"overwrite":)"
                R"({"description":"If output_kind='file' and the file exists, overwrite it. Default: true.","type":)"
                R"("boolean"}},"type":"object"},"name":"WebTools::ExtractText","title":"Extract readable text from HTML"})"),
            std::string::npos)
      << list;
  // Not listed, but reached all the same.
  EXPECT_EQ(Call("WebTools::Search", R"({"query":"q"})"),
            ToolError("MISSING_API_KEY", "No API key set. Provide params.arguments.api_key or call HTP_SetAPIKey()."));
}

TEST_F(Web, ToolsListWithSearchKey) {
  // With a key, Search is listed between FetchHeaders and FetchMany.
  Start("k-1");
  EXPECT_EQ(Names(), "FetchText ExtractText FetchHeaders Search FetchMany ");
  // The "not registered" line must not appear within 500 ms.
  EXPECT_FALSE(server->WaitOutput("WebTools::Search not registered", 500));
}

TEST_F(Web, Dispatcher) {
  Start("");
  // Group and function names are matched regardless of case, so both spellings reach FetchText and
  // fail on its missing url.
  const std::string no_url = ToolError("MISSING_PARAMETER", "Missing required parameter: url");
  EXPECT_EQ(Call("webtools::FETCHTEXT", "{}"), no_url);
  EXPECT_EQ(Call("WEBTOOLS::fetchText", "{}"), no_url);
  // A further "::" part names no tool: the core refuses it before any group.
  EXPECT_EQ(Call("WebTools::FetchText::more", "{}"),
            Response("FAILED", "Error: Tool 'webtools::fetchtext::more' not found."));
  // An unknown function in a known group is refused by the group, and the name is echoed
  // lowercased.
  EXPECT_EQ(Call("WebTools::Fetch", "{}"),
            ToolError("UNKNOWN_FUNCTION", "The function 'fetch' is not a valid function in the 'WebTools' category."));
}

TEST_F(Web, FetchTextLatin1Page) {
  // The literal is split after \xDF because a hex escape would otherwise swallow the following
  // 'e'. The body is 69 bytes: tags, the two Latin-1 bytes, the entity and the script.
  stub.Route("/latin", Reply::Ok("<html><body><p>Gr\xFC\xDF"
                                 "e &amp; mehr</p><script>x()</script></body></html>",
                                 "text/html; charset=ISO-8859-1"));
  Start("");
  EXPECT_EQ(Call("WebTools::FetchText", R"({"url":" )" + Url("/latin") + R"( ","headers":"X-One=1*X-Two = two"})"),
            Inline({R"("body_chars": 69)", R"("charset": "iso-8859-1")", R"("content_type": "text/html; charset=ISO-8859-1")",
                    R"("http_status": 200)", R"("media_type": "text/html")", R"("raw_bytes": 69)", R"("text_chars": 16)",
                    R"("truncated": false)", R"("url": ")" + Url("/latin") + "\""},
                   R"(\r\nGr\u00FC\u00DFe & mehr\r\n)"));
  // Fixed headers come first in this order, then the caller's headers in the order given.
  EXPECT_EQ(stub.Last().raw, "GET /latin HTTP/1.1\r\nHost: " + Host() + "\r\nUser-Agent: " + kAgent +
                                 "\r\nAccept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                                 "Accept-Language: de,en;q=0.8\r\nX-One: 1\r\nX-Two: two\r\n\r\n");
  // A malformed pair ends the pairs; the request goes ahead.
  Call("WebTools::FetchText", R"({"url":")" + Url("/latin") + R"(","headers":"X-One=1*broken*X-Three=3"})");
  // X-One, parsed before the malformed pair, was still sent.
  EXPECT_TRUE(stub.Last().Has("X-One"));
  EXPECT_FALSE(stub.Last().Has("X-Three"));
}

TEST_F(Web, FetchTextUrlRulesAndFailures) {
  // These pages are served as plain text.
  stub.Route("/a", Reply::Ok("page a"));
  stub.Route("/b", Reply::Ok("page b"));
  stub.Route("/missing", Reply::Status(404, "<p>not here</p>", "text/html"));
  Start("");
  // Only the routed text matters in the cases that follow.
  const auto text_of = [&](const std::string& args) { return RoutedText(Call("WebTools::FetchText", args)); };
  // "uri" is accepted when "url" is absent.
  EXPECT_EQ(text_of(R"({"uri":")" + Url("/a") + R"("})"), "page a");
  // When both are given, "url" wins.
  EXPECT_EQ(text_of(R"({"url":")" + Url("/a") + R"(","uri":")" + Url("/b") + R"("})"), "page a");
  // A blank "url" counts as absent, so "uri" is used.
  EXPECT_EQ(text_of(R"({"url":"  ","uri":")" + Url("/b") + R"("})"), "page b");
  // The scheme check ignores case.
  EXPECT_EQ(text_of(R"({"url":"HTTP://)" + Host() + R"(/a"})"), "page a");
  // The two refusals that follow must happen before any request, which the unchanged count proves.
  const std::size_t seen = stub.Count();
  EXPECT_EQ(Call("WebTools::FetchText", R"({"url":"ftp://)" + Host() + R"(/a"})"),
            ToolError("INVALID_PARAMETER", "url must start with http:// or https://"));
  EXPECT_EQ(Call("WebTools::FetchText", R"({"url":"  ","uri":""})"),
            ToolError("MISSING_PARAMETER", "Missing required parameter: url"));
  EXPECT_EQ(stub.Count(), seen);

  // A 404 from the page becomes a tool error carrying the HTTP client's text, with its stamp
  // masked by Undated.
  EXPECT_EQ(Undated(Call("WebTools::FetchText", R"({"url":")" + Url("/missing") + R"("})")),
            ToolError("HTTP_REQUEST_FAILED", "[DATE] HTP_Request (URL: " + Url("/missing") +
                                                 "...) (Type: GET HTTP Status Error): Error ( 404): Unknown "
                                                 "WinHTTP/System Error Code: 404 (Hex: 194)"));
  // Nothing is served on this port, so the call fails at connect time rather than with a status.
  const std::uint16_t closed = e2e::FreePort();
  EXPECT_EQ(Undated(Call("WebTools::FetchText", R"({"url":"http://127.0.0.1:)" + std::to_string(closed) + R"(/x"})")),
            ToolError("HTTP_REQUEST_FAILED",
                      "[DATE] WinHttpConnect (URL: 127.0.0.1...): Error ( 12029): Cannot connect to server"));
}

TEST_F(Web, FetchTextConversionAndCuts) {
  // Served as text/plain, but it contains a block tag.
  stub.Route("/plain-div", Reply::Ok("intro <DIV>boxed</DIV>", "text/plain"));
  // The inline <b> markup here is not treated as HTML.
  stub.Route("/plain", Reply::Ok("a  b <b>c</b> d", "text/plain"));
  // 60000 characters, more than the default limit.
  stub.Route("/long", Reply::Ok(std::string(60000, 'x'), "text/plain"));
  Start("");
  const auto text_of = [&](const std::string& args) { return RoutedText(Call("WebTools::FetchText", args)); };
  // Looks like HTML whatever its type says.
  EXPECT_EQ(text_of(R"({"url":")" + Url("/plain-div") + R"("})"), "intro \\r\\nboxed\\r\\n");
  // Passed through untouched, double spaces included.
  EXPECT_EQ(text_of(R"({"url":")" + Url("/plain") + R"("})"), "a  b <b>c</b> d");
  // With extract_text false the raw body is cut to max_chars: 9 characters give "intro <DI".
  EXPECT_EQ(text_of(R"({"url":")" + Url("/plain-div") + R"(","extract_text":false,"max_chars":9})"), "intro <DI");
  // A negative max_chars falls back to the default of 50000, so 60000 x's are cut to 50000.
  const std::string cut = Call("WebTools::FetchText", R"({"url":")" + Url("/long") + R"(","max_chars":-1})");
  EXPECT_EQ(RoutedText(cut), std::string(50000, 'x'));
  // Searched in escaped form because the metadata sits in the escaped payload.
  EXPECT_NE(cut.find(J(R"("text_chars": 50000,)" "\r\n      " R"("truncated": true)")), std::string::npos);
}

TEST_F(Web, FetchTextRouting) {
  // The page is the 13-byte body "<p>stored</p>".
  stub.Route("/p", Reply::Ok("<p>stored</p>", "text/html"));
  Start("");
  // Output is routed into memory under the key "page".
  const std::string stored =
      Call("WebTools::FetchText", R"({"url":")" + Url("/p") + R"(","output_kind":"memory","output_memory_key":"page"})");
  // The outcome tells where the text went; the payload carries no text.
  EXPECT_EQ(stored,
            Response("COMPLETED",
                     J("{\r\n  \"result\": {\r\n    \"io\": {\r\n      \"outcome\": {\r\n        \"memory\": {\r\n"
                       "          \"persist_flag\": 0\r\n        },\r\n        \"output\": {\r\n          \"kind\": "
                       "\"memory\",\r\n          \"name\": \"page\",\r\n          \"overwrite\": true\r\n        },\r\n"
                       "        \"status\": {\r\n          \"changed\": true,\r\n          \"restored\": false,\r\n"
                       "          \"verified\": true,\r\n          \"written\": true\r\n        }\r\n      }\r\n    },"
                       "\r\n    \"web\": {\r\n      \"body_chars\": 13,\r\n      \"charset\": \"\",\r\n      "
                       "\"content_type\": \"text/html\",\r\n      \"http_status\": 200,\r\n      \"media_type\": "
                       "\"text/html\",\r\n      \"raw_bytes\": 13,\r\n      \"text_chars\": 10,\r\n      "
                       "\"truncated\": false,\r\n      \"url\": \"" +
                       Url("/p") + "\"\r\n    }\r\n  }\r\n}")));
  // The stored value keeps the line breaks the extraction added.
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"page"})"), Response("COMPLETED", "\\r\\nstored\\r\\n"));
  // An unknown output_kind is refused with the accepted values.
  EXPECT_EQ(Call("WebTools::FetchText", R"({"url":")" + Url("/p") + R"(","output_kind":"printer"})"),
            ToolError("INVALID_PARAMETER", "Invalid output_kind. Use: same|text|memory|file."));
}

TEST_F(Web, ExtractTextSources) {
  Start("");
  // For ExtractText the web object carries only "truncated". Each paragraph ends up on its own
  // line.
  EXPECT_EQ(Call("WebTools::ExtractText", R"({"text":"<p>Hello</p><p>World</p>"})"),
            Inline({R"("truncated": false)"}, R"(\r\nHello\r\nWorld\r\n)"));
  // "input" is accepted as a text source. The JSON \n and \t escapes in the arguments become real
  // whitespace, and runs of whitespace collapse to single spaces.
  EXPECT_EQ(RoutedText(Call("WebTools::ExtractText", R"({"input":"plain  text\n\twith   runs"})")),
            "plain text with runs");
  // 13 characters against a limit of 10 sets truncated.
  EXPECT_NE(Call("WebTools::ExtractText", R"({"text":"0123456789abc","max_chars":10})").find(J(R"("truncated": true)")),
            std::string::npos);
  // A memory source is written back under its own key.
  ASSERT_EQ(Call("MemoryTools::Store", R"({"key":"html","value":"<b>bold</b> &amp; <i>more</i>"})"),
            Response("COMPLETED", "Value stored successfully under key: 'html'."));
  // The default output "same" writes back to the memory source, so the answer carries no top-level
  // result_text.
  const std::string back = Call("WebTools::ExtractText", R"({"memory_key":"html"})");
  EXPECT_EQ(back.find(J("\r\n  \"result_text\"")), std::string::npos) << back;
  // The key now holds the extracted text, with the entity decoded.
  EXPECT_EQ(Call("MemoryTools::Recall", R"({"key":"html"})"), Response("COMPLETED", "bold & more"));
  // A file with output_kind "text" stays as it is.
  const std::string html = "<html><body><h1>Title</h1>text</body></html>\r\n";
  // Binary mode keeps the CRLF in the file exactly as written.
  std::ofstream(server->dir / "page.html", std::ios::binary) << html;
  // The expected text has a break before the heading but none between the heading and the
  // following text, and the file's trailing CRLF is not in the output.
  EXPECT_EQ(RoutedText(Call("WebTools::ExtractText",
                            R"({"file_path":")" + (server->dir / "page.html").string() + R"(","output_kind":"text"})")),
            "\\r\\nTitletext");
  // With output_kind "text" the source file is left byte for byte as it was.
  EXPECT_EQ(e2e::ReadFile(server->dir / "page.html"), html);
  // "key" counts as a memory source, so combining it with "text" is refused.
  EXPECT_EQ(Call("WebTools::ExtractText", R"({"text":"a","key":"b"})"),
            ToolError("INVALID_PARAMETER", "Mixed input sources. Provide exactly ONE source group (file OR memory OR text)."));
}

// Adds builders for the expected FetchHeaders summary.
struct Headers : Web {
  // The header summary of a FetchHeaders call, with the one answer it comes in
  // checked whole for the first case.
  std::string Summary(const std::string& args) {
    return RoutedText(Call("WebTools::FetchHeaders", args));
  }
  static std::string S(const std::string& url, const std::string& final_url, int status, const std::string& type,
                       const std::string& length, const std::string& hops, int count, const std::string& extra = "") {
    // Builds the compact summary with its fields in the server's order. content_length is a
    // string, `extra` fills last_modified, and etag and server are always empty. The result is
    // escaped once, as it appears in the payload.
    return J(R"({"url":")" + url + R"(","final_url":")" + final_url + R"(","status":)" + std::to_string(status) +
             R"(,"content_type":")" + type + R"(","content_length":")" + length + R"(","last_modified":")" + extra +
             R"(","etag":"","server":"","redirect_count":)" + std::to_string(count) + R"(,"redirects":[)" + hops + "]}");
  }
  static std::string Hop(const std::string& from, const std::string& to, int status) {
    // One element of "redirects". It is left unescaped because S escapes it along with the rest.
    return R"({"from":")" + from + R"(","to":")" + to + R"(","status":)" + std::to_string(status) + "}";
  }
};

TEST_F(Headers, SummariesOfTheWalk) {
  // The routes form chains that end at /ok, which returns the 4-byte body "body".
  stub.Route("/ok", Reply::Ok("body", "text/html").With("Last-Modified", "Tue, 15 Dec 2026 10:00:00 GMT"));
  // The Location here is absolute.
  stub.Route("/one", Reply::Status(301).With("Location", Url("/two")));
  // A path-absolute Location, resolved against the current host.
  stub.Route("/two", Reply::Status(302).With("Location", "/ok"));
  // A bare file name, resolved against the current folder.
  stub.Route("/dir/page.html", Reply::Status(302).With("Location", "next.html"));
  // A protocol-relative Location.
  stub.Route("/dir/next.html", Reply::Status(307).With("Location", "//" + Host() + "/ok"));
  // A redirect status with no Location header.
  stub.Route("/noloc", Reply::Status(302));
  // A 404 with the 2-byte body "no".
  stub.Route("/gone", Reply::Status(404, "no", "text/plain"));
  Start("");
  const std::string ok = Url("/ok");
  const std::string summary = S(ok, ok, 200, "text/html", "4", "", 0, "Tue, 15 Dec 2026 10:00:00 GMT");
  // Each summary field is mirrored in "web", and headers_json holds the summary escaped once more.
  EXPECT_EQ(Call("WebTools::FetchHeaders", R"({"url":")" + ok + R"(","headers":"X-A=1"})"),
            Inline({R"("content_length": "4")", R"("content_type": "text/html")", R"("etag": "")",
                    R"("final_url": ")" + ok + "\"", R"("headers_json": ")" + summary + "\"", R"("http_status": 200)",
                    R"("last_modified": "Tue, 15 Dec 2026 10:00:00 GMT")", R"("redirect_count": 0)", R"("server": "")",
                    R"("url": ")" + ok + "\""},
                   summary));
  EXPECT_EQ(stub.Last().raw, "HEAD /ok HTTP/1.1\r\nHost: " + Host() + "\r\nUser-Agent: " + kAgent +
                                 "\r\nAccept: */*\r\nAccept-Language: de,en;q=0.8\r\nAccept-Encoding: identity\r\n"
                                 "X-A: 1\r\n\r\n");
  // Two hops to a 200: three HEAD requests.
  stub.Clear();
  EXPECT_EQ(Summary(R"({"url":")" + Url("/one") + R"("})"),
            S(Url("/one"), ok, 200, "text/html", "4",
              Hop(Url("/one"), Url("/two"), 301) + "," + Hop(Url("/two"), ok, 302), 2,
              "Tue, 15 Dec 2026 10:00:00 GMT"));
  // One request for /one, one for /two and one for /ok.
  EXPECT_EQ(stub.Count(), 3u);
  // no_redirect: the first hop is listed, its target not requested.
  stub.Clear();
  // The final URL is the hop's target, yet the reported status, empty type and length "0" come
  // from the 301 itself.
  EXPECT_EQ(Summary(R"({"url":")" + Url("/one") + R"(","no_redirect":true})"),
            S(Url("/one"), Url("/two"), 301, "", "0", Hop(Url("/one"), Url("/two"), 301), 1));
  // Only /one was requested.
  EXPECT_EQ(stub.Count(), 1u);
  // Relative Locations: a file name under the current folder, then "//".
  EXPECT_EQ(Summary(R"({"url":")" + Url("/dir/page.html?x=1") + R"("})"),
            S(Url("/dir/page.html?x=1"), ok, 200, "text/html", "4",
              Hop(Url("/dir/page.html?x=1"), Url("/dir/next.html"), 302) + "," +
                  Hop(Url("/dir/next.html"), "http://" + Host() + "/ok", 307),
              2, "Tue, 15 Dec 2026 10:00:00 GMT"));
  // Without a Location the walk stops at the 302, with no hops listed.
  EXPECT_EQ(Summary(R"({"url":")" + Url("/noloc") + R"("})"), S(Url("/noloc"), Url("/noloc"), 302, "", "0", "", 0));
  // A 404 is reported, not failed.
  EXPECT_EQ(Summary(R"({"url":")" + Url("/gone") + R"("})"), S(Url("/gone"), Url("/gone"), 404, "text/plain", "2", "", 0));
  // Only http and https pass, so other schemes are refused before any request.
  EXPECT_EQ(Call("WebTools::FetchHeaders", R"({"url":"file:///etc/passwd"})"),
            ToolError("INVALID_PARAMETER", "url must start with http:// or https://"));
}

TEST_F(Web, FetchManyItems) {
  // The 11-byte body "<p>fine</p>" extracts to 8 characters: CRLF, "fine", CRLF.
  stub.Route("/good", Reply::Ok("<p>fine</p>", "text/html; charset=utf-8"));
  stub.Route("/json", Reply::Ok(R"({"a":"<b>"})", "application/json"));
  Start("");
  const std::string good = Url("/good");
  // Three items: an empty string, an ftp URL and a padded valid URL. Only the last reaches the
  // stub.
  const std::string mixed = R"({"urls":["",")" + std::string("ftp://") + Host() + R"(/x"," )" + good + R"( "]})";
  // Items keep their input order. The refused items have status 0 and an error text instead of
  // metadata. The padded URL is reported trimmed.
  const std::string summary =
      R"({"count":3,"error_count":2,"items":[{"url":"","status":0,"error":"Empty url element"},{"url":"ftp://)" + Host() +
      R"(/x","status":0,"error":"url must start with http:// or https://"},{"url":")" + good +
      R"(","status":200,"content_type":"text/html; charset=utf-8","media_type":"text/html","charset":"utf-8",)"
      R"("raw_bytes":11,"text_chars":8,"truncated":false,"text":"\r\nfine\r\n"}]})";
  EXPECT_EQ(Call("WebTools::FetchMany", mixed),
            Inline({R"("count": 3)", R"("error_count": 2)", R"("extract_text": true)"}, J(summary)));
  EXPECT_EQ(stub.Last().raw, "GET /good HTTP/1.1\r\nHost: " + Host() + "\r\nUser-Agent: " + kAgent +
                                 "\r\nAccept: */*\r\nAccept-Language: de,en;q=0.8\r\nAccept-Encoding: identity\r\n\r\n");
  // fail_fast: the first failure ends the batch, count stays the list's.
  EXPECT_EQ(RoutedText(Call("WebTools::FetchMany", mixed.substr(0, mixed.size() - 1) + R"(,"fail_fast":true})")),
            J(R"({"count":3,"error_count":1,"items":[{"url":"","status":0,"error":"Empty url element"}]})"));
  // JSON stays as it is: its type lacks "html" and it does not begin with "<".
  EXPECT_EQ(RoutedText(Call("WebTools::FetchMany", R"({"urls":[")" + Url("/json") + R"("]})")),
            J(R"({"count":1,"error_count":0,"items":[{"url":")" + Url("/json") +
              R"(","status":200,"content_type":"application/json","media_type":"application/json","charset":"",)"
              R"("raw_bytes":11,"text_chars":11,"truncated":false,"text":"{\"a\":\"<b>\"}"}]})"));
  // A failed request is an item too.
  const std::string failed = RoutedText(Call("WebTools::FetchMany", R"({"urls":[")" + Url("/none") + R"("]})"));
  // The failure is recorded inside the item, with the HTTP client's stamp masked, rather than as a
  // tool error.
  EXPECT_EQ(Undated(failed), J(R"({"count":1,"error_count":1,"items":[{"url":")" + Url("/none") +
                               R"(","status":0,"error":"[DATE] HTP_Request (URL: )" + Url("/none") +
                               R"(...) (Type: GET HTTP Status Error): Error ( 404): Unknown WinHTTP/System Error )"
                               R"x(Code: 404 (Hex: 194)"}]})x"));
  // A string in place of an array is refused just like an empty array.
  EXPECT_EQ(Call("WebTools::FetchMany", R"({"urls":")" + good + R"("})"),
            ToolError("MISSING_PARAMETER", "Missing required parameter: urls (array)"));
  EXPECT_EQ(Call("WebTools::FetchMany", R"({"urls":[]})"),
            ToolError("MISSING_PARAMETER", "Missing required parameter: urls (array)"));
}

TEST_F(Web, FetchManyBounds) {
  stub.Route("/n", Reply::Ok("ok"));
  Start("");
  std::string urls;
  // Sixty copies of the same URL.
  for (int i = 0; i < 60; ++i) urls += (i ? ",\"" : "\"") + Url("/n") + "\"";
  const std::string sixty = Call("WebTools::FetchMany", R"({"urls":[)" + urls + "]}");
  // Only the prefix is compared: count reports 50, not 60.
  EXPECT_EQ(RoutedText(sixty).substr(0, 40), J(R"({"count":50,"error_count":0,"items":[)").substr(0, 40));
  // Only the first 50 URLs are requested.
  EXPECT_EQ(stub.Count(), 50u);
  // 500 ms before the second and the third request, none before the first.
  stub.Clear();
  // Three requests with 500 ms before each after the first must take at least 1000 ms in total.
  const auto start = std::chrono::steady_clock::now();
  const std::string three = R"({"urls":[")" + Url("/n") + R"(",")" + Url("/n") + R"(",")" + Url("/n") +
                            R"("],"delay_ms":500,"per_url_max_chars":1})";
  const std::string delayed = Call("WebTools::FetchMany", three);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(stub.Count(), 3u);
  // per_url_max_chars 1 counts as 100: the text is not cut.
  EXPECT_NE(delayed.find(J(J(R"("text_chars":2,"truncated":false,"text":"ok")"))), std::string::npos) << delayed;
}

struct Search : Web {
  // Builds a provider answer with n organic entries, numbered from 1.
  std::string Hits(int n) {
    std::string hits;
    for (int i = 1; i <= n; ++i)
      hits += std::string(i > 1 ? "," : "") + R"({"title":"T)" + std::to_string(i) + R"(","link":"https://e.invalid/)" +
              std::to_string(i) + R"(","snippet":"S )" + std::to_string(i) + R"(","position":)" + std::to_string(i) + "}";
    return R"({"searchParameters":{"q":"x"},"organic":[)" + hits + "]}";
  }
  // The summary form of hit i: link is renamed url and position is dropped.
  std::string Item(int i) {
    return R"({"title":"T)" + std::to_string(i) + R"(","url":"https://e.invalid/)" + std::to_string(i) +
           R"(","snippet":"S )" + std::to_string(i) + R"("})";
  }
};

TEST_F(Search, RequestAndAnswer) {
  // Eight hits, more than the five asked for below.
  stub.Route("/search", Reply::Ok(Hits(8), "application/json"));
  // The surrounding spaces of the configured key are trimmed before use.
  Start("  k-configured  ");
  const std::string endpoint = Url("/search");
  const std::string summary = R"({"query":"wetter \"berlin\"","provider":"serper","endpoint":")" + endpoint +
                              R"(","status":200,"result_count":8,"items":[)" + Item(1) + "," + Item(2) + "," + Item(3) +
                              "," + Item(4) + "," + Item(5) + "]}";
  // The query is trimmed and the provider name lowercased. result_count counts all 8 organic
  // entries while items holds max_results of them. raw_bytes is the size of the provider's answer.
  EXPECT_EQ(Call("WebTools::Search",
                 R"({"query":" wetter \"berlin\" ","max_results":5,"headers":"X-Extra=1","provider":"SERPER"})"),
            Inline({R"("endpoint": ")" + endpoint + "\"", R"("http_status": 200)", R"("provider": "serper")",
                    R"("query": "wetter \"berlin\"")", R"("raw_bytes": )" + std::to_string(Hits(8).size()),
                    R"("result_count": 8)"},
                   J(summary)));
  // The defaults sent when the caller gives none: language and country "de" and safe search
  // "active".
  const std::string body = R"({"q":"wetter \"berlin\"","num":5,"hl":"de","gl":"de","safe":"active"})";
  // Header order: fixed headers, the key, Accept-Language, the caller's headers, then
  // Content-Length for the JSON body.
  EXPECT_EQ(stub.Last().raw, "POST /search HTTP/1.1\r\nHost: " + Host() + "\r\nUser-Agent: " + kAgent +
                                 "\r\nAccept: application/json\r\nContent-Type: application/json\r\n"
                                 "X-API-KEY: k-configured\r\nAccept-Language: de,en;q=0.8\r\nX-Extra: 1\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  // The clamps, safe false and the hints.
  const struct {
    // Each case pairs tool arguments with the body the provider must receive.
    std::string args, body;
  } cases[] = {
      {R"({"query":"q","max_results":0})", R"({"q":"q","num":1,"hl":"de","gl":"de","safe":"active"})"},
      {R"({"query":"q","max_results":80,"safe":false,"hl":"en","gl":"us"})",
       R"({"q":"q","num":50,"hl":"en","gl":"us","safe":"off"})"},
  };
  for (const auto& c : cases) {
    Call("WebTools::Search", c.args);
    EXPECT_EQ(stub.Last().body, c.body) << c.args;
  }
  // include_raw: the whole answer, or its first raw_max_chars characters.
  EXPECT_NE(RoutedText(Call("WebTools::Search", R"({"query":"q","include_raw":true,"raw_max_chars":0})"))
                .find(J(R"(,"raw_json":")" + J(Hits(8)) + "\"}")),
            std::string::npos);
  // Only the first 100 characters of the answer are kept.
  EXPECT_NE(RoutedText(Call("WebTools::Search", R"({"query":"q","include_raw":true,"raw_max_chars":100})"))
                .find(J(R"(,"raw_json":")" + J(Hits(8).substr(0, 100)) + "\"}")),
            std::string::npos);
}

TEST_F(Search, KeySourcesAndRefusals) {
  stub.Route("/search", Reply::Ok(R"({"organic":[]})", "application/json"));
  stub.Route("/other", Reply::Ok(R"({"organic":[]})", "application/json"));
  stub.Route("/denied", Reply::Status(403, R"({"message":"Unauthorized."})", "application/json"));
  Start("k-configured");
  // With no api_key argument, the configured key is sent.
  Call("WebTools::Search", R"({"query":"q"})");
  EXPECT_EQ(stub.Last().Get("X-API-KEY"), "k-configured");
  // A given key is trimmed and used instead of the configured one.
  Call("WebTools::Search", R"({"query":"q","api_key":" k-given "})");
  EXPECT_EQ(stub.Last().Get("X-API-KEY"), "k-given");
  // The configured key never goes to an endpoint the client named.
  const std::size_t seen = stub.Count();
  // A caller-named endpoint without its own key is refused before any request, as the unchanged
  // count shows.
  EXPECT_EQ(Call("WebTools::Search", R"({"query":"q","endpoint":")" + Url("/other") + R"("})"),
            ToolError("MISSING_API_KEY", "No API key set. Provide params.arguments.api_key or call HTP_SetAPIKey()."));
  EXPECT_EQ(stub.Count(), seen);
  // With a key of its own, the named endpoint is used.
  Call("WebTools::Search", R"({"query":"q","endpoint":")" + Url("/other") + R"(","api_key":"k-given"})");
  EXPECT_EQ(stub.Last().Path(), "/other");
  EXPECT_EQ(stub.Last().Get("X-API-KEY"), "k-given");
  // An answer without "organic", and a refused key.
  stub.Route("/search", Reply::Ok("not json", "text/plain"));
  // An answer without "organic" gives zero results, not an error.
  EXPECT_EQ(RoutedText(Call("WebTools::Search", R"({"query":"q"})")),
            J(R"({"query":"q","provider":"serper","endpoint":")" + Url("/search") +
              R"(","status":200,"result_count":0,"items":[]})"));
  const std::string denied =
      Call("WebTools::Search", R"({"query":"q","endpoint":")" + Url("/denied") + R"(","api_key":"k-given"})");
  // A 403 from the provider fails the call with the client's POST error text.
  EXPECT_EQ(Undated(denied), ToolError("HTTP_REQUEST_FAILED",
                                       "[DATE] HTP_Request (URL: " + Url("/denied") +
                                           "...) (Type: POST HTTP Status Error): Error ( 403): Unknown "
                                           "WinHTTP/System Error Code: 403 (Hex: 193)"));
  // The order of the refusals: query, provider, key.
  EXPECT_EQ(Call("WebTools::Search", R"({"provider":"other","endpoint":"x"})"),
            ToolError("MISSING_PARAMETER", "Missing required parameter: query"));
  // The provider name is trimmed and lowercased in the message.
  EXPECT_EQ(Call("WebTools::Search", R"({"query":"q","provider":" Other ","endpoint":"x"})"),
            ToolError("INVALID_PARAMETER", "Unsupported provider: other"));
  // The configured key never shows in the server's output.
  EXPECT_EQ(server->Output().find("k-configured"), std::string::npos);
}

TEST_F(Web, DataToolsAliasesRunTheWebTools) {
  stub.Route("/p", Reply::Ok("<p>aliased</p>", "text/html"));
  Start("");
  // A DataTools name gives an answer identical to the WebTools call.
  EXPECT_EQ(Call("DataTools::FetchText", R"({"url":")" + Url("/p") + R"("})"),
            Call("WebTools::FetchText", R"({"url":")" + Url("/p") + R"("})"));
  // The group part of an alias matches regardless of case, as for WebTools.
  EXPECT_EQ(Call("datatools::EXTRACTTEXT", R"({"text":"<i>x</i>"})"),
            Call("WebTools::ExtractText", R"({"text":"<i>x</i>"})"));
}

TEST_F(Web, DataToolsAliasesFollowTheWebToolsState) {
  stub.Route("/p", Reply::Ok("<p>aliased</p>", "text/html"));
  // FetchText is switched off with "0", and ExtractText is set to "2".
  Start("", R"(,"WebTools::FetchText":"0","WebTools::ExtractText":"2")");
  const std::size_t seen = stub.Count();
  // The alias reports the disabled state under its own lowercased name.
  EXPECT_EQ(Call("DataTools::FetchText", R"({"url":")" + Url("/p") + R"("})"),
            R"({"content":[{"text":"The function 'datatools::fetchtext' is currently disabled.","type":"text"}],)"
            R"("error":{"message":"The function 'datatools::fetchtext' is currently disabled.","type":)"
            R"("DISABLED_BY_ADMIN"},"isError":true,"status":"ERROR"})");
  // No request reached the stub.
  EXPECT_EQ(stub.Count(), seen);
  // Asked, and denied without an operator to answer.
  const std::string asked = Call("DataTools::ExtractText", R"({"text":"<i>x</i>"})");
  // Flag "2" asks for confirmation, and with no operator to answer, the call is denied.
  EXPECT_NE(asked.find(R"("type":"CONFIRMATION_DENIED")"), std::string::npos) << asked;
  // The original name is denied the same way.
  EXPECT_NE(Call("WebTools::ExtractText", R"({"text":"<i>x</i>"})").find("CONFIRMATION_DENIED"), std::string::npos);
}

}  // namespace
