// The process-wide JSON node store: node slots, handing out and taking back
// ids, releasing subtrees, the store's life cycle. How threads share it:
// json/store_internal.h.
#include "json/store_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "json/chunks_internal.h"
#include "json/errors_internal.h"
#include "json/json_internal.h"
#include "json/paths_internal.h"
#include "json/slabs_internal.h"

JsonSlotChunks g_json_nodes;
std::atomic<std::int32_t> g_json_node_count{0};
std::atomic<std::uint32_t> g_json_epoch{1};
std::atomic<std::size_t> g_json_freed_size{0};
constinit thread_local JsonThreadIds t_json_ids;

namespace {

auto& g_nodes = g_json_nodes;
auto& g_node_count = g_json_node_count;
auto& g_epoch = g_json_epoch;
// The shared list's length, read without the lock so that a thread does not
// take it only to find the list empty (as after every restart).
auto& g_freed_size = g_json_freed_size;

constexpr std::int32_t kInitialNodes = 5000;
constexpr std::int32_t kInitialDocs = 50;
constexpr std::int32_t kAutoResetFreed = 1000;
// Slots a restarted store keeps for the next documents (64 chunks, two
// million nodes, 128 MiB at most, as a 30 MB request body makes): a
// server that parses large documents does not give the memory back and take
// it again for every one.
constexpr std::int32_t kKeptSlots = (64 << 15) - 1;
// A thread's id cache: past kIdCacheHigh ids it keeps the kIdCacheKeep
// released last and gives the rest to the shared list; an empty cache takes
// up to kIdRefill ids from there.
constexpr std::uint32_t kIdCacheHigh = 1024;
constexpr std::uint32_t kIdCacheKeep = 256;
constexpr std::uint32_t kIdRefill = 64;
// Fresh ids a thread takes from the shared counter at once; what is left of
// them goes back when the thread leaves the library.
constexpr std::int32_t kFreshBatch = 64;

std::atomic<std::int32_t> g_capacity{0};
std::atomic<std::int64_t> g_live{0};
SpinLock g_alloc;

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

// ---- The thread's ids (t_json_ids) -------------------------------------------
// The live count is added to g_live when the thread leaves the library, so
// whole-store operations, which run when no other thread is inside, see the
// exact count.

void CountLive(JsonThreadIds& t) {
  if (t.live == 0) return;
  g_live.fetch_add(t.live, std::memory_order_relaxed);
  t.live = 0;
}

// Drops ids from before a restart.
void Sync(JsonThreadIds& t) {
  const std::uint32_t now = g_epoch.load(std::memory_order_acquire);
  if (t.epoch == now) return;
  t.size = 0;
  t.fresh_next = t.fresh_end = 0;
  t.epoch = now;
}

// Room for `more` ids after the cached ones; false when memory runs out.
bool Reserve(JsonThreadIds& t, std::size_t more) {
  const std::size_t need = t.size + more;
  if (need <= t.cap) return true;
  constexpr std::size_t kMax = 0xffffffffu;
  if (need > kMax) return false;
  const std::size_t cap = std::min(kMax, std::max({need, 2 * std::size_t{t.cap}, std::size_t{64}}));
  void* grown = std::realloc(t.ids, cap * sizeof(std::int32_t));
  if (!grown) return false;
  t.ids = static_cast<std::int32_t*>(grown);
  t.cap = static_cast<std::uint32_t>(cap);
  return true;
}

// Gives all but the `keep` released last to the shared list, in order.
void Flush(JsonThreadIds& t, std::uint32_t keep) {
  if (t.size <= keep) return;
  const std::uint32_t give = t.size - keep;
  {
    SpinGuard guard(g_alloc);
    if (t.epoch == g_epoch.load(std::memory_order_relaxed)) {
      try {
        Freed().insert(Freed().end(), t.ids, t.ids + give);
      } catch (const std::bad_alloc&) {
        // Ids that cannot be recorded are never reused.
      }
      g_freed_size.store(Freed().size(), std::memory_order_relaxed);
    }
  }
  std::memmove(t.ids, t.ids + give, keep * sizeof(std::int32_t));
  t.size = keep;
}

// Takes the ids released last from the shared list, keeping their order.
void Refill(JsonThreadIds& t) {
  if (g_freed_size.load(std::memory_order_relaxed) == 0 || !Reserve(t, kIdRefill)) return;
  SpinGuard guard(g_alloc);
  std::vector<std::int32_t>& freed = Freed();
  const std::size_t take = std::min<std::size_t>(kIdRefill, freed.size());
  std::memcpy(t.ids + t.size, freed.data() + freed.size() - take, take * sizeof(std::int32_t));
  t.size += static_cast<std::uint32_t>(take);
  freed.resize(freed.size() - take);
  g_freed_size.store(freed.size(), std::memory_order_relaxed);
}

// An id above every id issued before this thread took its batch, or 0.
std::int32_t TakeFresh(JsonThreadIds& t) {
  if (t.fresh_next == t.fresh_end) {
    std::int32_t first = 0;
    const std::int32_t n = ReserveFreshIds(first);
    if (n == 0) return 0;
    t.fresh_next = first;
    t.fresh_end = first + n;
  }
  return t.fresh_next++;
}

// The fresh ids not handed out go back to the counter when nobody took ids
// after them; else they stay for this thread's next call. Only inside the
// gate, where no restart runs meanwhile.
void ReturnFresh(JsonThreadIds& t) {
  if (t.fresh_next == t.fresh_end) return;
  if (t.epoch != g_epoch.load(std::memory_order_acquire)) {
    t.fresh_next = t.fresh_end = 0;
    return;
  }
  std::int32_t top = t.fresh_end - 1;
  if (g_node_count.compare_exchange_strong(top, t.fresh_next - 1, std::memory_order_acq_rel))
    t.fresh_next = t.fresh_end = 0;
}

// When the thread ends, its live count, its cached ids and any fresh ids
// still held (the counter could not take them back) go to the store: the
// ids wait for reuse like released ones, their slots being free. Outside
// the gate a restart may run meanwhile: Flush checks the epoch under the lock.
struct IdsOwner {
  bool used = false;
  ~IdsOwner() {
    JsonThreadIds& t = t_json_ids;
    CountLive(t);
    for (std::int32_t id = t.fresh_end - 1; id >= t.fresh_next; --id) {
      if (!Reserve(t, 1)) break;  // ids that cannot be recorded are never reused
      t.ids[t.size++] = id;
    }
    t.fresh_next = t.fresh_end = 0;
    Flush(t, 0);
    std::free(t.ids);
    t.ids = nullptr;
    t.cap = 0;
  }
};

thread_local IdsOwner t_ids_owner;

// The calling thread's ids, current with the store (every path that fills
// them comes here, so they go back when the thread ends).
JsonThreadIds& Ids() {
  t_ids_owner.used = true;
  JsonThreadIds& t = t_json_ids;
  Sync(t);
  return t;
}

// Ids waiting for reuse, last released at the back.
void GiveBackIds(const std::int32_t* ids, std::size_t n) {
  JsonThreadIds& t = Ids();
  if (!Reserve(t, n)) return;  // ids that cannot be recorded are never reused
  std::memcpy(t.ids + t.size, ids, n * sizeof(std::int32_t));
  t.size += static_cast<std::uint32_t>(n);
  if (t.size > kIdCacheHigh) Flush(t, kIdCacheKeep);
}

}  // namespace

std::int32_t JsonTakeId() {
  // The thread's last released id, the common case after a release that
  // did not restart the store.
  if (JsonThreadIds& c = t_json_ids; c.size != 0 && c.epoch == g_epoch.load(std::memory_order_acquire)) {
    ++c.live;
    return c.ids[--c.size];
  }
  JsonThreadIds& t = Ids();
  if (t.size == 0) Refill(t);
  const std::int32_t id = t.size != 0 ? t.ids[--t.size] : TakeFresh(t);
  if (id != 0) ++t.live;
  return id;
}

void JsonSetNewValue(std::int32_t id, JsonNode& n, std::u16string_view value) {
  try {
    n.value.assign(value);
  } catch (const std::bad_alloc&) {
    n.parent = 0;
    --t_json_ids.live;
    GiveBackIds(&id, 1);
    throw;
  }
}

// Never an id waiting for reuse.
std::int32_t JsonCreateFreshNode(std::int32_t type, std::int32_t parent) {
  JsonThreadIds& t = Ids();
  std::int32_t id = TakeFresh(t);
  if (id == 0) return 0;
  JsonNode& n = JsonSlot(id);
  n.parent = parent;
  ++t.live;
  n.type.store(type, std::memory_order_release);
  return id;
}

namespace {

static_assert(offsetof(JsonNode, type) == 0 && sizeof(JsonNode::type) == 4);

// A released slot: free, and every other field as a clean slot has it (all
// zero bits), in one pass over its cache line.
void Wipe(JsonNode& n) {
  n.type.store(kJsonFree, std::memory_order_release);
  std::memset(reinterpret_cast<char*>(&n) + sizeof n.type, 0, sizeof n - sizeof n.type);
}

// The blocks of a node about to be wiped go back: its texts' and its run's
// (negative room: a slab's piece).
[[gnu::noinline]] void GiveBlocks(const JsonNode& n, JsonSlabGiver& giver) {
  n.key.GiveBlock(giver);
  n.value.GiveBlock(giver);
  if (!n.kids) return;
  if (n.room < 0) {
    giver.Give(n.kids);
  } else {
    std::free(n.kids);
  }
}

}  // namespace

void JsonClearSlot(JsonNode& n) {
  JsonSlabGiver giver;
  GiveBlocks(n, giver);
  Wipe(n);
}

namespace {

// Ids go on from `top`, `freed` (lowest at the back) wait for reuse and no
// other (every thread's cache is void), and the node side keeps `capacity`
// slots. The freed list keeps its memory only up to the kept slots' number
// of ids. Runs exclusively.
void RestartFrom(std::int32_t top, std::vector<std::int32_t>& freed, std::int32_t capacity) {
  SpinGuard guard(g_alloc);
  g_node_count.store(top);
  g_epoch.fetch_add(1);
  if (freed.empty() && Freed().capacity() <= static_cast<std::size_t>(kKeptSlots)) {
    Freed().clear();
  } else {
    Freed().swap(freed);
  }
  g_freed_size.store(Freed().size());
  g_nodes.DropAbove(capacity);
  g_nodes.Cover(capacity);
  g_capacity.store(capacity);
}

// The live nodes are ids 1..count and ids go on from there: none waits for
// reuse, and the node side keeps `capacity` slots. Runs exclusively.
void RestartIds(std::int32_t count, std::int32_t capacity) {
  std::vector<std::int32_t> none;
  RestartFrom(count, none, capacity);
  t_json_ids.live = 0;
  g_live.store(count);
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

// A container on the way down a release and its next child to release.
struct ReleaseFrame {
  JsonNode* n;
  std::int32_t id;
  std::int32_t next;
};

thread_local std::vector<ReleaseFrame> t_release_path;

}  // namespace

// Releases a subtree without recursion, depth first: children in key or
// element order, each node once its children are done, so released ids come
// back in the order a depth-first release would give them back. The ids go
// straight into the thread's cache (it gives the surplus to the shared list
// when the thread leaves the library, unless the store restarts first). The
// walk reads the slots in the order a parsed document's ids were given (its
// document order, mostly rising), fetching those a few ids on ahead, and
// gives slab pieces back in one step per run of pieces from one slab.
void JsonReleaseSubtree(std::int32_t root) {
  const std::int32_t issued = JsonNodeCount();
  if (root < 1 || root > issued || JsonSlot(root).Type() == kJsonFree) return;
  JsonThreadIds& t = Ids();
  std::vector<ReleaseFrame>& path = t_release_path;
  path.clear();
  JsonSlabGiver giver;
  std::int64_t released = 0;
  // Where the next released id goes. Room is made once per frame for every
  // id written before the next frame starts or resumes (the rest of its
  // children and itself); when memory runs out the ids are not recorded
  // (never reused) and the walk goes on.
  std::int32_t lost;
  std::int32_t* out = t.ids + t.size;
  std::ptrdiff_t step = 1;
  auto room = [&](std::size_t more) {
    if (step == 0 || static_cast<std::size_t>(out - t.ids) + more <= t.cap) return;
    t.size = static_cast<std::uint32_t>(out - t.ids);
    if (Reserve(t, more)) {
      out = t.ids + t.size;
    } else {
      out = &lost;
      step = 0;
    }
  };
  // A node without children (most) goes at once, without a frame.
  auto leaf = [&](JsonNode& n, std::int32_t id) {
    // A long value (a slab's piece, mostly) is the common case of a block.
    if (n.kids || n.key.HoldsBlock()) [[unlikely]] {
      GiveBlocks(n, giver);
    } else if (n.value.HoldsBlock()) {
      n.value.GiveBlock(giver);
    }
    Wipe(n);
    *out = id;
    out += step;
    ++released;
  };
  room(1);
  JsonNode* down = &JsonSlot(root);
  std::int32_t down_id = root;
  if (down->count == 0) {
    leaf(*down, root);
    down = nullptr;
  }
  while (down || !path.empty()) {
    if (down) {
      // Marked free at once, so a node met twice (a damaged tree) is released once.
      down->type.store(kJsonFree, std::memory_order_release);
      path.push_back(ReleaseFrame{down, down_id, 0});
      down = nullptr;
    }
    ReleaseFrame& f = path.back();
    JsonNode& p = *f.n;
    const std::int32_t count = p.count;
    const std::int32_t* kids = p.kids;
    room(static_cast<std::size_t>(count - f.next) + 1);
    std::int32_t i = f.next;
    for (; i < count; ++i) {
      const std::int32_t id = kids[i];
      // Ids of 0 and below name nothing. The order of an Object's members
      // does not matter here: unfiled ones are not filed first.
      if (static_cast<std::uint32_t>(id) - 1u >= static_cast<std::uint32_t>(issued)) continue;
      // A parsed document's ids follow its text: the slot a few ids on is
      // likely among the next to go.
      JsonNode& n = JsonSlot(id);
      JsonFetchSlot(n, kJsonSlotsAhead);
      if (n.Type() == kJsonFree) continue;
      if (n.count != 0) {
        down = &n;
        down_id = id;
        break;
      }
      leaf(n, id);
    }
    if (down) {
      f.next = i + 1;
      continue;
    }
    const std::int32_t id = f.id;
    path.pop_back();
    GiveBlocks(p, giver);
    Wipe(p);
    *out = id;
    out += step;
    ++released;
  }
  if (step != 0) t.size = static_cast<std::uint32_t>(out - t.ids);
  t.live -= released;
}

// With no live node left and many ids waiting, ids start again from 1;
// nobody can hold a live id then, so nothing is renumbered under anyone.
// Given up when another thread is inside the library.
void JsonMaybeResetEmptyStore() {
  CountLive(t_json_ids);
  if (g_live.load(std::memory_order_relaxed) != 0) return;
  // The shared list's length without its lock: only a threshold.
  if (g_freed_size.load(std::memory_order_relaxed) + Ids().size < kAutoResetFreed) return;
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
  JsonThreadIds& t = Ids();
  SpinGuard guard(g_alloc);
  return static_cast<std::int32_t>(Freed().size() + t.size);
}

std::int32_t W_JSON_GetNodeCount() { return JsonNodeCount(); }

std::int64_t JsonLiveCount() {
  CountLive(t_json_ids);
  return g_live.load(std::memory_order_relaxed);
}

void JsonCountLive() { CountLive(t_json_ids); }

// A release leaves its ids in the thread's cache: the surplus goes to the
// shared list here, for other threads to reuse.
void JsonLeaveStore() {
  JsonThreadIds& t = t_json_ids;
  CountLive(t);
  ReturnFresh(t);
  if (t.size > kIdCacheHigh) {
    Sync(t);
    Flush(t, kIdCacheKeep);
  }
}

void JsonStoreCompacted(std::int32_t n) { RestartIds(n, n); }

// ---- Memory between calls ------------------------------------------------------

void W_JSON_ReleaseStoreMemory() {
  if (g_capacity.load(std::memory_order_acquire) <= kKeptSlots) return;
  JsonExclusive ex(true);
  if (!ex.Held()) return;
  // Every id above the highest live node is free, and no thread uses a node
  // while it waits outside the library: those ids are taken back, and the
  // free ids below them listed anew (nothing is renumbered).
  std::int32_t top = g_node_count.load();
  while (top > 0 && JsonSlot(top).Type() == kJsonFree) --top;
  const std::int32_t capacity = std::max(top, kKeptSlots);
  if (capacity >= g_capacity.load()) return;
  std::vector<std::int32_t> freed;
  try {
    for (std::int32_t id = top; id >= 1; --id)
      if (JsonSlot(id).Type() == kJsonFree) freed.push_back(id);
  } catch (const std::bad_alloc&) {
    return;  // the store stays as it is
  }
  RestartFrom(top, freed, capacity);
}

void W_JSON_ReleaseThreadMemory() {
  JsonGate gate;
  JsonKeepSerializerBuffers();
  JsonShrinkThreadIds();
}

void JsonShrinkThreadIds() {
  JsonThreadIds& t = t_json_ids;
  // A release of a large document widened the cache to hold all its ids at
  // once; between calls it holds at most kIdCacheHigh.
  if (t.cap > 4 * kIdCacheHigh) {
    if (t.size > kIdCacheHigh) {
      Sync(t);
      Flush(t, kIdCacheKeep);
    }
    const std::uint32_t cap = std::max<std::uint32_t>(t.size, 64);
    if (void* shrunk = std::realloc(t.ids, cap * sizeof(std::int32_t))) {
      t.ids = static_cast<std::int32_t*>(shrunk);
      t.cap = cap;
    }
  }
}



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
