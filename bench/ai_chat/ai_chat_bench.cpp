// Our side of the chat client benchmark (bench/ai_chat/ai_chat.mjs runs it
// beside the SDK peer): AIX_ChatCompletion calls in a row and on several
// threads at once, and streamed answers through the callback, against the
// stub. Prints one JSON object with the figures and the CPU seconds of each
// case.
//
//   ai_chat_bench CHAT_URL STREAM_URL CALLS THREADS CALLS_PER_THREAD STREAMS
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ai/aix.h"
#include "bench/bench_load.h"

namespace {

using Clock = std::chrono::steady_clock;

// User plus system CPU time of the whole process, all threads included, in seconds; each case's
// CPU figure is the difference between two readings.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Shared by the serial, threaded and streamed cases and bumped from several threads at once, hence
// atomic; any failure makes the exit status 1.
std::atomic<long> g_failures{0};

// Counts the characters of answer text of one stream.
thread_local std::size_t t_stream_chars = 0;
// Stream callback: adds the length of the answer text parsed out of each piece to this thread's
// count; the second argument is ignored.
std::int32_t AddText(std::u16string_view piece, std::int32_t) {
  t_stream_chars += INT_ParseGrokStreamChunk(piece).size();
  return 0;
}

// A call fails when its answer length differs from the first answer's, so a short, empty or error
// answer is caught by size alone.
void Chats(long calls, std::size_t expected) {
  for (long i = 0; i < calls; ++i)
    if (AIX_ChatCompletion(u"Say something.").size() != expected) ++g_failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: ai_chat_bench CHAT_URL STREAM_URL CALLS THREADS CALLS_PER_THREAD STREAMS\n");
    return 2;
  }
  const std::string chat_url = argv[1], stream_url = argv[2];
  const long calls = std::atol(argv[3]), threads = std::atol(argv[4]), per_thread = std::atol(argv[5]),
             streams = std::atol(argv[6]);
  AIX_Initialize();
  AIX_SetAPIKey("bench-key");
  AIX_SetEndpoint(chat_url);
  // This untimed first call fixes the expected answer length; an empty answer aborts before any
  // timing and prints the client's log.
  const std::size_t expected = AIX_ChatCompletion(u"Say something.").size();
  if (expected == 0) {
    std::fprintf(stderr, "ai_chat_bench: no answer: %s\n", AIX_GetLog().c_str());
    return 1;
  }

  double cpu = CpuSeconds();
  auto start = Clock::now();
  Chats(calls, expected);
  const double serial_s = Since(start), serial_cpu = CpuSeconds() - cpu;

  cpu = CpuSeconds();
  start = Clock::now();
  std::vector<std::thread> pool;
  for (long i = 0; i < threads; ++i) pool.emplace_back([&] { Chats(per_thread, expected); });
  for (std::thread& t : pool) t.join();
  // Each thread makes per_thread calls, so the parallel rate below divides threads * per_thread by
  // the wall time of the whole pool.
  const double parallel_s = Since(start), parallel_cpu = CpuSeconds() - cpu;

  AIX_SetEndpoint(stream_url);
  std::vector<double> last_byte;
  std::size_t chars = 0;
  cpu = CpuSeconds();
  start = Clock::now();
  for (long i = 0; i < streams; ++i) {
    // The first stream's character count becomes the reference, and any later stream with a
    // different count is a failure.
    t_stream_chars = 0;
    const auto one = Clock::now();
    if (AIX_ChatCompletion_Streamed(u"Say something.", &AddText, 0) != 0) ++g_failures;
    // Milliseconds until the streamed call returns, recorded as the time to the last byte.
    last_byte.push_back(Since(one) * 1000);
    if (i == 0) chars = t_stream_chars;
    if (t_stream_chars != chars) ++g_failures;
  }
  const double stream_s = Since(start), stream_cpu = CpuSeconds() - cpu;
  std::sort(last_byte.begin(), last_byte.end());
  double mean = 0;
  for (double ms : last_byte) mean += ms;
  mean = last_byte.empty() ? 0 : mean / static_cast<double>(last_byte.size());

  // The p50 is element size / 2 of the sorted times: with 5 streams index 2, the middle; with 4,
  // index 2, the upper middle.
  std::printf(
      "{\"serial_calls_per_s\":%.1f,\"serial_cpu_s\":%.3f,\"parallel_calls_per_s\":%.1f,\"parallel_cpu_s\":%.3f,"
      "\"stream_last_byte_ms_mean\":%.2f,\"stream_last_byte_ms_p50\":%.2f,\"stream_cpu_s\":%.3f,"
      "\"stream_total_s\":%.3f,\"stream_chars\":%zu,\"answer_chars\":%zu,\"failures\":%ld,\"load\":\"%s\"}\n",
      static_cast<double>(calls) / serial_s, serial_cpu, static_cast<double>(threads * per_thread) / parallel_s,
      parallel_cpu, mean, last_byte.empty() ? 0 : last_byte[last_byte.size() / 2], stream_cpu, stream_s, chars,
      expected, g_failures.load(), BenchLoadAverage().c_str());
  return g_failures.load() == 0 ? 0 : 1;
}
