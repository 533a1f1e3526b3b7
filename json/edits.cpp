// Tree edits: putting a node in place of another, member keys, removing
// members and elements, appending to Arrays, and copies of subtrees and
// documents. Copies walk the tree with their own stack, so any depth copies.
#include <string>
#include <utility>
#include <vector>

#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/json_internal.h"
#include "json/log_line_internal.h"
#include "json/numbers.h"
#include "json/paths_internal.h"
#include "json/store_internal.h"

// Declared ahead because CopyEntries, above its definition, makes each copy with it.
static std::int32_t INT_Duplicate_CreateShell(std::int32_t source, std::int32_t newParent, std::int32_t& copy,
                                              std::int32_t& type);

static std::int32_t INT_ReplaceNode_InArray(std::int32_t array, std::int32_t index, std::int32_t newNode,
                                            std::int32_t oldNode) {
  JsonGate gate;
  static constexpr std::string_view kR = "INT_ReplaceNode_InArray";
  JsonNode& a = JsonSlot(array);
  // The caller found the old node by this path, so an index out of range means the store disagrees
  // with itself: an internal error, not an index error.
  if (index < 0 || index >= a.count) {
    JsonFail(kR, JsonMsg() << "Could not find list item at index " << index, kJsonErrInternal);
    return kJsonErrInternal;
  }
  a.kids[index] = newNode;
  JsonNode& n = JsonSlot(newNode);
  // Comes before the parent is set: JsonDocForgetRoot acts only on a node whose parent is still
  // -1, and it stops a document from naming a node that now sits inside an Array.
  JsonDocForgetRoot(newNode);
  n.parent = array;
  // Array elements carry no key, so any key the new node had is dropped.
  JsonReleaseText(n.key);
  // Released only once the list no longer names it.
  W_JSON_Node_Free(oldNode);
  return 0;
}

static std::int32_t INT_ReplaceNode_InObject(std::int32_t object, std::u16string_view key, std::int32_t newNode,
                                             std::uint32_t tree) {
  JsonGate gate;
  std::int32_t removed = 0;
  // The old member leaves the tree before the new one is filed under the same key. A removed id
  // that is not live is reported as a warning, and the replacement still goes ahead.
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
  // As in the Array case, this comes before the parent is set so that a root's document lets go of
  // it.
  JsonDocForgetRoot(newNode);
  n.parent = object;
  n.key.assign(key);
  if (JSON_ObjTree_AddOrUpdate(tree, key, newNode) != 0) {
    // On a failed filing the new node is released here, so the caller owns it no longer whatever
    // the outcome.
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
  // An empty or "/" path names the root. So does a path that parses to no segments, which is
  // checked below.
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
  // A last segment of kind 1 is an index, so the parent must be an Array; any other kind is a key,
  // and the parent must be an Object.
  bool by_index = segs->kinds[last] == 1;
  std::int32_t index = segs->indices[last];
  std::u16string key = segs->keys[last];
  // The old node is looked up after parsing, so its parent decides where the new node goes. The
  // segment only checks that the parent's type matches.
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

// ---- Member keys, removal ------------------------------------------------------

std::u16string W_JSON_ObjectGetKeys(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ObjectGetKeys";
  // Keys are joined by commas in the order the tree returns them. On any failure the result stays
  // empty, and the empty text is still recorded as the last output.
  std::u16string out;
  std::int32_t node = W_JSON_FindNodeByPath(handle, path);
  if (node) {
    JsonNode* n = JsonLive(node);
    if (!n) {
      JsonFail(kR, JsonMsg() << "Target node (ID: " << Sp(node) << ") is invalid or freed.", kJsonErrNodeId);
    } else if (n->Type() != kJsonObject) {
      JsonFail(kR, "Node found at path is not an object.", kJsonErrType);
    } else if (std::uint32_t tree = JSON_ObjTree_GetHandle(node)) {
      std::vector<std::u16string> keys;
      std::vector<std::int32_t> ids;
      std::int32_t count = 0;
      JSON_ObjTree_GetAllKeysValues(tree, keys, ids, count);
      if (W_JSON_GetLastError() == 0) {
        // The tree may report a count larger than the keys it returned; that is caught here so the
        // loop never reads past `keys`.
        if (count > 0 && static_cast<std::int32_t>(keys.size()) < count) {
          JsonFail(kR,
                   JsonMsg() << "Internal Error: Mismatch between key count (" << Sp(count)
                             << ") and returned array size (" << Sp(static_cast<std::int64_t>(keys.size())) << ").",
                   kJsonErrInternal);
        } else {
          for (std::int32_t i = 0; i < count; ++i) {
            if (i) out += u',';
            out += keys[i];
          }
        }
      }
    }
  }
  W_JSON_SetLastOutput(out);
  return out;
}

std::int32_t W_JSON_ObjectRemoveKey(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ObjectRemoveKey";
  std::int32_t node = W_JSON_FindNodeByPath(handle, path);
  if (!node) return W_JSON_GetLastError() ? W_JSON_GetLastError() : kJsonErrNotFound;
  JsonNode& n = JsonSlot(node);
  std::int32_t parent = n.parent;
  // The key is copied out before the node is freed, and an empty key marks the node as an Array
  // element, which this call refuses.
  std::u16string key = n.key.str();
  if (!JsonInRange(parent)) {
    JsonFail(kR, "Node to remove has an invalid parent.", kJsonErrNodeId);
    return kJsonErrNodeId;
  }
  JsonNode* p = JsonLive(parent);
  if (!p || p->Type() != kJsonObject) {
    JsonFail(kR, "Parent of the target node is not an object.", kJsonErrType);
    return kJsonErrType;
  }
  if (key.empty()) {
    JsonFail(kR, "Target node does not have a key name (might be an array element).", kJsonErrArg);
    return kJsonErrArg;
  }
  std::uint32_t tree = JSON_ObjTree_GetHandle(parent);
  if (!tree) return W_JSON_GetLastError();
  // The member leaves the tree first, then the node is freed, so the tree never names a freed id.
  std::int32_t rc = JSON_ObjTree_Remove(tree, key);
  if (rc != 0) return rc;
  W_JSON_Node_Free(node);
  return 0;
}

// ---- Appending to Arrays ---------------------------------------------------------

namespace {

// The Array at the path, or 0 with the result code in `rc`.
std::int32_t TargetArray(std::string_view routine, std::int32_t handle, std::u16string_view path, std::int32_t& rc) {
  std::int32_t node = W_JSON_FindNodeByPath(handle, path);
  if (!node) {
    // The finder's own error code when it recorded one, else not-found.
    rc = W_JSON_GetLastError() ? W_JSON_GetLastError() : kJsonErrNotFound;
    return 0;
  }
  JsonNode* n = JsonLive(node);
  if (!n) {
    JsonFail(routine, JsonMsg() << "Target node (ID: " << Sp(node) << ") is invalid or freed.", kJsonErrNodeId);
    rc = kJsonErrNodeId;
    return 0;
  }
  if (n->Type() != kJsonArray) {
    JsonFail(routine, "Node found at path is not an array.", kJsonErrType);
    rc = kJsonErrType;
    return 0;
  }
  return node;
}

std::int32_t Append(std::string_view routine, std::int32_t handle, std::u16string_view path, std::int32_t type,
                    std::u16string_view value) {
  JsonGate gate;
  std::int32_t rc = 0;
  std::int32_t array = TargetArray(routine, handle, path, rc);
  if (!array) return rc;
  // The new node is made under the Array with an empty key, but it is linked only by
  // W_JSON_Node_AddChild. That call returns nothing, so its failure is read from the last error,
  // and the unlinked node is freed.
  std::int32_t child = W_JSON_Node_Create(type, array, u"", value);
  if (!child) return W_JSON_GetLastError() ? W_JSON_GetLastError() : kJsonErrMemory;
  W_JSON_Node_AddChild(array, child, u"");
  if (W_JSON_GetLastError() != 0) {
    std::int32_t code = W_JSON_GetLastError();
    W_JSON_Node_Free(child);
    return code;
  }
  return 0;
}

}  // namespace

std::int32_t W_JSON_ArrayAppendBoolean(std::int32_t handle, std::u16string_view path, std::int32_t flag) {
  // Any nonzero flag appends "true".
  return Append("W_JSON_ArrayAppendBoolean", handle, path, kJsonBoolean, flag ? u"true" : u"false");
}

std::int32_t W_JSON_ArrayAppendNull(std::int32_t handle, std::u16string_view path) {
  return Append("W_JSON_ArrayAppendNull", handle, path, kJsonNull, u"");
}

std::int32_t W_JSON_ArrayAppendString(std::int32_t handle, std::u16string_view path, std::u16string_view text) {
  return Append("W_JSON_ArrayAppendString", handle, path, kJsonString, text);
}

std::int32_t W_JSON_ArrayAppendNumber(std::int32_t handle, std::u16string_view path, double value) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ArrayAppendNumber";
  // The number's text is checked as JSON before anything is appended. A text that fails returns
  // kJsonErrArg and leaves the Array as it was.
  std::u16string text = JsonNumberText15(value);
  if (!INT_IsValidJsonNumber(text)) {
    JsonFail(kR, JsonMsg() << "Internal conversion resulted in an invalid number format: '" << text << "'",
             kJsonErrArg);
    return kJsonErrArg;
  }
  return Append(kR, handle, path, kJsonNumber, text);
}

std::int32_t W_JSON_ArrayAppendRaw(std::int32_t handle, std::u16string_view path, std::u16string_view json) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ArrayAppendRaw";
  std::int32_t rc = 0;
  std::int32_t array = TargetArray(kR, handle, path, rc);
  if (!array) return rc;
  // The raw text is parsed into a document of its own, and its root is then moved into the Array.
  JsonDoc temp(W_JSON_ParseString(json));
  if (!temp) {
    std::string inner = JsonLastErrorAnsi();
    JsonFail(kR, JsonMsg() << "Failed to parse input rawJsonValueW. Error: " << inner, kJsonErrSyntax);
    return kJsonErrSyntax;
  }
  std::int32_t root = W_JSON_Node_GetRootNode(temp.Get());
  if (!root) {
    JsonFail(kR, "Parsing rawJsonValueW succeeded but resulted in an empty document.", kJsonErrSyntax);
    return kJsonErrSyntax;
  }
  // The parsed tree leaves its temporary document for the Array.
  JsonDocSetRoot(temp.Get(), 0);
  // The temporary document no longer names the root, so if linking fails the root must be freed
  // here or nothing would release it.
  W_JSON_Node_AddChild(array, root, u"");
  std::int32_t result = W_JSON_GetLastError();
  if (result != 0) W_JSON_Node_Free(root);
  return result;
}

std::int32_t W_JSON_ArrayRemoveElement(std::int32_t handle, std::u16string_view path, std::int32_t index) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ArrayRemoveElement";
  std::int32_t rc = 0;
  std::int32_t array = TargetArray(kR, handle, path, rc);
  if (!array) return rc;
  JsonNode& a = JsonSlot(array);
  std::int32_t count = a.count;
  if (index < 0 || index >= count) {
    JsonFail(kR, JsonMsg() << "Index " << index << " is out of range [0.." << (count - 1) << "].", kJsonErrIndex);
    return kJsonErrIndex;
  }
  // The child's id is read before erasing it. The run drops the entry before the node is freed, so
  // the run never names a freed id.
  std::int32_t child = a.kids[index];
  JsonRunErase(a, static_cast<std::size_t>(index));
  if (child > 0) W_JSON_Node_Free(child);
  return 0;
}

// ---- Copies --------------------------------------------------------------------

namespace {

// A key or value for a debug line: its first `max` units, "..." when longer.
std::string Cut(std::u16string_view text, std::size_t max) {
  std::string out = INT_WstrToAnsi(text.substr(0, max));
  if (text.size() > max) out += "...";
  return out;
}

// One node of a subtree to copy: its id and the index of its parent's entry.
struct CopyEntry {
  // `parent` is the index in the snapshot of the entry whose copy receives this one, and -1 for
  // the first entry.
  std::int32_t source;
  std::int32_t parent;
};

// The live nodes below `source`, parents before children and children in
// their order, read in full before anything is made: a copy made on the way
// may take an id that a stale collection entry still names.
bool Snapshot(std::int32_t source, std::vector<CopyEntry>& entries) {
  // `entries` serves as its own queue: index i walks forward while children are appended, so
  // parents come before children, and the children of one node sit together in their order. For an
  // Object O holding a and b, with c inside a: [O(-1), a(0), b(0), c(1)].
  entries.assign(1, CopyEntry{source, -1});
  std::vector<std::int32_t> ids;
  const std::size_t limit = static_cast<std::size_t>(JsonNodeCount());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    JsonNode* s = JsonLive(entries[i].source);
    if (!s) continue;
    std::int32_t type = s->Type();
    if (type != kJsonObject && type != kJsonArray) continue;
    // An Object whose member tree cannot be had fails the whole snapshot.
    if (type == kJsonObject && !JSON_ObjTree_GetHandle(entries[i].source)) return false;
    ids.clear();
    if (!JsonAppendChildIds(*s, ids)) return false;
    std::string_view who = type == kJsonObject ? "DEBUG_DuplicateObjectChildren: " : "DEBUG_DuplicateArrayChildren: ";
    for (std::int32_t child : ids) {
      if (!JsonLive(child)) {
        JsonLogLine(kJsonLogDebug) << who << "Skipping invalid SrcChildID=" << Sp(child)
                                   << " (NodeID out of range or Type=0).";
        continue;
      }
      entries.push_back(CopyEntry{child, static_cast<std::int32_t>(i)});
    }
    // More entries than nodes: the tree holds a node twice (a damaged store).
    if (entries.size() > limit) {
      JsonFail("W_JSON_Node_DuplicateSubtree", "The subtree names a node more than once.", kJsonErrInternal);
      return false;
    }
  }
  return true;
}

// Copies the snapshot's nodes below its first under `copy` (the first's copy,
// already made). False on the first failure; the caller releases `copy` with
// what was attached to it.
bool CopyEntries(const std::vector<CopyEntry>& entries, std::int32_t copy) {
  // Parents come before children in the snapshot, so made[entries[i].parent] is always filled when
  // entry i is reached. In the example above, c's copy goes under made[1], the copy of a.
  std::vector<std::int32_t> made(entries.size(), 0);
  made[0] = copy;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    std::int32_t dst = made[entries[i].parent];
    bool object = JsonSlot(dst).Type() == kJsonObject;
    std::int32_t c = 0, type = 0;
    if (!INT_Duplicate_CreateShell(entries[i].source, dst, c, type)) return false;
    JsonNode& m = JsonSlot(c);
    {
      JsonLogLine line(kJsonLogDebug);
      line << (object ? "DEBUG_DuplicateObjectChildren: " : "DEBUG_DuplicateArrayChildren: ") << "Linking NewChildID="
           << Sp(c) << " (Type=" << Sp(type) << ", ValueLen=" << Sp(static_cast<std::int64_t>(m.value.size())) << ")"
           << " to NewParentID=" << Sp(dst);
      if (object) line << " with Key='" << INT_WstrToAnsi(m.key) << "'";
    }
    // Children are linked in snapshot order, so each copy keeps its members' order. Only Objects
    // pass the key.
    W_JSON_Node_AddChild(dst, c, object ? std::u16string_view(m.key) : std::u16string_view());
    if (W_JSON_GetLastError() != 0) {
      // Only the unlinked child is freed here. The copies linked before it hang under `copy`,
      // which the caller frees with them.
      W_JSON_Node_Free(c);
      return false;
    }
    made[i] = c;
  }
  return true;
}

}  // namespace

static std::int32_t INT_Duplicate_CreateShell(std::int32_t source, std::int32_t newParent, std::int32_t& copy,
                                              std::int32_t& type) {
  JsonGate gate;
  // `copy` and `type` are reset first, so a failure leaves both at 0.
  copy = 0;
  type = 0;
  JsonNode* s = JsonLive(source);
  if (!s) {
    JsonFail("INT_Duplicate_CreateShell", JsonMsg() << "Invalid or freed source Node ID provided: " << Sp(source),
             kJsonErrNodeId);
    return 0;
  }
  type = s->Type();
  // Values may be secrets: the log names their type and length only.
  JsonLogLine(kJsonLogDebug) << "DEBUG_DuplicateShell: SourceID=" << Sp(source) << ", Type=" << Sp(type) << ", Name='"
                             << Cut(s->key, 50) << "' (Length: " << Sp(static_cast<std::int64_t>(s->value.size()))
                             << ")";
  // Only the type, key and value are copied; children are linked by the caller.
  copy = W_JSON_Node_Create(type, newParent, s->key, s->value);
  if (!copy) return 0;
  JsonNode& c = JsonSlot(copy);
  JsonLogLine(kJsonLogDebug) << "DEBUG_DuplicateShell: Created NewNodeID=" << Sp(copy) << ", Type=" << Sp(c.Type())
                             << ", Name='" << Cut(c.key, 50) << "' (Length: "
                             << Sp(static_cast<std::int64_t>(c.value.size()))
                             << "). Matches Source Value: " << (c.value == s->value ? "YES" : "NO");
  return 1;
}

std::int32_t W_JSON_Node_DuplicateSubtree(std::int32_t source, std::int32_t newParent) {
  JsonGate gate;
  std::vector<CopyEntry> entries;
  // A snapshot is taken only of a live source. For any other source, CreateShell records the error
  // and returns 0.
  if (JsonLive(source) && !Snapshot(source, entries)) return 0;
  std::int32_t copy = 0, type = 0;
  if (!INT_Duplicate_CreateShell(source, newParent, copy, type)) return copy;
  // A snapshot of the source alone means a leaf or an empty container, and the shell is the whole
  // copy.
  if (entries.size() > 1 && !CopyEntries(entries, copy)) {
    W_JSON_Node_Free(copy);
    return 0;
  }
  return copy;
}

std::int32_t W_JSON_DuplicateHandle(std::int32_t handle) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_DuplicateHandle";
  if (handle < 1 || handle > JsonDocCapacity() || !JsonDocInUse(handle)) {
    JsonFail(kR, JsonMsg() << "Invalid or inactive source document handle provided: " << Sp(handle), kJsonErrArg);
    return 0;
  }
  std::int32_t root = JsonDocRoot(handle);
  if (!JsonLive(root)) {
    JsonFail(kR,
             JsonMsg() << "Source handle " << Sp(handle) << " references an invalid or freed root node ID (" << Sp(root)
                       << ").",
             kJsonErrNodeId);
    return 0;
  }
  // A copy with parent -1 is a root. INT_AllocateDocument takes it over and frees it if no handle
  // can be had.
  std::int32_t copy = W_JSON_Node_DuplicateSubtree(root, -1);
  if (!copy) return 0;
  return INT_AllocateDocument(copy);
}

std::int32_t W_JSON_CloneNode(std::int32_t source, std::int32_t newParent) {
  JsonGate gate;
  JsonNode* s = JsonLive(source);
  if (!s) {
    JsonFail("W_JSON_CloneNode", JsonMsg() << "Invalid or freed source Node ID provided: " << Sp(source),
             kJsonErrNodeId);
    return 0;
  }
  std::int32_t type = s->Type();
  // Only the type, key and value are copied; the copy has no children.
  std::int32_t copy = JsonCreateFreshNode(type, newParent);
  if (!copy) return 0;
  JsonNode& c = JsonSlot(copy);
  c.key = s->key;
  c.value = s->value;
  // The copy starts with an empty run of its own: sharing the source's
  // would release it (and the elements) twice.
  JsonFail("W_JSON_CloneNode (DEPRECATED)", "Shallow copy performed. Use W_JSON_Node_DuplicateSubtree for deep copy.",
           kJsonErrInternal);
  return copy;
}
