// The member trees of Objects (key -> child id, in key order) as the
// JSON_ObjTree_* routines hand them out.
#include <vector>

#include "foundation/cont_trees.h"
#include "json/errors_internal.h"
#include "json/store_internal.h"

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
  std::int32_t found = JsonLookupMember(tree, key, &entry);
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
