// Finding nodes by path and the typed readers built on it, member-key
// iteration and the node-level readers.
#include <algorithm>
#include <string>

#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/paths_internal.h"
#include "json/split.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

namespace {

// Upper-casing of the ANSI code page (Windows-1252).
std::string AnsiUpper(std::string_view s) {
  // Upper-cases one byte at a time with PLT_AnsiToUpper.
  std::string out(s);
  for (char& c : out) c = PLT_AnsiToUpper(c);
  return out;
}

// The node at the path, with the error state left as the walk left it.
std::int32_t Walk(std::int32_t root, const JsonPathSegments& segs) {
  static constexpr std::string_view kR = "W_JSON_FindNodeByPath";
  // Each step first checks that the current node is live; a key step looks the key up in the
  // object's tree, and an index step is bounds-checked against count. A missing tree or key
  // returns 0 without an error raised by this function.
  std::int32_t current = root;
  for (std::int32_t i = 0; i < segs.count; ++i) {
    JsonNode* n = JsonLive(current);
    if (!n) {
      JsonFail(kR, "Path traversal failed at an invalid intermediate node.", kJsonErrNotFound);
      return 0;
    }
    if (segs.kinds[i] == 0) {
      const std::u16string& key = segs.keys[i];
      if (n->Type() != kJsonObject) {
        JsonFail(kR, JsonMsg() << "Path attempted object key '" << key << "' on a non-object node.",
                 kJsonErrType);
        return 0;
      }
      std::uint32_t tree = JSON_ObjTree_GetHandle(current);
      if (!tree) return 0;
      current = JSON_ObjTree_FindNodeID(tree, key);
      if (current == 0) return 0;
    } else {
      std::int32_t index = segs.indices[i];
      if (n->Type() != kJsonArray) {
        JsonFail(kR, "Path attempted array index on a non-array node.", kJsonErrType);
        return 0;
      }
      // Indices here start at 0, unlike W_JSON_Node_GetChildByIndex, which starts at 1.
      if (index < 0 || index >= n->count) {
        JsonFail(kR, JsonMsg() << "Array index " << index << " is out of range.", kJsonErrIndex);
        return 0;
      }
      current = n->kids[index];
    }
  }
  if (!JsonLive(current)) {
    JsonFail(kR, "Path resolved to an invalid final node.", kJsonErrNodeId);
    return 0;
  }
  return current;
}

}  // namespace

std::int32_t W_JSON_FindNodeByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  // The error is cleared first, so a 0 result with no error set means a lookup came back empty
  // without reporting a failure. Root forms return the root without parsing.
  JsonClearError();
  std::int32_t root = W_JSON_Node_GetRootNode(handle);
  if (!root) return 0;
  if (JsonIsRootPath(path)) return root;
  const JsonPathSegments* segs = JsonParsePathCached(path);
  if (!segs) return 0;
  return Walk(root, *segs);
}

std::int32_t W_JSON_GetNodeIDByPath(std::int32_t handle, std::u16string_view path) {
  return W_JSON_FindNodeByPath(handle, path);
}

// Yields 0 when nothing is found, and otherwise the node's type.
std::int32_t W_JSON_GetTypeByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  JsonNode* n = JsonLive(W_JSON_FindNodeByPath(handle, path));
  return n ? n->Type() : 0;
}

std::int32_t W_JSON_IsNullByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  JsonNode* n = JsonLive(W_JSON_FindNodeByPath(handle, path));
  return n && n->Type() == kJsonNull ? 1 : 0;
}

namespace {
// The node at the path when it has the type; else 0 with error 5 saying what
// it is not.
JsonNode* Typed(std::string_view routine, std::int32_t handle, std::u16string_view path,
                std::int32_t type, std::string_view what, std::int32_t* id_out = nullptr) {
  // Finds the node and checks its type; on a mismatch the error names the routine, the actual type
  // and the node ID. id_out is written only on success.
  std::int32_t id = W_JSON_FindNodeByPath(handle, path);
  JsonNode* n = JsonLive(id);
  if (!n) return nullptr;
  std::int32_t t = n->Type();
  if (t != type) {
    JsonFail(routine,
             JsonMsg() << "Node found at path is not " << what << " (Type: " << Sp(t) << ", ID: " << Sp(id)
                       << ").",
             kJsonErrType);
    return nullptr;
  }
  if (id_out) *id_out = id;
  return n;
}
}  // namespace

std::int32_t W_JSON_GetObjectByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  std::int32_t id = 0;
  return Typed("W_JSON_GetObjectByPath", handle, path, kJsonObject, "an object", &id) ? id : 0;
}

std::u16string W_JSON_GetStringByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  JsonNode* n = Typed("W_JSON_GetStringByPath", handle, path, kJsonString, "a string");
  // A missing or mistyped node reads as the empty string.
  return n ? n->value.str() : std::u16string();
}

std::u16string W_JSON_GetNumberByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  JsonNode* n = Typed("W_JSON_GetNumberByPath", handle, path, kJsonNumber, "a number");
  // A missing or mistyped node reads as the text "0", so only the error state tells it apart from
  // a stored zero.
  return n ? n->value.str() : std::u16string(u"0");
}

std::int32_t W_JSON_GetBooleanByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  JsonNode* n = Typed("W_JSON_GetBooleanByPath", handle, path, kJsonBoolean, "a boolean");
  // The stored text is compared with "true"; any other text, or a failed lookup, gives 0.
  return n && n->value == u"true" ? 1 : 0;
}

std::u16string W_JSON_GetValueAsString(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_GetValueAsString";
  std::int32_t id = W_JSON_FindNodeByPath(handle, path);
  JsonNode* n = JsonLive(id);
  if (!n) return {};
  std::int32_t t = n->Type();
  // Scalars return their stored text and null returns the text "null"; objects and arrays have no
  // single text and fail.
  switch (t) {
    case kJsonString:
    case kJsonNumber:
    case kJsonBoolean:
      return n->value.str();
    case kJsonNull:
      return u"null";
    case kJsonObject:
    case kJsonArray:
      JsonFail(kR,
               JsonMsg() << "Cannot get simple string value for complex type (Object/Array) at Node ID: "
                         << Sp(id) << ", Type: " << Sp(t),
               kJsonErrType);
      return {};
    default:
      JsonFail(kR,
               JsonMsg() << "Cannot get string value for unknown or invalid type " << Sp(t) << " at Node ID: "
                         << Sp(id),
               kJsonErrType);
      return {};
  }
}

std::int32_t W_JSON_GetArraySizeByPath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  JsonNode* n = JsonLive(W_JSON_FindNodeByPath(handle, path));
  if (!n) return 0;
  if (n->Type() != kJsonArray) {
    JsonFail("W_JSON_GetArraySizeByPath", "Node found at path is not an array.", kJsonErrType);
    return 0;
  }
  // A negative count is reported as 0.
  return n->count < 0 ? 0 : n->count;
}

std::int32_t W_JSON_ArrayGetLength(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ArrayGetLength";
  // Failures return -1, so an empty array's 0 stays distinct from an error; the handle is checked
  // before any path work.
  if (!JsonDocIssued(handle)) {
    JsonFail(kR, JsonMsg() << "Invalid document handle provided: " << Sp(handle), kJsonErrArg);
    return -1;
  }
  std::u16string_view trimmed = JsonTrimBlanks(path);
  std::int32_t node;
  // A blank path goes straight to the root node without parsing; otherwise the trimmed path is
  // resolved.
  if (!trimmed.empty()) {
    node = W_JSON_FindNodeByPath(handle, trimmed);
    if (!node) return -1;
  } else {
    node = W_JSON_Node_GetRootNode(handle);
  }
  // The node is checked for range, then for being freed, then for type, so each failure gets its
  // own message.
  if (!JsonInRange(node)) {
    JsonFail(kR, JsonMsg() << "Path resolved to an invalid Node ID: " << Sp(node), kJsonErrNodeId);
    return -1;
  }
  JsonNode& n = JsonSlot(node);
  std::int32_t t = n.Type();
  if (t == kJsonFree) {
    JsonFail(kR, JsonMsg() << "Target node (ID: " << Sp(node) << ") appears to be freed or invalid.",
             kJsonErrNodeId);
    return -1;
  }
  if (t != kJsonArray) {
    JsonFail(kR, JsonMsg() << "Target node (ID: " << Sp(node) << ") is not an array (Type: " << Sp(t) << ").",
             kJsonErrType);
    return -1;
  }
  std::int32_t count = W_JSON_Node_GetChildCount(node);
  if (count < 0) {
    JsonFail(kR, JsonMsg() << "Internal Error: Child count returned negative for array node ID: " << Sp(node),
             kJsonErrInternal);
    return -1;
  }
  return count;
}

std::u16string W_JSON_ObjectGetFirstKey(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  std::int32_t obj = W_JSON_GetObjectByPath(handle, path);
  if (!obj) return {};
  std::uint32_t tree = JSON_ObjTree_GetHandle(obj);
  if (!tree) return {};
  // The first entry of the object's tree supplies the key.
  return JSON_ObjTree_GetKey(JSON_ObjTree_GetFirst(tree));
}

std::u16string W_JSON_ObjectGetNextKey(std::int32_t handle, std::u16string_view path,
                                       std::u16string_view key) {
  JsonGate gate;
  std::int32_t obj = W_JSON_GetObjectByPath(handle, path);
  if (!obj) return {};
  std::uint32_t tree = JSON_ObjTree_GetHandle(obj);
  if (!tree) return {};
  JsonNode& n = JsonSlot(obj);
  bool found = false;
  // Keys follow the order of the object's kids: the given key is sought there and the key of the
  // next kid is returned. An unknown key, or the last key, gives an empty string.
  std::size_t at = JsonMemberSeek(obj, n, key, found);
  if (!found || at + 1 >= static_cast<std::size_t>(n.count)) return {};
  return JSON_ObjTree_GetKey(static_cast<std::uint32_t>(n.kids[at + 1]));
}

std::int32_t W_JSON_ArrayTextContains(std::int32_t handle, std::u16string_view path,
                                      std::string_view word) {
  JsonGate gate;
  // The node at the path must be a scalar whose text is a bracketed comma list, because
  // W_JSON_GetValueAsString fails on arrays.
  std::u16string text = W_JSON_GetValueAsString(handle, path);
  if (text.empty()) return 0;
  std::string bytes = INT_WstrToUtf8(text);
  std::string_view list = JsonTrimBlanks(bytes);
  // Outer blanks and one pair of brackets are stripped before splitting on commas.
  if (!list.empty() && list.front() == '[') list.remove_prefix(1);
  if (!list.empty() && list.back() == ']') list.remove_suffix(1);
  list = JsonTrimBlanks(list);
  if (list.empty()) return 0;
  // Matching ignores case and accepts an item with or without double quotes: for the text ["red",
  // "Blue"] and the word blue, the item "Blue" upper-cases to "BLUE" with its quotes, equals
  // quoted, and 1 is returned.
  std::string bare = AnsiUpper(word);
  std::string quoted = "\"" + bare + "\"";
  std::vector<std::string> items;
  INT_SplitByAnyChar_S(list, ",", items);
  for (std::size_t i = 1; i < items.size(); ++i) {  // the pieces stand at 1..n
    std::string upper = AnsiUpper(JsonTrimBlanks(std::string_view(items[i])));
    if (upper == quoted || upper == bare) return 1;
  }
  return 0;
}

std::int32_t W_JSON_Node_FindChildByName(std::int32_t parent, std::u16string_view key) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Node_FindChildByName";
  JsonNode* p = JsonLive(parent);
  if (!p) {
    JsonFail(kR, JsonMsg() << "Invalid or freed parent Node ID provided: " << Sp(parent), kJsonErrNodeId);
    return 0;
  }
  if (p->Type() != kJsonObject) {
    JsonFail(kR, JsonMsg() << "Parent node (ID: " << Sp(parent) << ") is not an object (Type: " << Sp(p->Type())
                           << ").",
             kJsonErrType);
    return 0;
  }
  // The key is trimmed of blanks before lookup, and a key that is blank after trimming is
  // rejected.
  std::u16string_view k = JsonTrimBlanks(key);
  if (k.empty()) {
    JsonFail(kR, "Child key name cannot be empty.", kJsonErrArg);
    return 0;
  }
  return JSON_ObjTree_FindNodeID(static_cast<std::uint32_t>(parent), k);
}

std::int32_t W_JSON_Node_GetChildByIndex(std::int32_t parent, std::int32_t index) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Node_GetChildByIndex";
  JsonNode* p = JsonLive(parent);
  if (!p) {
    JsonFail(kR, JsonMsg() << "Invalid or freed parent Node ID provided: " << Sp(parent), kJsonErrNodeId);
    return 0;
  }
  if (p->Type() != kJsonArray) {
    JsonFail(kR, JsonMsg() << "Parent node (ID: " << Sp(parent) << ") is not an array (Type: " << Sp(p->Type())
                           << ").",
             kJsonErrType);
    return 0;
  }
  std::int32_t count = p->count;
  // The index is 1-based: index 1 reads kids[0]. Any index outside 1..count fails, and every index
  // fails on an empty array.
  if (count == 0 || index < 1 || index > count) {
    JsonFail(kR,
             JsonMsg() << "Target index " << Sp(index) << " is out of the valid range [1.." << Sp(count)
                       << "] for parent node ID: " << Sp(parent),
             kJsonErrIndex);
    return 0;
  }
  std::int32_t id = p->kids[index - 1];
  // The stored child ID is checked as well, so a freed child is reported rather than returned.
  if (!JsonLive(id)) {
    JsonFail(kR,
             JsonMsg() << "Index " << Sp(index) << " for parent " << Sp(parent)
                       << " resolved to an invalid or freed child Node ID (" << Sp(id) << ").",
             kJsonErrNodeId);
    return 0;
  }
  return id;
}

std::int32_t W_JSON_Node_GetNextSibling(std::int32_t node) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_Node_GetNextSibling";
  JsonNode* n = JsonLive(node);
  if (!n) {
    JsonFail(kR, JsonMsg() << "Invalid or freed current Node ID provided: " << Sp(node), kJsonErrNodeId);
    return 0;
  }
  std::int32_t parent = n->parent;
  // A node with no parent, such as the root, has no sibling and gives 0 without an error.
  if (parent <= 0) return 0;
  JsonNode* p = JsonLive(parent);
  if (!p) {
    JsonFail(kR, JsonMsg() << "Node " << Sp(node) << " has invalid or freed parent Node ID: " << Sp(parent),
             kJsonErrNodeId);
    return 0;
  }
  std::int32_t pt = p->Type();
  // Only array parents are handled; children of objects are refused.
  if (pt == kJsonObject) {
    JsonFail(kR, "GetNextSibling is not reliably applicable to children of Object nodes due to undefined key order.",
             kJsonErrType);
    return 0;
  }
  if (pt != kJsonArray) {
    JsonFail(kR, JsonMsg() << "Parent node (ID: " << Sp(parent) << ") is not an Array or Object.", kJsonErrType);
    return 0;
  }
  std::span<const std::int32_t> kids = JsonChildren(*p);
  // A linear search finds the node among the parent's children; the last child, a node not among
  // them, or a next child that is not live gives 0.
  auto at = std::find(kids.begin(), kids.end(), node);
  if (at == kids.end() || at + 1 == kids.end()) return 0;
  return JsonLive(at[1]) ? at[1] : 0;
}

std::int32_t W_JSON_Node_GetParentID(std::int32_t node) {
  JsonGate gate;
  JsonNode* n = JsonLive(node);
  // Gives 0 for an invalid node and for a node with no parent.
  if (!n || n->parent <= 0) return 0;
  return n->parent;
}
