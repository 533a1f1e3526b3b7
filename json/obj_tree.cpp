// The member trees of Objects as the JSON_ObjTree_* routines hand them out.
// An Object's members are a run of ids in key order in its own slot, so the
// handle of its "tree" is the Object's id and an entry is a member's id:
// nothing is built, registered or released for them.
#include <vector>

#include "json/errors_internal.h"
#include "json/store_internal.h"

namespace {

// The live Object a tree handle names, or nullptr.
JsonNode* TreeObject(std::uint32_t tree) {
  // Handles are positive 32-bit node ids, so 0 and anything above 0x7fffffff are rejected before
  // the cast, which would otherwise turn 0x80000000 into a negative id.
  if (tree == 0 || tree > 0x7fffffffu) return nullptr;
  JsonNode* n = JsonLive(static_cast<std::int32_t>(tree));
  return n && n->Type() == kJsonObject ? n : nullptr;
}

// Where a member (an entry) stands in its Object's run, or -1.
std::int64_t EntryIndex(std::int32_t member, JsonNode*& object) {
  object = nullptr;
  JsonNode* m = JsonLive(member);
  if (!m) return -1;
  // A parent id of zero or below (a root has none) becomes handle 0, which TreeObject rejects, so
  // a member without a parent gives -1.
  object = TreeObject(static_cast<std::uint32_t>(m->parent > 0 ? m->parent : 0));
  if (!object) return -1;
  bool found = false;
  // The key seek finds the position quickly, but it is trusted only when the id there is this
  // member. Otherwise a linear scan of the run decides, for example when the seek lands on a
  // different member filed under the same key.
  std::size_t pos = JsonMemberSeek(m->parent, *object, m->key, found);
  if (found && object->kids[pos] == member) return static_cast<std::int64_t>(pos);
  std::span<const std::int32_t> kids = JsonChildren(*object);
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (kids[i] == member) return static_cast<std::int64_t>(i);
  return -1;
}

}  // namespace

// Succeeds only for a live Object and returns its id unchanged. An id out of range, a freed slot
// and a non-Object each set their own error and return 0.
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
  return static_cast<std::uint32_t>(node);
}

std::int32_t JSON_ObjTree_AddOrUpdate(std::uint32_t tree, std::u16string_view key, std::int32_t child) {
  JsonGate gate;
  static constexpr std::string_view kR = "JSON_ObjTree_AddOrUpdate";
  JsonNode* obj = TreeObject(tree);
  if (!obj) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreSet failed for key '" << key << "', NodeID " << child
                       << ". Tree Lib Error: " << kJsonErrNodeId,
             kJsonErrTree);
    return kJsonErrTree;
  }
  // A member's key field always equals the key it is filed under (lookups
  // and the serializer read it from there).
  if (JsonNode* c = JsonLive(child)) c->key.assign(key);
  std::int32_t object = static_cast<std::int32_t>(tree);
  bool found = false;
  std::size_t pos = JsonMemberSeek(object, *obj, key, found);
  // An existing key keeps its place in the run and only the id stored there changes. The member it
  // held is not freed here.
  if (found) {
    obj->kids[pos] = child;
  } else if (!JsonRunInsert(*obj, pos, child)) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreSet failed for key '" << key << "', NodeID " << child
                       << ". Tree Lib Error: " << kJsonErrMemory,
             kJsonErrTree);
    return kJsonErrTree;
  }
  return 0;
}

std::int32_t JSON_ObjTree_Remove(std::uint32_t tree, std::u16string_view key, std::int32_t* removed) {
  JsonGate gate;
  static constexpr std::string_view kR = "JSON_ObjTree_Remove";
  // Zeroed first, so a caller sees 0 on every failing path.
  if (removed) *removed = 0;
  JsonNode* obj = TreeObject(tree);
  if (!obj) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreGot failed while searching for key '" << key
                       << "'. Tree Lib Error: " << kJsonErrNodeId,
             kJsonErrTree);
    return kJsonErrTree;
  }
  bool found = false;
  std::size_t pos = JsonMemberSeek(static_cast<std::int32_t>(tree), *obj, key, found);
  if (!found) {
    JsonFail(kR, JsonMsg() << "Key '" << key << "' not found in the object's tree.", kJsonErrNotFound);
    return kJsonErrNotFound;
  }
  // The id is read before the erase, which shifts the run. The removed member is handed back
  // through `removed` and is not freed here.
  if (removed) *removed = obj->kids[pos];
  JsonRunErase(*obj, pos);
  return 0;
}

std::int32_t JSON_ObjTree_FindNodeID(std::uint32_t tree, std::u16string_view key) {
  JsonGate gate;
  static constexpr std::string_view kR = "JSON_ObjTree_FindNodeID";
  std::uint32_t entry = 0;
  // A negative result means a bad handle, and an entry of 0 means the key is missing.
  std::int32_t found = JsonLookupMember(tree, key, &entry);
  if (found < 0) {
    JsonFail(kR,
             JsonMsg() << "WsLnTreGet failed for key '" << key << "'. Tree Lib Error: " << kJsonErrNodeId,
             kJsonErrTree);
    return 0;
  }
  if (!entry) {
    JsonFail(kR, JsonMsg() << "Key '" << key << "' not found in the object's tree.", kJsonErrNotFound);
    return 0;
  }
  // A successful lookup clears only a leftover not-found error. Any other error code stays set.
  if (W_JSON_GetLastError() == kJsonErrNotFound) JsonClearError();
  return found;
}

std::int32_t JSON_ObjTree_GetCount(std::uint32_t tree) {
  JsonGate gate;
  // Handle 0 counts as an empty tree and returns 0 with no error, while any other invalid handle
  // returns -1.
  if (tree == 0) return 0;
  JsonNode* obj = TreeObject(tree);
  if (!obj) {
    JsonFail("JSON_ObjTree_GetCount", JsonMsg() << "Invalid WsLnTre handle provided: " << Sp(tree),
             kJsonErrNodeId);
    return -1;
  }
  return static_cast<std::int32_t>(JsonChildren(*obj).size());
}

std::uint32_t JSON_ObjTree_GetFirst(std::uint32_t tree) {
  JsonGate gate;
  JsonNode* obj = TreeObject(tree);
  if (!obj) return 0;
  std::span<const std::int32_t> kids = JsonChildren(*obj);
  return kids.empty() ? 0 : static_cast<std::uint32_t>(kids[0]);
}

std::uint32_t JSON_ObjTree_GetNext(std::uint32_t entry) {
  JsonGate gate;
  if (entry == 0 || entry > 0x7fffffffu) return 0;
  JsonNode* obj = nullptr;
  std::int64_t at = EntryIndex(static_cast<std::int32_t>(entry), obj);
  // The last member ends the walk. With 3 members, an entry at index 2 gives 2 + 1 >= 3, so the
  // result is 0.
  if (at < 0 || at + 1 >= obj->count) return 0;
  return static_cast<std::uint32_t>(obj->kids[at + 1]);
}

std::u16string JSON_ObjTree_GetKey(std::uint32_t entry) {
  JsonGate gate;
  // Any live node's key is returned; there is no check that the entry belongs to an Object.
  JsonNode* m = entry <= 0x7fffffffu ? JsonLive(static_cast<std::int32_t>(entry)) : nullptr;
  return m ? m->key.str() : std::u16string();
}

std::int32_t JSON_ObjTree_GetValue(std::uint32_t entry) {
  JsonGate gate;
  // An entry is the member's own id, so the value is the same number unchanged, without a liveness
  // check.
  return entry <= 0x7fffffffu ? static_cast<std::int32_t>(entry) : 0;
}

void JSON_ObjTree_GetAllKeysValues(std::uint32_t tree, std::vector<std::u16string>& keys,
                                   std::vector<std::int32_t>& ids, std::int32_t& count) {
  JsonGate gate;
  count = 0;
  keys.clear();
  ids.clear();
  JsonNode* obj = TreeObject(tree);
  if (!obj) return;
  for (std::int32_t id : JsonChildren(*obj)) {
    JsonNode* m = JsonLive(id);
    // A dead id still gets an empty key, so keys and ids stay paired by index.
    keys.push_back(m ? m->key.str() : std::u16string());
    ids.push_back(id);
  }
  count = static_cast<std::int32_t>(keys.size());
}
