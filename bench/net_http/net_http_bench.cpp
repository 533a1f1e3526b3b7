// The socket library's HTTP side beside its peers, in one run on loopback:
//  (a) fetching: NW_HttpGet beside libcurl's easy interface (a fresh handle
//      and connection per request, body to memory), both from nginx;
//  (b) serving: a small NW_Accept / NW_LineInput / NW_ServeFile loop (one
//      thread per connection: the thread that accepts a connection serves
//      it, the next connection is accepted by a thread it started; kept
//      alive when the client asks) beside nginx
//      (sendfile), fetched by wrk at 1 and 8 connections and by libcurl.
// Files: 16 KiB (20,000 fetches) and 128 MiB (20 fetches). The two sides
// take turns, and the one that goes first changes every round. Prints
// requests/s, MB/s, the ratio ours / peer and the load average.
//   net_http_bench_driver serve PORT ROOT
//   net_http_bench_driver measure NGINX_BASE OURS_BASE [rounds, default 1]
// VRK_NET_HTTP_BENCH_FEW=1 makes every count small (a quick check);
// VRK_NET_HTTP_BENCH_SECONDS sets each wrk run's length (default 5).
// Every side starts once the loopback's closed connections in TIME_WAIT have
// drained below 4,000 (waiting at most 65 s): 20,000 new connections a side
// would otherwise run the machine out of local ports on a quiet machine.
#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "bench/bench_load.h"
#include "foundation/log.h"
#include "json/encoding.h"
#include "net/net_protocols.h"
#include "platform/thread.h"
#include "platform/vdrive.h"

namespace {

// ---- serve ----

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

void Connection(NW_Socket s) {
  std::string line;
  while (NW_LineInput(s, line, 30) == 1) {
    // "GET /name HTTP/1.1": the name is taken from under the served root.
    const std::size_t a = line.find(' '), b = line.rfind(' ');
    if (a == std::string::npos || b <= a + 1 || line[a + 1] != '/') break;
    const std::u16string path = INT_Utf8ToWstr(line.substr(a + 2, b - a - 2));
    bool keep = line.compare(b + 1, std::string::npos, "HTTP/1.1") == 0;
    while (NW_LineInput(s, line, 30) == 1 && !line.empty())
      if (starts_with_no_case(line, "connection:") && line.find("close") != std::string::npos) keep = false;
    if (!NW_ServeFile(s, path, "application/octet-stream", 30, keep ? 1 : 0, 1048576) || !keep) break;
  }
  NW_CloseSocket(s);
}

// A connection's thread needs little stack: a small one is quicker to
// start and to give back than the default 8 MiB.
constexpr std::size_t kConnectionStack = 256 * 1024;

// One thread per connection: the thread that accepts a connection serves
// it, and starts the thread that accepts the next one first, so a new
// connection is served without waiting for a thread to start.
void AcceptAndServe(NW_Socket listener) {
  for (;;) {
    std::string ip;
    std::int32_t peer_port = 0;
    const NW_Socket s = NW_Accept(listener, ip, peer_port, 3600);
    if (s == NW_kInvalidSocket) continue;
    const bool next = PLT_ThreadStartDetached([listener] { AcceptAndServe(listener); }, kConnectionStack);
    Connection(s);
    if (next) return;  // else this thread accepts the next one itself
  }
}

int Serve(int port, const char* root) {
  MCP_StoreLogLevel(1);
  NW_Initialize();
  if (!NW_SetServedRoot(PLT_PathFromNative(root))) return 1;
  const NW_Socket listener = NW_Listen("127.0.0.1", port, 1024);
  if (listener == NW_kInvalidSocket) return 1;
  AcceptAndServe(listener);
  // The process lives on with the threads that accept and serve.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// ---- measure ----

struct Case {
  const char* name;
  const char* file;
  int requests;
  std::size_t size;
};

using Fetch = std::function<bool(const std::string&, std::string&)>;

// Connections in TIME_WAIT (state 06) on this machine, IPv4 and IPv6.
int TimeWaitCount() {
  int count = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t colon = line.find(':', line.find(':') + 1);  // local address's port
      colon = line.find(':', colon + 1);                        // remote address's port
      if (colon != std::string::npos && line.compare(colon + 6, 2, "06") == 0) ++count;
    }
  }
  return count;
}

void WaitForLocalPorts() {
  for (int waited = 0; waited < 65 && TimeWaitCount() > 4000; ++waited)
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Requests/s of one client fetching the case's requests one after another.
double Measure(const Case& c, const std::string& url, const Fetch& fetch) {
  WaitForLocalPorts();
  std::string body;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < c.requests; ++i) {
    if (!fetch(url, body) || body.size() != c.size) {
      std::fprintf(stderr, "%s from %s: a request failed\n", c.name, url.c_str());
      std::exit(1);
    }
  }
  return c.requests / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Ours(const std::string& url, std::string& body) {
  std::string head;
  return NW_HttpGet(url, head, body, 60) == 200;
}

size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

bool Curl(const std::string& url, std::string& body) {
  body.clear();
  CURL* e = curl_easy_init();
  if (!e) return false;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(e);
  return rc == CURLE_OK && status == 200;
}

// wrk's requests/s at `connections` connections (threads: at most 4).
double Wrk(const std::string& url, int connections, int seconds) {
  WaitForLocalPorts();
  const std::string command = "wrk -t" + std::to_string(connections < 4 ? connections : 4) + " -c" +
                              std::to_string(connections) + " -d" + std::to_string(seconds) + "s --timeout 120s " + url;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return 0;
  char line[512];
  double rps = 0;
  bool errors = false;
  while (std::fgets(line, sizeof line, out)) {
    if (std::sscanf(line, "Requests/sec: %lf", &rps) == 1) continue;
    if (std::string_view(line).find("Non-2xx") != std::string_view::npos ||
        std::string_view(line).find("Socket errors") != std::string_view::npos)
      errors = true;
  }
  pclose(out);
  if (errors) std::fprintf(stderr, "wrk against %s reported errors\n", url.c_str());
  return rps;
}

void Row(const char* what, const Case& c, int round, double ours, double peer) {
  const double mb = static_cast<double>(c.size) / 1e6;
  std::printf("%-26s %-8s %5d %10.0f %10.0f %9.1f %9.1f %6.2f %6s\n", what, c.name, round, ours, peer, ours * mb,
              peer * mb, peer > 0 ? ours / peer : 0.0, BenchLoadAverage().c_str());
  std::fflush(stdout);
}

// Both sides of one comparison, the first to go changing every round.
void Compare(const char* what, const Case& c, int round, const std::function<double()>& ours,
             const std::function<double()>& peer) {
  double o = 0, p = 0;
  if (round % 2) {
    o = ours();
    p = peer();
  } else {
    p = peer();
    o = ours();
  }
  Row(what, c, round, o, p);
}

int MeasureAll(const std::string& nginx, const std::string& served, int rounds) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  MCP_StoreLogLevel(1);
  NW_Initialize();
  const bool few = std::getenv("VRK_NET_HTTP_BENCH_FEW") != nullptr;
  const char* secs = std::getenv("VRK_NET_HTTP_BENCH_SECONDS");
  const int seconds = secs ? std::atoi(secs) : few ? 1 : 5;
  const Case cases[] = {{"16 KiB", "/16k", few ? 200 : 20000, 16384}, {"128 MiB", "/128m", few ? 2 : 20, 134217728}};
  std::printf("%-26s %-8s %5s %10s %10s %9s %9s %6s %6s\n", "comparison", "file", "round", "ours rps", "peer rps",
              "ours MB/s", "peer MB/s", "ratio", "load");
  for (int round = 1; round <= rounds; ++round) {
    for (const Case& c : cases) {
      const std::string from_nginx = nginx + c.file, from_ours = served + c.file;
      Compare("fetch: NW_HttpGet/libcurl", c, round, [&] { return Measure(c, from_nginx, Ours); },
              [&] { return Measure(c, from_nginx, Curl); });
      Compare("serve: libcurl, ours/nginx", c, round, [&] { return Measure(c, from_ours, Curl); },
              [&] { return Measure(c, from_nginx, Curl); });
      for (int connections : {1, 8}) {
        const std::string what = "serve: wrk -c" + std::to_string(connections) + ", ours/nginx";
        Compare(what.c_str(), c, round, [&] { return Wrk(from_ours, connections, seconds); },
                [&] { return Wrk(from_nginx, connections, seconds); });
      }
    }
  }
  curl_global_cleanup();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 4) return Serve(std::atoi(argv[2]), argv[3]);
  if (mode == "measure" && argc >= 4) return MeasureAll(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 1);
  std::fprintf(stderr, "usage: %s serve PORT ROOT | measure NGINX_BASE OURS_BASE [rounds]\n", argv[0]);
  return 2;
}
