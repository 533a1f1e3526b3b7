// The running program under abusive clients: request framing that could be
// read two ways, more connections than it serves, streams whose clients
// vanish, descriptors running out, and what a browser page needs to read
// an answer.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/http/client.h"
#include "tests/e2e/server_process.h"

using namespace e2e;
using namespace std::string_view_literals;

namespace {

std::string Host(const Server& s) { return "Host: 127.0.0.1:" + std::to_string(s.port) + "\r\n"; }

std::string StatusLine(const std::string& r) { return r.substr(0, r.find("\r\n")); }

// Waits until the condition holds, at most ms.
template <class Fn>
bool Eventually(Fn fn, int ms = kWaitCapMs) {
  for (std::uint64_t end = PLT_TickMs() + ms; PLT_TickMs() < end;) {
    if (fn()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fn();
}

struct Abuse : ::testing::Test {
  Server server{R"({"allowed_origins": ["https://tool.example"]})"};
  void SetUp() override {
    server.Start();
    ASSERT_TRUE(server.WaitListening()) << server.Output();
  }
};

}  // namespace

TEST_F(Abuse, AmbiguousFramingIsRefusedWith400AndClosed) {
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string n = std::to_string(call.size());
  struct Case {
    std::string request;
  } cases[] = {
      {"POST /mcp HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},
      {"POST /mcp HTTP/1.1\r\nContent-Length: abc\r\n\r\n"},
      {"POST /mcp HTTP/1.1\r\nContent-Length: 5.8e1\r\n\r\n" + call},
      {"POST /mcp HTTP/1.1\r\nContent-Length: 58abc\r\n\r\n" + call},
      {"POST /mcp HTTP/1.1\r\nContent-Length: " + n + "\r\nContent-Length: 3\r\n\r\n" + call},
      {"POST /mcp HTTP/1.1\r\nContent-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"POST /mcp HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n" + call},
      {"POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + call + "\r\n0\r\n\r\n"},
      {"POST /mcp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}XX0\r\n\r\n"},
      {"POST /mcp HTTP/1.1\r\nno colon here\r\nContent-Length: " + n + "\r\n\r\n" + call},
      {std::string("POST /mcp HTTP/1.1\r\nX-A: \0\r\n\r\n"sv)},
      {"POST /mcp HTTP/2.0\r\nContent-Length: " + n + "\r\n\r\n" + call},
  };
  for (const Case& k : cases) {
    Client c(server.port);
    std::string request = k.request;
    request.insert(request.find("\r\n") + 2, Host(server));
    ASSERT_TRUE(c.Send(request));
    EXPECT_EQ(StatusLine(c.ReadResponse()), "HTTP/1.1 400 Bad Request") << k.request;
    EXPECT_TRUE(c.WaitClosed()) << k.request;
  }
}

TEST_F(Abuse, BodyOfAnUnservedMethodIsNeverTakenForTheNextRequest) {
  Client c(server.port);
  const std::string smuggled = "OPTIONS /mcp HTTP/1.1\r\n" + Host(server) + "\r\n";
  ASSERT_TRUE(c.Send("OPTIONS /mcp HTTP/1.1\r\n" + Host(server) + "Content-Length: " +
                     std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled));
  EXPECT_EQ(StatusLine(c.ReadResponse()), "HTTP/1.1 200 OK");
  EXPECT_TRUE(c.WaitClosed());
  EXPECT_EQ(c.got, "");  // no second answer
}

TEST_F(Abuse, EveryAnswerToAnAllowedOriginNamesIt) {
  const std::string origin = "Origin: https://tool.example\r\n";
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  Client post(server.port);
  ASSERT_TRUE(post.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + origin + "Content-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body));
  std::string r = post.ReadResponse();
  EXPECT_EQ(StatusLine(r), "HTTP/1.1 200 OK");
  EXPECT_NE(r.find("\r\nAccess-Control-Allow-Origin: https://tool.example\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nVary: Origin\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find(R"({"id":1,"jsonrpc":"2.0","result":{}})"), std::string::npos) << r;
  Client stream(server.port);
  ASSERT_TRUE(stream.Send("GET /mcp HTTP/1.1\r\n" + Host(server) + origin + "\r\n"));
  r = stream.ReadUntil("\r\n\r\n");
  EXPECT_NE(r.find("\r\nAccess-Control-Allow-Origin: https://tool.example\r\nVary: Origin\r\n"), std::string::npos)
      << r;
  // Without an Origin nothing is named.
  Client plain(server.port);
  ASSERT_TRUE(plain.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + "Content-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body));
  r = plain.ReadResponse();
  EXPECT_EQ(r.find("Access-Control-Allow-Origin"), std::string::npos) << r;
}

TEST(AbuseBeyondLoopback, PreflightAllowsTheAuthorizationHeader) {
  Server server(R"({"local_only": false, "auth_token": "tok", "allowed_origins": ["https://tool.example"]})");
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  Client c(server.port);
  ASSERT_TRUE(c.Send("OPTIONS /mcp HTTP/1.1\r\nOrigin: https://tool.example\r\n\r\n"));
  std::string r = c.ReadResponse();
  EXPECT_NE(r.find("\r\nAccess-Control-Allow-Headers: Content-Type, mcp-protocol-version, Authorization\r\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("\r\nAccess-Control-Allow-Origin: https://tool.example\r\n"), std::string::npos) << r;
}

// Beyond the cap a connection gets 503 at once; served ones are unharmed and
// a freed slot serves again.
TEST(AbuseCap, ConnectionsBeyondTheCapAreAnswered503) {
  // Both sides need a descriptor per connection, and some to spare.
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_max < static_cast<rlim_t>(INT_kMaxClientConnections + 256))
    GTEST_SKIP() << "the descriptor limit is below the connection cap";
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  Server server;
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  // A connection is surely served once a request on it has been answered: an
  // OPTIONS without a body keeps the connection, and its thread, for the
  // next request. Starting thousands of sanitized threads on a loaded
  // machine takes a while; the wait ends once every connection has its
  // answer.
  const std::string options = "OPTIONS /mcp HTTP/1.1\r\n" + Host(server) + "\r\n";
  std::vector<std::unique_ptr<Client>> served;
  for (int i = 0; i < INT_kMaxClientConnections; ++i) {
    served.push_back(std::make_unique<Client>(server.port));
    ASSERT_TRUE(served.back()->Ok());
    ASSERT_TRUE(served.back()->Send(options));
  }
  for (std::size_t i = 0; i < served.size(); ++i)
    ASSERT_EQ(StatusLine(served[i]->ReadResponse()), "HTTP/1.1 200 OK") << "connection " << i;
  Client extra(server.port);
  EXPECT_EQ(StatusLine(extra.ReadResponse()), "HTTP/1.1 503 Service Unavailable");
  EXPECT_TRUE(extra.WaitClosed());
  ASSERT_TRUE(served.front()->Send(options));
  EXPECT_EQ(StatusLine(served.front()->ReadResponse()), "HTTP/1.1 200 OK");
  served.clear();
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  ASSERT_TRUE(Eventually([&] {
    Client c(server.port);
    c.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body);
    return StatusLine(c.ReadResponse()) == "HTTP/1.1 200 OK";
  })) << "a freed connection serves again";
}

// Streams whose clients hang up free their threads at once (they go idle and
// end after the idle time), not at the session time-out.
TEST_F(Abuse, EventStreamsEndWhenTheirClientsHangUp) {
  // Counted once the start-up's own threads have settled.
  ASSERT_TRUE(server.WaitOutput("Server listening on port")) << server.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int before = ThreadCount(server.pid);
  {
    std::vector<std::unique_ptr<Client>> streams;
    for (int i = 0; i < 50; ++i) {
      streams.push_back(std::make_unique<Client>(server.port));
      ASSERT_TRUE(streams.back()->Send("GET /mcp HTTP/1.1\r\n" + Host(server) + "\r\n"));
    }
    for (auto& s : streams) EXPECT_NE(s->ReadUntil("tools/listChanged").find("tools/listChanged"), std::string::npos);
    EXPECT_GE(ThreadCount(server.pid), before + 49);
  }
  EXPECT_TRUE(Eventually([&] { return ThreadCount(server.pid) <= before; }))
      << ThreadCount(server.pid);
}

// A shut-down in the middle of steady traffic ends every client thread before
// the tables they use go: a clean exit, nothing for the sanitizers to report.
TEST(AbuseShutdown, UnderLoadLeavesNoThreadBehind) {
  Server server;
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
  const std::string wire = "POST /mcp HTTP/1.1\r\n" + Host(server) + "Content-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body;
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> load;
  for (int i = 0; i < 16; ++i)
    load.emplace_back([&] {
      while (!stop) {
        Client c(server.port);
        if (!c.Ok()) continue;
        c.Send(wire);
        if (StatusLine(c.ReadResponse(2000)) == "HTTP/1.1 200 OK") ++answered;
      }
    });
  ASSERT_TRUE(Eventually([&] { return answered > 200; })) << server.Output();
  server.Signal(SIGTERM);
  const int code = server.WaitExit();
  stop = true;
  for (auto& t : load) t.join();
  EXPECT_EQ(code, 0) << server.Output();
  const std::string out = server.Output();
  EXPECT_NE(out.find("Finalizing all CS resources..."), std::string::npos) << out;
  for (const char* bad : {"still inside a request", "AddressSanitizer", "runtime error"})
    EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\n" << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
}

// Out of descriptors, the accept loop backs off instead of spinning.
TEST(AbuseDescriptors, RunningOutOfDescriptorsDoesNotSpin) {
  Server server;
  server.nofile_limit = 64;
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  // The log's writer thread is running before the descriptors run out.
  ASSERT_TRUE(server.WaitOutput("Server listening on port")) << server.Output();
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<Client>(server.port));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long start = CpuTicks(server.pid);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long used = CpuTicks(server.pid) - start;  // ticks of 10 ms
  EXPECT_LT(used, 50) << "the server used " << used * 10 << " ms of CPU in one second";
  EXPECT_TRUE(server.WaitOutput("no file descriptor left")) << server.Output();
  idle.clear();
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  EXPECT_TRUE(Eventually([&] {
    Client c(server.port);
    c.Send("POST /mcp HTTP/1.1\r\n" + Host(server) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body);
    return StatusLine(c.ReadResponse()) == "HTTP/1.1 200 OK";
  }));
}
