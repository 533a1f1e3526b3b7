// Peak resident memory (VmHWM) of a fresh server that answers one 30 MiB
// tools/call body, and of one that gets 32 such bodies at once (the bytes of
// bodies in flight are bounded, so most of those are refused with 503).
// The body carries one long string argument, mostly ASCII with escapes and
// some non-ASCII text, for a tool that does not exist: what is measured is
// reading, parsing and answering the request.
// Usage: bench_bodies [MiB per body, default 30] [bodies at once, default 32]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/server_process.h"

using namespace e2e;

namespace {

long StatusKiB(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return -1;
}

std::string Body(std::size_t mib) {
  std::string text;
  text.reserve(mib << 20);
  static const char kChunk[] = "plain words and a tab\\t, a quote \\\" and caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC ";
  while (text.size() + sizeof kChunk < (mib << 20) - 200) text += kChunk;
  return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"no_such_tool","arguments":{"text":")" +
         text + "\"}}}";
}

std::string Post(std::uint16_t port, const std::string& body) {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void Measure(const std::string& body, int at_once) {
  Server server(R"({"log_level": 1})");
  server.Start();
  if (!server.WaitListening()) return;
  const long start = StatusKiB(server.pid, "VmHWM:");
  const std::string wire = Post(server.port, body);
  std::map<int, int> statuses;
  std::atomic<int> lock{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < at_once; ++i) {
    clients.emplace_back([&] {
      Client c(server.port);
      int status = 0;
      if (c.Ok() && c.Send(wire)) {
        std::string r = c.ReadResponse(120000);
        if (r.size() > 12) status = std::atoi(r.c_str() + 9);
      }
      while (lock.exchange(1)) std::this_thread::yield();
      ++statuses[status];
      lock = 0;
    });
  }
  for (auto& t : clients) t.join();
  const long peak = StatusKiB(server.pid, "VmHWM:");
  std::printf("%2d body(ies) of %zu bytes at once: peak RSS %ld KiB (%.1f MB), at start %ld KiB; statuses:", at_once,
              body.size(), peak, static_cast<double>(peak) * 1024 / 1e6, start);
  for (auto [s, n] : statuses) std::printf(" %d x%d", s, n);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 30;
  const int at_once = argc > 2 ? std::atoi(argv[2]) : 32;
  const std::string body = Body(mib);
  Measure(body, 1);
  Measure(body, at_once);
  return 0;
}
