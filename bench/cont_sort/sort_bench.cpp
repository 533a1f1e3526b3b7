// The array sort beside std::sort: 1,000,000 random 32-bit numbers, the same
// numbers for both in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/cont_arrays.h"

namespace {

// Both benchmarks sort the same numbers in every iteration. Data builds them once from a fixed
// seed, and each loop restores an unsorted copy while timing is paused, so only the sort itself is
// timed.
constexpr std::size_t kCount = 1000000;

const std::vector<std::int32_t>& Data() {
  static const std::vector<std::int32_t> data = [] {
    std::mt19937 rng(20240601);
    std::vector<std::int32_t> v(kCount);
    for (auto& x : v) x = static_cast<std::int32_t>(rng());
    return v;
  }();
  return data;
}

void BM_LnArrSort(benchmark::State& state) {
  // Four bytes per number, 4,000,000 in all: the raw image LnArrRestore reloads before every sort,
  // so each iteration starts from the same unsorted order.
  std::string image(kCount * 4, '\0');
  std::memcpy(image.data(), Data().data(), image.size());
  ContHandle h = LnArrNew();
  for (auto _ : state) {
    state.PauseTiming();
    LnArrRestore(h, image);
    state.ResumeTiming();
    LnArrSort(h);
  }
  // Compares only the values at indices 1 and kCount, as a cheap check after the last iteration.
  if (LnArrGet(h, 1) > LnArrGet(h, static_cast<std::int32_t>(kCount))) state.SkipWithError("not sorted");
  LnArrFree(h);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
}

void BM_StdSort(benchmark::State& state) {
  std::vector<std::int32_t> v;
  for (auto _ : state) {
    state.PauseTiming();
    v = Data();
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCount));
}

}  // namespace

BENCHMARK(BM_LnArrSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
