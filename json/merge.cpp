// Merging one document into another (Object members by key, Array elements
// appended).
#include <string>
#include <vector>

#include "json/errors_internal.h"
#include "json/store_internal.h"

namespace {

// Both nodes live and of the type, checked in this order: destination, then
// source.
std::int32_t ValidatePair(std::string_view routine, std::int32_t d, std::int32_t s, std::int32_t type,
                          std::string_view what) {
  // Returns 1 only when all four checks pass; the first failing check records its message and code
  // with JsonFail and returns 0, so callers read the code back through W_JSON_GetLastError, and
  // when both nodes are bad only the destination's fault is reported.
  JsonGate gate;
  if (!JsonLive(d)) {
    JsonFail(routine, JsonMsg() << "Invalid or freed destination Node ID: " << Sp(d), kJsonErrNodeId);
    return 0;
  }
  if (JsonSlot(d).Type() != type) {
    JsonFail(routine, JsonMsg() << "Destination node (ID: " << Sp(d) << ") is not " << what << ".", kJsonErrType);
    return 0;
  }
  if (!JsonLive(s)) {
    JsonFail(routine, JsonMsg() << "Invalid or freed source Node ID: " << Sp(s), kJsonErrNodeId);
    return 0;
  }
  if (JsonSlot(s).Type() != type) {
    JsonFail(routine, JsonMsg() << "Source node (ID: " << Sp(s) << ") is not " << what << ".", kJsonErrType);
    return 0;
  }
  return 1;
}

}  // namespace

// Array merges need both the destination and the source root to be Arrays.
static std::int32_t INT_MergeArr_ValidateNodes(std::int32_t d, std::int32_t s) {
  return ValidatePair("INT_MergeArr_ValidateNodes", d, s, kJsonArray, "an array");
}

// Appends a deep copy of source element id to destination array d and answers 1, or 0 with the
// error set. When attaching fails, the copy is freed so no detached copy is left live.
static std::int32_t INT_MergeArr_ProcessChild(std::int32_t id, std::int32_t d) {
  JsonGate gate;
  if (!JsonLive(id)) {
    JsonFail("INT_MergeArr_ProcessChild", JsonMsg() << "Source array contains invalid child reference ID: " << Sp(id),
             kJsonErrNodeId);
    return 0;
  }
  std::int32_t copy = W_JSON_Node_DuplicateSubtree(id, d);
  if (!copy || W_JSON_GetLastError() != 0) return 0;
  // Array children carry no key, so the empty key is passed.
  W_JSON_Node_AddChild(d, copy, u"");
  if (W_JSON_GetLastError() != 0) {
    W_JSON_Node_Free(copy);
    return 0;
  }
  return 1;
}

// Answers 0 or the recorded error code. It stops at the first element that fails, and the elements
// appended before it stay in the destination. For example, [1,2] merged with [3,4] gives
// [1,2,3,4].
static std::int32_t INT_MergeArr_Run(std::int32_t d, std::int32_t s) {
  JsonGate gate;
  if (!INT_MergeArr_ValidateNodes(d, s)) return W_JSON_GetLastError();
  std::vector<std::int32_t> ids;
  // The child-ID read answers -1 on failure, with its error already recorded.
  if (W_JSON_Node_GetChildIDs(s, ids) < 0) return W_JSON_GetLastError();
  for (std::int32_t id : ids)
    if (!INT_MergeArr_ProcessChild(id, d)) return W_JSON_GetLastError();
  return 0;
}

static std::int32_t INT_Merge_ValidateNodes(std::int32_t d, std::int32_t s) {
  return ValidatePair("INT_Merge_ValidateNodes", d, s, kJsonObject, "an object");
}

// Both handles are zeroed first, so a failed lookup never leaves a handle from an earlier call.
// Answers 1 only when both Objects yield a tree handle.
static std::int32_t INT_Merge_GetTrees(std::int32_t d, std::int32_t s, std::uint32_t& dtree, std::uint32_t& stree) {
  JsonGate gate;
  dtree = stree = 0;
  dtree = JSON_ObjTree_GetHandle(d);
  if (!dtree) return 0;
  stree = JSON_ObjTree_GetHandle(s);
  return stree ? 1 : 0;
}

// Replaces rather than combines. Any destination member under key is removed from the tree and its
// subtree freed, then a copy of the source member is filed under the same key. Answers 0 or an
// error code.
static std::int32_t INT_Merge_ProcessMember(std::uint32_t tree, std::u16string_view key, std::int32_t id,
                                            std::int32_t d) {
  JsonGate gate;
  std::int32_t removed = 0;
  std::int32_t r = JSON_ObjTree_Remove(tree, key, &removed);
  if (r == 0 && removed > 0) W_JSON_Node_Free(removed);
  // Not-found just means the destination had no such key, which is the normal case for a new
  // member; any other nonzero result aborts the merge.
  if (r != 0 && r != kJsonErrNotFound) return r;
  // Clears the not-found error so the later GetLastError checks only see failures from the copy
  // and the attach.
  JsonClearError();
  std::int32_t copy = W_JSON_Node_DuplicateSubtree(id, d);
  // A failed copy still answers a nonzero code even when no error was recorded.
  if (!copy) return W_JSON_GetLastError() ? W_JSON_GetLastError() : 13;
  W_JSON_Node_AddChild(d, copy, key);
  if (W_JSON_GetLastError() != 0) {
    std::int32_t code = W_JSON_GetLastError();
    W_JSON_Node_Free(copy);
    return code;
  }
  return 0;
}

// Object merge. Merging {"a":1,"b":2} with {"b":3,"c":4} gives a with 1, b with 3 and c with 4;
// destination-only members are untouched.
static std::int32_t INT_Merge_Run(std::int32_t d, std::int32_t s) {
  JsonGate gate;
  if (!INT_Merge_ValidateNodes(d, s)) return W_JSON_GetLastError();
  std::uint32_t dtree = 0, stree = 0;
  if (!INT_Merge_GetTrees(d, s, dtree, stree)) return W_JSON_GetLastError();
  // The source's members are taken first: the destination's tree changes
  // while they are copied, the source's does not.
  std::vector<std::int32_t> ids;
  JsonAppendChildIds(JsonSlot(s), ids);
  for (std::int32_t id : ids) {
    JsonNode* m = JsonLive(id);
    // Child IDs that are no longer live are skipped instead of failing the merge.
    if (!m) continue;
    std::u16string key = m->key.str();
    std::int32_t r = INT_Merge_ProcessMember(dtree, key, id, d);
    if (r != 0) return r;
  }
  return 0;
}

// dest and src are document handles, resolved to their roots. Both roots must be Objects, or both
// must be Arrays. Answers 0 on success, otherwise the error code also recorded as the last error.
std::int32_t W_JSON_MergeDocuments(std::int32_t dest, std::int32_t src) {
  JsonGate gate;
  static constexpr std::string_view kR = "W_JSON_MergeDocuments";
  std::int32_t d = W_JSON_Node_GetRootNode(dest);
  if (!JsonLive(d)) {
    // Root lookup may already have recorded why the handle is bad; only when it did not is the
    // generic argument error recorded.
    if (W_JSON_GetLastError() == 0) {
      JsonFail(kR, JsonMsg() << "Destination document handle " << Sp(dest) << " is empty or has invalid root.",
               kJsonErrArg);
    }
    return W_JSON_GetLastError();
  }
  std::int32_t dtype = JsonSlot(d).Type();
  if (dtype != kJsonObject && dtype != kJsonArray) {
    JsonFail(kR, JsonMsg() << "Destination document root node (ID: " << Sp(d) << ") must be an Object or Array.",
             kJsonErrType);
    return kJsonErrType;
  }
  std::int32_t s = W_JSON_Node_GetRootNode(src);
  if (!JsonLive(s)) {
    if (W_JSON_GetLastError() == 0) {
      JsonFail(kR, JsonMsg() << "Source document handle " << Sp(src) << " is empty or has invalid root.", kJsonErrArg);
    }
    return W_JSON_GetLastError();
  }
  std::int32_t stype = JsonSlot(s).Type();
  if (stype != kJsonObject && stype != kJsonArray) {
    JsonFail(kR, JsonMsg() << "Source document root node (ID: " << Sp(s) << ") must be an Object or Array.",
             kJsonErrType);
    return kJsonErrType;
  }
  if (dtype != stype) {
    JsonFail(kR,
             JsonMsg() << "Root node types of destination (" << Sp(dtype) << ") and source (" << Sp(stype)
                       << ") documents do not match.",
             kJsonErrType);
    return kJsonErrType;
  }
  return dtype == kJsonArray ? INT_MergeArr_Run(d, s) : INT_Merge_Run(d, s);
}
