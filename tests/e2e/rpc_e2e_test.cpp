// JSON-RPC and MCP replies of the running program, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/rpc_post.h"

using e2e::Call;
using e2e::Client;
using e2e::ClientResponse;
using e2e::Post;
using e2e::Reply;
using e2e::Server;

namespace {

// A raw request body and the exact response body expected for it.
struct Case {
  const char* in;
  const char* out;
};

struct Rpc : ::testing::Test {
  // Tools of the directory switched off, to "ask" and on by the configuration.
  Server server{R"({"featureFlags":{"FileTools::ReadFile":"0","FileTools::WriteFile":"2","MemoryTools::Recall":"1"}})"};
  // Every test starts its own server with the flags above; the assertion stops the test if it
  // never listens.
  void SetUp() override {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
};

}  // namespace

TEST_F(Rpc, InitializeAnswersTheServerAndItsCapabilities) {
  // Whatever version the client asks for; no recipes, so no prompts.
  Reply r = Post(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)"
                         R"("protocolVersion":"2099-01-01","clientInfo":{"name":"t"}}})");
  EXPECT_NE(r.head.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  // The unknown version asked for is answered with the program's own version and the full
  // capability set.
  EXPECT_EQ(r.body,
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"resources":{"get":true,"list":true},)"
            R"("tools":{"call":true,"list":true,"listChanged":true}},"protocolVersion":"2024-10-07",)"
            R"("serverInfo":{"name":"Varkel MCP-Server","version":"1.2"}}})");
}

TEST_F(Rpc, IdsComeBackUnchangedAndMethodsIgnoreCase) {
  Reply list = Post(server, R"({"jsonrpc":"2.0","id":7,"method":"TOOLS/LIST"})");
  // rfind at position 0 is a prefix check. The numeric id comes back as 7, and the upper-case
  // method name is still served.
  EXPECT_EQ(list.body.rfind(R"({"id":7,"jsonrpc":"2.0","result":{"tools":[)", 0), 0u) << list.body;
  // The reply ends by closing the tools array and both enclosing objects.
  EXPECT_EQ(list.body.substr(list.body.size() - 3), "]}}");
  // A string id, a fractional id and a negative id are each echoed exactly as written.
  for (const std::string id : {R"("abc-1")", "1.5", "-3"}) {
    EXPECT_EQ(Post(server, Call(id, "vrk_server_assistant", R"({"help_topic":"list_tools"})")).body,
              ClientResponse(id, "COMPLETED",
                             "To see the full, machine-readable list of all tools and their "
                             "parameters, you must call the method named 'tools/list'."));
  }
}

TEST_F(Rpc, ProtocolErrors) {
  // Only a body that fails to parse gets a null id. A missing, empty or non-string method is also
  // a parse error, but it keeps the id that was read.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})",
       R"({"error":{"code":-32601,"data":"resources/list","message":"Method not found"},"id":5,"jsonrpc":"2.0"})"},
      {R"(this is not json)",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":3})",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":3,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":"x","method":""})",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":"x","jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","id":4,"method":12})",
       R"({"error":{"code":-32700,"data":"The server could not parse the JSON request.","message":"Parse error"},"id":4,"jsonrpc":"2.0"})"},
  };
  // Each case sends its own request, and the failing input is printed next to a mismatch.
  for (const Case& c : cases) EXPECT_EQ(Post(server, c.in).body, c.out) << c.in;
}

TEST_F(Rpc, NotificationsGetNoBody) {
  // Known, cancelled and unknown notifications, and even a message with no method, all get an
  // empty 200 reply, because none of them carries an id.
  for (const char* note : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2,"reason":"AbortError"}})",
                           R"({"jsonrpc":"2.0","method":"no/such/notification"})",
                           R"({"jsonrpc":"2.0"})"}) {
    Reply r = Post(server, note);
    EXPECT_NE(r.head.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << note;
    EXPECT_NE(r.head.find("Content-Length: 0\r\n"), std::string::npos) << note;
    EXPECT_EQ(r.body, "") << note;
  }
}

TEST_F(Rpc, ToolsCallChecksBeforeAnythingRuns) {
  // Missing params.name and a non-string name get the same FAILED reply.
  EXPECT_EQ(Post(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{}})").body,
            ClientResponse("1", "FAILED", "Missing 'name' in tools/call params."));
  EXPECT_EQ(Post(server, R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":5}})").body,
            ClientResponse("1", "FAILED", "Missing 'name' in tools/call params."));
  // A function switched off by flag "0" is reported under its lower-cased name, both in the
  // content text and in a typed error object, with isError set.
  EXPECT_EQ(Post(server, Call("2", "FileTools::ReadFile", R"({"file_path":"/etc/hostname"})")).body,
            R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"The function 'filetools::readfile' is currently disabled.","type":"text"}],)"
            R"("error":{"message":"The function 'filetools::readfile' is currently disabled.","type":"DISABLED_BY_ADMIN"},"isError":true,"status":"ERROR"}})");
  // Unattended, the operator's answer is no.
  std::string ask = Post(server, Call("3", "FileTools::WriteFile", R"({"file_path":"/tmp/x","content":"y"})")).body;
  // The test has no operator to answer, so a function flagged "2" ends denied instead of running.
  EXPECT_NE(ask.find(R"("type":"CONFIRMATION_DENIED"},"isError":true,"status":"ERROR")"), std::string::npos) << ask;
  // The denial points to featureFlags, where the flag is set.
  EXPECT_NE(ask.find("featureFlags"), std::string::npos) << ask;
}

TEST_F(Rpc, UnknownToolsAreNotFound) {
  // A near miss of a known tool name gets a suggestion.
  EXPECT_EQ(Post(server, Call("1", "golden_rule")).body,
            ClientResponse("1", "FAILED", "Error: Tool 'golden_rule' not found. Did you mean 'golden_rules'?"));
  // A name close to nothing gets no suggestion.
  EXPECT_EQ(Post(server, Call("2", "zzzzzzzzzzzzzzzzzz::qqqqqqqqqqqqqqqqq")).body,
            ClientResponse("2", "FAILED", "Error: Tool 'zzzzzzzzzzzzzzzzzz::qqqqqqqqqqqqqqqqq' not found."));
  // A category that only begins like a known one is no category.
  EXPECT_EQ(Post(server, Call("3", "FileToolsX::ReadFile")).body.find(R"(not found.)") != std::string::npos, true);
  // A protocol method sent through tools/call is named in lower case, with a hint to call it
  // directly.
  EXPECT_EQ(Post(server, Call("4", "Resources/List")).body,
            ClientResponse("4", "FAILED",
                           "Error: Tool 'resources/list' not found. This is a valid server method, but it "
                           "cannot be used with 'tools/call'. Suggestion: Call the method 'resources/list' directly."));
}

TEST_F(Rpc, AssistantTopics) {
  // An empty call and get_command_info both give the main menu. The assistant itself and the
  // switched-off ReadFile both count as unavailable, and a lower-case name resolves to the tool's
  // own spelling. Every case completes, even the error texts.
  const Case cases[] = {
      {"{}", R"(VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n- get_command_info\r\n- get_tool_info (requires tool_name))"},
      {R"({"help_topic":"get_command_info"})", R"(VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n- get_command_info\r\n- get_tool_info (requires tool_name))"},
      {R"({"help_topic":"list_user_defined_tool_scripts"})", "There are currently no user-defined scripts (recipes) configured on the server."},
      {R"({"help_topic":"get_tool_info"})", "Error: 'get_tool_info' requires a 'tool_name' argument. Please specify which tool you need help with."},
      {R"({"help_topic":"get_tool_info","tool_name":"vrk_server_assistant"})", "Error: Tool 'vrk_server_assistant' is either disabled or does not exist."},
      {R"({"help_topic":"get_tool_info","tool_name":"FileTools::ReadFile"})", "Error: Tool 'FileTools::ReadFile' is either disabled or does not exist."},
      {R"({"help_topic":"get_tool_info","tool_name":"memorytools::recall"})",
       R"(Tool: MemoryTools::Recall\r\nDescription: Retrieves a value by its key.\r\nParameters:\r\n  - key [required]\r\n    The unique key of the data to recall.\r\n)"},
  };
  for (const Case& c : cases) {
    // The assistant is also found under a mixed-case name.
    EXPECT_EQ(Post(server, Call("9", "VRK_Server_Assistant", c.in)).body, ClientResponse("9", "COMPLETED", c.out))
        << c.in;
  }
}

namespace {

// A POST with extra header lines (each ending in CR LF); the answer's head
// and body, and whether the server then closed the connection.
struct Answer {
  std::string head;
  std::string body;
  // Set from WaitClosed, which waits up to 2000 ms for the server to close.
  bool closed = false;
};

// request_head must end with CR LF. Host and Content-Length are added as the last header lines,
// then the blank line and the body; with the default empty body, Content-Length is 0.
Answer Send(const Server& s, const std::string& request_head, const std::string& body = "") {
  Client c(s.port);
  EXPECT_TRUE(c.Send(request_head + "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body));
  const std::string r = c.ReadResponse();
  // With no blank line in the response, the whole response is taken as the head and the body is
  // empty.
  const std::size_t end = r.find("\r\n\r\n");
  Answer a;
  a.head = end == std::string::npos ? r : r.substr(0, end + 4);
  a.body = end == std::string::npos ? "" : r.substr(end + 4);
  a.closed = c.WaitClosed(2000);
  return a;
}

// Each header line passed in must end in CR LF, or the string must be empty.
Answer PostWith(const Server& s, const std::string& headers, const std::string& body) {
  return Send(s, "POST /mcp HTTP/1.1\r\nContent-Type: application/json\r\n" + headers, body);
}

// The text up to the first CR LF; a head without one is returned whole.
std::string StatusLine(const Answer& a) { return a.head.substr(0, a.head.find("\r\n")); }

// The lines of the server's log output that hold the text.
std::vector<std::string> OutputLinesWith(Server& s, std::string_view text) {
  std::vector<std::string> lines;
  const std::string out = s.Output();
  for (std::size_t at = 0; at < out.size();) {
    // A last line with no newline ends at out.size(), because find returns npos and min caps it;
    // at then passes the end and the loop stops.
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string_view line = std::string_view(out).substr(at, end - at);
    if (line.find(text) != std::string_view::npos) lines.emplace_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace

TEST_F(Rpc, InitializeAnswersTheVersionAskedForAndWhatItsClientCanUse) {
  // A client answered the system's own version keeps its whole answer; a
  // client of a released revision hears only of the tools, and that their
  // list never changes.
  const std::string own =
      R"({"resources":{"get":true,"list":true},"tools":{"call":true,"list":true,"listChanged":true}})";
  const std::string released = R"({"tools":{"call":true,"list":true,"listChanged":false}})";
  // capabilities refers to the two strings above, which outlive the array.
  const struct {
    const char* params;
    const char* version;
    const std::string& capabilities;
  } cases[] = {
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26", released},
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05", released},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18", released},
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25", released},
      // The system's own version for its own, for none and for an unknown one.
      {R"({"protocolVersion":"2024-10-07"})", "2024-10-07", own},
      {R"({})", "2024-10-07", own},
      {R"({"protocolVersion":"1999-01-01"})", "2024-10-07", own},
      {R"({"protocolVersion":"2026-07-28"})", "2024-10-07", own},
  };
  for (const auto& c : cases) {
    const std::string body = Post(server, std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)") +
                                              c.params + "}")
                                 .body;
    // Only the capabilities and the version change between cases; the rest of the body is fixed.
    EXPECT_EQ(body, R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":)" + c.capabilities +
                        R"(,"protocolVersion":")" + c.version +
                        R"(","serverInfo":{"name":"Varkel MCP-Server","version":"1.2"}}})")
        << c.params;
  }
}

TEST_F(Rpc, MessagesThatWantNoReplyAreAcceptedAsTheClientsTransportExpects) {
  const std::string note = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  // Accepting an event stream marks a client of the newer transport.
  const std::string stream = "Accept: application/json, text/event-stream\r\n";
  const struct {
    std::string headers;
    std::string body;
    const char* status;
  } cases[] = {
      // A client's answers to requests of the server, for any client.
      {"", R"({"jsonrpc":"2.0","id":4,"result":{}})", "HTTP/1.1 202 Accepted"},
      {"", R"({"jsonrpc":"2.0","id":"r","error":{"code":-32601,"message":"no"}})", "HTTP/1.1 202 Accepted"},
      // Notifications: 202 for a client of the newer transport, which names
      // a version from 2025-03-26 on or accepts an event stream.
      {"MCP-Protocol-Version: 2025-06-18\r\n", note, "HTTP/1.1 202 Accepted"},
      {stream, note, "HTTP/1.1 202 Accepted"},
      {stream, "[" + note + "," + note + "]", "HTTP/1.1 202 Accepted"},
      // Clients of the system's own version keep their answer.
      {"mcp-protocol-version: 2024-10-07\r\n" + stream, note, "HTTP/1.1 200 OK"},
      {"", note, "HTTP/1.1 200 OK"},
  };
  // Every case gets an empty body with Content-Length 0 and a closed connection; only the status
  // line tells 202 from 200.
  for (const auto& c : cases) {
    const Answer a = PostWith(server, c.headers, c.body);
    EXPECT_EQ(StatusLine(a), c.status) << c.headers << c.body;
    EXPECT_NE(a.head.find("Content-Length: 0\r\n"), std::string::npos) << a.head;
    EXPECT_EQ(a.body, "");
    EXPECT_TRUE(a.closed);
  }
}

TEST_F(Rpc, RequestsNameAProtocolVersionTheServerSpeaksOrAreRefused) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  // A ping that names a version the server speaks gets an empty result.
  for (const char* version : {"2025-11-25", "2024-11-05", "2024-10-07"}) {
    const Answer a = PostWith(server, "MCP-Protocol-Version: " + std::string(version) + "\r\n", ping);
    EXPECT_EQ(StatusLine(a), "HTTP/1.1 200 OK") << version;
    EXPECT_EQ(a.body, R"({"id":1,"jsonrpc":"2.0","result":{}})");
  }
  // The refusal is a JSON-RPC error: the id of the message where one was
  // read, else null.
  const std::string refusal = R"({"error":{"code":-32600,"data":{"supported":["2024-10-07","2024-11-05","2025-03-26",)"
                              R"("2025-06-18","2025-11-25"]},"message":"Unsupported MCP-Protocol-Version"},"id":)";
  // An unknown version, an empty one, one with a trailing character and a draft-like name are each
  // refused for both POST and GET.
  for (const char* version : {"2030-01-01", "", "2025-11-25x", "DRAFT-2026-v1"}) {
    for (const char* method : {"POST", "GET"}) {
      // The method is compared as a string, so the same loop sends a ping body for POST and no
      // body for GET.
      const bool post = method == std::string("POST");
      const Answer a = Send(server, std::string(method) + " /mcp HTTP/1.1\r\nMCP-Protocol-Version: " + version + "\r\n",
                            post ? ping : "");
      EXPECT_EQ(StatusLine(a), "HTTP/1.1 400 Bad Request") << method << " '" << version << "'";
      // GET sends no body, so no id is read and null is named; POST names id 1.
      EXPECT_EQ(a.body, refusal + (post ? "1" : "null") + R"(,"jsonrpc":"2.0"})");
      EXPECT_TRUE(a.closed);
    }
  }
  const struct {
    // Each body paired with the id expected in its refusal.
    std::string body, id;
  } ids[] = {
      {R"({"jsonrpc":"2.0","id":"a\"b","method":"tools/list"})", R"("a\"b")"},
      {R"({"method":"tools/list","jsonrpc":"2.0","id":-7.5})", "-7.5"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", "null"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "null"},
      {R"([{"jsonrpc":"2.0","id":3,"method":"ping"}])", "null"},
      {R"({"jsonrpc":"2.0","id":4,"method":)", "null"},
  };
  // An escaped string id and a fractional id come back as written. An explicit null, a
  // notification, a batch (its inner id is not used) and a cut-off body all give null.
  for (const auto& c : ids) {
    const Answer a = PostWith(server, "MCP-Protocol-Version: 1.0\r\n", c.body);
    EXPECT_EQ(StatusLine(a), "HTTP/1.1 400 Bad Request") << c.body;
    EXPECT_EQ(a.body, refusal + c.id + R"(,"jsonrpc":"2.0"})") << c.body;
  }
  // A draft revision, which clients try before they fall back to a released
  // one, is refused without an error line; the other versions are errors.
  std::vector<std::string> refused;
  // The loops above made 14 refusals: 4 versions times 2 methods, plus 6 bodies. Log lines may
  // appear late, so this polls for up to 10 s.
  for (std::uint64_t end = PLT_TickMs() + 10000; refused.size() < 14 && PLT_TickMs() < end; PLT_SleepMs(50))
    refused = OutputLinesWith(server, "Request refused with 400");
  ASSERT_EQ(refused.size(), 14u) << server.Output();
  for (const std::string& line : refused) {
    const bool draft = line.find("): MCP-Protocol-Version 2030-01-01 is a draft revision.") != std::string::npos;
    const bool error = line.find("): unsupported MCP-Protocol-Version.") != std::string::npos;
    EXPECT_TRUE(draft ? line.find("] [INFO]  ") != std::string::npos
                      : error && line.find("] [ERROR] ") != std::string::npos)
        << line;
  }
  // The draft version was sent twice, once with POST and once with GET, so exactly 2 lines name a
  // draft and the other 12 must be ERROR lines.
  EXPECT_EQ(std::count_if(refused.begin(), refused.end(),
                          [](const std::string& l) { return l.find("draft") != std::string::npos; }),
            2);
}

// A client that waits for "100 Continue" before it sends its body is refused
// at once when its version is not served, with no id since no body was read:
// it was sent "100 Continue", and the body read for up to 120 s, first. One
// that sends its body at once anyway has it dropped and reads the whole
// answer, not a reset; without Expect the body is read and its id named.
TEST_F(Rpc, AVersionRefusedBeforeItsBodyIsAnsweredAtOnce) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string refusal = R"({"error":{"code":-32600,"data":{"supported":["2024-10-07","2024-11-05","2025-03-26",)"
                              R"("2025-06-18","2025-11-25"]},"message":"Unsupported MCP-Protocol-Version"},"id":)";
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                           "\r\nMCP-Protocol-Version: 2030-01-01\r\n";
  // 8 MiB of spaces, a body far larger than the server would take at once.
  const std::string large(8u << 20, ' ');
  const struct {
    std::string expect, body;
    bool sent_at_once;
  } cases[] = {
      {"Expect: 100-continue\r\n", ping, false},
      {"Expect: 100-Continue\r\n", large, false},
      {"Expect: 100-continue\r\n", ping + large, true},
  };
  // The first two cases send only the head and wait; in the third the client sends its body
  // anyway, and it must still get the whole refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect + (c.sent_at_once ? "with the body at once" : "waiting"));
    Client client(server.port);
    const std::string request = head + c.expect + "Content-Length: " + std::to_string(c.body.size()) + "\r\n\r\n";
    ASSERT_TRUE(client.Send(c.sent_at_once ? request + c.body : request));
    // Far below the body's 120 s, which the server waited out before.
    const std::string r = client.ReadResponse(10000);
    const std::size_t end = r.find("\r\n\r\n");
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 400 Bad Request");
    // Every case gets id null, even the one whose ping went out with the head, because the refusal
    // comes before any body is read.
    EXPECT_EQ(end == std::string::npos ? "" : r.substr(end + 4), refusal + R"(null,"jsonrpc":"2.0"})");
    EXPECT_TRUE(client.WaitClosed(5000));
  }
  // Without Expect, the body is read first, so the refusal names id 1.
  const Answer a = PostWith(server, "MCP-Protocol-Version: 2030-01-01\r\n", ping);
  EXPECT_EQ(a.body, refusal + R"(1,"jsonrpc":"2.0"})");
}

TEST_F(Rpc, BatchesAreAnsweredOverHttp) {
  // A ping, a notification and a method the server lacks, sent together as one array.
  const Answer a = PostWith(server, "", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},)"
                                        R"({"jsonrpc":"2.0","method":"notifications/initialized"},)"
                                        R"({"jsonrpc":"2.0","id":2,"method":"resources/list"}])");
  EXPECT_EQ(StatusLine(a), "HTTP/1.1 200 OK");
  // The notification adds nothing, so the answer array holds two elements in request order, the
  // error among them.
  EXPECT_EQ(a.body, R"([{"id":1,"jsonrpc":"2.0","result":{}},)"
                    R"({"error":{"code":-32601,"data":"resources/list","message":"Method not found"},"id":2,"jsonrpc":"2.0"}])");
}

TEST_F(Rpc, DiscoveryPathsAreNotFoundAtOnce) {
  // A query string on the path does not change the answer.
  for (const char* path : {"/.well-known/oauth-protected-resource", "/.well-known/oauth-protected-resource/mcp",
                           "/.well-known/oauth-authorization-server?x=1",
                           // Where clients look under the endpoint's own path.
                           "/mcp/.well-known/openid-configuration", "/mcp/.well-known/oauth-authorization-server"}) {
    // Send adds a Content-Length of 0, so this GET carries no body.
    const Answer a = Send(server, "GET " + std::string(path) + " HTTP/1.1\r\nAccept: application/json\r\n");
    EXPECT_EQ(StatusLine(a), "HTTP/1.1 404 Not Found") << path;
    // The 404 body is a small JSON object, even though no tool or method was involved.
    EXPECT_EQ(a.body, R"({ "error": "HTTP 404 Not Found" })");
    EXPECT_TRUE(a.closed) << path;
  }
}
