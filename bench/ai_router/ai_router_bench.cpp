// Our side of the OpenRouter client benchmark: one case of calls against the
// loopback service stub, then one line of JSON with the calls made, the wall
// seconds and this process's processor seconds over the calls (every thread,
// program start left out), which ai_router.mjs sets beside the SDK's line.
//   ai_router_driver chat BASE_URL CALLS THREADS
//   ai_router_driver embed BASE_URL CALLS THREADS
// THREADS threads make CALLS calls each; every answer is checked, and the
// first failure ends the run with its status text.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ai/aio.h"
#include "foundation/log.h"
#include "platform/codepage.h"

namespace {

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The prompt and the input the SDK side sends too.
constexpr char16_t kPrompt[] = u"Summarise the benchmark's purpose in one paragraph.";
constexpr char16_t kInput[] = u"The quick brown fox jumps over the lazy dog.";

std::atomic<bool> g_failed{false};

void Calls(bool chat, int calls) {
  for (int i = 0; i < calls && !g_failed; ++i) {
    const std::u16string answer = chat ? AIO_ChatCompletion(kPrompt) : AIO_GenerateEmbeddings(kInput);
    if (AIO_GetStatusCode() != 0 || answer.empty() || (chat && AIO_GetLastTotalTokens() <= 0)) {
      if (!g_failed.exchange(true))
        std::fprintf(stderr, "call %d failed: %s\n", i, PLT_Utf16ToAnsi(AIO_GetStatusText()).c_str());
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 5 ? argv[1] : "";
  if (mode != "chat" && mode != "embed") {
    std::fprintf(stderr, "usage: %s chat|embed BASE_URL CALLS THREADS\n", argv[0]);
    return 2;
  }
  const std::string base = argv[2];
  const int calls = std::atoi(argv[3]), threads = std::atoi(argv[4]);
  if (calls < 1 || threads < 1 || threads > 64) return 2;
  MCP_StoreLogLevel(1);
  AIO_Initialize();
  AIO_SetAPIKey("sk-or-bench");
  AIO_SetModel("openai/gpt-4o-mini");
  AIO_SetChatEndpoint(base + "/api/v1/chat/completions");
  AIO_SetEmbeddingsEndpoint(base + "/api/v1/embeddings");
  AIO_SetRetries(0);
  const bool chat = mode == "chat";

  Calls(chat, 1);  // the first call's set-up stays out of the figures, as on the SDK's side
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (threads == 1) {
    Calls(chat, calls);
  } else {
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back(Calls, chat, calls);
    for (std::thread& th : pool) th.join();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (g_failed) return 1;
  std::printf("{\"calls\":%d,\"seconds\":%.4f,\"cpu\":%.4f}\n", calls * threads, seconds, CpuSeconds() - cpu);
  return 0;
}
