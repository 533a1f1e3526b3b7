// Load driver for the server under sustained and abusive load, each against
// a fresh copy of the program on a free port:
//  1. soak: N tools/list requests (a new connection each) from 64 client
//     threads; errors, requests per second, RSS after a warm-up and at the end;
//  2. hold: 2,000 idle and 2,000 slow (one header byte a second) connections
//     held while a normal client is answered, then released; latency of the
//     normal client, and threads and descriptors before, while and after;
//  3. unauthenticated: N requests without the bearer token to a server that
//     listens beyond loopback (reached on 127.0.0.1); all must be 401, RSS
//     after a warm-up and at the end.
// Usage: bench_abuse [requests, default 1000000] [part: soak|hold|unauth|all]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/server_process.h"

using namespace e2e;

namespace {

long RssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int Descriptors(pid_t pid) {
  int n = 0;
  for (auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// One request on a new connection; the status line's code, 0 on failure.
int Request(std::uint16_t port, const std::string& wire) {
  Client c(port);
  if (!c.Ok() || !c.Send(wire)) return 0;
  std::string r = c.ReadResponse(10000);
  if (r.size() < 12 || r.compare(0, 9, "HTTP/1.1 ") != 0) return 0;
  return std::atoi(r.c_str() + 9);
}

std::string Post(std::uint16_t port, const std::string& body, const std::string& extra = "") {
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra +
         "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Run {
  long ok = 0, errors = 0;
  double seconds = 0;
};

// `total` requests from `threads` client threads; `want` is the status each
// must get.
Run Drive(std::uint16_t port, const std::string& wire, long total, int threads, int want) {
  std::atomic<long> next{0}, ok{0}, errors{0};
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      while (next.fetch_add(1) < total) {
        if (Request(port, wire) == want)
          ++ok;
        else
          ++errors;
      }
    });
  }
  for (auto& t : pool) t.join();
  Run r;
  r.ok = ok;
  r.errors = errors;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

void Rss(const char* what, long before, long after) {
  std::printf("  %s RSS after warm-up %ld KiB, at the end %ld KiB (%+.1f%%)\n", what, before, after,
              100.0 * static_cast<double>(after - before) / static_cast<double>(before));
}

void Soak(long total) {
  Server server(R"({"log_level": 1})");
  server.Start();
  if (!server.WaitListening()) return;
  const std::string wire = Post(server.port, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  Drive(server.port, wire, 20000, 64, 200);  // warm-up: caches filled, pools grown
  const long before = RssKiB(server.pid);
  Run r = Drive(server.port, wire, total, 64, 200);
  const long after = RssKiB(server.pid);
  std::printf("soak: %ld tools/list at 64 connections: %ld ok, %ld errors, %.1f s, %.0f requests/s\n", total, r.ok,
              r.errors, r.seconds, static_cast<double>(r.ok + r.errors) / r.seconds);
  Rss("soak", before, after);
}

void Hold() {
  Server server(R"({"log_level": 1})");
  server.Start();
  if (!server.WaitListening()) return;
  const std::string ping = Post(server.port, R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Request(server.port, ping);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int threads0 = ThreadCount(server.pid), fds0 = Descriptors(server.pid);
  std::vector<std::unique_ptr<Client>> idle, slow;
  for (int i = 0; i < 2000; ++i) idle.push_back(std::make_unique<Client>(server.port));
  for (int i = 0; i < 2000; ++i) {
    slow.push_back(std::make_unique<Client>(server.port));
    slow.back()->Send("POST /mcp HTTP/1.1\r\nX-Slow: ");
  }
  std::atomic<bool> stop{false};
  std::thread drip([&] {
    // One more header byte per slow connection every second.
    while (!stop) {
      for (auto& c : slow) c->Send("a");
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const int threads1 = ThreadCount(server.pid), fds1 = Descriptors(server.pid);
  std::vector<double> ms;
  int answered = 0;
  for (int i = 0; i < 200; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    answered += Request(server.port, ping) == 200;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  stop = true;
  drip.join();
  idle.clear();
  slow.clear();
  bool back = false;
  for (int i = 0; i < 100 && !back; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    back = ThreadCount(server.pid) <= threads0 && Descriptors(server.pid) <= fds0;
  }
  std::printf("hold: 2000 idle + 2000 slow connections: server threads %d -> %d, descriptors %d -> %d\n", threads0,
              threads1, fds0, fds1);
  std::printf("  normal client: %d/200 answered, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", answered, ms[100],
              ms[197], ms.back());
  std::printf("  released: threads %d, descriptors %d (%s)\n", ThreadCount(server.pid), Descriptors(server.pid),
              back ? "back to the start" : "NOT back to the start");
}

void Unauthenticated(long total) {
  Server server(R"({"log_level": 1, "local_only": false, "auth_token": "bench-token"})");
  server.Start();
  if (!server.WaitListening()) return;
  const std::string wire = Post(server.port, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  // Long enough for the allocator's per-thread arenas to reach their size.
  Drive(server.port, wire, std::max(20000L, total / 5), 64, 401);
  const long before = RssKiB(server.pid);
  Run r = Drive(server.port, wire, total, 64, 401);
  const long after = RssKiB(server.pid);
  std::printf("unauthenticated: %ld requests beyond loopback without the token: %ld answered 401, %ld other, %.1f s\n",
              total, r.ok, r.errors, r.seconds);
  Rss("unauthenticated", before, after);
}

}  // namespace

int main(int argc, char** argv) {
  const long total = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string part = argc > 2 ? argv[2] : "all";
  std::printf("machine: %u cores, load average at start: %s", std::thread::hardware_concurrency(),
              ReadFile("/proc/loadavg").c_str());
  if (part == "soak" || part == "all") Soak(total);
  if (part == "hold" || part == "all") Hold();
  if (part == "unauth" || part == "all") Unauthenticated(total);
  return 0;
}
