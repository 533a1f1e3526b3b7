// The children runs of Arrays and Objects: one contiguous block of ids per
// container, grown by doubling; an Object's run is kept in key order, so a
// member is found by binary search and filed by moving the run's tail. The
// parser gives a container its whole run when the container closes, of
// exactly its size and from a slab when small (a negative `room`); the first
// growth moves such a run to the heap.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "json/chunks_internal.h"
#include "json/slabs_internal.h"
#include "json/store_internal.h"

namespace {

// Runs of up to this many members take an out-of-order member in place
// (moving at most 4 KiB); larger ones leave it unfiled until the next read.
constexpr std::int32_t kFileInPlace = 1024;

// Filing takes one of these, chosen by the node's address: readers of one
// Object on several threads file it once, readers of others do not wait.
SpinLock g_filing[64];

// Growth stops doubling past this many ids (4 MiB), so a huge Array does not
// hold twice the memory it needs.
constexpr std::int32_t kDoublingLimit = 1 << 20;

std::int32_t Room(const JsonNode& n) { return n.room < 0 ? -n.room : n.room; }

bool Grow(JsonNode& n) {
  const std::int32_t have = Room(n);
  std::int64_t room = have == 0 ? 4 : have < kDoublingLimit ? 2 * std::int64_t{have} : have + kDoublingLimit;
  if (room > 0x7fffffff) room = 0x7fffffff;
  if (room <= have) return false;
  const std::size_t bytes = static_cast<std::size_t>(room) * sizeof(std::int32_t);
  void* grown;
  if (n.room < 0) {
    grown = std::malloc(bytes);
    if (!grown) return false;
    std::memcpy(grown, n.kids, static_cast<std::size_t>(n.count) * sizeof(std::int32_t));
    JsonSlabGive(n.kids);
  } else {
    grown = std::realloc(n.kids, bytes);
    if (!grown) return false;
    if (bytes >= (std::size_t{256} << 10)) PLT_HeapAdviseGrowth();
  }
  n.kids = static_cast<std::int32_t*>(grown);
  n.room = static_cast<std::int32_t>(room);
  return true;
}

// A run entry that can stand in a binary search: a live member of `object`.
// Any other entry (a member released or moved since, without leaving the
// run) no longer carries the key it was filed under.
const JsonNode* Member(std::int32_t object, std::int32_t id) {
  const JsonNode* m = JsonLive(id);
  return m && m->parent == object ? m : nullptr;
}

}  // namespace

bool JsonRunInsert(JsonNode& n, std::size_t pos, std::int32_t id) {
  if (n.count == Room(n) && !Grow(n)) return false;
  std::int32_t* at = n.kids + pos;
  std::memmove(at + 1, at, (static_cast<std::size_t>(n.count) - pos) * sizeof(std::int32_t));
  *at = id;
  ++n.count;
  return true;
}

void JsonRunErase(JsonNode& n, std::size_t pos) {
  std::int32_t* at = n.kids + pos;
  std::memmove(at, at + 1, (static_cast<std::size_t>(n.count) - pos - 1) * sizeof(std::int32_t));
  --n.count;
}

void JsonRunFree(JsonNode& n) {
  if (n.room < 0) {
    JsonSlabGive(n.kids);
  } else {
    std::free(n.kids);
  }
  n.kids = nullptr;
  n.count = 0;
  n.room = 0;
  n.unfiled.store(0, std::memory_order_relaxed);
  n.self = 0;
}

void JsonFileMembers(const JsonNode& node) {
  // Slots are never const objects; only the filing state and order change.
  JsonNode& n = const_cast<JsonNode&>(node);
  std::vector<std::int32_t> replaced;
  {
    SpinGuard guard(g_filing[reinterpret_cast<std::uintptr_t>(&n) / sizeof(JsonNode) % 64]);
    std::int32_t unfiled = n.unfiled.load(std::memory_order_acquire);
    if (unfiled == 0) return;
    auto key_of = [](std::int32_t id) {
      const JsonNode* m = JsonLive(id);
      return m ? m->key.view() : std::u16string_view();
    };
    auto less = [&](std::int32_t a, std::int32_t b) { return key_of(a) < key_of(b); };
    std::int32_t* first = n.kids;
    std::int32_t* mid = n.kids + (n.count - unfiled);
    std::int32_t* last = n.kids + n.count;
    // Stable, so members under one key stay in the order they came.
    std::stable_sort(mid, last, less);
    std::inplace_merge(first, mid, last, less);
    // Of the members under one key the one filed last stays.
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < n.count; ++i) {
      std::int32_t id = n.kids[i];
      if (kept > 0 && Member(n.self, id)) {
        std::int32_t prev = n.kids[kept - 1];
        if (Member(n.self, prev) && key_of(prev) == key_of(id)) {
          if (prev != id) {
            try {
              replaced.push_back(prev);
            } catch (const std::bad_alloc&) {
              // Left live without a parent, as an orphan the repair finds.
            }
          }
          n.kids[kept - 1] = id;
          continue;
        }
      }
      n.kids[kept++] = id;
    }
    n.count = kept;
    n.unfiled.store(0, std::memory_order_release);
  }
  for (std::int32_t id : replaced) JsonReleaseSubtree(id);
}

namespace {

// Members up to this many are sorted by insertion, more by merging.
constexpr std::size_t kFileBySwaps = 32;
static_assert(kFileBySwaps <= 256, "places fit a byte");

// Key order of two parsed members: their prefixes, and where those are
// equal (rarely, in most Objects) their keys.
bool Before(const JsonParsedMember& a, const JsonParsedMember& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  return JsonSlot(a.id).key.view() < JsonSlot(b.id).key.view();
}

bool SameKey(const JsonParsedMember& a, const JsonParsedMember& b) {
  return a.prefix == b.prefix && JsonSlot(a.id).key.view() == JsonSlot(b.id).key.view();
}

// Objects of one shape (the same keys in the same order, as the records of
// an Array have) file alike. A thread keeps the last few orders it found for
// Objects of up to kShapeMembers members whose prefixes were all distinct:
// an Object with the same prefixes in the same places has its keys in the
// same order (distinct prefixes order keys strictly), so none repeats and
// that order files it without a sort.
constexpr std::size_t kShapeMembers = 16;
constexpr std::size_t kShapes = 4;
struct Shape {  // trivial, so that a thread's copies start zeroed at no cost
  std::size_t count;
  std::uint64_t prefixes[kShapeMembers];
  std::uint8_t order[kShapeMembers];  // the place in the Object of each member in key order
};
thread_local Shape t_shapes[kShapes];
thread_local std::size_t t_shape_next;

const Shape* FindShape(const JsonParsedMember* m, std::size_t count) {
  for (const Shape& shape : t_shapes) {
    if (shape.count != count) continue;
    std::size_t k = 0;
    while (k < count && shape.prefixes[k] == m[k].prefix) ++k;
    if (k == count) return &shape;
  }
  return nullptr;
}

// Sorts a small Object's members through their places, stably, from the
// first one out of order (`from`); remembers the order when the prefixes
// are distinct.
void SortSmall(JsonParsedMember* m, std::size_t count, std::size_t from) {
  std::uint8_t order[kFileBySwaps];
  for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<std::uint8_t>(k);
  for (std::size_t i = from; i < count; ++i) {
    const std::uint8_t x = order[i];
    std::size_t j = i;
    for (; j > 0 && Before(m[x], m[order[j - 1]]); --j) order[j] = order[j - 1];
    order[j] = x;
  }
  JsonParsedMember sorted[kFileBySwaps];
  bool distinct = count <= kShapeMembers;
  for (std::size_t k = 0; k < count; ++k) {
    sorted[k] = m[order[k]];
    if (k > 0 && sorted[k - 1].prefix == sorted[k].prefix) distinct = false;
  }
  if (distinct) {
    Shape& shape = t_shapes[t_shape_next];
    t_shape_next = (t_shape_next + 1) % kShapes;
    shape.count = count;
    for (std::size_t k = 0; k < count; ++k) shape.prefixes[k] = m[k].prefix;
    std::memcpy(shape.order, order, count);
  }
  std::memcpy(m, sorted, count * sizeof(JsonParsedMember));
}

// A run of exactly `count` ids: a slab's piece when small.
bool TakeRun(JsonNode& n, std::size_t count) {
  const std::size_t bytes = count * sizeof(std::int32_t);
  const bool slab = bytes <= kJsonSlabPieceMax;
  void* run = slab ? JsonSlabTake(bytes) : std::malloc(bytes);
  if (!run) return false;
  n.kids = static_cast<std::int32_t*>(run);
  n.count = static_cast<std::int32_t>(count);
  n.room = slab ? -n.count : n.count;
  return true;
}

}  // namespace

bool JsonAdoptElements(JsonNode& n, const std::int32_t* kids, std::size_t count) {
  if (count == 0) return true;
  if (!TakeRun(n, count)) return false;
  std::memcpy(n.kids, kids, count * sizeof(std::int32_t));
  return true;
}

bool JsonAdoptMembers(JsonNode& n, JsonParsedMember* m, std::size_t count) {
  if (count == 0) return true;
  if (!TakeRun(n, count)) return false;
  std::int32_t* run = n.kids;
  // Most Objects come in key order already; the rest are sorted, stably, so
  // that members under one key stay in the order they came.
  std::size_t i = 1;
  while (i < count && Before(m[i - 1], m[i])) ++i;
  if (i >= count) {
    for (std::size_t k = 0; k < count; ++k) run[k] = m[k].id;
    return true;
  }
  if (count <= kShapeMembers) {
    if (const Shape* shape = FindShape(m, count)) {
      for (std::size_t k = 0; k < count; ++k) run[k] = m[shape->order[k]].id;
      return true;
    }
  }
  if (count <= kFileBySwaps) {
    SortSmall(m, count, i);
  } else {
    std::stable_sort(m, m + count, Before);
  }
  // Of the members under one key the last stays. The one it replaces is
  // always the one before it, m[k - 1], whose id goes to the front of `m`
  // (at most to k - 1 itself, which is read no more) to be released once
  // the run is whole.
  std::size_t kept = 0, gone = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 && SameKey(m[k - 1], m[k])) {
      m[gone++].id = m[k - 1].id;
      run[kept - 1] = m[k].id;
      continue;
    }
    run[kept++] = m[k].id;
  }
  n.count = static_cast<std::int32_t>(kept);
  for (std::size_t k = 0; k < gone; ++k) JsonReleaseSubtree(m[k].id);
  return true;
}

std::int32_t JsonMemberAdd(std::int32_t object, JsonNode& n, std::int32_t child, std::u16string_view key) {
  std::int32_t unfiled = n.unfiled.load(std::memory_order_relaxed);
  if (unfiled == 0) {
    bool found = false;
    std::size_t pos = JsonMemberSeek(object, n, key, found);
    if (found) {
      std::int32_t old = n.kids[pos];
      n.kids[pos] = child;
      return old == child ? 0 : old;
    }
    if (pos == static_cast<std::size_t>(n.count) || n.count < kFileInPlace)
      return JsonRunInsert(n, pos, child) ? 0 : -1;
  }
  if (!JsonRunInsert(n, static_cast<std::size_t>(n.count), child)) return -1;
  n.self = object;
  n.unfiled.store(unfiled + 1, std::memory_order_release);
  return 0;
}

std::size_t JsonMemberSeek(std::int32_t object, const JsonNode& n, std::u16string_view key, bool& found) {
  found = false;
  if (n.unfiled.load(std::memory_order_acquire) != 0) JsonFileMembers(n);
  const std::int32_t* kids = n.kids;
  std::size_t count = static_cast<std::size_t>(n.count);
  if (count == 0) return 0;
  // Members mostly arrive in key order: one compare with the last files them.
  if (const JsonNode* last = Member(object, kids[count - 1])) {
    int c = key.compare(last->key);
    if (c > 0) return count;
    if (c == 0) {
      found = true;
      return count - 1;
    }
  }
  std::size_t lo = 0, hi = count;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    const JsonNode* m = Member(object, kids[mid]);
    if (!m) break;
    int c = key.compare(m->key);
    if (c == 0) {
      found = true;
      return mid;
    }
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo >= hi) return lo;
  // A stale entry was met: the live members are still in key order among
  // themselves, so one pass finds the key or the place after every smaller one.
  std::size_t place = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const JsonNode* m = Member(object, kids[i]);
    if (!m) continue;
    int c = key.compare(m->key);
    if (c == 0) {
      found = true;
      return i;
    }
    if (c > 0) place = i + 1;
  }
  return place;
}

bool JsonAppendChildIds(const JsonNode& n, std::vector<std::int32_t>& out) {
  std::span<const std::int32_t> kids = JsonChildren(n);
  try {
    out.insert(out.end(), kids.begin(), kids.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
