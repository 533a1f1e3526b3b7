// The process-wide JSON node store: node slots, ids, documents, attaching and
// releasing nodes, type conversion. How threads share it: json/store.h.
#include "json/store.h"

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "foundation/cont_lists.h"
#include "foundation/cont_trees.h"
#include "json/blanks.h"
#include "json/messages.h"
#include "platform/heap.h"

void JsonResetThreadState();
void JsonResetPathCache();

namespace {

// A lock for a handful of instructions (taking or giving back an id).
class SpinLock {
 public:
  void lock() {
    while (flag_.exchange(true, std::memory_order_acquire)) {
      while (flag_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { flag_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> flag_{false};
};

struct SpinGuard {
  explicit SpinGuard(SpinLock& l) : lock(l) { lock.lock(); }
  ~SpinGuard() { lock.unlock(); }
  SpinLock& lock;
};

constexpr std::int32_t kInitialNodes = 5000;
constexpr std::int32_t kInitialDocs = 50;
constexpr std::int32_t kAutoResetFreed = 1000;
// Slots an emptied store keeps for the next documents (16 chunks).
constexpr std::int32_t kKeptAfterReset = (16 << 12) - 1;

// Slots in chunks that never move once published: a directory of chunk
// pointers, filled from the front. Growing and shrinking happen under the
// owner's lock or exclusively; reading needs neither.
template <class T, int kBits, std::int32_t kMaxChunks>
class Chunks {
 public:
  static constexpr std::int32_t kSize = 1 << kBits;

  T& At(std::int32_t i) { return dir_[i >> kBits].load(std::memory_order_acquire)[i & (kSize - 1)]; }

  // Makes slots 0..capacity exist; false when memory or the directory runs out.
  bool Cover(std::int64_t capacity) {
    std::int64_t needed = capacity / kSize + 1;
    if (needed > kMaxChunks) return false;
    while (count_ < needed) {
      void* raw = PLT_HeapAlloc(sizeof(T) * kSize);
      if (!raw) return false;
      T* chunk = static_cast<T*>(raw);
      for (std::int32_t i = 0; i < kSize; ++i) new (&chunk[i]) T();
      dir_[count_].store(chunk, std::memory_order_release);
      ++count_;
    }
    return true;
  }

  void DropAbove(std::int32_t capacity) {
    std::int32_t keep = capacity / kSize + 1;
    while (count_ > keep) {
      --count_;
      T* chunk = dir_[count_].exchange(nullptr);
      for (std::int32_t i = 0; i < kSize; ++i) chunk[i].~T();
      PLT_HeapFree(chunk);
    }
  }

 private:
  std::atomic<T*> dir_[kMaxChunks] = {};
  std::int32_t count_ = 0;
};

Chunks<JsonNode, 12, (1 << 19)> g_nodes;  // ids up to 2^31 - 1
std::atomic<std::int32_t> g_node_count{0};
std::atomic<std::int32_t> g_capacity{0};
std::atomic<std::int64_t> g_live{0};
SpinLock g_alloc;
std::vector<std::int32_t> g_freed;  // under g_alloc

struct DocSlot {
  std::atomic<std::int32_t> root{0};
  std::atomic<std::int32_t> in_use{0};
};
Chunks<DocSlot, 10, (1 << 14)> g_doc_slots;  // 16 million documents
std::atomic<std::int32_t> g_doc_count{0};
std::atomic<std::int32_t> g_doc_capacity{0};
SpinLock g_docs;
std::vector<std::int32_t> g_doc_freed;  // under g_docs

DocSlot& Doc(std::int32_t h) { return g_doc_slots.At(h); }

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

// Under g_docs.
bool EnsureDocsLocked(std::int32_t needed) {
  std::int32_t cap = g_doc_capacity.load(std::memory_order_relaxed);
  if (cap >= needed) return true;
  std::int32_t grown = std::max(needed, cap + 10);
  if (!g_doc_slots.Cover(grown)) {
    JsonFail("W_JSON_EnsureCapacity", "REDIM PRESERVE document arrays failed. Error: Out of memory",
             kJsonErrMemory);
    return false;
  }
  g_doc_capacity.store(grown, std::memory_order_release);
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

// A released id waiting for reuse, else a fresh one.
std::int32_t TakeId() {
  SpinGuard guard(g_alloc);
  if (g_freed.empty()) return TakeFreshIdLocked();
  std::int32_t id = g_freed.back();
  g_freed.pop_back();
  return id;
}

// Never an id waiting for reuse.
std::int32_t TakeFreshId() {
  SpinGuard guard(g_alloc);
  return TakeFreshIdLocked();
}

void GiveBackIds(const std::int32_t* ids, std::size_t n) {
  SpinGuard guard(g_alloc);
  try {
    g_freed.insert(g_freed.end(), ids, ids + n);
  } catch (const std::bad_alloc&) {
    // Ids that cannot be recorded are never reused.
  }
}

}  // namespace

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

void ResetDocs(std::int32_t capacity) {
  std::int32_t count = g_doc_count.load();
  for (std::int32_t h = 1; h <= count && h <= g_doc_capacity.load(); ++h) {
    Doc(h).root.store(0);
    Doc(h).in_use.store(0);
  }
  g_doc_count.store(0);
  std::vector<std::int32_t>().swap(g_doc_freed);
  g_doc_slots.DropAbove(capacity);
  g_doc_slots.Cover(capacity);
  g_doc_capacity.store(capacity);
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

// Releases a subtree without recursion, each node as soon as its children
// are read. Children are given back before their parent, in key or element
// order, so released ids come back in the order a depth-first release would
// give them back.
void ReleaseSubtree(std::int32_t root) {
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
  GiveBackIds(order.data(), order.size());
}

// With no live node left and many ids waiting, the store goes back to its
// fresh size; nobody can hold a live id then, so nothing is renumbered under
// anyone. Given up when another thread is inside the library.
void MaybeResetEmptyStore() {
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
std::int32_t LookupMember(std::uint32_t tree, std::u16string_view key, std::uint32_t* entry = nullptr) {
  LibClearError();
  std::uint32_t node = WsLnTreGot(tree, key);
  if (LibGetError() != 0) return -1;
  if (entry) *entry = node;
  if (!node) return 0;
  return WsLnTreVal(node);
}

}  // namespace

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

// ---- Life cycle --------------------------------------------------------------

void W_JSON_Initialize() {
  JsonExclusive ex;
  ResetNodes(kInitialNodes);
  ResetDocs(kInitialDocs);
  g_doc_freed.reserve(20);
  JsonResetThreadState();
  JsonResetPathCache();
}

void W_JSON_Cleanup() {
  JsonExclusive ex;
  ResetNodes(10);
  ResetDocs(5);
  JsonResetThreadState();
  JsonResetPathCache();
}

void W_JSON_EnsureCapacity(std::int32_t nodesNeeded, std::int32_t documentsNeeded) {
  JsonGate gate;
  {
    SpinGuard guard(g_alloc);
    if (!EnsureNodesLocked(nodesNeeded)) return;
  }
  SpinGuard guard(g_docs);
  EnsureDocsLocked(documentsNeeded);
}

// ---- Nodes -------------------------------------------------------------------

std::int32_t JsonCreateNode(std::int32_t type, std::int32_t parent, std::u16string&& value) {
  std::int32_t id = TakeId();
  if (id == 0) return 0;
  std::uint32_t tree = 0, list = 0;
  if (type == kJsonObject) {
    tree = WsLnTreNew();
  } else if (type == kJsonArray) {
    list = LnLstNew();
  }
  if ((type == kJsonObject && !tree) || (type == kJsonArray && !list)) {
    JsonFail("W_JSON_Node_Create", "Failed to create collection for container node.", kJsonErrMemory);
    GiveBackIds(&id, 1);
    return 0;
  }
  JsonNode& n = JsonSlot(id);
  n.parent = parent;
  n.tree = tree;
  n.list = list;
  n.count = 0;
  n.value = std::move(value);
  g_live.fetch_add(1, std::memory_order_relaxed);
  n.type.store(type, std::memory_order_release);
  return id;
}

std::int32_t JsonCreateFreshNode(std::int32_t type, std::int32_t parent) {
  std::int32_t id = TakeFreshId();
  if (id == 0) return 0;
  JsonNode& n = JsonSlot(id);
  n.parent = parent;
  g_live.fetch_add(1, std::memory_order_relaxed);
  n.type.store(type, std::memory_order_release);
  return id;
}

std::int32_t W_JSON_Node_Create(std::int32_t type, std::int32_t parent, std::u16string_view key,
                                std::u16string_view value) {
  JsonGate gate;
  std::int32_t id = JsonCreateNode(type, parent, std::u16string(value));
  if (id) JsonSlot(id).key.assign(key);
  return id;
}

void W_JSON_Node_Free(std::int32_t node) {
  JsonGate gate;
  if (!JsonLive(node)) return;
  ReleaseSubtree(node);
  MaybeResetEmptyStore();
}

std::int32_t JsonAttachMember(std::int32_t object, std::int32_t child, std::u16string_view key) {
  JsonNode& p = JsonSlot(object);
  JsonNode& c = JsonSlot(child);
  std::uint32_t tree = p.tree;
  LibClearError();
  std::int32_t before = WsLnTreCount(tree);
  WsLnTreSet(tree, key, child, 1);
  std::int32_t err = LibGetError();
  if (err == 0 && WsLnTreCount(tree) == before) {
    // The key was there already: the new member takes its place.
    std::uint32_t entry = 0;
    std::int32_t old = LookupMember(tree, key, &entry);
    err = LibGetError();
    if (err == 0 && entry) {
      if (old != child && old > 0) ReleaseSubtree(old);
      WsLnTreSetVal(entry, child);
      err = LibGetError();
    }
  }
  if (err != 0) {
    JsonFail("JSON_ObjTree_AddOrUpdate",
             JsonMsg() << "WsLnTreSet failed for key '" << key << "', NodeID " << child
                       << ". Tree Lib Error: " << err,
             kJsonErrTree);
    return kJsonErrTree;
  }
  c.key.assign(key);
  JsonDocForgetRoot(child);
  c.parent = object;
  return 0;
}

std::int32_t JsonAttachElement(std::int32_t array, std::int32_t child) {
  JsonNode& p = JsonSlot(array);
  JsonNode& c = JsonSlot(child);
  if (!p.list) {
    p.list = LnLstNew();
    if (!p.list) {
      JsonFail("INT_AddChildToArray",
               JsonMsg() << "Failed to create new list for array node " << Sp(array), kJsonErrMemory);
      return kJsonErrMemory;
    }
  }
  LibClearError();
  LnLstAdd(p.list, child);
  std::int32_t rc = 0;
  if (LibGetError() != 0) {
    JsonFail("INT_AddChildToArray",
             JsonMsg() << "LnLstAdd failed for ChildID=" << Sp(child) << " to Parent Array ID="
                       << Sp(array),
             kJsonErrInternal);
    rc = W_JSON_GetLastError();
  } else {
    JsonReleaseText(c.key);
    JsonDocForgetRoot(child);
    c.parent = array;
  }
  p.count = LnLstCount(p.list);
  return rc;
}

std::int32_t INT_AddChildToObject(std::int32_t object, std::int32_t child, std::u16string_view key) {
  JsonGate gate;
  std::u16string_view trimmed = JsonTrimBlanks(key);
  if (trimmed.empty()) {
    JsonFail("INT_AddChildToObject",
             JsonMsg() << "Missing key for Object parent " << Sp(object) << ".", kJsonErrArg);
    return 1;
  }
  if (!JSON_ObjTree_GetHandle(object)) return W_JSON_GetLastError();
  JsonAttachMember(object, child, trimmed);
  return 0;
}

std::int32_t INT_AddChildToArray(std::int32_t array, std::int32_t child) {
  JsonGate gate;
  return JsonAttachElement(array, child);
}

void W_JSON_Node_AddChild(std::int32_t parent, std::int32_t child, std::u16string_view key) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Node_AddChild";
  if (!JsonInRange(parent)) {
    JsonFail(kR, JsonMsg() << "Invalid parent ID: " << Sp(parent), kJsonErrNodeId);
    return;
  }
  std::int32_t ptype = JsonSlot(parent).Type();
  if (ptype == kJsonFree) {
    JsonFail(kR, JsonMsg() << "Parent node ID Freed: " << Sp(parent), kJsonErrNodeId);
    return;
  }
  if (ptype != kJsonObject && ptype != kJsonArray) {
    JsonFail(kR, JsonMsg() << "Parent node " << Sp(parent) << " is not Object/Array.", kJsonErrType);
    return;
  }
  if (!JsonInRange(child)) {
    JsonFail(kR, JsonMsg() << "Invalid child ID: " << Sp(child), kJsonErrNodeId);
    return;
  }
  if (JsonSlot(child).Type() == kJsonFree) {
    JsonFail(kR, JsonMsg() << "Child node ID Freed: " << Sp(child), kJsonErrNodeId);
    return;
  }
  if (ptype == kJsonObject) {
    INT_AddChildToObject(parent, child, key);
  } else {
    INT_AddChildToArray(parent, child);
  }
}

void W_JSON_Node_RemoveChild(std::int32_t array, std::int32_t child) {
  JsonGate gate;
  JsonNode* p = JsonLive(array);
  if (!JsonInRange(array)) return;
  if (!p || p->Type() != kJsonArray) {
    JsonFail("W_JSON_Node_RemoveChild", "Parent node is not an Array.", kJsonErrType);
    return;
  }
  if (child <= 0 || !p->list) return;
  for (std::uint32_t e = LnLstFirst(p->list); e; e = LnLstNext(e)) {
    if (LnLstGet(e) != child) continue;
    LibClearError();
    LnLstDel(p->list, e);
    if (LibGetError() != 0) {
      JsonFail("W_JSON_Node_RemoveChild", "LnLstDel failed.", kJsonErrInternal);
      return;
    }
    p->count = LnLstCount(p->list);
    return;
  }
}

std::int32_t W_JSON_Node_GetChildCount(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  if (!n) return 0;
  std::int32_t type = n->Type();
  if (type == kJsonObject) return n->tree ? std::max(0, WsLnTreCount(n->tree)) : 0;
  if (type == kJsonArray) return n->count;
  return 0;
}

std::int32_t W_JSON_Node_GetChildIDs(std::int32_t array, std::vector<std::int32_t>& ids) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Node_GetChildIDs";
  ids.clear();
  JsonNode* n = JsonLive(array);
  if (!n) {
    JsonFail(kR, JsonMsg() << "Invalid or freed node ID: " << Sp(array), kJsonErrNodeId);
    return -1;
  }
  if (n->Type() != kJsonArray) {
    JsonFail(kR, JsonMsg() << "Node " << array << " is not an Array.", kJsonErrType);
    return -1;
  }
  if (!n->list) {
    JsonFail(kR, JsonMsg() << "Array node " << array << " has a null child list handle.",
             kJsonErrInternal);
    return -1;
  }
  std::int32_t count = LnLstCount(n->list);
  if (count < 0) {
    JsonFail(kR, JsonMsg() << "LnLstCount returned negative count for node " << array,
             kJsonErrInternal);
    return -1;
  }
  ids.reserve(count);
  JsonAppendChildIds(*n, ids);
  return static_cast<std::int32_t>(ids.size());
}

std::int32_t W_JSON_ConvertNodeToType(std::int32_t node, std::int32_t newType) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ConvertNodeToType";
  JsonNode* n = JsonLive(node);
  if (!n) {
    JsonFail(kR, JsonMsg() << "Invalid or freed node ID: " << Sp(node), kJsonErrNodeId);
    return 0;
  }
  std::int32_t type = n->Type();
  if (type == newType) return 1;
  std::vector<std::int32_t> children;
  JsonAppendChildIds(*n, children);
  for (std::int32_t c : children) W_JSON_Node_Free(c);
  if (type == kJsonObject && n->tree) WsLnTreClear(n->tree);
  if (type == kJsonArray && n->list) LnLstClear(n->list);
  JsonReleaseText(n->value);
  n->count = 0;
  n->type.store(newType, std::memory_order_release);
  if (newType == kJsonObject) {
    if (n->list) n->list = LnLstFree(n->list);
    if (!n->tree) {
      n->tree = WsLnTreNew();
      if (!n->tree) {
        JsonFail(kR, "WsLnTreNew failed for Object.", kJsonErrMemory);
        return 0;
      }
    }
  } else if (newType == kJsonArray) {
    if (n->tree) n->tree = WsLnTreFree(n->tree);
    if (!n->list) {
      n->list = LnLstNew();
      if (!n->list) {
        JsonFail(kR, "LnLstNew failed for Array.", kJsonErrMemory);
        return 0;
      }
    }
  } else {
    if (n->tree) n->tree = WsLnTreFree(n->tree);
    if (n->list) n->list = LnLstFree(n->list);
  }
  return 1;
}

std::int32_t W_JSON_EnsureArrayIndex(std::int32_t array, std::int32_t index) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_EnsureArrayIndex";
  JsonNode* n = JsonLive(array);
  if (!n) {
    JsonFail("W_EnsureArrayIndex", JsonMsg() << "Invalid or freed Parent Node ID: " << Sp(array),
             kJsonErrNodeId);
    return 0;
  }
  if (n->Type() != kJsonArray) {
    JsonFail("W_EnsureArrayIndex", JsonMsg() << "Parent Node ID " << Sp(array) << " is not an Array.",
             kJsonErrType);
    return 0;
  }
  if (index < 0) {
    JsonFail(kR, JsonMsg() << "Negative array index " << Sp(index) << " is invalid.", kJsonErrIndex);
    return 0;
  }
  if (!n->list) {
    JsonFail(kR, JsonMsg() << "Parent Array " << Sp(array) << " has a null child list handle.",
             kJsonErrInternal);
    return 0;
  }
  std::int32_t have = n->count;
  if (have <= index) {
    for (std::int32_t i = have; i <= index; ++i) {
      std::int32_t pad = JsonCreateNode(kJsonNull, array, std::u16string());
      if (!pad) return 0;
      W_JSON_Node_AddChild(array, pad, u"");
      if (W_JSON_GetLastError() != 0) {
        W_JSON_Node_Free(pad);
        return 0;
      }
    }
  }
  std::uint32_t e;
  if (index == n->count - 1) {
    e = LnLstLast(n->list);  // the common case: the element just appended
  } else {
    e = LnLstFirst(n->list);
    if (!e) {
      JsonFail(kR, JsonMsg() << "Could not find list item at index " << index, kJsonErrInternal);
      return 0;
    }
    for (std::int32_t i = 0; i < index; ++i) {
      e = LnLstNext(e);
      if (!e) {
        JsonFail(kR, JsonMsg() << "List traversal failed while seeking index " << index,
                 kJsonErrInternal);
        return 0;
      }
    }
  }
  std::int32_t id = e ? LnLstGet(e) : 0;
  if (!JsonLive(id)) {
    JsonFail(kR, JsonMsg() << "Invalid node ID (" << id << ") retrieved at index " << index,
             kJsonErrNodeId);
    return 0;
  }
  return id;
}

std::int32_t INT_GetOrCreateObjectMember(std::int32_t object, std::u16string_view key) {
  JsonGate gate;
  std::uint32_t tree = JSON_ObjTree_GetHandle(object);
  if (!tree) return 0;
  std::int32_t found = LookupMember(tree, key);
  if (found < 0) {
    JsonFail("JSON_ObjTree_FindNodeID",
             JsonMsg() << "WsLnTreGet failed for key '" << key << "'. Tree Lib Error: " << LibGetError(),
             kJsonErrTree);
    return 0;
  }
  if (found > 0) {
    if (W_JSON_GetLastError() == kJsonErrNotFound) JsonClearError();
    return found;
  }
  // A missing member: the lookup's "not found" is cleared before it is made.
  JsonClearError();
  std::int32_t member = JsonCreateNode(kJsonNull, object, std::u16string());
  if (!member) return 0;
  JsonSlot(member).key.assign(key);
  W_JSON_Node_AddChild(object, member, key);
  if (W_JSON_GetLastError() != 0) {
    W_JSON_Node_Free(member);
    return 0;
  }
  return member;
}

// ---- Member trees ------------------------------------------------------------

std::uint32_t JSON_ObjTree_GetHandle(std::int32_t node) {
  JsonGate gate;
  static constexpr std::string_view kR = "JSON_ObjTree_GetHandle";
  if (!JsonInRange(node)) {
    JsonFail(kR,
             JsonMsg() << "Invalid node ID range: " << Sp(node) << ". Max is " << Sp(JsonNodeCount())
                       << ".",
             kJsonErrNodeId);
    return 0;
  }
  JsonNode& n = JsonSlot(node);
  std::int32_t type = n.Type();
  if (type == kJsonFree) {
    JsonFail(kR, JsonMsg() << "Node ID " << Sp(node) << " is freed or invalid (NodeType=0).",
             kJsonErrNodeId);
    return 0;
  }
  if (type != kJsonObject) {
    JsonFail(kR, JsonMsg() << "Node ID " << Sp(node) << " is not a JSON Object (Type=" << Sp(type) << ").",
             kJsonErrType);
    return 0;
  }
  if (!n.tree) {
    JsonFail(kR, JsonMsg() << "Node ID " << Sp(node) << " is an Object but its tree handle is missing (0).",
             kJsonErrInternal);
    return 0;
  }
  return n.tree;
}

std::int32_t JSON_ObjTree_AddOrUpdate(std::uint32_t tree, std::u16string_view key, std::int32_t child) {
  JsonGate gate;
  static constexpr std::string_view kR = "JSON_ObjTree_AddOrUpdate";
  // A member's key field always equals its key in the tree (the serializer
  // reads it from there).
  if (JsonNode* c = JsonLive(child)) c->key.assign(key);
  LibClearError();
  WsLnTreSet(tree, key, child, 0);
  if (LibGetError() != 0) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreSet failed for key '" << key << "', NodeID " << child
                       << ". Tree Lib Error: " << LibGetError(),
             kJsonErrTree);
    return kJsonErrTree;
  }
  std::int32_t got = WsLnTreGet(tree, key);
  if (LibGetError() != 0) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreGet verification failed for key '" << key
                       << "'. Tree Lib Error: " << LibGetError(),
             kJsonErrTree);
    return kJsonErrTree;
  }
  if (got != child) {
    JsonFail(kR,
             JsonMsg() << "Verification failed: Key '" << key << "' found, but retrieved NodeID (" << got
                       << ") does not match intended NodeID (" << child << ").",
             kJsonErrTree);
    return kJsonErrTree;
  }
  return 0;
}

std::int32_t JSON_ObjTree_Remove(std::uint32_t tree, std::u16string_view key, std::int32_t* removed) {
  JsonGate gate;
  static constexpr std::string_view kR = "JSON_ObjTree_Remove";
  if (removed) *removed = 0;
  LibClearError();
  std::uint32_t entry = WsLnTreGot(tree, key);
  if (LibGetError() != 0) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreGot failed while searching for key '" << key
                       << "'. Tree Lib Error: " << LibGetError(),
             kJsonErrTree);
    return kJsonErrTree;
  }
  if (!entry) {
    JsonFail(kR, JsonMsg() << "Key '" << key << "' not found in the object's tree.", kJsonErrNotFound);
    return kJsonErrNotFound;
  }
  if (removed) *removed = WsLnTreVal(entry);
  WsLnTreDel(tree, key);
  if (LibGetError() != 0) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreDel failed while removing key '" << key
                       << "'. Tree Lib Error: " << LibGetError(),
             kJsonErrTree);
    return kJsonErrTree;
  }
  return 0;
}

std::int32_t JSON_ObjTree_FindNodeID(std::uint32_t tree, std::u16string_view key) {
  JsonGate gate;
  static constexpr std::string_view kR = "JSON_ObjTree_FindNodeID";
  std::uint32_t entry = 0;
  std::int32_t found = LookupMember(tree, key, &entry);
  if (found < 0) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreGet failed for key '" << key << "'. Tree Lib Error: " << LibGetError(),
             kJsonErrTree);
    return 0;
  }
  if (!entry) {
    JsonFail(kR, JsonMsg() << "Key '" << key << "' not found in the object's tree.", kJsonErrNotFound);
    return 0;
  }
  if (W_JSON_GetLastError() == kJsonErrNotFound) JsonClearError();
  return found;
}

std::int32_t JSON_ObjTree_GetCount(std::uint32_t tree) {
  JsonGate gate;
  if (tree == 0) return 0;
  if (WsLnTreValidate(tree) == 0) {
    JsonFail("JSON_ObjTree_GetCount", JsonMsg() << "Invalid WsLnTre handle provided: " << Sp(tree),
             kJsonErrNodeId);
    return -1;
  }
  LibClearError();
  std::int32_t n = WsLnTreCount(tree);
  if (LibGetError() != 0) {
    JsonFail("JSON_ObjTree_GetCount",
             JsonMsg() << "WsLnTreCount failed for handle " << Sp(tree) << ". Tree Lib Error: " << LibGetError(),
             kJsonErrTree);
    return 0;
  }
  return n;
}

std::uint32_t JSON_ObjTree_GetFirst(std::uint32_t tree) {
  JsonGate gate;
  return WsLnTreFirst(tree);
}
std::uint32_t JSON_ObjTree_GetNext(std::uint32_t entry) {
  JsonGate gate;
  return WsLnTreNext(entry);
}
std::u16string JSON_ObjTree_GetKey(std::uint32_t entry) {
  JsonGate gate;
  return WsLnTreKey(entry);
}
std::int32_t JSON_ObjTree_GetValue(std::uint32_t entry) {
  JsonGate gate;
  return WsLnTreVal(entry);
}

void JSON_ObjTree_GetAllKeysValues(std::uint32_t tree, std::vector<std::u16string>& keys,
                                   std::vector<std::int32_t>& ids, std::int32_t& count) {
  JsonGate gate;
  count = 0;
  keys.clear();
  ids.clear();
  if (WsLnTreCount(tree) <= 0) return;
  for (std::uint32_t e = WsLnTreFirst(tree); e; e = WsLnTreNext(e)) {
    keys.push_back(WsLnTreKey(e));
    ids.push_back(WsLnTreVal(e));
  }
  count = static_cast<std::int32_t>(keys.size());
}

// ---- Documents ---------------------------------------------------------------

std::int32_t JsonDocCount() { return g_doc_count.load(std::memory_order_acquire); }
std::int32_t JsonDocCapacity() { return g_doc_capacity.load(std::memory_order_acquire); }

bool JsonDocInUse(std::int32_t h) {
  return h >= 1 && h <= JsonDocCapacity() && Doc(h).in_use.load(std::memory_order_acquire) != 0;
}

std::int32_t JsonDocRoot(std::int32_t h) {
  return JsonDocInUse(h) ? Doc(h).root.load(std::memory_order_acquire) : 0;
}

void JsonDocSetRoot(std::int32_t h, std::int32_t root) {
  if (JsonDocInUse(h)) Doc(h).root.store(root, std::memory_order_release);
}

void JsonDocForgetRoot(std::int32_t node) {
  if (JsonSlot(node).parent != -1) return;
  std::int32_t count = JsonDocCount();
  for (std::int32_t h = 1; h <= count; ++h) {
    DocSlot& d = Doc(h);
    std::int32_t expected = node;
    if (d.in_use.load() && d.root.compare_exchange_strong(expected, 0)) return;
  }
}

void JsonDocDetach(std::int32_t h) {
  if (h < 1 || h > JsonDocCapacity()) return;
  DocSlot& d = Doc(h);
  std::int32_t expected = 1;
  if (!d.in_use.compare_exchange_strong(expected, 0)) return;
  d.root.store(0);
  SpinGuard guard(g_docs);
  g_doc_freed.push_back(h);
}

std::int32_t INT_AllocateDocument(std::int32_t root) {
  JsonGate gate;
  std::int32_t h = 0;
  {
    SpinGuard guard(g_docs);
    if (!g_doc_freed.empty()) {
      h = g_doc_freed.back();
      g_doc_freed.pop_back();
    } else {
      std::int32_t count = g_doc_count.load(std::memory_order_relaxed) + 1;
      if (EnsureDocsLocked(count)) {
        h = count;
        g_doc_count.store(count, std::memory_order_release);
      }
    }
    if (h) {
      Doc(h).root.store(root, std::memory_order_relaxed);
      Doc(h).in_use.store(1, std::memory_order_release);
    }
  }
  if (!h && root > 0) W_JSON_Node_Free(root);
  return h;
}

void W_JSON_FreeHandle(std::int32_t h) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_FreeHandle";
  if (h < 1 || h > JsonDocCapacity()) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(h) << " is out of valid range.", kJsonErrArg);
    return;
  }
  DocSlot& d = Doc(h);
  std::int32_t expected = 1;
  if (!d.in_use.compare_exchange_strong(expected, 0)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(h) << " is not currently in use.", kJsonErrArg);
    return;
  }
  JsonClearError();
  std::int32_t root = d.root.exchange(0);
  if (JsonLive(root)) ReleaseSubtree(root);
  {
    SpinGuard guard(g_docs);
    g_doc_freed.push_back(h);
  }
  MaybeResetEmptyStore();
}

void W_JSON_FreeAllHandles() {
  JsonExclusive ex;
  std::int32_t count = JsonDocCount();
  for (std::int32_t h = 1; h <= count; ++h) {
    DocSlot& d = Doc(h);
    if (d.in_use.exchange(0) == 0) continue;
    std::int32_t root = d.root.exchange(0);
    if (JsonLive(root)) ReleaseSubtree(root);
  }
  g_doc_count.store(0);
  g_doc_freed.clear();
  JsonClearError();
}

std::int32_t W_JSON_Node_GetRootNode(std::int32_t h) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Node_GetRootNode";
  std::int32_t cap = JsonDocCapacity();
  if (h < 1 || h > cap) {
    JsonFail(kR,
             JsonMsg() << "Invalid document handle range: " << Sp(h) << ". Max handle is " << Sp(cap) << ".",
             kJsonErrArg);
    return 0;
  }
  DocSlot& d = Doc(h);
  if (d.in_use.load(std::memory_order_acquire) == 0) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(h) << " is not currently in use.", kJsonErrArg);
    return 0;
  }
  std::int32_t root = d.root.load(std::memory_order_acquire);
  if (root < 1) {
    JsonFail(kR,
             JsonMsg() << "Document handle " << Sp(h) << " contains an invalid root node ID (" << Sp(root) << ").",
             kJsonErrNodeId);
    return 0;
  }
  std::int32_t count = JsonNodeCount();
  if (root > count) {
    JsonFail(kR,
             JsonMsg() << "Document handle " << Sp(h) << " points to a root node ID (" << Sp(root)
                       << ") greater than current gNodeCount (" << Sp(count) << ").",
             kJsonErrNodeId);
    return 0;
  }
  if (JsonSlot(root).Type() == kJsonFree) {
    JsonFail(kR,
             JsonMsg() << "Document handle " << Sp(h) << " points to a root node ID (" << Sp(root)
                       << ") which appears to be freed (NodeType=0).",
             kJsonErrNodeId);
    return 0;
  }
  return root;
}

// ---- Node-level getters --------------------------------------------------------

namespace {
JsonNode* CheckedNode(std::string_view routine, std::int32_t id) {
  if (!JsonInRange(id)) {
    JsonFail(routine, JsonMsg() << "Invalid node ID: " << id, kJsonErrNodeId);
    return nullptr;
  }
  JsonNode& n = JsonSlot(id);
  if (n.Type() == kJsonFree) {
    JsonFail(routine, JsonMsg() << "Node ID " << id << " is in free list", kJsonErrNodeId);
    return nullptr;
  }
  return &n;
}
}  // namespace

std::int32_t W_JSON_Node_GetType(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = CheckedNode("W_JSON_Node_GetType", node);
  return n ? n->Type() : 0;
}

std::u16string W_JSON_GetStringByNode(std::int32_t node) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_GetStringByNode";
  JsonNode* n = CheckedNode(kR, node);
  if (!n) return {};
  std::int32_t type = n->Type();
  if (type != kJsonString) {
    JsonFail(kR, JsonMsg() << "Node ID " << node << " is not a string (type=" << type << ")", kJsonErrType);
    return {};
  }
  return n->value;
}

std::u16string W_JSON_Node_GetKey(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  return n ? n->key : std::u16string();
}

std::u16string W_JSON_Node_GetValue(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  return n ? n->value : std::u16string();
}
