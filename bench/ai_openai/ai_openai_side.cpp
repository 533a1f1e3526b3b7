// Our side of the OpenAI client benchmark: one case against the stub at
// BASE, as the driver ai_openai.mjs asks for it.
//
//   ai_openai_side BASE CASE CALLS THREADS OUTDIR
//
// CASE is "chat" (AIU_ChatCompletion_WithHistory with a 50-message
// history), "embeddings" (AIU_GenerateEmbeddings) or "image"
// (AIU_GenerateImageToFile into OUTDIR, a new file per call). THREADS
// threads make CALLS calls each. Prints one line of JSON: the calls made,
// the failures, the wall seconds and the process's processor seconds.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ai/aiu.h"
#include "platform/codepage.h"
#include "platform/vdrive.h"

namespace {

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  auto s = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(use.ru_utime) + s(use.ru_stime);
}

AIU_TextList History() {
  AIU_TextList history{"system*You are a helpful assistant. Answer briefly."};
  for (int i = 1; i < 50; ++i)
    history.push_back((i % 2 ? "user*Question " : "assistant*Answer ") + std::to_string(i) +
                      ": a sentence of ordinary length about the weather and the news of the day.");
  return history;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: ai_openai_side BASE CASE CALLS THREADS OUTDIR\n");
    return 2;
  }
  const std::string base = argv[1], which = argv[2];
  const int calls = std::atoi(argv[3]), threads = std::atoi(argv[4]);
  const std::string outdir = PLT_Utf16ToAnsi(PLT_PathFromNative(argv[5]));
  AIU_Initialize();
  AIU_SetAPIKey("sk-bench");
  AIU_SetChatEndpoint(base + "/v1/chat/completions");
  AIU_SetEmbeddingsEndpoint(base + "/v1/embeddings");
  AIU_SetImagesEndpoint(base + "/v1/images/generations");
  const AIU_TextList history = History();
  std::atomic<int> failures{0};
  auto run = [&](int t) {
    for (int i = 0; i < calls; ++i) {
      bool ok = false;
      if (which == "chat") {
        ok = !AIU_ChatCompletion_WithHistory(history).empty();
      } else if (which == "embeddings") {
        ok = !AIU_GenerateEmbeddings(u"The quick brown fox jumps over the lazy dog.").empty();
      } else {
        const std::string path = outdir + "\\img_" + std::to_string(t) + "_" + std::to_string(i) + ".png";
        ok = !AIU_GenerateImageToFile(u"A lighthouse at dusk", path).empty();
      }
      if (!ok) ++failures;
    }
  };
  const double cpu0 = CpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(run, t);
  for (std::thread& th : pool) th.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = CpuSeconds() - cpu0;
  std::printf("{\"calls\":%d,\"failures\":%d,\"wall\":%.4f,\"cpu\":%.4f}\n", calls * threads, failures.load(), wall,
              cpu);
  return 0;
}
