// Nodes of the store: creating them, attaching children to Objects and
// Arrays, type conversion, padding Arrays, and reading a node's fields.
#include <algorithm>
#include <vector>

#include "foundation/cont_lists.h"
#include "foundation/cont_trees.h"
#include "json/blanks_internal.h"
#include "json/errors_internal.h"
#include "json/store_internal.h"

std::int32_t JsonCreateNode(std::int32_t type, std::int32_t parent, std::u16string&& value) {
  std::int32_t id = JsonTakeId();
  if (id == 0) return 0;
  std::uint32_t tree = 0, list = 0;
  if (type == kJsonObject) {
    tree = WsLnTreNew();
  } else if (type == kJsonArray) {
    list = LnLstNew();
  }
  if ((type == kJsonObject && !tree) || (type == kJsonArray && !list)) {
    JsonFail("W_JSON_Node_Create", "Failed to create collection for container node.", kJsonErrMemory);
    JsonGiveBackIds(&id, 1);
    return 0;
  }
  JsonNode& n = JsonSlot(id);
  n.parent = parent;
  n.tree = tree;
  n.list = list;
  n.count = 0;
  n.value = std::move(value);
  JsonCountCreated();
  n.type.store(type, std::memory_order_release);
  return id;
}

std::int32_t JsonCreateFreshNode(std::int32_t type, std::int32_t parent) {
  std::int32_t id = JsonTakeFreshId();
  if (id == 0) return 0;
  JsonNode& n = JsonSlot(id);
  n.parent = parent;
  JsonCountCreated();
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
  JsonReleaseSubtree(node);
  JsonMaybeResetEmptyStore();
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
    std::int32_t old = JsonLookupMember(tree, key, &entry);
    err = LibGetError();
    if (err == 0 && entry) {
      if (old != child && old > 0) JsonReleaseSubtree(old);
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

static std::int32_t INT_AddChildToArray(std::int32_t array, std::int32_t child) {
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
  if (index - have >= kJsonMaxArrayPadding) {
    JsonFail(kR,
             JsonMsg() << "Array index " << Sp(index) << " lies more than " << kJsonMaxArrayPadding
                       << " elements beyond the end of the Array (length " << have << ").",
             kJsonErrIndex);
    return 0;
  }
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
  std::int32_t found = JsonLookupMember(tree, key);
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
