// The Gemini client's side of the Gemini benchmark: one scenario against a
// stub already serving the answers, timed from the first call to the last.
//
//   ai_gemini_client BASE_URL SCENARIO OUT_DIR
//
// BASE_URL is the stub's root ("http://127.0.0.1:PORT"); SCENARIO one of
// chat (3,000 calls in a row), chat_threads (8 threads x 500), chat_image
// (500 calls with a 512 KiB inline image) and image (500 images of the
// Imagen route, each written to OUT_DIR/img_<n>.png). Prints one JSON line:
// calls, good answers, wall seconds and processor seconds of the process.
// The client's progress lines go to standard error; the driver drops them.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ai/aig.h"
#include "bench/bench_load.h"
#include "json/base64.h"

namespace {

constexpr int kChatCalls = 3000;
constexpr int kThreads = 8;
constexpr int kCallsPerThread = 500;
constexpr int kImageCalls = 500;
constexpr std::size_t kInlineImageBytes = 512 * 1024;

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The thread's own settings: model, method and the stub's models URL.
void UseStub(const std::string& base, const char* model) {
  AIG_SetBaseURL(base + "/v1beta/models");
  AIG_SetModel(model);
  AIG_SetMethod("");
}

int Chat(const std::string& base, int calls, std::string_view image) {
  UseStub(base, "gemini-2.5-flash");
  int good = 0;
  for (int i = 0; i < calls; ++i)
    good += AIG_ChatCompletion(u"Say hello.", image, image.empty() ? "" : "image/png").empty() ? 0 : 1;
  return good;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ai_gemini_client BASE_URL SCENARIO OUT_DIR\n");
    return 2;
  }
  const std::string base = argv[1], scenario = argv[2], out_dir = argv[3];
  AIG_Initialize();
  AIG_SetAPIKey("bench-key");

  std::string image;
  if (scenario == "chat_image") {
    std::string bytes(kInlineImageBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    HTP_Encode_Base64(bytes, 0, image);
  }

  int calls = 0, good = 0;
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  if (scenario == "chat") {
    calls = kChatCalls;
    good = Chat(base, calls, "");
  } else if (scenario == "chat_image") {
    calls = kImageCalls;
    good = Chat(base, calls, image);
  } else if (scenario == "chat_threads") {
    calls = kThreads * kCallsPerThread;
    std::vector<int> counts(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] { counts[t] = Chat(base, kCallsPerThread, ""); });
    for (std::thread& t : threads) t.join();
    for (int c : counts) good += c;
  } else if (scenario == "image") {
    calls = kImageCalls;
    UseStub(base, "imagen-4.0-generate-001");
    for (int i = 0; i < calls; ++i) {
      AIG_SetOutputFile(out_dir + "/img_" + std::to_string(i) + ".png");
      good += AIG_GenerateImage(u"A lighthouse at dawn.", "1:1", 1).empty() ? 0 : 1;
    }
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  std::printf("{\"calls\":%d,\"good\":%d,\"seconds\":%.4f,\"cpu\":%.4f,\"load\":\"%s\"}\n", calls, good, wall, cpu,
              BenchLoadAverage().c_str());
  return good == calls ? 0 : 1;
}
