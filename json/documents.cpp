// Document handles: the table that names the roots of documents, handing
// out and taking back handles, and releasing whole documents.
#include <vector>

#include "json/chunks_internal.h"
#include "json/errors_internal.h"
#include "json/store_internal.h"

namespace {

// A handle's slot: `root` is the node id of the document's root and `in_use` is 1 while the handle
// is issued. Both are atomic, so readers check a handle without taking g_docs.
struct DocSlot {
  std::atomic<std::int32_t> root{0};
  std::atomic<std::int32_t> in_use{0};
};
// Handles index the slots directly and start at 1, so slot 0 exists but is never handed out.
Chunks<DocSlot, 10, (1 << 14)> g_doc_slots;  // 16 million documents
// The highest handle issued since the last reset. A freed handle goes to g_doc_freed and never
// lowers it, so loops over 1..count also meet handles that are not in use.
std::atomic<std::int32_t> g_doc_count{0};
std::atomic<std::int32_t> g_doc_capacity{0};
SpinLock g_docs;
// Freed handles, reused last-in first-out before the count grows.
std::vector<std::int32_t> g_doc_freed;  // under g_docs

DocSlot& Doc(std::int32_t h) { return g_doc_slots.At(h); }


// Under g_docs.
bool EnsureDocsLocked(std::int32_t needed) {
  // Grows by at least 10 at a time, so issuing handles one by one does not cover chunks each time:
  // a capacity of 20 asked for 21 becomes 30.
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


// Takes no lock, so nothing else may use the table meanwhile. It clears the issued slots, frees
// the freed list's memory, drops chunks above `capacity` and covers up to it.
void ResetDocsUnlocked(std::int32_t capacity) {
  std::int32_t count = g_doc_count.load();
  // Bounded by the capacity as well, so the loop never reaches a slot whose chunk was never
  // covered.
  for (std::int32_t h = 1; h <= count && h <= g_doc_capacity.load(); ++h) {
    Doc(h).root.store(0);
    Doc(h).in_use.store(0);
  }
  g_doc_count.store(0);
  // Swapping with an empty vector gives its memory back; clear() would keep it.
  std::vector<std::int32_t>().swap(g_doc_freed);
  g_doc_slots.DropAbove(capacity);
  g_doc_slots.Cover(capacity);
  g_doc_capacity.store(capacity);
}

}  // namespace

void JsonResetDocs(std::int32_t capacity) {
  ResetDocsUnlocked(capacity);
  // Room for 20 freed handles, so the first pushes under the spin lock need no allocation.
  g_doc_freed.reserve(20);
}

void JsonEnsureDocs(std::int32_t needed) {
  SpinGuard guard(g_docs);
  EnsureDocsLocked(needed);
}

std::int32_t JsonDocCount() { return g_doc_count.load(std::memory_order_acquire); }
std::int32_t JsonDocCapacity() { return g_doc_capacity.load(std::memory_order_acquire); }

// The range is checked before Doc(h), since At indexes the chunk directory without a check.
bool JsonDocInUse(std::int32_t h) {
  return h >= 1 && h <= JsonDocCapacity() && Doc(h).in_use.load(std::memory_order_acquire) != 0;
}

std::int32_t JsonDocRoot(std::int32_t h) {
  return JsonDocInUse(h) ? Doc(h).root.load(std::memory_order_acquire) : 0;
}

void JsonDocSetRoot(std::int32_t h, std::int32_t root) {
  if (JsonDocInUse(h)) Doc(h).root.store(root, std::memory_order_release);
}

// Only a node with parent -1 can be a root. The compare-exchange clears a root only if it still
// names `node`, and the scan stops at the first document that did.
void JsonDocForgetRoot(std::int32_t node) {
  if (JsonSlot(node).parent != -1) return;
  std::int32_t count = JsonDocCount();
  for (std::int32_t h = 1; h <= count; ++h) {
    DocSlot& d = Doc(h);
    std::int32_t expected = node;
    if (d.in_use.load() && d.root.compare_exchange_strong(expected, 0)) return;
  }
}

// Only the caller whose compare-exchange moves `in_use` from 1 to 0 goes on, so a handle is
// detached once. Unlike W_JSON_FreeHandle, the root's nodes are not released.
void JsonDocDetach(std::int32_t h) {
  if (h < 1 || h > JsonDocCapacity()) return;
  DocSlot& d = Doc(h);
  std::int32_t expected = 1;
  if (!d.in_use.compare_exchange_strong(expected, 0)) return;
  d.root.store(0);
  SpinGuard guard(g_docs);
  g_doc_freed.push_back(h);
}

// Takes ownership of `root`: when no handle can be had, the tree is released here and 0 is
// returned.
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
      // `root` is stored before `in_use` is published with release, so a reader that sees the
      // handle in use also sees its root.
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
  // The compare-exchange makes a second free of one handle fail with an error instead of releasing
  // the root twice.
  if (!d.in_use.compare_exchange_strong(expected, 0)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(h) << " is not currently in use.", kJsonErrArg);
    return;
  }
  JsonClearError();
  std::int32_t root = d.root.exchange(0);
  if (JsonLive(root)) JsonReleaseSubtree(root);
  {
    SpinGuard guard(g_docs);
    g_doc_freed.push_back(h);
  }
  JsonMaybeResetEmptyStore();
}

void W_JSON_FreeAllHandles() {
  // All handles go, so the count restarts at 1 and the freed list is emptied; the covered chunks
  // stay.
  JsonExclusive ex;
  std::int32_t count = JsonDocCount();
  for (std::int32_t h = 1; h <= count; ++h) {
    DocSlot& d = Doc(h);
    if (d.in_use.exchange(0) == 0) continue;
    std::int32_t root = d.root.exchange(0);
    if (JsonLive(root)) JsonReleaseSubtree(root);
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
  // Each failed check records its own message and code and returns 0; a root within range must
  // still be a live slot.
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
