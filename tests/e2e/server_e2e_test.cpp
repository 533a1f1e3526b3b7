/*
 * End-to-end tests that start the built server as a child process and talk raw HTTP to it over
 * loopback sockets. The Running fixture gives each test a fresh server with debug logging and one
 * extra allowed origin, and waits until the port accepts connections before the test body runs.
 * The Process tests manage their own server to check first start, config recovery, startup
 * failures, token checks and shutdown on signals. Each test reads the server's answers byte for
 * byte through Client, and its log through Server::Output, which collects standard output and
 * standard error in one file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "tests/e2e/server_process.h"

using e2e::Client;
using e2e::Server;

namespace {

// Builds the Host header that names the loopback address and the port the server was given, which
// is the value the host check accepts.
std::string Host(const Server& s) { return "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\n"; }

// The config adds only the log level and one origin; Server inserts the free port into this text
// before the file is written.
struct Running : ::testing::Test {
  Server server{R"({"log_level": 3, "allowed_origins": ["https://tool.example"]})"};
  void SetUp() override {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
};

}  // namespace

TEST_F(Running, OptionsGetsTheFixedHeaderBlockAndTheConnectionStaysOpen) {
  Client c(server.port);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port);
  ASSERT_TRUE(c.Send("OPTIONS /mcp HTTP/1.1\r\n" + Host(server) + "Origin: " + origin + "\r\n\r\n"));
  // An Origin on the server's own loopback address and port is echoed back exactly, and the
  // OPTIONS answer has an empty body with keep-alive.
  EXPECT_EQ(c.ReadResponse(),
            "HTTP/1.1 200 OK\r\n"
            "Server: VRK-MCP-Server/1.0\r\n"
            "mcp-protocol-version: 2024-10-07\r\n"
            "Access-Control-Allow-Origin: " + origin + "\r\n"
            "Vary: Origin\r\n"
            "Access-Control-Allow-Methods: POST, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Content-Type, mcp-protocol-version\r\n"
            "Access-Control-Expose-Headers: mcp-protocol-version\r\n"
            "Cache-Control: no-store\r\n"
            "Content-Type: application/json; charset=utf-8\r\n"
            "Content-Length: 0\r\n"
            "Connection: keep-alive\r\n"
            "\r\n");
  // Without an Origin no origin is named at all, never "*".
  ASSERT_TRUE(c.Send("OPTIONS /mcp HTTP/1.1\r\n" + Host(server) + "\r\n"));
  // This second request on the same socket only gets an answer because the first one left the
  // connection open.
  std::string second = c.ReadResponse();
  EXPECT_EQ(second.find("Access-Control-Allow-Origin"), std::string::npos) << second;
  EXPECT_NE(second.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
}

TEST_F(Running, DeleteGets405WithItsErrorBodyAndThenAPostIsServed) {
  Client c(server.port);
  ASSERT_TRUE(c.Send("DELETE /mcp HTTP/1.1\r\n" + Host(server) + "\r\n"));
  std::string r = c.ReadResponse();
  // The 405 leaves the connection open, so the POST below goes over the same socket; a POST answer
  // then carries Connection: close and the server shuts the socket.
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 405 Method Not Allowed");
  EXPECT_NE(r.find("Connection: keep-alive\r\n"), std::string::npos);
  EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), "{ \"error\": \"HTTP 405 Method Not Allowed\" }");
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  ASSERT_TRUE(c.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + "Content-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body));
  r = c.ReadResponse();
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_NE(r.find("Connection: close\r\n"), std::string::npos);
  EXPECT_TRUE(c.WaitClosed());
}

TEST_F(Running, GetGetsTheEventStreamHandshake) {
  Client c(server.port);
  ASSERT_TRUE(c.Send("GET /sse HTTP/1.1\r\n" + Host(server) + "\r\n"));
  // Reads until the second event's data line, since the stream itself never ends.
  std::string r = c.ReadUntil("data: {}\r\n\r\n");
  const std::string head =
      "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
      "Cache-Control: no-cache\r\n\r\nevent: mcp_session_created\r\ndata: {\"session_id\":\"{";
  ASSERT_EQ(r.substr(0, head.size()), head) << r;
  // Finds where the session id ends, so that the id's length can be measured between the header
  // text and this marker.
  std::size_t close = r.find("}\"}\r\n\r\n");
  ASSERT_NE(close, std::string::npos);
  EXPECT_EQ(close - head.size(), 36u);  // the GUID's digits and hyphens
  EXPECT_EQ(r.substr(close), "}\"}\r\n\r\nevent: tools/listChanged\r\ndata: {}\r\n\r\n");
  // A short wait is enough here, because the check passes only if the connection stays open.
  EXPECT_FALSE(c.WaitClosed(500));  // held open
}

TEST_F(Running, ExpectContinueAndChunkedBodiesAreRead) {
  const std::string body = R"({"jsonrpc":"2.0","id":2,"method":"x"})";
  {
    Client c(server.port);
    ASSERT_TRUE(c.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + "Expect: 100-Continue\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n"));
    // The server sends the interim 100 answer before the body arrives, so the body is only sent
    // after it.
    EXPECT_EQ(c.ReadUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    // Clears the interim answer from the buffer; without this, ReadResponse would stop at its
    // blank line and return it in place of the final 200.
    c.Take(c.got.size());
    ASSERT_TRUE(c.Send(body));
    std::string r = c.ReadResponse();
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 200 OK");
  }
  {
    Client c(server.port);
    // The chunk sizes are in hex: 18 is the 24 bytes up to and including "id":3, and D is the 13
    // bytes of the method part, so the body totals 37 bytes. The ;ext=1 extension and the trailer
    // line must be skipped.
    ASSERT_TRUE(c.Send("POST /mcp HTTP/1.1\r\n" + Host(server) +
                       "Transfer-Encoding: chunked\r\n\r\n18;ext=1\r\n{\"jsonrpc\":\"2.0\",\"id\":3,\r\n"
                       "D\r\n\"method\":\"x\"}\r\n0\r\nTrailer: x\r\n\r\n"));
    std::string r = c.ReadResponse();
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 200 OK");
  }
  // The debug trace shows each body as the parser read it, secrets hidden.
  EXPECT_TRUE(server.WaitOutput("HTTP Body (Content-Length) | DataLen=" + std::to_string(body.size()) +
                                R"( | Data: {"id":2,"jsonrpc":"2.0","method":"x"})"))
      << server.Output();
  // The expected Data lists id before jsonrpc, unlike the bytes sent, so the trace prints the
  // parsed object again rather than the raw input.
  EXPECT_TRUE(server.WaitOutput(R"(HTTP Body (chunked) | DataLen=37 | Data: {"id":3,"jsonrpc":"2.0","method":"x"})"))
      << server.Output();
}

TEST_F(Running, OverlongRequestLineClosesTheConnection) {
  Client ok(server.port);
  // 4096 bytes before the LF, the CR included, is the longest line taken.
  std::string line = "OPTIONS /" + std::string(4095 - 9 - 9, 'a') + " HTTP/1.1";
  ASSERT_EQ(line.size() + 1, 4096u);
  ASSERT_TRUE(ok.Send(line + "\r\n" + Host(server) + "\r\n"));
  std::string r = ok.ReadResponse();
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 200 OK");
  Client c(server.port);
  // 4097 bytes with no line end go past the limit; the server closes the socket without writing
  // anything, which is why got stays empty.
  ASSERT_TRUE(c.Send(std::string(4097, 'A')));
  EXPECT_TRUE(c.WaitClosed());
  EXPECT_EQ(c.got, "");
}

// A PUT is used because an accepted request gets a 405, while a refused Host or Origin gets a 403
// first. The status line therefore shows which check decided.
TEST_F(Running, ForeignHostOrOriginGets403AndOversizedInputIsRefused) {
  const std::string port = std::to_string(server.port);
  struct Case {
    std::string headers;
    std::string status;
    std::string allow_origin;  // the Access-Control-Allow-Origin line expected, "" for none
  } cases[] = {
      {"Host: evil.example:" + port + "\r\n", "HTTP/1.1 403 Forbidden", ""},
      {"Host: 127.0.0.1:1\r\n", "HTTP/1.1 403 Forbidden", ""},
      {Host(server) + "Origin: http://evil.example\r\n", "HTTP/1.1 403 Forbidden", ""},
      {Host(server) + "Origin: http://127.0.0.1:" + port + ".evil.example\r\n", "HTTP/1.1 403 Forbidden", ""},
      {"Host: localhost:" + port + "\r\n", "HTTP/1.1 405 Method Not Allowed", ""},
      {"Host: [::1]:" + port + "\r\nOrigin: http://localhost:" + port + "\r\n", "HTTP/1.1 405 Method Not Allowed",
       "http://localhost:" + port},
      {Host(server) + "Origin: https://tool.example\r\n", "HTTP/1.1 405 Method Not Allowed",
       "https://tool.example"},
      {Host(server) + "Content-Length: 40000000\r\n", "HTTP/1.1 405 Method Not Allowed", ""},
  };
  for (const Case& k : cases) {
    Client c(server.port);
    ASSERT_TRUE(c.Send("PUT /mcp HTTP/1.1\r\n" + k.headers + "\r\n"));
    std::string r = c.ReadResponse();
    EXPECT_EQ(r.substr(0, r.find("\r\n")), k.status) << k.headers;
    std::size_t at = r.find("Access-Control-Allow-Origin: ");
    // "Access-Control-Allow-Origin: " is 29 characters, so the value runs from at + 29 to the end
    // of that line.
    EXPECT_EQ(at == std::string::npos ? "" : r.substr(at + 29, r.find("\r\n", at) - at - 29), k.allow_origin)
        << k.headers;
  }
  {
    Client c(server.port);
    ASSERT_TRUE(c.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + "Content-Length: 40000000\r\n\r\n"));
    std::string r = c.ReadResponse();
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 413 Payload Too Large");
    EXPECT_TRUE(c.WaitClosed());
  }
  {
    Client c(server.port);
    std::string many;
    // 300 distinct header lines exceed what the server accepts, which gives a 400 and a closed
    // connection.
    for (int i = 0; i < 300; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
    ASSERT_TRUE(c.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + many + "\r\n"));
    std::string r = c.ReadResponse();
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 400 Bad Request");
    EXPECT_TRUE(c.WaitClosed());
  }
}


// Started in an empty folder the program writes its defaults and so listens
// on the default port.
TEST(Process, FirstStartWritesTheDefaultsAndSigtermEndsCleanly) {
  // The lock and the free-port check come before the server starts, because this test cannot
  // choose its port.
  e2e::DefaultPortLock lock;
  if (!e2e::PortFree(5555)) GTEST_SKIP() << "port 5555 is taken on this machine";
  // An empty config without a port means no file is written, so the program creates its defaults.
  Server server("", false);
  server.Start();
  ASSERT_TRUE(server.WaitListening(5555)) << server.Output();
  std::string cfg = e2e::ReadFile(server.dir / "mcp_config.json");
  ASSERT_GE(cfg.size(), 2u);
  // 0xFF 0xFE is the UTF-16 little-endian byte order mark, so the loop below joins each pair of
  // bytes low byte first.
  EXPECT_EQ(static_cast<unsigned char>(cfg[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(cfg[1]), 0xFE);
  std::u16string text;
  // The condition i + 1 < size drops a trailing odd byte instead of reading past the end.
  for (std::size_t i = 2; i + 1 < cfg.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(cfg[i]) | (static_cast<unsigned char>(cfg[i + 1]) << 8));
  for (const char16_t* key : {u"\"port\": 5555", u"\"local_only\": true", u"\"log_level\": 2",
                              u"\"session_timeout_sec\": 300", u"\"SerperAPIKey\": \"\"", u"\"UserTools::*\": \"0\"",
                              u"\"CodeSync\": \"0\""})
    EXPECT_NE(text.find(key), std::u16string::npos) << e2e::Narrow(key) << "\n" << e2e::Narrow(text);
  struct stat st {};
  ASSERT_EQ(stat((server.dir / "mcp_config.json").c_str(), &st), 0);
  // The defaults may hold API keys, so the file must be readable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(e2e::fs::is_directory(server.dir / "Memory"));
  EXPECT_TRUE(e2e::fs::is_directory(server.dir / "WorkDir"));
  // Loopback only: one listening socket, on 127.0.0.1.
  EXPECT_EQ(e2e::ListeningAddresses(5555), std::vector<std::string>{"0100007F"});
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(), 0);
  std::string out = server.Output();
  // The program logs the config path with a drive prefix and backslashes, so the expected text is
  // built the same way from the real folder.
  std::string shown = "C:" + (server.dir / "mcp_config.json").string();
  std::replace(shown.begin(), shown.end(), '/', '\\');
  const std::vector<std::string> lines = {"VRK-MCP Server Pre-Init Complete. Starting Core Init...",
                                          "Config File: " + shown,
                                          "Config file not found. Creating default at: " + shown,
                                          "Default config saved successfully.",
                                          "VRK-MCP Server Initialized Successfully.",
                                          "MainThread: Server listening on port 5555",
                                          "Shutting down MCP server...",
                                          "Finalizing all CS resources..."};
  for (const std::string& line : lines)
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(Process, CorruptConfigIsKeptAsBakAndRecreated) {
  e2e::DefaultPortLock lock;
  if (!e2e::PortFree(5555)) GTEST_SKIP() << "port 5555 is taken on this machine";
  Server server("", false);
  // A lone brace cannot be parsed; the test expects it to be kept unchanged as .bak and a fresh
  // UTF-16 file written in its place.
  std::ofstream(server.dir / "mcp_config.json") << "{";
  server.Start();
  EXPECT_TRUE(server.WaitListening(5555)) << server.Output();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(), 0);
  EXPECT_EQ(e2e::ReadFile(server.dir / "mcp_config.json.bak"), "{");
  std::string cfg = e2e::ReadFile(server.dir / "mcp_config.json");
  ASSERT_GE(cfg.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(cfg[0]), 0xFF);
  EXPECT_NE(server.Output().find("CRITICAL: Config file exists but parsing failed (Syntax Error?)."),
            std::string::npos);
}

TEST(Process, TakenPortGivesANonZeroExit) {
  PLT_Socket taken;
  // Holds a listening socket on a free port so that the server, told to use that port, cannot bind
  // it.
  ASSERT_EQ(PLT_SockListen(true, 0, taken), 0);
  Server server("{\"port\":" + std::to_string(PLT_SockLocalPort(taken)) + "}", false);
  server.Start();
  int code = server.WaitExit();
  // The socket is closed only after the program has ended, so the port stays taken for its whole
  // run.
  PLT_SockClose(taken);
  EXPECT_NE(code, 0);
  // A result of -1 would mean a timeout, so this check proves the program ended by itself.
  EXPECT_NE(code, -1);
  std::string out = server.Output();
  EXPECT_NE(out.find("MCP_MainThread: FATAL - TCP OPEN SERVER failed. Error: 57"), std::string::npos) << out;
  EXPECT_NE(out.find("Shutting down MCP server..."), std::string::npos);
}

TEST(Process, BeyondLoopbackNeedsATokenAndRequestsCarryIt) {
  {
    Server server(R"({"local_only": false})");
    server.Start();
    // Without a token, a config that is not loopback-only makes the program exit at startup and
    // name the missing setting.
    EXPECT_NE(server.WaitExit(), 0);
    EXPECT_NE(server.Output().find("auth_token"), std::string::npos);
  }
  Server server(R"({"local_only": false, "auth_token": "s3cret-token"})");
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  for (const char* auth : {"", "Authorization: Bearer wrong\r\n"}) {
    Client c(server.port);
    // These requests carry no Host header; only the Bearer check decides, and each failure gets a
    // 401.
    ASSERT_TRUE(c.Send(std::string("PUT /mcp HTTP/1.1\r\n") + auth + "\r\n"));
    std::string r = c.ReadResponse();
    EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 401 Unauthorized") << auth;
    // The challenge names the scheme the token goes in.
    EXPECT_NE(r.find("\r\nWWW-Authenticate: Bearer\r\n"), std::string::npos) << r;
  }
  Client c(server.port);
  ASSERT_TRUE(c.Send("PUT /mcp HTTP/1.1\r\nAuthorization: Bearer s3cret-token\r\n\r\n"));
  std::string r = c.ReadResponse();
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 405 Method Not Allowed");
  EXPECT_EQ(r.find("WWW-Authenticate"), std::string::npos) << r;
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(), 0);
  // The token may be sent in requests but must never be written to the log.
  EXPECT_EQ(server.Output().find("s3cret-token"), std::string::npos);
}

TEST(Process, SigintEndsCleanlyToo) {
  Server server;
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  server.Signal(SIGINT);
  EXPECT_EQ(server.WaitExit(), 0);
  EXPECT_NE(server.Output().find("Shutting down MCP server..."), std::string::npos);
}

// Client threads still waiting on their connections when the server stops:
// the connections are closed and the process ends cleanly.
TEST(Process, ShutdownClosesConnectionsStillWaitingForTheirRequest) {
  Server server;
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  Client waiting(server.port);
  // The head lacks its closing blank line, so the server is still waiting for the rest of the
  // request; the idle client sends nothing at all.
  ASSERT_TRUE(waiting.Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) + "\r\n"));
  Client idle(server.port);
  // Gives the server time to accept both connections before the signal arrives.
  PLT_SleepMs(300);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(), 0);
  EXPECT_TRUE(waiting.WaitClosed(1000));
  EXPECT_TRUE(idle.WaitClosed(1000));
  // With a sanitized build, an error during shutdown would show up in the output even if the exit
  // code is 0.
  EXPECT_EQ(server.Output().find("ERROR: AddressSanitizer"), std::string::npos) << server.Output();
}

// Standard output that nobody reads fills its pipe after a few hundred log
// lines; the server keeps answering and still shuts down.
TEST(Process, AnUnreadStandardOutputNeverStopsTheServer) {
  Server server(R"({"log_level":3})");
  // Standard output goes to a pipe that is never read, and standard error still reaches out.txt.
  server.Start(/*stuck_output=*/true);
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string post = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // 400 requests at log level 3 write far more lines than the pipe can hold, so any blocking write
  // would stall the answers.
  for (int i = 0; i < 400; ++i) {
    Client c(server.port);
    ASSERT_TRUE(c.Send(post)) << i;
    std::string r = c.ReadResponse();
    ASSERT_EQ(r.substr(0, r.find("\r\n")), "HTTP/1.1 200 OK") << i;
  }
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitExit(), 0);
}
