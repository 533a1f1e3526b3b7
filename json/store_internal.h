// The node store inside the JSON library (not part of its public interface).
//
// How the store is shared by every thread
// ---------------------------------------
// Every client thread builds, reads and frees its own documents at the same
// time, so the store is made for concurrent use without one lock around whole
// requests:
//
// * Node slots live in fixed chunks of 32768 (2 MiB, on large pages where the
//   system gives them) that are never moved: growing the store adds chunks
//   and publishes them, so reading a node by id needs no lock, and an id a
//   thread holds keeps naming the same slot.
// * A container holds its children as one contiguous run of ids in its own
//   slot (an Array in element order, an Object in key order), owned by the
//   node like its texts: no container handle, no registry and no lock per
//   node. A node belongs to the document (or detached subtree) of the thread
//   working on it, as the library always assumed: two threads never write one
//   node, so a run is changed only by the thread that owns it.
// * Node ids come from a small cache per thread (last released first, at most
//   1024 ids between library calls: a release puts all its ids there and the
//   surplus goes when the thread leaves the library), refilled from and
//   flushed to the shared freed-id list in batches under a short spin lock.
//   Ids above every id issued so far are taken up to 64 at a time with one
//   compare-and-swap on the shared counter (never past the slots that exist;
//   only growing the slot chunks takes the lock); those a thread has not
//   handed out when it leaves the library go back to the counter when no
//   thread took ids after them, else they stay with the thread for its next
//   call (their slots stay free meanwhile). So a lone thread always leaves
//   the highest id issued exact. The lock is held for a few instructions,
//   never across a container operation, a file or a log call. A thread's
//   cache (and any fresh ids it still holds) goes back to the shared list
//   when the thread ends; whole-store operations that restart the ids void
//   every cache at once (an epoch number), so no cache ever hands out an id
//   from before a restart. A thread's cache and slab state is plain
//   thread-local data, read and written by that thread alone.
// * Texts longer than seven units and children runs live outside the slots.
//   Those the parser makes are pieces of the parsing thread's current slab
//   (json/slabs_internal.h), whose count of pieces out is atomic: a subtree
//   released on another thread gives its pieces back there. The rest are
//   heap blocks owned by their node.
// * Document handles are the system's small numbers (1, 2, ..., the most
//   recently released reused first) in a table of their own that, like the
//   node slots, never moves while calls are in flight. A handle out of range
//   or not in use is error 1, never a crash; releasing one handle twice at
//   once releases its tree once (the in-use flag is taken atomically).
// * Whole-store operations (initialise, clean up, compact, free every
//   document, the orphan repair) run exclusively: a per-thread activity flag
//   that every library call raises (a reader lock that costs each call one
//   store to its own cache line) lets them wait until the calls in flight have
//   ended and holds new calls back meanwhile. No lock is held across a wait on
//   anything outside the library.
// * Node ids are renumbered only by an explicit W_JSON_Compact, which the
//   caller runs only when no thread holds a node id it still means to use.
//   The automatic restart renumbers nothing: when the last live node is
//   released and at least 1000 released ids are waiting, and no other thread
//   is inside the library at that moment, ids start again from 1 (so the next
//   documents get low, neighbouring ids). A thread can hold no live node id
//   then, so nothing changes under anyone. The store keeps its slot chunks
//   (up to two million slots) and its freed-id list's memory for the next documents.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/chunks_internal.h"
#include "json/json.h"
#include "json/text_internal.h"

// A member of an Object keeps its key in `key`; the Object's run is kept in
// the order of its members' keys (binary, by UTF-16 code unit), and every
// operation that files a member keeps the two in step.
//
// A large Object whose members arrive out of key order (a parsed map with
// thousands of keys) takes them at the end of its run unfiled, counted in
// `unfiled`, instead of moving the run for each one; the first read of its
// members files them all at once (one sort and merge, a later member under a
// key replacing an earlier one). Reads go through JsonChildren and
// JsonMemberSeek, which do that.
struct alignas(64) JsonNode {
  std::atomic<std::int32_t> type{0};
  std::int32_t parent = 0;
  std::int32_t count = 0;         // Arrays and Objects: children in the run
  std::int32_t room = 0;          // ids the run has memory for (negative: a slab's piece)
  std::int32_t* kids = nullptr;   // the run (Arrays: element order; Objects: key order)
  std::atomic<std::int32_t> unfiled{0};  // Objects: ids at the run's end not yet in key order
  std::int32_t self = 0;          // Objects with unfiled members: their own id
  JsonText key;
  JsonText value;

  std::int32_t Type() const { return type.load(std::memory_order_acquire); }
};
// One slot, one cache line.
static_assert(sizeof(JsonNode) == 64);

// Files an Object's unfiled members (see JsonNode); readers on several
// threads file it once.
void JsonFileMembers(const JsonNode& n);

// The children of a container as a span of ids, in element or key order
// (empty for other nodes). Ids of nodes released since may stand in it.
inline std::span<const std::int32_t> JsonChildren(const JsonNode& n) {
  if (n.unfiled.load(std::memory_order_acquire) != 0) JsonFileMembers(n);
  return {n.kids, static_cast<std::size_t>(n.count)};
}

// Raises the calling thread's activity flag for the duration of a library call
// (nested calls on one thread count once).
class JsonGate {
 public:
  JsonGate();
  ~JsonGate();
  JsonGate(const JsonGate&) = delete;
  JsonGate& operator=(const JsonGate&) = delete;
};

// Whole-store access: waits until no other thread is inside the library and
// keeps new calls out. With try_only it gives up instead of waiting (Held()
// false) when another thread is inside. Nested on one thread it holds at once.
class JsonExclusive {
 public:
  explicit JsonExclusive(bool try_only = false);
  ~JsonExclusive();
  bool Held() const { return held_; }
  JsonExclusive(const JsonExclusive&) = delete;
  JsonExclusive& operator=(const JsonExclusive&) = delete;

 private:
  bool held_ = false;
  bool owner_ = false;
};

// The slots and the highest id issued (store.cpp), read inline on every
// node access.
using JsonSlotChunks = Chunks<JsonNode, 15, (1 << 16)>;  // ids up to 2^31 - 1, 2 MiB a chunk
extern JsonSlotChunks g_json_nodes;
extern std::atomic<std::int32_t> g_json_node_count;

// Highest node id issued so far (gNodeCount).
inline std::int32_t JsonNodeCount() { return g_json_node_count.load(std::memory_order_acquire); }
// Current capacity of the node arrays.
std::int32_t JsonNodeCapacity();
// The slot of id 1..capacity; the caller has checked the range.
inline JsonNode& JsonSlot(std::int32_t id) { return g_json_nodes.At(id); }
// The slot of a live node (1..gNodeCount, type not 0), or nullptr.
inline JsonNode* JsonLive(std::int32_t id) {
  if (id < 1 || id > JsonNodeCount()) return nullptr;
  JsonNode& n = JsonSlot(id);
  return n.Type() != kJsonFree ? &n : nullptr;
}
// 1..gNodeCount, whatever the type.
inline bool JsonInRange(std::int32_t id) { return id >= 1 && id <= JsonNodeCount(); }

// Document table.
std::int32_t JsonDocCount();      // highest handle issued
std::int32_t JsonDocCapacity();
// The root of an in-use handle, 0 when the handle is out of range or free.
std::int32_t JsonDocRoot(std::int32_t handle);
bool JsonDocInUse(std::int32_t handle);
// In 1..the highest handle issued and in use.
inline bool JsonDocIssued(std::int32_t handle) {
  return handle >= 1 && handle <= JsonDocCount() && JsonDocInUse(handle);
}
// Gives up a document without releasing its tree (the caller keeps the root).
void JsonDocDetach(std::int32_t handle);
// Sets the root entry of an in-use document.
void JsonDocSetRoot(std::int32_t handle, std::int32_t root);
// Called before a node gets a parent: a document whose root it is gives it up,
// so freeing that document later does not release a value that now lives in
// another tree.
void JsonDocForgetRoot(std::int32_t node);

std::int32_t INT_AllocateDocument(std::int32_t root);
std::int32_t INT_AddChildToObject(std::int32_t object, std::int32_t child, std::u16string_view key);
std::int32_t INT_GetOrCreateObjectMember(std::int32_t object, std::u16string_view key);

// Fast paths for building a fresh tree (the parser): attach without the
// public checks, for a live container and a fresh child. 0 or an error code.
std::int32_t JsonAttachMember(std::int32_t object, std::int32_t child, std::u16string_view key);
std::int32_t JsonAttachElement(std::int32_t array, std::int32_t child);
// A live node of the type under an id above every id issued so far (not one
// waiting for reuse), without collections or texts; 0 with error 6.
std::int32_t JsonCreateFreshNode(std::int32_t type, std::int32_t parent);

// The calling thread's ids (store.cpp): the ids it released, waiting for
// reuse (last released at the back), the fresh ids it took from the counter
// and has not handed out (next..end-1), the store's epoch they belong to, and
// the nodes it made less those it released since it last counted them in.
// Plain data, so that a node's creation reads it without a call.
struct JsonThreadIds {
  std::int32_t* ids = nullptr;
  std::uint32_t size = 0;
  std::uint32_t cap = 0;
  std::uint32_t epoch = 0;
  std::int32_t fresh_next = 0;
  std::int32_t fresh_end = 0;
  std::int64_t live = 0;
};
extern constinit thread_local JsonThreadIds t_json_ids;
// Bumped whenever ids start again; ids taken before are void.
extern std::atomic<std::uint32_t> g_json_epoch;
// Ids waiting for reuse in the shared list.
extern std::atomic<std::size_t> g_json_freed_size;

// An id for a new node, counted live: a released one waiting for reuse (the
// thread's last released first), else a fresh one; 0 with error 6.
std::int32_t JsonTakeId();
// Gives a node just made its value; on failure gives the id back and throws.
void JsonSetNewValue(std::int32_t id, JsonNode& n, std::u16string_view value);

// How far ahead of use a slot is fetched into the cache (measured: the
// parse and release of a 20 MB document gain most at 32 ids).
constexpr std::int32_t kJsonSlotsAhead = 32;
// Fetches the slot `ahead` slots after `n` (by address, so a chunk's end
// fetches unrelated memory or nothing; a fetch never faults).
inline void JsonFetchSlot(const JsonNode& n, std::int32_t ahead) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(&n) +
                                                   static_cast<std::uintptr_t>(ahead) * sizeof n),
                     1);
}

// Creates a node with its value (throws std::bad_alloc as a text does). The
// common case, a fresh id from the thread's batch while no released id
// waits, takes no call; fresh ids go out in turn, so the slot of one a few
// turns on is fetched now.
[[gnu::always_inline]] inline std::int32_t JsonCreateNode(std::int32_t type, std::int32_t parent,
                                                      std::u16string_view value = {}) {
  JsonThreadIds& t = t_json_ids;
  std::int32_t id;
  JsonNode* n;
  if (t.size == 0 && t.fresh_next != t.fresh_end && t.epoch == g_json_epoch.load(std::memory_order_acquire) &&
      g_json_freed_size.load(std::memory_order_relaxed) == 0) {
    id = t.fresh_next++;
    ++t.live;
    n = &JsonSlot(id);
    JsonFetchSlot(*n, kJsonSlotsAhead);
  } else {
    id = JsonTakeId();
    if (id == 0) return 0;
    n = &JsonSlot(id);
  }
  n->parent = parent;
  if (!value.empty()) {
    if (value.size() <= JsonText::kInline) {
      n->value.assign(value);  // in place: nothing to allocate
    } else {
      JsonSetNewValue(id, *n, value);
    }
  }
  n->type.store(type, std::memory_order_release);
  return id;
}

// ---- Ids and releases (store.cpp) ----
// Nodes made and released are counted on the thread until JsonCountLive.
// Adds the thread's own count of nodes made and released to the store's; the
// gate does it whenever a thread leaves the library.
void JsonCountLive();
// On leaving the library: JsonCountLive, the fresh ids the thread took and
// did not hand out go back to the counter when no thread took ids after them
// (so a lone thread leaves the highest id issued exact), and released ids
// past the thread's cache go to the shared list.
void JsonLeaveStore();
// Releases a subtree without recursion; children go back before their
// parent, so ids come back in the order a depth-first release gives them.
void JsonReleaseSubtree(std::int32_t root);
// With no live node left and many ids waiting, the store goes back to its
// fresh size (given up when another thread is inside the library).
void JsonMaybeResetEmptyStore();
// A member lookup that reports nothing. `object` is an Object's id (the
// handle JSON_ObjTree_GetHandle gives out): the member's id, 0 when absent,
// -1 when `object` names no live Object. `entry` gets the member's id too
// (0 when absent), as the JSON_ObjTree_* entry routines take it.
std::int32_t JsonLookupMember(std::uint32_t object, std::u16string_view key, std::uint32_t* entry = nullptr);

// ---- Children runs (children.cpp) ----
// Where `key` stands in the Object's run: its index when a member has it
// (found true), else the index a member with it would take.
std::size_t JsonMemberSeek(std::int32_t object, const JsonNode& n, std::u16string_view key, bool& found);
// Files a new member of an Object under `key` (already in the child's slot
// or not): in place, or at the run's end to be filed on the next read. The
// replaced member's id when the key was there (the caller releases it), 0
// when none was, -1 when memory runs out.
std::int32_t JsonMemberAdd(std::int32_t object, JsonNode& n, std::int32_t child, std::u16string_view key);
// Give a container the parser has just read (with no run yet) its children
// at once, in a run of exactly their number; the children's parent is the
// container already. False when memory runs out (nothing changed then).
// An Array takes its elements in order.
bool JsonAdoptElements(JsonNode& n, const std::int32_t* kids, std::size_t count);
// A member the parser has read, with its key's JsonText::Prefix.
struct JsonParsedMember {
  std::uint64_t prefix;
  std::int32_t id;
};
// An Object takes its members filed in key order, a later member under a
// key replacing (and releasing) an earlier one; `members` serves as scratch
// space meanwhile.
bool JsonAdoptMembers(JsonNode& n, JsonParsedMember* members, std::size_t count);
// Puts `id` at `pos` of the run, moving the rest up; false when memory runs out.
bool JsonRunInsert(JsonNode& n, std::size_t pos, std::int32_t id);
// Takes the id at `pos` out of the run.
void JsonRunErase(JsonNode& n, std::size_t pos);
// Gives the run's memory back.
void JsonRunFree(JsonNode& n);

// ---- Document table (documents.cpp) ----
// Empties the table and sets its capacity (exclusive).
void JsonResetDocs(std::int32_t capacity);
// Makes room for `needed` handles; error 6 when memory runs out.
void JsonEnsureDocs(std::int32_t needed);

// Number of freed ids waiting for reuse in the shared list and the calling
// thread's cache (tests, the restart threshold).
std::int32_t JsonFreedCount();

// After compaction (exclusive): ids 1..n are the live nodes; the node arrays
// shrink to n slots and the freed-id list empties.
void JsonStoreCompacted(std::int32_t n);
// Number of live nodes (exact while no other thread is inside the library).
std::int64_t JsonLiveCount();

// Appends the child ids of an Object (in key order) or an Array (in element
// order); false when memory runs out.
bool JsonAppendChildIds(const JsonNode& n, std::vector<std::int32_t>& out);

// Between calls: the thread's cache of released ids goes back to its usual
// size (a large release widened it to hold every id at once).
void JsonShrinkThreadIds();

// Makes a slot free: type 0, no parent, run or texts.
void JsonClearSlot(JsonNode& n);

// Blanks a node's text so its memory goes back at once.
inline void JsonReleaseText(JsonText& s) { s.clear(); }
