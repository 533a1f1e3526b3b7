// WsLnTre beside std::map<std::u16string, int32_t>: 1,000,000 inserts, then
// 1,000,000 lookups, of the same text keys in one run. Keys look like JSON
// member names: short, with a shared prefix, in random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/cont_trees.h"

namespace {

// Keys builds the million keys once and shuffles them with a fixed seed, and LookupKeys reshuffles
// a copy. The insert benchmarks build a whole container per iteration and free it with timing
// paused. The lookup benchmarks fill one container before the loop and time only the probes. Each
// benchmark runs exactly three iterations.
constexpr int kKeys = 1000000;

const std::vector<std::u16string>& Keys() {
  static const std::vector<std::u16string> keys = [] {
    std::vector<std::u16string> k;
    k.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i) {
      std::string s = "member_" + std::to_string(i);
      // Widens each byte to one char16_t, which is enough here because every key is pure ASCII.
      k.emplace_back(s.begin(), s.end());
    }
    std::shuffle(k.begin(), k.end(), std::mt19937(42));
    return k;
  }();
  return keys;
}

// The lookups visit the keys in another random order than the inserts.
const std::vector<std::u16string>& LookupKeys() {
  static const std::vector<std::u16string> keys = [] {
    std::vector<std::u16string> k = Keys();
    std::shuffle(k.begin(), k.end(), std::mt19937(7));
    return k;
  }();
  return keys;
}

void BM_WsLnTre_Insert(benchmark::State& state) {
  const auto& keys = Keys();
  for (auto _ : state) {
    ContHandle t = WsLnTreNew();
    for (int i = 0; i < kKeys; ++i) WsLnTreSet(t, keys[static_cast<std::size_t>(i)], i, 0);
    benchmark::DoNotOptimize(WsLnTreCount(t));
    // Freeing stays outside the timing so the figure covers the inserts alone, and DoNotOptimize
    // on the count keeps the inserts from being dropped.
    state.PauseTiming();
    WsLnTreFree(t);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMap_Insert(benchmark::State& state) {
  const auto& keys = Keys();
  for (auto _ : state) {
    // The map is allocated on the heap so its destruction can sit in the paused region, matching
    // WsLnTreFree above.
    auto* m = new std::map<std::u16string, std::int32_t>;
    for (int i = 0; i < kKeys; ++i) (*m)[keys[static_cast<std::size_t>(i)]] = i;
    benchmark::DoNotOptimize(m->size());
    state.PauseTiming();
    delete m;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_WsLnTre_Lookup(benchmark::State& state) {
  const auto& keys = Keys();
  const auto& probe = LookupKeys();
  ContHandle t = WsLnTreNew();
  for (int i = 0; i < kKeys; ++i) WsLnTreSet(t, keys[static_cast<std::size_t>(i)], i, 0);
  for (auto _ : state) {
    // Every key maps to its insertion index, so a full pass sums 0 through 999,999 =
    // 499,999,500,000, which is beyond int32 and needs the int64 sum.
    std::int64_t sum = 0;
    for (const auto& k : probe) sum += WsLnTreGet(t, k);
    benchmark::DoNotOptimize(sum);
  }
  WsLnTreFree(t);
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMap_Lookup(benchmark::State& state) {
  const auto& keys = Keys();
  const auto& probe = LookupKeys();
  std::map<std::u16string, std::int32_t> m;
  for (int i = 0; i < kKeys; ++i) m[keys[static_cast<std::size_t>(i)]] = i;
  for (auto _ : state) {
    std::int64_t sum = 0;
    // The result of find is dereferenced without an end check because every probe key was
    // inserted, LookupKeys being a permutation of Keys.
    for (const auto& k : probe) sum += m.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

BENCHMARK(BM_WsLnTre_Insert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdMap_Insert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WsLnTre_Lookup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StdMap_Lookup)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
