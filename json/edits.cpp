// Tree edits: putting a node in place of another.
#include "foundation/cont_lists.h"
#include "json/blanks.h"
#include "json/messages.h"
#include "json/paths.h"
#include "json/store.h"

std::int32_t INT_ReplaceNode_InArray(std::int32_t array, std::int32_t index, std::int32_t newNode,
                                     std::int32_t oldNode) {
  JsonGate gate;
  static constexpr std::string_view kR = "INT_ReplaceNode_InArray";
  JsonNode& a = JsonSlot(array);
  if (!a.list) {
    JsonFail(kR, "Parent Array has a null child list handle.", kJsonErrInternal);
    return kJsonErrInternal;
  }
  std::uint32_t e = LnLstFirst(a.list);
  for (std::int32_t i = 0; e && i < index; ++i) e = LnLstNext(e);
  if (!e) {
    JsonFail(kR, JsonMsg() << "Could not find list item at index " << index, kJsonErrInternal);
    return kJsonErrInternal;
  }
  LibClearError();
  LnLstSet(e, newNode);
  if (LibGetError() != 0) {
    JsonFail(kR, "LnLstSet failed to update the list node.", kJsonErrInternal);
    return kJsonErrInternal;
  }
  JsonNode& n = JsonSlot(newNode);
  n.parent = array;
  JsonReleaseText(n.key);
  // Released only once the list no longer names it.
  W_JSON_Node_Free(oldNode);
  return 0;
}

std::int32_t INT_ReplaceNode_InObject(std::int32_t object, std::u16string_view key, std::int32_t newNode,
                                      std::uint32_t tree) {
  JsonGate gate;
  std::int32_t removed = 0;
  std::int32_t rc = JSON_ObjTree_Remove(tree, key, &removed);
  if (rc != 0) return rc;
  if (removed > 0) {
    if (JsonLive(removed)) {
      W_JSON_Node_Free(removed);
    } else {
      JsonFail("INT_ReplaceNode_InObject",
               JsonMsg() << "Warning: Invalid node reference (ID: " << Sp(removed) << ") removed from tree for key '"
                         << key << "'.",
               kJsonErrInternal);
    }
  }
  JsonNode& n = JsonSlot(newNode);
  n.parent = object;
  n.key.assign(key);
  if (JSON_ObjTree_AddOrUpdate(tree, key, newNode) != 0) {
    W_JSON_Node_Free(newNode);
    return kJsonErrTree;
  }
  return 0;
}

std::int32_t W_JSON_ReplaceNode(std::int32_t handle, std::u16string_view path, std::int32_t newNode) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ReplaceNode";
  if (!JsonDocIssued(handle)) {
    JsonFail(kR, JsonMsg() << "Invalid document handle provided: " << Sp(handle), kJsonErrArg);
    return kJsonErrArg;
  }
  if (!JsonLive(newNode)) {
    JsonFail(kR, JsonMsg() << "Invalid or freed new Node ID provided: " << Sp(newNode), kJsonErrNodeId);
    return kJsonErrNodeId;
  }
  std::u16string_view trimmed = JsonTrimBlanks(path);
  if (trimmed.empty() || trimmed == u"/") {
    JsonFail(kR, "Cannot replace the root node using this function.", kJsonErrArg);
    return kJsonErrArg;
  }
  const JsonPathSegments* segs = JsonParsePathCached(trimmed);
  if (!segs) return W_JSON_GetLastError() ? W_JSON_GetLastError() : kJsonErrPath;
  if (segs->count == 0) {
    JsonFail(kR, "Cannot replace the root node using this function.", kJsonErrArg);
    return kJsonErrArg;
  }
  std::int32_t last = segs->count - 1;
  bool by_index = segs->kinds[last] == 1;
  std::int32_t index = segs->indices[last];
  std::u16string key = segs->keys[last];
  std::int32_t old = W_JSON_FindNodeByPath(handle, trimmed);
  if (!old) return W_JSON_GetLastError() ? W_JSON_GetLastError() : kJsonErrNotFound;
  JsonNode* o = JsonLive(old);
  if (!o) {
    JsonFail(kR, JsonMsg() << "Node to be replaced (ID: " << Sp(old) << ") is invalid or freed.", kJsonErrNodeId);
    return kJsonErrNodeId;
  }
  std::int32_t parent = o->parent;
  JsonNode* p = JsonLive(parent);
  if (!p) {
    JsonFail(kR, JsonMsg() << "Parent node derived from path is invalid or freed (ID: " << Sp(parent) << ").",
             kJsonErrNodeId);
    return kJsonErrNodeId;
  }
  std::int32_t ptype = p->Type();
  if ((by_index && ptype != kJsonArray) || (!by_index && ptype != kJsonObject)) {
    JsonFail(kR,
             JsonMsg() << "Parent node type mismatch (expected Object or Array based on path segment) at Node ID: "
                       << Sp(parent),
             kJsonErrType);
    return kJsonErrType;
  }
  if (by_index) return INT_ReplaceNode_InArray(parent, index, newNode, old);
  std::uint32_t tree = JSON_ObjTree_GetHandle(parent);
  if (!tree) return W_JSON_GetLastError();
  return INT_ReplaceNode_InObject(parent, key, newNode, tree);
}
