// Listing every process: the tool through its dispatcher, its /proc snapshot
// alone, and `ps -e` (started, its output read to the end, waited for).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/json.h"
#include "platform/proc_list.h"
#include "tools/system/system_tools.h"

// The environment handed to posix_spawnp, so ps runs with the benchmark's own variables.
extern char** environ;

namespace {

// The request is parsed once outside the timed loop; each iteration times the dispatch, the
// serialization and the freeing of the answer.
void ListProcessesTool(benchmark::State& state) {
  W_JSON_Initialize();
  const std::int32_t request = W_JSON_ParseString(
      u"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"SystemTools::ListProcesses\","
      u"\"arguments\":{}}}");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::int32_t result = FM_System_Dispatcher(request);
    // Serializing inside the loop counts the answer text's cost; only the last iteration's length
    // reaches the counter.
    bytes = W_JSON_ToString(result, 0, 0).size();
    W_JSON_FreeHandle(result);
  }
  W_JSON_FreeHandle(request);
  state.counters["answer_chars"] = static_cast<double>(bytes);
}
BENCHMARK(ListProcessesTool)->Unit(benchmark::kMillisecond);

void ProcSnapshot(benchmark::State& state) {
  std::vector<PLT_ProcEntry> all;
  for (auto _ : state) {
    PLT_ProcSnapshot(all);
    // Keeps the snapshot observed so the call is not optimized away.
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["processes"] = static_cast<double>(all.size());
}
BENCHMARK(ProcSnapshot)->Unit(benchmark::kMillisecond);

// Each iteration makes a pipe, starts ps with its output on the write end, drains the read end and
// reaps the child.
void PsE(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) state.SkipWithError("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    // Writable arrays, because posix_spawnp takes argv as char* const[].
    char ps[] = "ps", e[] = "-e";
    char* argv[] = {ps, e, nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ps", &fa, nullptr, argv, environ) != 0) state.SkipWithError("ps not found");
    posix_spawn_file_actions_destroy(&fa);
    // The parent's write end must be closed, or read never returns 0 after ps exits.
    close(fds[1]);
    char buf[65536];
    ssize_t n;
    bytes = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) bytes += static_cast<std::size_t>(n);
    close(fds[0]);
    // Reaping inside the loop puts ps's exit into the timing and leaves no zombie.
    waitpid(pid, nullptr, 0);
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(PsE)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
