// Looking at documents as a whole: search by key and value, validation, and
// the orphan repair of the node store.
#include <string>
#include <vector>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/json_internal.h"
#include "json/store_internal.h"

namespace {

// Each thread has its own result list: a search on one thread never writes
// into another thread's.
thread_local std::u16string t_results;

// Adds `path` to the thread's result list when the key filter is empty or equals the node's key,
// and the value filter matches for the node's type; objects, arrays and any other type fall to the
// default and never match.
void MatchNode(std::int32_t node, std::int32_t type, std::u16string_view kf, std::u16string_view vf,
               std::u16string_view path) {
  JsonNode& n = JsonSlot(node);
  if (!kf.empty() && n.key != kf) return;
  bool match = false;
  switch (type) {
    case kJsonString:
      // A stored value with a backslash is unescaped before the comparison, so its escaped form
      // matches the plain filter text; one without is compared as stored, with no unescape.
      match = n.value.view().find(u'\\') == std::u16string_view::npos ? n.value == vf : INT_JsonUnescapeW(n.value) == vf;
      break;
    case kJsonNumber:
    case kJsonBoolean:
      match = n.value == vf;
      break;
    case kJsonNull: {
      // Any ASCII case counts, so a filter of "NULL" or "Null" matches every null node whose key
      // passes.
      match = TextLowerAscii(vf) == u"null";
      break;
    }
    default:
      break;
  }
  if (!match) return;
  // Paths are joined by commas. A matching root adds an empty path, since the root's path is "".
  if (!t_results.empty()) t_results += u',';
  t_results += path;
}

// Depth first, a node before its descendants, with a stack of its own.
void Visit(std::int32_t root, std::u16string_view kf, std::u16string_view vf) {
  struct Item {
    std::int32_t node;
    std::u16string path;
  };
  std::vector<Item> stack{{root, u""}};
  std::vector<std::int32_t> ids;
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    JsonNode* n = JsonLive(item.node);
    if (!n) continue;
    std::int32_t type = n->Type();
    MatchNode(item.node, type, kf, vf, item.path);
    if (type != kJsonObject && type != kJsonArray) continue;
    ids.clear();
    // A container whose child ids cannot be gathered is still matched, but none of its descendants
    // are visited.
    if (!JsonAppendChildIds(*n, ids)) continue;
    // Pushed last to first, so they come off the stack in order.
    for (std::size_t i = ids.size(); i-- > 0;) {
      JsonNode* c = JsonLive(ids[i]);
      if (!c) continue;
      std::u16string path = item.path;
      if (type == kJsonObject) {
        if (!path.empty()) path += u'.';
        path += c->key;
      } else {
        // `i` is the position in the child list, dead slots included, so a live element keeps its
        // own index. For example, member "a" of the root gets path "a", its member "b" gets "a.b",
        // and the second element of an array in "a" gets "a[1]".
        path += u'[' + INT_Utf8ToWstr(std::to_string(i)) + u']';
      }
      stack.push_back(Item{ids[i], std::move(path)});
    }
  }
}

}  // namespace

std::u16string W_JSON_Search(std::int32_t handle, std::u16string_view keyFilter, std::u16string_view valueFilter) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Search";
  t_results.clear();
  // On every failure the list stays empty and still becomes the last output.
  if (!JsonDocIssued(handle)) {
    JsonFail(kR, "Invalid document handle provided.", kJsonErrArg);
  } else {
    std::int32_t root = W_JSON_Node_GetRootNode(handle);
    if (!JsonLive(root)) {
      // Only sets this error when the root lookup has not already set one of its own.
      if (W_JSON_GetLastError() == 0) JsonFail(kR, "Document has invalid root node.", kJsonErrNodeId);
    } else {
      Visit(root, keyFilter, valueFilter);
    }
  }
  // Taken, not copied: the thread keeps no search's list between calls.
  std::u16string out;
  out.swap(t_results);
  W_JSON_SetLastOutput(out);
  return out;
}

// Returns 1 only for an issued, in-use handle whose root is in range, not freed, and an object or
// array; otherwise it returns 0 with the matching error set.
std::int32_t W_JSON_Validate(std::int32_t handle) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Validate";
  if (handle < 1 || handle > JsonDocCapacity()) {
    JsonFail(kR, "Document handle is out of range.", kJsonErrArg);
    return 0;
  }
  if (!JsonDocInUse(handle)) {
    JsonFail(kR, "Document handle is inactive.", kJsonErrArg);
    return 0;
  }
  std::int32_t root = JsonDocRoot(handle);
  if (!JsonInRange(root)) {
    JsonFail(kR, "Document references an invalid root Node ID.", kJsonErrNodeId);
    return 0;
  }
  std::int32_t type = JsonSlot(root).Type();
  if (type == kJsonFree) {
    JsonFail(kR, "Document root node is freed or invalid.", kJsonErrNodeId);
    return 0;
  }
  if (type != kJsonObject && type != kJsonArray) {
    JsonFail(kR, "Document root node must be an Object or Array.", kJsonErrType);
    return 0;
  }
  return 1;
}

// A node in use is counted as an orphan unless it is a document's root or a child of a live
// container whose parent field names that container. A child listed by a container but pointing
// elsewhere is therefore counted. Slot 0 of `held` is never used.
std::int32_t INT_FindOrphans(std::int32_t remove) {
  JsonExclusive ex;
  std::int32_t n = JsonNodeCount();
  // held[i]: a document's root, or named by the collection of its parent.
  std::vector<bool> held(static_cast<std::size_t>(n) + 1, false);
  std::int32_t docs = JsonDocCount();
  for (std::int32_t h = 1; h <= docs; ++h) {
    std::int32_t root = JsonDocRoot(h);
    // Roots outside 1..n mark nothing.
    if (root >= 1 && root <= n) held[root] = true;
  }
  std::vector<std::int32_t> ids;
  for (std::int32_t p = 1; p <= n; ++p) {
    JsonNode& parent = JsonSlot(p);
    std::int32_t type = parent.Type();
    if (type != kJsonObject && type != kJsonArray) continue;
    ids.clear();
    JsonAppendChildIds(parent, ids);
    for (std::int32_t c : ids)
      if (c >= 1 && c <= n && JsonSlot(c).parent == p) held[c] = true;
  }
  std::int32_t count = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    JsonNode& node = JsonSlot(i);
    if (node.Type() == kJsonFree || held[i]) continue;
    ++count;
    // Nodes are freed only when `remove` is exactly 1. The count is the same either way.
    if (remove == 1) W_JSON_Node_Free(i);
  }
  return count;
}

std::int32_t W_JSON_Repair(std::int32_t remove, std::int32_t /*ignored*/) {
  JsonExclusive ex;
  std::int32_t r = INT_FindOrphans(remove != 0 ? 1 : 0);
  if (r < 0) return W_JSON_GetLastError() ? W_JSON_GetLastError() : kJsonErrInternal;
  // On success any earlier error is cleared, and 0 is returned whatever the orphan count.
  JsonClearError();
  return 0;
}
