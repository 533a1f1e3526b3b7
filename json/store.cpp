// The process-wide JSON node store: node slots, handing out and taking back
// ids, releasing subtrees, the store's life cycle. How threads share it:
// json/store_internal.h.
#include "json/store_internal.h"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/cont_lists.h"
#include "foundation/cont_trees.h"
#include "json/chunks_internal.h"
#include "json/errors_internal.h"
#include "json/paths_internal.h"

namespace {

constexpr std::int32_t kInitialNodes = 5000;
constexpr std::int32_t kInitialDocs = 50;
constexpr std::int32_t kAutoResetFreed = 1000;
// Slots an emptied store keeps for the next documents (16 chunks).
constexpr std::int32_t kKeptAfterReset = (16 << 12) - 1;

Chunks<JsonNode, 12, (1 << 19)> g_nodes;  // ids up to 2^31 - 1
std::atomic<std::int32_t> g_node_count{0};
std::atomic<std::int32_t> g_capacity{0};
std::atomic<std::int64_t> g_live{0};
SpinLock g_alloc;
std::vector<std::int32_t> g_freed;  // under g_alloc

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

// An id above every id issued so far, or 0 with error 6 reported. Under
// g_alloc.
std::int32_t TakeFreshIdLocked() {
  std::int32_t count = g_node_count.load(std::memory_order_relaxed);
  if (count + 1 > g_capacity.load(std::memory_order_relaxed) && !EnsureNodesLocked(count + 1)) return 0;
  g_node_count.store(count + 1, std::memory_order_release);
  return count + 1;
}

}  // namespace

// A released id waiting for reuse, else a fresh one.
std::int32_t JsonTakeId() {
  SpinGuard guard(g_alloc);
  if (g_freed.empty()) return TakeFreshIdLocked();
  std::int32_t id = g_freed.back();
  g_freed.pop_back();
  return id;
}

// Never an id waiting for reuse.
std::int32_t JsonTakeFreshId() {
  SpinGuard guard(g_alloc);
  return TakeFreshIdLocked();
}

void JsonGiveBackIds(const std::int32_t* ids, std::size_t n) {
  SpinGuard guard(g_alloc);
  try {
    g_freed.insert(g_freed.end(), ids, ids + n);
  } catch (const std::bad_alloc&) {
    // Ids that cannot be recorded are never reused.
  }
}

void JsonClearSlot(JsonNode& n) {
  n.type.store(0, std::memory_order_release);
  n.parent = 0;
  n.tree = 0;
  n.list = 0;
  n.count = 0;
  JsonReleaseText(n.key);
  JsonReleaseText(n.value);
}

namespace {

// The live nodes are ids 1..count and ids go on from there: none waits for
// reuse, and the node side keeps `capacity` slots. Runs exclusively.
void RestartIds(std::int32_t count, std::int32_t capacity) {
  g_node_count.store(count);
  g_live.store(count);
  std::vector<std::int32_t>().swap(g_freed);
  g_freed.reserve(100);
  g_nodes.DropAbove(capacity);
  g_nodes.Cover(capacity);
  g_capacity.store(capacity);
}

// Resets every node slot 1..gNodeCount, releasing the collections of live
// ones, and sets the node side of the store to `capacity` free slots. Runs
// exclusively.
void ResetNodes(std::int32_t capacity) {
  std::int32_t count = g_node_count.load();
  for (std::int32_t id = 1; id <= count; ++id) {
    JsonNode& n = JsonSlot(id);
    if (n.tree) WsLnTreFree(n.tree);
    if (n.list) LnLstFree(n.list);
    JsonClearSlot(n);
  }
  RestartIds(0, capacity);
}

}  // namespace

// Children are read inside the container library in one pass, without a
// handle per member or element.
bool JsonAppendChildIds(const JsonNode& n, std::vector<std::int32_t>& out) {
  std::int32_t type = n.Type();
  if (type == kJsonArray && n.list) {
    LibClearError();
    LnLstValues(n.list, out);
    return LibGetError() == 0;
  }
  if (type == kJsonObject && n.tree) {
    LibClearError();
    WsLnTreValues(n.tree, out);
    return LibGetError() == 0;
  }
  return true;
}

namespace {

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
    std::size_t from = stack.size();
    JsonAppendChildIds(*n, stack);
    // Free at once, so a node met twice (a damaged tree) is released once.
    if (n->tree) WsLnTreFree(n->tree);
    if (n->list) LnLstFree(n->list);
    JsonClearSlot(*n);
    // Ids of 0 and below name nothing.
    std::size_t kept = from;
    for (std::size_t i = from; i < stack.size(); ++i)
      if (stack[i] > 0) stack[kept++] = stack[i];
    stack.resize(kept);
  }
  std::reverse(order.begin(), order.end());
  g_live.fetch_sub(static_cast<std::int64_t>(order.size()), std::memory_order_relaxed);
  JsonGiveBackIds(order.data(), order.size());
}

// With no live node left and many ids waiting, the store goes back to its
// fresh size; nobody can hold a live id then, so nothing is renumbered under
// anyone. Given up when another thread is inside the library.
void JsonMaybeResetEmptyStore() {
  if (g_live.load(std::memory_order_relaxed) != 0) return;
  {
    SpinGuard guard(g_alloc);
    if (static_cast<std::int32_t>(g_freed.size()) < kAutoResetFreed) return;
  }
  JsonExclusive ex(true);
  if (!ex.Held() || g_live.load() != 0) return;
  // Every slot is already clear: ids simply start again from 1, and slot
  // memory beyond what typical requests use goes back.
  SpinGuard guard(g_alloc);
  RestartIds(0, std::min(g_capacity.load(), kKeptAfterReset));
}

// A member lookup that reports nothing: the child id, 0 when absent, -1 on a
// container failure (its code in LibGetError).
std::int32_t JsonLookupMember(std::uint32_t tree, std::u16string_view key, std::uint32_t* entry) {
  LibClearError();
  std::uint32_t node = WsLnTreGot(tree, key);
  if (LibGetError() != 0) return -1;
  if (entry) *entry = node;
  if (!node) return 0;
  return WsLnTreVal(node);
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
  SpinGuard guard(g_alloc);
  return static_cast<std::int32_t>(g_freed.size());
}

std::int32_t W_JSON_GetNodeCount() { return JsonNodeCount(); }

std::int64_t JsonLiveCount() { return g_live.load(std::memory_order_relaxed); }

void JsonStoreCompacted(std::int32_t n) { RestartIds(n, n); }

void JsonCountCreated() { g_live.fetch_add(1, std::memory_order_relaxed); }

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
