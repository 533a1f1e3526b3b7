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
#include "json/slabs_internal.h"

JsonSlotChunks g_json_nodes;
std::atomic<std::int32_t> g_json_node_count{0};

namespace {

auto& g_nodes = g_json_nodes;
auto& g_node_count = g_json_node_count;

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
// Fresh ids a thread takes from the shared counter at once; what is left of
// them goes back when the thread leaves the library.
constexpr std::int32_t kFreshBatch = 64;
// How far ahead of use a slot is fetched into the cache.
constexpr std::int32_t kSlotsAhead = 8;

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

// Takes up to kFreshBatch ids above every id issued so far (as many as the
// slots there are hold, the slots growing only when none is left): the first
// of them in `first`, their number returned; 0 with error 6 reported. Slots
// up to the capacity exist, so an id is published only once its slot does.
std::int32_t ReserveFreshIds(std::int32_t& first) {
  std::int32_t count = g_node_count.load(std::memory_order_relaxed);
  for (;;) {
    std::int32_t cap = g_capacity.load(std::memory_order_acquire);
    if (count >= cap) {
      SpinGuard guard(g_alloc);
      count = g_node_count.load(std::memory_order_relaxed);
      if (count == 2147483647 || !EnsureNodesLocked(count + 1)) {
        if (count == 2147483647) {
          JsonFail("W_JSON_EnsureCapacity", "REDIM PRESERVE node arrays failed. Error: Out of memory",
                   kJsonErrMemory);
        }
        return 0;
      }
      cap = g_capacity.load(std::memory_order_relaxed);
    }
    const std::int32_t take = std::min(kFreshBatch, cap - count);
    if (g_node_count.compare_exchange_weak(count, count + take, std::memory_order_acq_rel)) {
      first = count + 1;
      return take;
    }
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
  // Fresh ids taken from the counter and not handed out yet: next..end-1.
  std::int32_t fresh_next = 0;
  std::int32_t fresh_end = 0;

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
    fresh_next = fresh_end = 0;
    epoch = now;
  }

  // An id above every id issued before this thread took its batch, or 0.
  std::int32_t TakeFresh() {
    Sync();
    if (fresh_next == fresh_end) {
      std::int32_t first = 0;
      const std::int32_t n = ReserveFreshIds(first);
      if (n == 0) return 0;
      fresh_next = first;
      fresh_end = first + n;
    }
    const std::int32_t id = fresh_next++;
    // Fresh ids go out in turn: the slot of one a few turns on is fetched now.
    return id;
  }

  // The fresh ids not handed out go back to the counter when nobody took
  // ids after them; else they stay for this thread's next call. True when
  // none is left. Only inside the gate, where no restart runs meanwhile.
  bool ReturnFresh() {
    if (fresh_next == fresh_end) return true;
    if (epoch != g_epoch.load(std::memory_order_acquire)) {
      fresh_next = fresh_end = 0;
      return true;
    }
    std::int32_t top = fresh_end - 1;
    if (!g_node_count.compare_exchange_strong(top, fresh_next - 1, std::memory_order_acq_rel)) return false;
    fresh_next = fresh_end = 0;
    return true;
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
    // Fresh ids still held (the counter could not take them back) wait for
    // reuse like released ones, their slots being free. Outside the gate a
    // restart may run meanwhile: Flush checks the epoch under the lock.
    try {
      for (std::int32_t id = fresh_end - 1; id >= fresh_next; --id) ids.push_back(id);
    } catch (const std::bad_alloc&) {
      // Ids that cannot be recorded are never reused.
    }
    fresh_next = fresh_end = 0;
    Flush(0);
  }
};

thread_local IdCache t_ids;

}  // namespace

namespace {

// A released id waiting for reuse (the thread's last released first), else
// a fresh one (0 with error 6); the node about to be made on it counts as
// live.
std::int32_t TakeId() {
  IdCache& cache = t_ids;
  cache.Sync();
  if (cache.ids.empty()) cache.Refill();
  std::int32_t id;
  if (cache.ids.empty()) {
    id = cache.TakeFresh();
  } else {
    id = cache.ids.back();
    cache.ids.pop_back();
  }
  if (id != 0) ++cache.live;
  return id;
}

}  // namespace

std::int32_t JsonCreateNode(std::int32_t type, std::int32_t parent, std::u16string_view value) {
  std::int32_t id = TakeId();
  if (id == 0) return 0;
  JsonNode& n = JsonSlot(id);
  n.parent = parent;
  if (!value.empty()) {
    try {
      n.value.assign(value);
    } catch (const std::bad_alloc&) {
      --t_ids.live;
      JsonGiveBackIds(&id, 1);
      throw;
    }
  }
  n.type.store(type, std::memory_order_release);
  return id;
}

// Never an id waiting for reuse.
std::int32_t JsonCreateFreshNode(std::int32_t type, std::int32_t parent) {
  std::int32_t id = t_ids.TakeFresh();
  if (id == 0) return 0;
  JsonNode& n = JsonSlot(id);
  n.parent = parent;
  ++t_ids.live;
  n.type.store(type, std::memory_order_release);
  return id;
}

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
  if (n.kids) {
    JsonRunFree(n);
  } else {
    n.count = n.room = n.self = 0;
    n.unfiled.store(0, std::memory_order_relaxed);
  }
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

// A node on the way down a release and its next child to release.
struct ReleaseFrame {
  JsonNode* n;
  std::int32_t id;
  std::int32_t next;
};

thread_local std::vector<ReleaseFrame> t_release_path;
thread_local std::vector<std::int32_t> t_release_order;

}  // namespace

// Releases a subtree without recursion, depth first: children in key or
// element order, each node once its children are done, so released ids come
// back in the order a depth-first release would give them back. The walk
// reads the slots in the order a parsed document's ids were given (its
// document order, mostly rising), fetching those of children a few turns
// ahead, and gives slab pieces back in batches.
void JsonReleaseSubtree(std::int32_t root) {
  std::vector<ReleaseFrame>& path = t_release_path;
  std::vector<std::int32_t>& order = t_release_order;
  path.clear();
  order.clear();
  const std::int32_t issued = JsonNodeCount();
  auto fetch = [&](std::int32_t id) {
    if (id > 0 && id <= issued) __builtin_prefetch(&JsonSlot(id), 1);
  };
  // Ids of 0 and below name nothing. The order of an Object's members does
  // not matter here: unfiled ones are not filed first.
  auto enter = [&](std::int32_t id) {
    // A parsed document's ids follow its text: the slot a few ids on is
    // likely among the next to go.
    fetch(id + 2 * kSlotsAhead);
    JsonNode* n = JsonLive(id);
    if (!n) return;
    // Marked free at once, so a node met twice (a damaged tree) is released once.
    n->type.store(kJsonFree, std::memory_order_release);
    // A node without children (most) goes at once, without a frame.
    if (n->count == 0) {
      order.push_back(id);
      JsonClearSlot(*n);
      return;
    }
    path.push_back(ReleaseFrame{n, id, 0});
  };
  JsonSlabBatch batch;
  enter(root);
  while (!path.empty()) {
    ReleaseFrame& f = path.back();
    JsonNode* n = f.n;
    if (f.next < n->count) {
      const std::int32_t kid = n->kids[f.next++];
      enter(kid);
      continue;
    }
    order.push_back(f.id);
    path.pop_back();
    JsonClearSlot(*n);
  }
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

std::int32_t JsonNodeCapacity() { return g_capacity.load(std::memory_order_acquire); }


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

void JsonLeaveStore() {
  t_ids.CountLive();
  t_ids.ReturnFresh();
}

void JsonStoreCompacted(std::int32_t n) { RestartIds(n, n); }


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
