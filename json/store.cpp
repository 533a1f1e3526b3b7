// The process-wide JSON node store: node slots, handing out and taking back
// ids, releasing subtrees, the store's life cycle. How threads share it:
// json/store_internal.h.
#include "json/store_internal.h"

#include <algorithm>
#include <new>
#include <vector>

#include "json/chunks_internal.h"
#include "json/errors_internal.h"
#include "json/paths_internal.h"

namespace {

constexpr std::int32_t kInitialNodes = 5000;
constexpr std::int32_t kInitialDocs = 50;
constexpr std::int32_t kAutoResetFreed = 1000;
// Slots a restarted store keeps for the next documents (512 chunks, two
// million nodes, about 192 MiB at most, as a 30 MB request body makes): a
// server that parses large documents does not give the memory back and take
// it again for every one.
constexpr std::int32_t kKeptSlots = (512 << 12) - 1;
// A thread's id cache: past kIdCacheHigh ids it keeps the kIdCacheKeep
// released last and gives the rest to the shared list; an empty cache takes
// up to kIdRefill ids from there.
constexpr std::size_t kIdCacheHigh = 1024;
constexpr std::size_t kIdCacheKeep = 256;
constexpr std::size_t kIdRefill = 64;

Chunks<JsonNode, 12, (1 << 19)> g_nodes;  // ids up to 2^31 - 1
std::atomic<std::int32_t> g_node_count{0};
std::atomic<std::int32_t> g_capacity{0};
std::atomic<std::int64_t> g_live{0};
// Bumped whenever ids start again: a cache filled before holds nothing valid.
std::atomic<std::uint32_t> g_epoch{1};
SpinLock g_alloc;
// The shared list's length, read without the lock so that a thread does not
// take it only to find the list empty (as after every restart).
std::atomic<std::size_t> g_freed_size{0};

// The shared freed-id list (under g_alloc), last released at the back. Never
// destroyed: threads may hand their caches back while the process ends.
std::vector<std::int32_t>& Freed() {
  static auto* freed = new std::vector<std::int32_t>;
  return *freed;
}

// Under g_alloc.
bool EnsureNodesLocked(std::int32_t needed) {
  std::int32_t cap = g_capacity.load(std::memory_order_relaxed);
  if (cap >= needed) return true;
  std::int64_t grown = std::max<std::int64_t>(needed, static_cast<std::int64_t>(cap) + 500);
  if (grown > 2147483647 || !g_nodes.Cover(grown)) {
    JsonFail("W_JSON_EnsureCapacity", "REDIM PRESERVE node arrays failed. Error: Out of memory",
             kJsonErrMemory);
    return false;
  }
  g_capacity.store(static_cast<std::int32_t>(grown), std::memory_order_release);
  return true;
}

// An id above every id issued so far, or 0 with error 6 reported. Slots up
// to the capacity exist, so an id is published only once its slot does.
std::int32_t TakeFreshId() {
  std::int32_t count = g_node_count.load(std::memory_order_relaxed);
  for (;;) {
    if (count >= g_capacity.load(std::memory_order_acquire)) {
      SpinGuard guard(g_alloc);
      count = g_node_count.load(std::memory_order_relaxed);
      if (count == 2147483647 || !EnsureNodesLocked(count + 1)) {
        if (count == 2147483647) {
          JsonFail("W_JSON_EnsureCapacity", "REDIM PRESERVE node arrays failed. Error: Out of memory",
                   kJsonErrMemory);
        }
        return 0;
      }
    }
    if (g_node_count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return count + 1;
  }
}

// The calling thread's released ids, last released at the back, and the
// nodes it made less those it released since it last counted them in g_live
// (when it leaves the library, so whole-store operations, which run when no
// other thread is inside, see the exact count).
struct IdCache {
  std::vector<std::int32_t> ids;
  std::uint32_t epoch = 0;
  std::int64_t live = 0;

  void CountLive() {
    if (live == 0) return;
    g_live.fetch_add(live, std::memory_order_relaxed);
    live = 0;
  }

  // Drops ids from before a restart.
  void Sync() {
    std::uint32_t now = g_epoch.load(std::memory_order_acquire);
    if (epoch == now) return;
    ids.clear();
    epoch = now;
  }

  // Gives all but the `keep` released last to the shared list, in order.
  void Flush(std::size_t keep) {
    std::size_t give = ids.size() > keep ? ids.size() - keep : 0;
    if (give == 0) return;
    {
      SpinGuard guard(g_alloc);
      if (epoch == g_epoch.load(std::memory_order_relaxed)) {
        try {
          Freed().insert(Freed().end(), ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(give));
        } catch (const std::bad_alloc&) {
          // Ids that cannot be recorded are never reused.
        }
        g_freed_size.store(Freed().size(), std::memory_order_relaxed);
      }
    }
    ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(give));
  }

  // Takes the ids released last from the shared list, keeping their order.
  void Refill() {
    if (g_freed_size.load(std::memory_order_relaxed) == 0) return;
    SpinGuard guard(g_alloc);
    std::vector<std::int32_t>& freed = Freed();
    std::size_t take = std::min(kIdRefill, freed.size());
    if (take == 0) return;
    try {
      ids.insert(ids.end(), freed.end() - static_cast<std::ptrdiff_t>(take), freed.end());
    } catch (const std::bad_alloc&) {
      return;
    }
    freed.resize(freed.size() - take);
    g_freed_size.store(freed.size(), std::memory_order_relaxed);
  }

  ~IdCache() {
    CountLive();
    Flush(0);
  }
};

thread_local IdCache t_ids;

}  // namespace

// A released id waiting for reuse (the thread's last released first), else
// a fresh one.
std::int32_t JsonTakeId() {
  IdCache& cache = t_ids;
  cache.Sync();
  if (cache.ids.empty()) cache.Refill();
  if (cache.ids.empty()) return TakeFreshId();
  std::int32_t id = cache.ids.back();
  cache.ids.pop_back();
  return id;
}

// Never an id waiting for reuse.
std::int32_t JsonTakeFreshId() { return TakeFreshId(); }

void JsonGiveBackIds(const std::int32_t* ids, std::size_t n) {
  IdCache& cache = t_ids;
  cache.Sync();
  try {
    cache.ids.insert(cache.ids.end(), ids, ids + n);
  } catch (const std::bad_alloc&) {
    // Ids that cannot be recorded are never reused.
  }
  if (cache.ids.size() > kIdCacheHigh) cache.Flush(kIdCacheKeep);
}

void JsonClearSlot(JsonNode& n) {
  n.type.store(0, std::memory_order_release);
  n.parent = 0;
  JsonRunFree(n);
  JsonReleaseText(n.key);
  JsonReleaseText(n.value);
}

namespace {

// The live nodes are ids 1..count and ids go on from there: none waits for
// reuse (every thread's cache is void), and the node side keeps `capacity`
// slots. Runs exclusively.
void RestartIds(std::int32_t count, std::int32_t capacity) {
  SpinGuard guard(g_alloc);
  g_node_count.store(count);
  t_ids.live = 0;
  g_live.store(count);
  g_epoch.fetch_add(1);
  Freed().clear();
  g_freed_size.store(0);
  g_nodes.DropAbove(capacity);
  g_nodes.Cover(capacity);
  g_capacity.store(capacity);
}

// Resets every node slot 1..gNodeCount, releasing the runs and texts of live
// ones, and sets the node side of the store to `capacity` free slots; the
// freed-id list's memory goes back too. Runs exclusively.
void ResetNodes(std::int32_t capacity) {
  std::int32_t count = g_node_count.load();
  for (std::int32_t id = 1; id <= count; ++id) JsonClearSlot(JsonSlot(id));
  RestartIds(0, capacity);
  SpinGuard guard(g_alloc);
  std::vector<std::int32_t>().swap(Freed());
}

thread_local std::vector<std::int32_t> t_release_stack;
thread_local std::vector<std::int32_t> t_release_order;

}  // namespace

// Releases a subtree without recursion, each node as soon as its children
// are read. Children are given back before their parent, in key or element
// order, so released ids come back in the order a depth-first release would
// give them back.
void JsonReleaseSubtree(std::int32_t root) {
  std::vector<std::int32_t>& stack = t_release_stack;
  std::vector<std::int32_t>& order = t_release_order;
  stack.clear();
  order.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    std::int32_t id = stack.back();
    stack.pop_back();
    JsonNode* n = JsonLive(id);
    if (!n) continue;
    order.push_back(id);
    // Ids of 0 and below name nothing. The order of an Object's members
    // does not matter here: unfiled ones are not filed first.
    // Each child's slot is fetched as it is put on the stack, so it is at
    // hand by the time it comes off (the last put on first).
    for (std::int32_t i = 0; i < n->count; ++i) {
      std::int32_t kid = n->kids[i];
      if (kid <= 0) continue;
      if (kid <= JsonNodeCount()) __builtin_prefetch(&JsonSlot(kid), 1);
      stack.push_back(kid);
    }
    // Free at once, so a node met twice (a damaged tree) is released once.
    JsonClearSlot(*n);
  }
  std::reverse(order.begin(), order.end());
  t_ids.live -= static_cast<std::int64_t>(order.size());
  JsonGiveBackIds(order.data(), order.size());
}

// With no live node left and many ids waiting, ids start again from 1;
// nobody can hold a live id then, so nothing is renumbered under anyone.
// Given up when another thread is inside the library.
void JsonMaybeResetEmptyStore() {
  t_ids.CountLive();
  if (g_live.load(std::memory_order_relaxed) != 0) return;
  if (JsonFreedCount() < kAutoResetFreed) return;
  JsonExclusive ex(true);
  if (!ex.Held() || g_live.load() != 0) return;
  // Every slot is already clear: the slot chunks stay for the next documents.
  RestartIds(0, std::min(g_capacity.load(), kKeptSlots));
}

// A member lookup that reports nothing: the member's id, 0 when absent, -1
// when `object` names no live Object.
std::int32_t JsonLookupMember(std::uint32_t object, std::u16string_view key, std::uint32_t* entry) {
  if (entry) *entry = 0;
  if (object > 0x7fffffffu) return -1;
  std::int32_t id = static_cast<std::int32_t>(object);
  JsonNode* n = JsonLive(id);
  if (!n || n->Type() != kJsonObject) return -1;
  bool found = false;
  std::size_t pos = JsonMemberSeek(id, *n, key, found);
  if (!found) return 0;
  std::int32_t member = n->kids[pos];
  if (entry) *entry = static_cast<std::uint32_t>(member);
  return member;
}

// ---- Slots -------------------------------------------------------------------

std::int32_t JsonNodeCount() { return g_node_count.load(std::memory_order_acquire); }
std::int32_t JsonNodeCapacity() { return g_capacity.load(std::memory_order_acquire); }

JsonNode& JsonSlot(std::int32_t id) { return g_nodes.At(id); }

JsonNode* JsonLive(std::int32_t id) {
  if (id < 1 || id > JsonNodeCount()) return nullptr;
  JsonNode& n = JsonSlot(id);
  return n.Type() != kJsonFree ? &n : nullptr;
}

std::int32_t JsonFreedCount() {
  IdCache& cache = t_ids;
  cache.Sync();
  SpinGuard guard(g_alloc);
  return static_cast<std::int32_t>(Freed().size() + cache.ids.size());
}

std::int32_t W_JSON_GetNodeCount() { return JsonNodeCount(); }

std::int64_t JsonLiveCount() {
  t_ids.CountLive();
  return g_live.load(std::memory_order_relaxed);
}

void JsonCountLive() { t_ids.CountLive(); }

void JsonStoreCompacted(std::int32_t n) { RestartIds(n, n); }

void JsonCountCreated() { ++t_ids.live; }

// ---- Life cycle --------------------------------------------------------------

void W_JSON_Initialize() {
  JsonExclusive ex;
  ResetNodes(kInitialNodes);
  JsonResetDocs(kInitialDocs);
  JsonResetThreadState();
  JsonResetPathCache();
}

void W_JSON_Cleanup() {
  JsonExclusive ex;
  ResetNodes(10);
  JsonResetDocs(5);
  JsonResetThreadState();
  JsonResetPathCache();
}

void W_JSON_EnsureCapacity(std::int32_t nodesNeeded, std::int32_t documentsNeeded) {
  JsonGate gate;
  {
    SpinGuard guard(g_alloc);
    if (!EnsureNodesLocked(nodesNeeded)) return;
  }
  JsonEnsureDocs(documentsNeeded);
}
