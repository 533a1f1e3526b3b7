#include "server/core/resident.h"

#include <atomic>
#include <cstdint>

#include "json/json.h"
#include "platform/clock.h"
#include "platform/heap.h"

namespace {

// The resident bytes right after the last trim, following the process down
// when it gives memory back on its own (a large block freed); 0 before the
// first settling.
std::atomic<std::size_t> g_settled{0};
// A call has ended since the last trim, and when the last one ended.
std::atomic<bool> g_untrimmed{false};
std::atomic<std::uint64_t> g_last_end_ms{0};

void TrimHeap() {
  g_untrimmed.store(false);
  PLT_HeapTrim();
  g_settled.store(PLT_ResidentBytes());
}

}  // namespace

void MCP_SettleMemoryAfterCall() {
  W_JSON_ReleaseThreadMemory();
  W_JSON_ReleaseStoreMemory();
  const std::size_t now = PLT_ResidentBytes();
  std::size_t settled = g_settled.load();
  // A trim walks the heap's free blocks under the heap's lock: at once only
  // after growth worth it, else once the calls pause.
  if (settled == 0 || now > settled + MCP_kTrimAfterGrowthBytes) {
    TrimHeap();
    return;
  }
  if (now < settled) g_settled.compare_exchange_strong(settled, now);
  g_last_end_ms.store(PLT_TickMs());
  g_untrimmed.store(true);
}

void MCP_SettleMemoryOnTimer() {
  if (!g_untrimmed.load() || PLT_TickMs() - g_last_end_ms.load() < MCP_kQuietBeforeTrimMs) return;
  // The node store may have been busy when the last call ended.
  W_JSON_ReleaseStoreMemory();
  TrimHeap();
}
