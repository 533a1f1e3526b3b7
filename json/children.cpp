// The children runs of Arrays and Objects: one contiguous block of ids per
// container, grown by doubling; an Object's run is kept in key order, so a
// member is found by binary search and filed by moving the run's tail.
#include <cstdlib>
#include <cstring>
#include <new>

#include "json/store_internal.h"

namespace {

// Growth stops doubling past this many ids (4 MiB), so a huge Array does not
// hold twice the memory it needs.
constexpr std::int32_t kDoublingLimit = 1 << 20;

bool Grow(JsonNode& n) {
  std::int64_t room = n.room == 0 ? 4 : n.room < kDoublingLimit ? 2 * std::int64_t{n.room} : n.room + kDoublingLimit;
  if (room > 0x7fffffff) room = 0x7fffffff;
  if (room <= n.room) return false;
  void* grown = std::realloc(n.kids, static_cast<std::size_t>(room) * sizeof(std::int32_t));
  if (!grown) return false;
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
  if (n.count == n.room && !Grow(n)) return false;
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
  std::free(n.kids);
  n.kids = nullptr;
  n.count = 0;
  n.room = 0;
}

std::size_t JsonMemberSeek(std::int32_t object, const JsonNode& n, std::u16string_view key, bool& found) {
  found = false;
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
