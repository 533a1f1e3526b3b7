// What the running program keeps resident after large calls. Each of these
// calls once left hundreds of megabytes for the life of the process (a body
// of millions of values its node slots, an answer of a million items its
// buffers and the heap it grew); at most MCP_kMaxRetainedBytes beyond the
// idle figure and the values the program holds may stay: once the call's
// connection has closed when the call grew the program, else once the calls
// pause (a deleted value).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "server/core/resident.h"
#include "tests/e2e/rpc_post.h"

namespace {

namespace fs = std::filesystem;
using e2e::Server;

long VmRssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The answer to one tools/call, read to the connection's close: the program
// settles its memory before it closes.
std::string CallToTheClose(const Server& server, const std::string& name, const std::string& args) {
  const std::string body = e2e::Call("1", name, args);
  e2e::Client c(server.port);
  EXPECT_TRUE(c.Send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port) +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body));
  c.ReadUntil("\x01\x02", 300000);
  EXPECT_TRUE(c.closed);
  return c.got;
}

}  // namespace

TEST(ResidentMemory, LargeCallsLeaveAtMostTheStatedBound) {
  Server server{R"({"featureFlags":{"DataTools::*":"1","MemoryTools::*":"1"}})"};
  server.Start();
  ASSERT_TRUE(server.WaitListening()) << server.Output();
  CallToTheClose(server, "DataTools::Split", R"({"text":"a,b","delimiter":","})");
  const long idle = VmRssKiB(server.pid);
  ASSERT_GT(idle, 0);
  const long bound = idle + static_cast<long>(MCP_kMaxRetainedBytes >> 10);

  std::string values = "[0";
  for (int i = 1; i < 4000000; ++i) values += ",0";
  values += "]";
  std::string items = "a";
  for (int i = 1; i < 1000000; ++i) items += ",a";
  std::string lines;
  for (int i = 0; i < 1000000; ++i) lines += "line\n";
  std::ofstream(server.dir / "lines.txt", std::ios::binary) << lines;
  std::ofstream(server.dir / "value.txt", std::ios::binary) << std::string(32u << 20, 'v');
  const std::string dir = server.dir.string();
  struct Case {
    const char* what;
    const char* tool;
    std::string args;
    const char* answer;  // a piece of the expected answer
    long held_kib;       // what the program rightly holds afterwards
    bool at_close;       // the call grew the program: settled before the close
  } cases[] = {
      {"a body of 4,000,000 values", "DataTools::Split", R"({"text":"a","delimiter":",","x":)" + values + "}",
       R"([\"a\"])", 0, true},
      {"a split into 1,000,000 items", "DataTools::Split", R"({"text":")" + items + R"(","delimiter":","})",
       R"(\"a\",\"a\"])", 0, true},
      {"1,000,000 lines of a file", "DataTools::GetLines",
       R"({"file_path":")" + dir + R"(/lines.txt","start_line":1,"line_count":1000000})", R"(\"total_lines\":1000001)", 0, true},
      {"a value of 32 Mi characters stored", "MemoryTools::FromFile",
       R"({"source_path":")" + dir + R"(/value.txt","destination_memory_key":"v"})", "Successfully stored", 64 << 10, true},
      {"that value recalled", "MemoryTools::Recall", R"({"key":"v"})", "vvvv", 64 << 10, true},
      {"that value deleted", "MemoryTools::Delete", R"({"key":"v"})", "1 item(s) removed", 0, false},
  };
  for (const Case& c : cases) {
    const std::string answer = CallToTheClose(server, c.tool, c.args);
    EXPECT_NE(answer.find(c.answer), std::string::npos) << c.what << ": " << answer.substr(0, 300);
    long now = VmRssKiB(server.pid);
    // Waiting is for the bound only, never a measure of time: the trim comes
    // once no call has ended for a quarter of a second.
    for (std::uint64_t end = PLT_TickMs() + e2e::kWaitCapMs; !c.at_close && now > bound + c.held_kib && PLT_TickMs() < end;
         now = VmRssKiB(server.pid))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(now, bound + c.held_kib) << c.what << ": idle " << idle << " KiB";
  }
  // The program answers on.
  EXPECT_NE(CallToTheClose(server, "DataTools::Split", R"({"text":"a,b","delimiter":","})").find(R"([\"a\",\"b\"])"),
            std::string::npos);
}
