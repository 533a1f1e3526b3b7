// The HTTP client against libcurl used directly, side by side in one run:
// HTP_HTTPRequest, and a fresh curl easy handle per request with the same
// options (HTTP/1.1, no connection kept, no proxy, the same agent and
// removed headers, certificates checked against the same file), both
// fetching from one loopback nginx (run_peer.sh). Cases: http 1 KiB x
// 20,000, 8 MiB x 300, https 1 KiB x 5,000, each with 1 and 8 threads
// sharing the requests; the two clients take turns every tenth of the
// requests. Prints requests/s per client, the ratio and the load average at
// the end of the case.
//   http_bench_driver HTTP_BASE HTTPS_BASE CA_FILE [rounds, default 3]
// VRK_HTTP_BENCH_ONLY=ours|curl runs one client alone and
// VRK_HTTP_BENCH_CASE=<part of a case name> the matching cases and
// VRK_HTTP_BENCH_THREADS=1|8 the one thread count (profiling).
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_load.h"
#include "foundation/http_state.h"
#include "platform/codepage.h"
#include "platform/winhttp.h"
#include "web/http/http_request.h"

namespace {

struct Case {
  std::string name;
  std::string url;
  int requests;
  std::size_t size;
};

// Runs `count` requests of the case with `fetch` on the threads and answers
// the seconds they took; a wrong answer stops the run.
double Run(const Case& c, int threads, int count, const std::function<bool(const std::string&, std::string&)>& fetch) {
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::string body;
      while (next.fetch_add(1) < count) {
        if (!fetch(c.url, body) || body.size() != c.size) failed = true;
      }
    });
  }
  for (std::thread& t : pool) t.join();
  if (failed) {
    std::fprintf(stderr, "%s: a request failed\n", c.name.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Ours(const std::string& url, std::string& body) {
  return HTP_HTTPRequest("GET", url, {}, 0, -1, nullptr, body) == 200;
}

std::string g_ca_file;
std::string g_agent;

size_t Append(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

bool Curl(const std::string& url, std::string& body) {
  body.clear();
  CURL* e = curl_easy_init();
  if (!e) return false;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");
  headers = curl_slist_append(headers, "Content-Type:");
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, g_agent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_CAINFO, g_ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(e);
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(e);
  curl_slist_free_all(headers);
  return rc == CURLE_OK && status == 200;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s HTTP_BASE HTTPS_BASE CA_FILE [rounds]\n", argv[0]);
    return 2;
  }
  const std::string http = argv[1], https = argv[2];
  g_ca_file = argv[3];
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  PLT_HttpSetCaFile(g_ca_file);
  g_agent = PLT_Utf16ToAnsi(HTP_UserAgent(0));
  const std::vector<Case> cases = {
      {"http 1 KiB", http + "/1k", 20000, 1024},
      {"http 8 MiB", http + "/8m", 300, 8388608},
      {"https 1 KiB", https + "/1k", 5000, 1024},
  };
  std::printf("%-12s %7s %5s %12s %12s %6s %6s\n", "case", "threads", "round", "ours rps", "libcurl rps", "ratio",
              "load");
  for (int round = 1; round <= rounds; ++round) {
    for (const Case& c : cases) {
      const char* pick = std::getenv("VRK_HTTP_BENCH_CASE");
      if (pick && c.name.find(pick) == std::string::npos) continue;
      for (int threads : {1, 8}) {
        const char* only_threads = std::getenv("VRK_HTTP_BENCH_THREADS");
        if (only_threads && std::atoi(only_threads) != threads) continue;
        // The requests go in ten slices, the clients taking turns slice by
        // slice (the first one changing every round), so that a change in
        // the machine's load falls on both alike.
        constexpr int kSlices = 10;
        const int slice = c.requests / kSlices;
        double ours_s = 0, curl_s = 0;
        const char* only = std::getenv("VRK_HTTP_BENCH_ONLY");
        for (int i = 0; i < kSlices; ++i) {
          const bool ours_first = (i + round) % 2 == 1;
          for (int turn = 0; turn < 2; ++turn) {
            const bool is_ours = (turn == 0) == ours_first;
            if (only && std::string(only) != (is_ours ? "ours" : "curl")) continue;
            (is_ours ? ours_s : curl_s) += Run(c, threads, slice, is_ours ? Ours : Curl);
          }
        }
        const double ours = ours_s > 0 ? slice * kSlices / ours_s : 0;
        const double curl = curl_s > 0 ? slice * kSlices / curl_s : 0;
        std::printf("%-12s %7d %5d %12.0f %12.0f %6.2f %6s\n", c.name.c_str(), threads, round, ours, curl, ours / curl,
                    BenchLoadAverage().c_str());
        std::fflush(stdout);
      }
    }
  }
  curl_global_cleanup();
  return 0;
}
