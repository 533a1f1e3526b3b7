// Compaction of the node store and deleting a member by path.
#include <new>
#include <vector>

#include "json/errors_internal.h"
#include "json/paths_internal.h"
#include "json/store_internal.h"

std::int32_t W_JSON_Compact() {
  JsonExclusive ex;
  std::int32_t old_count = JsonNodeCount();
  // Unfiled members are filed first (which may release replaced ones), so
  // no run holds an id the renumbering does not know.
  for (std::int32_t id = 1; id <= old_count; ++id)
    if (JsonSlot(id).Type() == kJsonObject) JsonChildren(JsonSlot(id));
  std::int32_t live = 0;
  for (std::int32_t id = 1; id <= old_count; ++id)
    if (JsonSlot(id).Type() != kJsonFree) ++live;
  if (live == 0) {
    W_JSON_Initialize();
    return 0;
  }
  std::vector<std::int32_t> map;
  try {
    map.assign(static_cast<std::size_t>(old_count) + 1, 0);
  } catch (const std::bad_alloc&) {
    JsonFail("W_JSON_Compact", "Memory allocation failed during compaction. Error: Out of memory", kJsonErrMemory);
    return kJsonErrMemory;
  }
  std::int32_t n = 0;
  for (std::int32_t id = 1; id <= old_count; ++id)
    if (JsonSlot(id).Type() != kJsonFree) map[id] = ++n;
  auto mapped = [&](std::int32_t old) {
    return old >= 1 && old <= old_count ? map[old] : 0;
  };
  // Ascending moves: the k-th live node goes to slot k, which is free by then
  // (its own node, if it had one, has moved down already).
  for (std::int32_t id = 1; id <= old_count; ++id) {
    std::int32_t to = map[id];
    if (to == 0) continue;
    JsonNode& src = JsonSlot(id);
    if (src.parent > 0) src.parent = mapped(src.parent);
    if (to == id) continue;
    JsonNode& dst = JsonSlot(to);
    dst.parent = src.parent;
    dst.kids = src.kids;
    dst.count = src.count;
    dst.room = src.room;
    src.kids = nullptr;
    src.count = src.room = 0;
    dst.key = std::move(src.key);
    dst.value = std::move(src.value);
    dst.type.store(src.Type(), std::memory_order_release);
    JsonClearSlot(src);
  }
  // The runs keep their order; only the ids they hold change.
  for (std::int32_t id = 1; id <= n; ++id) {
    JsonNode& node = JsonSlot(id);
    for (std::int32_t i = 0; i < node.count; ++i) {
      std::int32_t to = mapped(node.kids[i]);
      if (to > 0) node.kids[i] = to;
    }
  }
  std::int32_t docs = JsonDocCount();
  for (std::int32_t h = 1; h <= docs; ++h) {
    std::int32_t root = JsonDocRoot(h);
    if (root > 0) JsonDocSetRoot(h, mapped(root));
  }
  JsonStoreCompacted(n);
  return 0;
}

std::int32_t INT_ObjectDeleteKey(std::int32_t object, std::u16string_view key) {
  JsonGate gate;
  std::uint32_t tree = JSON_ObjTree_GetHandle(object);
  if (!tree) return W_JSON_GetLastError();
  std::int32_t removed = 0;
  std::int32_t rc = JSON_ObjTree_Remove(tree, key, &removed);
  if (rc != 0) return rc;
  if (removed > 0) W_JSON_Node_Free(removed);
  return 0;
}

std::int32_t W_JSON_ObjectDeleteByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ObjectDeleteByPath";
  std::int32_t node = W_JSON_FindNodeByPath(handle, path);
  if (!node) return W_JSON_GetLastError();
  const JsonPathSegments* segs = JsonIsRootPath(path) ? nullptr : JsonCachedSegments();
  if (!segs || segs->count == 0) {
    JsonFail(kR, "Cannot delete the root node.", kJsonErrArg);
    return kJsonErrArg;
  }
  std::int32_t last = segs->count - 1;
  if (segs->kinds[last] == 1) {
    JsonFail(kR, "Path must point to an object member, not an array element.", kJsonErrPath);
    return kJsonErrPath;
  }
  std::u16string key = segs->keys[last];
  return INT_ObjectDeleteKey(JsonSlot(node).parent, key);
}
