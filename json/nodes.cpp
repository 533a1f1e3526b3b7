// Nodes of the store: creating them by the public routines, attaching
// children to Objects and Arrays, type conversion, padding Arrays, and reading a node's fields.
#include <algorithm>
#include <new>
#include <vector>

#include "json/blanks_internal.h"
#include "json/errors_internal.h"
#include "json/store_internal.h"

// The key is copied onto the node only when creation succeeded; a failed creation answers 0.
std::int32_t W_JSON_Node_Create(std::int32_t type, std::int32_t parent, std::u16string_view key,
                                std::u16string_view value) {
  JsonGate gate;
  std::int32_t id = JsonCreateNode(type, parent, value);
  if (id) JsonSlot(id).key.assign(key);
  return id;
}

// IDs that are out of range or already freed are ignored. After the subtree is released, the store
// may be reset if it is now empty.
void W_JSON_Node_Free(std::int32_t node) {
  JsonGate gate;
  if (!JsonLive(node)) return;
  JsonReleaseSubtree(node);
  JsonMaybeResetEmptyStore();
}

// Files child in object's member tree under key. A member already under that key is released, so
// keys stay unique. Answers 0, or kJsonErrTree when the tree insert fails, in which case the child
// is not attached.
std::int32_t JsonAttachMember(std::int32_t object, std::int32_t child, std::u16string_view key) {
  JsonNode& p = JsonSlot(object);
  JsonNode& c = JsonSlot(child);
  // The key goes in first: a member left unfiled is filed by it later. The
  // parser has written it there already.
  if (c.key.data() != key.data() || c.key.size() != key.size()) c.key.assign(key);
  std::int32_t old = JsonMemberAdd(object, p, child, key);
  if (old < 0) {
    JsonFail("JSON_ObjTree_AddOrUpdate",
             JsonMsg() << "WsLnTreSet failed for key '" << key << "', NodeID " << child
                       << ". Tree Lib Error: " << kJsonErrMemory,
             kJsonErrTree);
    return kJsonErrTree;
  }
  // A node that was some document's root stops being one once it becomes a member, and its parent
  // is set only after filing succeeded.
  JsonDocForgetRoot(child);
  c.parent = object;
  // A member already under the key gives its place to the new one.
  if (old > 0) JsonReleaseSubtree(old);
  return 0;
}

// Appends child at position count, the end of the array's run. A failed insert leaves child
// unattached and records a memory error.
std::int32_t JsonAttachElement(std::int32_t array, std::int32_t child) {
  JsonNode& p = JsonSlot(array);
  JsonNode& c = JsonSlot(child);
  if (!JsonRunInsert(p, static_cast<std::size_t>(p.count), child)) {
    JsonFail("INT_AddChildToArray",
             JsonMsg() << "Failed to create new list for array node " << Sp(array), kJsonErrMemory);
    return kJsonErrMemory;
  }
  // Array elements keep no key, so any key the node carried, for example from an earlier Object
  // parent, is released.
  JsonReleaseText(c.key);
  JsonDocForgetRoot(child);
  c.parent = array;
  return 0;
}

// Surrounding blanks are trimmed from the key, so "  id " is filed as "id". A key that is empty
// after trimming is rejected with an argument error and answers 1.
std::int32_t INT_AddChildToObject(std::int32_t object, std::int32_t child, std::u16string_view key) {
  JsonGate gate;
  std::u16string_view trimmed = JsonTrimBlanks(key);
  if (trimmed.empty()) {
    JsonFail("INT_AddChildToObject",
             JsonMsg() << "Missing key for Object parent " << Sp(object) << ".", kJsonErrArg);
    return 1;
  }
  // When the Object's tree handle cannot be had, that lookup's recorded error is answered.
  if (!JSON_ObjTree_GetHandle(object)) return W_JSON_GetLastError();
  JsonAttachMember(object, child, trimmed);
  return 0;
}

static std::int32_t INT_AddChildToArray(std::int32_t array, std::int32_t child) {
  JsonGate gate;
  return JsonAttachElement(array, child);
}

// Results are reported only through the last error. The checks run in order: parent range, parent
// freed, parent type, child range, child freed. key is used only when the parent is an Object.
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

// Takes child out of the array's run at its first position; the child node itself is not freed
// here. An out-of-range array ID, a child ID of 0 or less, and a child not in the array return
// silently with no error recorded.
void W_JSON_Node_RemoveChild(std::int32_t array, std::int32_t child) {
  JsonGate gate;
  JsonNode* p = JsonLive(array);
  if (!JsonInRange(array)) return;
  if (!p || p->Type() != kJsonArray) {
    JsonFail("W_JSON_Node_RemoveChild", "Parent node is not an Array.", kJsonErrType);
    return;
  }
  if (child <= 0) return;
  std::span<const std::int32_t> kids = JsonChildren(*p);
  auto at = std::find(kids.begin(), kids.end(), child);
  if (at != kids.end()) JsonRunErase(*p, static_cast<std::size_t>(at - kids.begin()));
}

// Dead nodes and scalar types answer 0 without recording an error.
std::int32_t W_JSON_Node_GetChildCount(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  if (!n) return 0;
  std::int32_t type = n->Type();
  if (type == kJsonObject || type == kJsonArray) return static_cast<std::int32_t>(JsonChildren(*n).size());
  return 0;
}

// ids is cleared first, so it is empty after any failure. Only Arrays are accepted; an Object gets
// a type error. Answers the count read, or -1.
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
  if (!JsonAppendChildIds(*n, ids)) {
    JsonFail(kR, JsonMsg() << "Reading the children of node " << array << " failed.", kJsonErrMemory);
    return -1;
  }
  return static_cast<std::int32_t>(ids.size());
}

// Converting to the same type changes nothing and answers 1. Otherwise all children are freed and
// the value text released, so the node starts empty as its new type.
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
  JsonReleaseText(n->value);
  // An Object or Array keeps its run's memory for its new children.
  n->count = 0;
  if (newType != kJsonObject && newType != kJsonArray) JsonRunFree(*n);
  // Stored with release ordering after the fields are cleared, so a thread loading the type with
  // acquire ordering also sees them cleared.
  n->type.store(newType, std::memory_order_release);
  return 1;
}

// Answers the ID of the element at index, first padding the array with null elements up to it. For
// example, length 2 and index 4 appends three nulls at 2, 3 and 4. Answers 0 with an error on
// failure.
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
  std::int32_t have = n->count;
  // Limits how far past the end padding may reach, so one call cannot create an unbounded number
  // of nodes.
  if (index - have >= kJsonMaxArrayPadding) {
    JsonFail(kR,
             JsonMsg() << "Array index " << Sp(index) << " lies more than " << kJsonMaxArrayPadding
                       << " elements beyond the end of the Array (length " << have << ").",
             kJsonErrIndex);
    return 0;
  }
  if (have <= index) {
    for (std::int32_t i = have; i <= index; ++i) {
      std::int32_t pad = JsonCreateNode(kJsonNull, array);
      // Nulls appended before a failure stay in the array.
      if (!pad) return 0;
      W_JSON_Node_AddChild(array, pad, u"");
      if (W_JSON_GetLastError() != 0) {
        W_JSON_Node_Free(pad);
        return 0;
      }
    }
  }
  // After padding, count exceeds index, so this read is in range.
  std::int32_t id = n->kids[index];
  if (!JsonLive(id)) {
    JsonFail(kR, JsonMsg() << "Invalid node ID (" << id << ") retrieved at index " << index,
             kJsonErrNodeId);
    return 0;
  }
  return id;
}

// Answers the member under key, or files a new null member there when none exists. Answers 0 on
// failure, and a member that fails to attach is freed.
std::int32_t INT_GetOrCreateObjectMember(std::int32_t object, std::u16string_view key) {
  JsonGate gate;
  std::uint32_t tree = JSON_ObjTree_GetHandle(object);
  if (!tree) return 0;
  std::int32_t found = JsonLookupMember(tree, key);
  if (found > 0) {
    // A found member with a leftover not-found error from the lookup has that error cleared, so
    // success reads as success.
    if (W_JSON_GetLastError() == kJsonErrNotFound) JsonClearError();
    return found;
  }
  // A missing member: the lookup's "not found" is cleared before it is made.
  JsonClearError();
  std::int32_t member = JsonCreateNode(kJsonNull, object);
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
// Unlike JsonLive, records an error and tells an out-of-range ID apart from a freed one.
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

// Answers 0 both for an invalid ID and, with an error recorded, for a freed one.
std::int32_t W_JSON_Node_GetType(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = CheckedNode("W_JSON_Node_GetType", node);
  return n ? n->Type() : 0;
}

// Answers a copy of the value; non-String nodes record a type error and answer empty.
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
  return n->value.str();
}

// Records no error. Dead or non-String nodes give an empty view; otherwise the view refers to the
// node's value text.
std::u16string_view W_JSON_Node_StringView(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  if (!n || n->Type() != kJsonString) return {};
  return n->value.view();
}

// Empty for dead nodes with no error recorded, so an empty key and an invalid ID look alike.
std::u16string W_JSON_Node_GetKey(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  return n ? n->key.str() : std::u16string();
}

std::u16string W_JSON_Node_GetValue(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  return n ? n->value.str() : std::u16string();
}
