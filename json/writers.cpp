// Writers by path: walking a path while making every node on the way what the
// next segment needs, the setters built on it, and the array readers that can
// create the Array they look for.
#include <exception>
#include <string>

#include "json/blanks_internal.h"
#include "json/encoding.h"
#include "json/errors_internal.h"
#include "json/json_internal.h"
#include "json/log_line_internal.h"
#include "json/numbers.h"
#include "json/paths_internal.h"
#include "json/store_internal.h"

namespace {

// Upper bound on Array length for W_JSON_ArrayCount and W_JSON_GetArrayByPath; a longer Array
// makes them fail with kJsonErrTooLong.
constexpr std::int32_t kMaxArrayNodes = 5000;

// The trimmed UTF-8 path is used in log lines and, in W_JSON_ArrayCount, to treat a path of only
// blanks as empty.
std::string TrimmedUtf8(std::u16string_view path) { return INT_WstrToUtf8(JsonTrimBlanks(path)); }

// Makes sure a failure never reports code 0: when the failing call set no error, kJsonErrInternal
// is returned instead.
std::int32_t CodeOr7() {
  std::int32_t code = W_JSON_GetLastError();
  return code != 0 ? code : kJsonErrInternal;
}

}  // namespace

// Checks that the handle lies in [1..JsonDocCount()], that it is in use, and that the path is not
// blank. It returns 1, or 0 with the error set. For example, with 3 documents, handle 4 fails as
// "out of the valid range [1..3]".
static std::int32_t W_JSON_ValidateInput(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_ValidateInput";
  std::int32_t highest = JsonDocCount();
  if (handle < 1 || handle > highest) {
    JsonFail(kR,
             JsonMsg() << "Document handle " << Sp(handle) << " is out of the valid range [1.." << Sp(highest) << "].",
             kJsonErrArg);
    return 0;
  }
  if (!JsonDocInUse(handle)) {
    JsonFail(kR, JsonMsg() << "Document handle " << Sp(handle) << " is not currently in use.", kJsonErrArg);
    return 0;
  }
  if (JsonIsBlank(path)) {
    JsonFail(kR, "Path input cannot be empty or contain only whitespace.", kJsonErrPath);
    return 0;
  }
  return 1;
}

static std::int32_t W_JSON_GetStartingNode(std::int32_t handle) {
  JsonGate gate;
  std::int32_t root = W_JSON_Node_GetRootNode(handle);
  if (!root) return 0;
  // A root id that exists but no longer refers to a live node is reported as kJsonErrNodeId
  // instead of being walked.
  if (!JsonLive(root)) {
    JsonFail("W_JSON_GetStartingNode",
             JsonMsg() << "Root node ID (" << Sp(root) << ") for handle " << Sp(handle)
                       << " is invalid or refers to a freed node.",
             kJsonErrNodeId);
    return 0;
  }
  return root;
}

// Walks the segments from `start`. A segment of kind 1 (an index) turns the current node into an
// Array and steps to that index through W_JSON_EnsureArrayIndex; any other segment turns it into
// an Object and steps to the named member, creating it if needed. A scalar or an empty container
// on the way is converted. The result is the node after the last segment, or 0.
static std::int32_t W_JSON_TraverseAndEnsurePath(std::int32_t start, const JsonPathSegments& segs) {
  JsonGate gate;
  std::int32_t current = start;
  for (std::int32_t i = 0; i < segs.count; ++i) {
    if (!JsonLive(current)) {
      JsonFail("W_JSON_TraverseAndEnsurePath",
               JsonMsg() << "Traversal failed at invalid intermediate node ID: " << current, kJsonErrNodeId);
      return 0;
    }
    // A node on the way is made what the next segment needs, but an Object
    // or Array with content is never swapped for the other kind: that would
    // drop its members or elements without a word.
    std::int32_t want = segs.kinds[i] == 1 ? kJsonArray : kJsonObject;
    std::int32_t type = W_JSON_Node_GetType(current);
    if ((type == kJsonObject || type == kJsonArray) && type != want &&
        W_JSON_Node_GetChildCount(current) > 0) {
      JsonFail("W_JSON_TraverseAndEnsurePath",
               JsonMsg() << (want == kJsonArray ? "An index segment" : "A key segment")
                         << " cannot turn the non-empty " << (type == kJsonObject ? "Object" : "Array")
                         << " at segment " << (i + 1) << " into "
                         << (want == kJsonArray ? "an Array." : "an Object."),
               kJsonErrType);
      return 0;
    }
    if (segs.kinds[i] == 1) {
      if (!W_JSON_ConvertNodeToType(current, kJsonArray)) return 0;
      current = W_JSON_EnsureArrayIndex(current, segs.indices[i]);
    } else {
      if (!W_JSON_ConvertNodeToType(current, kJsonObject)) return 0;
      current = INT_GetOrCreateObjectMember(current, segs.keys[i]);
    }
    // A step that could not find or create its node ends the walk with 0.
    if (current < 1) return 0;
  }
  return current;
}

std::int32_t W_JSON_EnsurePath(std::int32_t handle, std::u16string_view path) {
  JsonGate gate;
  // An error left by an earlier operation would stop the padding of Arrays.
  JsonClearError();
  // Validation comes before the path is parsed, so a bad handle or blank path never reaches the
  // path cache.
  if (!W_JSON_ValidateInput(handle, path)) return 0;
  const JsonPathSegments* segs = JsonParsePathCached(path);
  if (!segs) return 0;
  std::int32_t root = W_JSON_GetStartingNode(handle);
  if (!root) return 0;
  std::int32_t result;
  if (segs->count > 0) {
    // The segments live in this thread's path cache; nothing below parses
    // another path, so they stay put for the walk.
    result = W_JSON_TraverseAndEnsurePath(root, *segs);
  } else {
    // A path that parses to no segments stands for the root only when it is exactly "/"; any other
    // such path gives 0.
    result = path == u"/" ? root : 0;
  }
  // A walk that succeeds can still leave kJsonErrNotFound from lookups that came up empty before
  // nodes were created. That code is cleared so a success does not read as an error.
  if (result > 0 && W_JSON_GetLastError() == kJsonErrNotFound) JsonClearError();
  return result;
}

// A nonzero `create` builds missing nodes along the path; zero only looks the path up and changes
// nothing.
std::int32_t W_JSON_FindNodeByPathEx(std::int32_t handle, std::u16string_view path, std::int32_t create) {
  return create ? W_JSON_EnsurePath(handle, path) : W_JSON_FindNodeByPath(handle, path);
}

namespace {
// Returns 0 on success or an error code. A failed walk gives CodeOr7, and a failed conversion of
// the final node gives the last error.
std::int32_t EnsureTypeAtPath(std::int32_t handle, std::u16string_view path, std::int32_t type) {
  JsonGate gate;
  std::int32_t node = W_JSON_EnsurePath(handle, path);
  if (!node) return CodeOr7();
  if (!W_JSON_ConvertNodeToType(node, type)) return W_JSON_GetLastError();
  return 0;
}
}  // namespace

std::int32_t W_JSON_EnsureArrayAtPath(std::int32_t handle, std::u16string_view path) {
  return EnsureTypeAtPath(handle, path, kJsonArray);
}

std::int32_t W_JSON_EnsureObjectAtPath(std::int32_t handle, std::u16string_view path) {
  return EnsureTypeAtPath(handle, path, kJsonObject);
}

std::int32_t W_JSON_SetValueByPath(std::int32_t handle, std::u16string_view path, std::u16string_view value,
                                   std::int32_t type) {
  JsonGate gate;
  // Number text is checked before the path is ensured, so an invalid number creates no nodes.
  if (type == kJsonNumber && !INT_IsValidJsonNumber(value)) {
    JsonFail("W_JSON_SetValueByPath", JsonMsg() << "Invalid number format provided: '" << value << "'.", kJsonErrArg);
    return kJsonErrArg;
  }
  std::int32_t node = W_JSON_EnsurePath(handle, path);
  if (!node) return CodeOr7();
  JsonNode& n = JsonSlot(node);
  std::int32_t current = n.Type();
  // An Object or Array at the target is converted to Null before the scalar is written; if that
  // conversion fails, its code is returned.
  if (current == kJsonObject || current == kJsonArray) {
    if (!W_JSON_ConvertNodeToType(node, kJsonNull)) return W_JSON_GetLastError();
  }
  // assign throws std::bad_alloc when memory runs out, and nothing here catches it.
  n.value.assign(value);
  // The type is stored last, with release order, after the value text has been written.
  n.type.store(type, std::memory_order_release);
  return 0;
}

std::int32_t W_JSON_ObjectSetStringByPath(std::int32_t handle, std::u16string_view path, std::u16string_view text) {
  return W_JSON_SetValueByPath(handle, path, text, kJsonString);
}

std::int32_t W_JSON_ObjectSetBooleanByPath(std::int32_t handle, std::u16string_view path, std::int32_t value) {
  // Booleans are stored as the texts "true" and "false", and Null as an empty text.
  return W_JSON_SetValueByPath(handle, path, value ? u"true" : u"false", kJsonBoolean);
}

std::int32_t W_JSON_ObjectSetNullByPath(std::int32_t handle, std::u16string_view path) {
  return W_JSON_SetValueByPath(handle, path, u"", kJsonNull);
}

std::int32_t W_JSON_ObjectSetNumberByPath(std::int32_t handle, std::u16string_view path, double value) {
  JsonGate gate;
  std::u16string plain;
  // `plain` receives another form of the number, which is used only in the error message below.
  std::u16string text = JsonNumberTextForSet(value, &plain);
  if (!INT_IsValidJsonNumber(text)) {
    JsonFail("W_JSON_ObjectSetNumberByPath",
             JsonMsg() << "Input number '" << plain << "' resulted in a non-JSON format: '" << text << "'.",
             kJsonErrArg);
    return kJsonErrArg;
  }
  return W_JSON_SetValueByPath(handle, path, text, kJsonNumber);
}

std::int32_t W_JSON_SetRawJsonByPath(std::int32_t handle, std::u16string_view path, std::u16string_view raw) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_SetRawJsonByPath";
  // The handle is checked with JsonDocIssued here; W_JSON_EnsurePath then applies its own range
  // and in-use checks.
  if (!JsonDocIssued(handle)) {
    JsonFail(kR, JsonMsg() << "Invalid target document handle provided: " << Sp(handle), kJsonErrArg);
    return kJsonErrArg;
  }
  // The path is ensured before `raw` is parsed, so nodes created along the path stay in the
  // document even when the parse fails.
  if (!W_JSON_EnsurePath(handle, path)) return CodeOr7();
  JsonDoc temp(W_JSON_ParseString(raw));
  if (!temp) {
    // The parser's message is read before JsonFail sets a new error over it.
    std::string inner = JsonLastErrorAnsi();
    JsonFail(kR, JsonMsg() << "Failed to parse input rawJsonString. Parse Error: " << inner, kJsonErrSyntax);
    return kJsonErrSyntax;
  }
  std::int32_t root = W_JSON_Node_GetRootNode(temp.Get());
  if (!root) {
    JsonFail(kR, "Parsing rawJsonString succeeded but resulted in an empty document/invalid root node.",
             kJsonErrSyntax);
    return kJsonErrSyntax;
  }
  // The parsed tree leaves its temporary document, whose handle goes back.
  JsonDocDetach(temp.Release());
  std::int32_t rc = W_JSON_ReplaceNode(handle, path, root);
  if (rc != 0) W_JSON_Node_Free(root);
  return rc;
}

namespace {
// The node at the path of an array reader (a live one, with the error state
// clear). A missing one becomes an empty Array when `ensure` is set;
// otherwise it is code 2 and the warning. 0 when there is none; `failed`
// tells an ensure that failed (its code set).
std::int32_t FindOrEnsureArray(std::string_view who, std::int32_t handle, std::u16string_view path,
                               const std::string& p, std::int32_t ensure, bool* failed = nullptr) {
  if (failed) *failed = false;
  std::int32_t node = W_JSON_FindNodeByPath(handle, path);
  // A node that is found is returned whatever its type, and each caller checks the type itself.
  if (node) return node;
  if (!ensure) {
    JsonSetErrorCodeOnly(kJsonErrNotFound);
    JsonLogLine(kJsonLogWarning) << who << ": Path not found '" << p << "' (bEnsure=%FALSE)";
    return 0;
  }
  std::int32_t c = W_JSON_EnsureArrayAtPath(handle, path);
  if (c != 0) {
    JsonSetErrorCodeOnly(c);
    if (failed) *failed = true;
    return 0;
  }
  // The ensured Array is looked up again to get its node id for the caller.
  node = W_JSON_FindNodeByPath(handle, path);
  JsonLogLine(kJsonLogDebug) << who << ": Ensured ARRAY at '" << p << "' (node=" << node << ")";
  return node;
}
}  // namespace

// Works in two modes. With `first` >= 1 and an empty path, `first` is a node id; otherwise it is a
// document handle and the path is looked up, or created as an Array when bEnsure is set. It
// returns the count. It returns 0 for a non-Array or a path not found without ensure, and -1 for a
// bad node id, an empty path, a failed ensure, a length over the limit or an exception.
std::int32_t W_JSON_ArrayCount(std::int32_t first, std::u16string_view path, std::int32_t bEnsure) {
  JsonGate gate;
  std::string p = TrimmedUtf8(path);
  try {
    std::int32_t n;
    if (first >= 1 && path.empty()) {
      JsonNode* node = JsonLive(first);
      if (!node) {
        JsonSetErrorCodeOnly(kJsonErrNodeId);
        JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayCount: Invalid nodeID=" << first;
        return -1;
      }
      std::int32_t type = node->Type();
      if (type != kJsonArray) {
        JsonSetErrorCodeOnly(kJsonErrType);
        JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayCount: Node=" << first << " is Type=" << type << ", expected ARRAY=2";
        return 0;
      }
      // A negative stored count is read as 0.
      n = node->count < 0 ? 0 : node->count;
    } else {
      // Blanks are trimmed here, so a blank path, or an empty path with `first` below 1, fails
      // with kJsonErrPath.
      if (p.empty()) {
        JsonSetErrorCodeOnly(kJsonErrPath);
        JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayCount: Empty path.";
        return -1;
      }
      bool failed = false;
      std::int32_t found = FindOrEnsureArray("W_JSON_ArrayCount", first, path, p, bEnsure, &failed);
      if (!found) return failed ? -1 : 0;
      std::int32_t t = JsonSlot(found).Type();
      if (t != kJsonArray) {
        JsonSetErrorCodeOnly(kJsonErrType);
        JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayCount: Path '" << p << "' is Type=" << t << ", expected ARRAY=2";
        return 0;
      }
      // The length is read by path again through W_JSON_ArrayGetLength, which may itself return a
      // negative value.
      n = W_JSON_ArrayGetLength(first, path);
    }
    // A negative length or one above 5000 gives -1 with kJsonErrTooLong; an Array of 5001 elements
    // fails here.
    if (n > kMaxArrayNodes || n < 0) {
      JsonSetErrorCodeOnly(kJsonErrTooLong);
      JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayCount: ARRAY exceeds Max_Nodes=" << kMaxArrayNodes << " (len=" << n << ")";
      return -1;
    }
    JsonLogLine(kJsonLogDebug) << "W_JSON_ArrayCount: Retrieved ARRAY Count=" << n << " at path/node=" << first;
    return n;
  } catch (const std::exception&) {
    JsonSetErrorCodeOnly(kJsonErrInternal);
    JsonLogLine(kJsonLogError) << "W_JSON_ArrayCount: Runtime Error " << kJsonErrInternal << " at path='" << p << "' (doc/node=" << first
            << ")";
    return -1;
  }
}

std::int32_t W_JSON_GetArrayByPath(std::int32_t handle, std::u16string_view path, std::int32_t bEnsure) {
  JsonGate gate;
  std::string p = TrimmedUtf8(path);
  try {
    if (handle == 0) {
      JsonSetErrorCodeOnly(kJsonErrArg);
      JsonLogLine(kJsonLogWarning) << "W_JSON_GetArrayByPath: Invalid docHandle=0 for path '" << INT_WstrToUtf8(path) << "'";
      return 0;
    }
    std::int32_t node = FindOrEnsureArray("W_JSON_GetArrayByPath", handle, path, p, bEnsure);
    if (!node) return 0;
    std::int32_t t = JsonSlot(node).Type();
    if (t != kJsonArray) {
      JsonSetErrorCodeOnly(kJsonErrType);
      JsonLogLine(kJsonLogWarning) << "W_JSON_GetArrayByPath: Node at '" << p << "' is Type=" << t << ", expected ARRAY=2";
      return 0;
    }
    // The size comes from W_JSON_ArrayCount in node-id mode. When that call refuses the Array as
    // too long, the real child count is taken, so the check below rejects the Array and logs its
    // actual size.
    std::int32_t n = W_JSON_ArrayCount(node, u"", 0);
    if (n < 0 && W_JSON_GetLastError() == kJsonErrTooLong) n = W_JSON_Node_GetChildCount(node);
    if (n > kMaxArrayNodes) {
      JsonSetErrorCodeOnly(kJsonErrTooLong);
      JsonLogLine(kJsonLogWarning) << "W_JSON_GetArrayByPath: ARRAY at '" << p << "' exceeds Max_Nodes=" << kMaxArrayNodes << " (size=" << n
              << ")";
      return 0;
    }
    JsonLogLine(kJsonLogDebug) << "W_JSON_GetArrayByPath: Retrieved ARRAY at '" << p << "' (node=" << node << ", size=" << n << ")";
    return node;
  } catch (const std::exception&) {
    JsonSetErrorCodeOnly(kJsonErrInternal);
    JsonLogLine(kJsonLogError) << "W_JSON_GetArrayByPath: Runtime Error " << kJsonErrInternal << " at path '" << p << "' (doc=" << handle
            << ")";
    return 0;
  }
}

std::int32_t W_JSON_ArrayGetItem(std::int32_t handle, std::u16string_view path, std::int32_t index,
                                 std::int32_t bEnsure) {
  JsonGate gate;
  std::string p = TrimmedUtf8(path);
  try {
    if (handle == 0) {
      JsonSetErrorCodeOnly(kJsonErrArg);
      JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayGetItem: Invalid docHandle=0 for path '" << INT_WstrToUtf8(path) << "'";
      return 0;
    }
    // A negative index is replaced by 1.
    if (index < 0) index = 1;
    std::int32_t node = FindOrEnsureArray("W_JSON_ArrayGetItem", handle, path, p, bEnsure);
    if (!node) return 0;
    JsonNode* n = JsonLive(node);
    // A node of another type found at the path is converted into an Array here, whether or not
    // bEnsure is set.
    if (!n || n->Type() != kJsonArray) {
      std::int32_t c = W_JSON_EnsureArrayAtPath(handle, path);
      if (c != 0) {
        JsonSetErrorCodeOnly(c);
        return 0;
      }
      JsonLogLine(kJsonLogDebug) << "W_JSON_ArrayGetItem: Converted node at '" << p << "' to ARRAY";
    }
    // The count is read by path, so W_JSON_ArrayCount's 5000 limit applies: a refusal there gives
    // -1 and fails as an index error.
    std::int32_t count = W_JSON_ArrayCount(handle, path, 0);
    // An index equal to the count passes this check; an index that the child lookup then does not
    // find is reported as kJsonErrNotFound below.
    if (count < 1 || count < index) {
      JsonSetErrorCodeOnly(kJsonErrIndex);
      JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayGetItem: Index " << index << " out of bounds (length=" << count << ") at '" << p << "'";
      return 0;
    }
    std::int32_t item = W_JSON_Node_GetChildByIndex(node, index);
    if (!item) {
      JsonSetErrorCodeOnly(kJsonErrNotFound);
      JsonLogLine(kJsonLogWarning) << "W_JSON_ArrayGetItem: Item at index " << index << " not found in ARRAY at '" << p << "' (node=" << node
              << ")";
      return 0;
    }
    JsonLogLine(kJsonLogDebug) << "W_JSON_ArrayGetItem: Retrieved ARRAY Item=" << index << " at '" << p << "' (child-node=" << item
            << ", length=" << count << ")";
    return item;
  } catch (const std::exception&) {
    JsonSetErrorCodeOnly(kJsonErrInternal);
    JsonLogLine(kJsonLogError) << "W_JSON_ArrayGetItem: Runtime Error " << kJsonErrInternal << " at path '" << p << "' (doc=" << handle
            << ", index=" << index << ")";
    return 0;
  }
}
