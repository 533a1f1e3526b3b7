// The JSON library: one process-wide node store holding every JSON value the
// program handles, document handles naming its roots, the parser, paths and
// the readers and writers by path, the serializer and JSON text files.
//
// Node ids, document handles, node types, counts and error codes are 32-bit
// signed integers; keys, values and paths are UTF-16 texts. Every failure is
// reported through the calling thread's JSON error state (W_JSON_SetError)
// and the operation's neutral result. The store is safe to use from every
// thread at once; see json/store_internal.h for how.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Node types.
enum : std::int32_t {
  kJsonFree = 0,
  kJsonObject = 1,
  kJsonArray = 2,
  kJsonString = 3,
  kJsonNumber = 4,
  kJsonBoolean = 5,
  kJsonNull = 6,
};

// Error codes shared across the library.
enum : std::int32_t {
  kJsonOk = 0,
  kJsonErrArg = 1,
  kJsonErrNotFound = 2,
  kJsonErrIndex = 4,
  kJsonErrType = 5,
  kJsonErrMemory = 6,
  kJsonErrInternal = 7,
  kJsonErrSyntax = 8,
  kJsonErrTooLong = 11,
  kJsonErrNodeId = 14,
  kJsonErrPath = 16,
  kJsonErrTree = 17,
};

// Deepest nesting of Objects and Arrays the parser accepts.
constexpr std::int32_t kJsonMaxDepth = 512;

// Most Null elements one write may append to reach an index: an index that a
// client sends can be any number, and each padding element is a node.
constexpr std::int32_t kJsonMaxArrayPadding = 100000;

// ---- Store life cycle -------------------------------------------------------
void W_JSON_Initialize();
// Forgets what the calling thread's last calls left: the error, the last
// output, the clipboard mode and the path cache (a thread that takes up
// unrelated work).
void W_JSON_ResetThreadState();
void W_JSON_Cleanup();
void W_JSON_EnsureCapacity(std::int32_t nodesNeeded, std::int32_t documentsNeeded);
std::int32_t W_JSON_GetNodeCount();

// ---- Memory between calls ------------------------------------------------------
// For a thread between two pieces of work (a client thread after its
// connection): its last output goes, it keeps its serialization buffers only
// within a budget for all threads together (32 MiB), and its cache of
// released ids goes back to its usual size. Its documents stay as they are.
void W_JSON_ReleaseThreadMemory();
// The node store gives back its slot chunks beyond the 64 it keeps between
// documents (128 MiB): the ids above its highest live node are taken back
// (nothing is renumbered) and the chunks above both go. Done when no other
// thread is inside the library, else given up (the next call tries again).
void W_JSON_ReleaseStoreMemory();

// ---- Nodes -----------------------------------------------------------------
std::int32_t W_JSON_Node_Create(std::int32_t type, std::int32_t parent, std::u16string_view key,
                                std::u16string_view value);
void W_JSON_Node_Free(std::int32_t node);
void W_JSON_Node_AddChild(std::int32_t parent, std::int32_t child, std::u16string_view key);
void W_JSON_Node_RemoveChild(std::int32_t array, std::int32_t child);
std::int32_t W_JSON_Node_GetChildCount(std::int32_t node);
// Element ids in order; the result is the count, or -1 on error.
std::int32_t W_JSON_Node_GetChildIDs(std::int32_t array, std::vector<std::int32_t>& ids);
std::int32_t W_JSON_ConvertNodeToType(std::int32_t node, std::int32_t newType);
std::int32_t W_JSON_EnsureArrayIndex(std::int32_t array, std::int32_t index);
std::int32_t W_JSON_Node_GetRootNode(std::int32_t handle);
std::int32_t W_JSON_Node_GetType(std::int32_t node);
std::u16string W_JSON_GetStringByNode(std::int32_t node);
// A String node's value read in place, valid until the node is changed or
// released (no copy of a large argument); empty, with no error set, for any
// other node.
std::u16string_view W_JSON_Node_StringView(std::int32_t node);
// Fields of a live node as stored (empty / 0 for a free or invalid id).
std::u16string W_JSON_Node_GetKey(std::int32_t node);
std::u16string W_JSON_Node_GetValue(std::int32_t node);

// ---- Member trees of Objects -------------------------------------------------
std::uint32_t JSON_ObjTree_GetHandle(std::int32_t node);
std::int32_t JSON_ObjTree_AddOrUpdate(std::uint32_t tree, std::u16string_view key, std::int32_t child);
std::int32_t JSON_ObjTree_Remove(std::uint32_t tree, std::u16string_view key,
                                 std::int32_t* removed = nullptr);
std::int32_t JSON_ObjTree_FindNodeID(std::uint32_t tree, std::u16string_view key);
std::int32_t JSON_ObjTree_GetCount(std::uint32_t tree);
std::uint32_t JSON_ObjTree_GetFirst(std::uint32_t tree);
std::uint32_t JSON_ObjTree_GetNext(std::uint32_t entry);
std::u16string JSON_ObjTree_GetKey(std::uint32_t entry);
std::int32_t JSON_ObjTree_GetValue(std::uint32_t entry);
void JSON_ObjTree_GetAllKeysValues(std::uint32_t tree, std::vector<std::u16string>& keys,
                                   std::vector<std::int32_t>& ids, std::int32_t& count);

// ---- Documents -------------------------------------------------------------
void W_JSON_FreeHandle(std::int32_t handle);
void W_JSON_FreeAllHandles();

// Owns a document handle and frees it when it goes out of scope, so no early
// return can leak a document. Move-only; Release() hands the handle on.
class JsonDoc {
 public:
  JsonDoc() = default;
  explicit JsonDoc(std::int32_t handle) : handle_(handle) {}
  ~JsonDoc() { Reset(); }
  JsonDoc(JsonDoc&& other) noexcept : handle_(other.Release()) {}
  JsonDoc& operator=(JsonDoc&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  JsonDoc(const JsonDoc&) = delete;
  JsonDoc& operator=(const JsonDoc&) = delete;

  std::int32_t Get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  std::int32_t Release() {
    const std::int32_t h = handle_;
    handle_ = 0;
    return h;
  }
  void Reset(std::int32_t handle = 0) {
    if (handle_ != 0) W_JSON_FreeHandle(handle_);
    handle_ = handle;
  }

 private:
  std::int32_t handle_ = 0;
};

// ---- Error state and last output (per thread) ------------------------------
// routine and text are ANSI byte texts; code 0 clears the state.
void W_JSON_SetError(std::string_view routine, std::string_view text, std::int32_t code);
std::int32_t W_JSON_GetLastError();
std::u16string W_JSON_GetLastErrorMessage();
void W_JSON_SetLastOutput(std::u16string_view text);
std::u16string W_JSON_GetLastOutput();
std::string W_JSON_GetLastOutputUtf8();
void W_JSON_SetClipboardMode(std::uint8_t mode);
std::uint8_t W_JSON_GetClipboardMode();

// ---- Compaction and delete by path -----------------------------------------
// Renumbers every live node densely. Only for a moment when no thread holds a
// node id it still means to use (document handles keep their meaning).
std::int32_t W_JSON_Compact();
std::int32_t W_JSON_ObjectDeleteByPath(std::int32_t handle, std::u16string_view path);

// ---- Parser ----------------------------------------------------------------
// Without a text: the calling thread's last HTTP response.
std::int32_t W_JSON_ParseString();
std::int32_t W_JSON_ParseString(std::u16string_view text);
// The same for UTF-8 bytes as they come from the wire or a file, read in
// place: only string contents become UTF-16. Results and errors (positions
// counted in UTF-16 units) equal W_JSON_ParseString of the converted text.
std::int32_t W_JSON_ParseUtf8(std::string_view utf8);

// ---- Paths and readers -----------------------------------------------------
std::int32_t W_JSON_FindNodeByPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_GetNodeIDByPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_GetTypeByPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_IsNullByPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_GetObjectByPath(std::int32_t handle, std::u16string_view path);
std::u16string W_JSON_GetStringByPath(std::int32_t handle, std::u16string_view path);
std::u16string W_JSON_GetNumberByPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_GetBooleanByPath(std::int32_t handle, std::u16string_view path);
std::u16string W_JSON_GetValueAsString(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_GetArraySizeByPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_ArrayGetLength(std::int32_t handle, std::u16string_view path);
std::u16string W_JSON_ObjectGetFirstKey(std::int32_t handle, std::u16string_view path);
std::u16string W_JSON_ObjectGetNextKey(std::int32_t handle, std::u16string_view path,
                                       std::u16string_view key);
std::int32_t W_JSON_ArrayTextContains(std::int32_t handle, std::u16string_view path,
                                      std::string_view word);
std::int32_t W_JSON_Node_FindChildByName(std::int32_t parent, std::u16string_view key);
std::int32_t W_JSON_Node_GetChildByIndex(std::int32_t parent, std::int32_t index);
std::int32_t W_JSON_Node_GetNextSibling(std::int32_t node);
std::int32_t W_JSON_Node_GetParentID(std::int32_t node);

// ---- Serializer and files --------------------------------------------------
std::u16string W_JSON_Node_ToString(std::int32_t node, std::int32_t pretty, std::int32_t indent);
std::u16string W_JSON_ToString(std::int32_t handle, std::int32_t pretty, std::int32_t indent);
// The same texts written straight as UTF-8 for the wire (equal to the UTF-8
// conversion of the forms above, errors and last output included).
std::string W_JSON_Node_ToUtf8(std::int32_t node, std::int32_t pretty, std::int32_t indent);
std::string W_JSON_ToUtf8(std::int32_t handle, std::int32_t pretty, std::int32_t indent);
// The compact UTF-8 text of the node appended to `out`, which keeps what it
// held before (a reply's envelope): the bytes of W_JSON_Node_ToUtf8, written
// once where they go; not kept as the last output. False, with `out` as it
// was and the error set, when the node cannot be written.
bool W_JSON_Node_AppendUtf8(std::int32_t node, std::string& out);
// The String node's value becomes the compact JSON text of `source` (a node
// of any tree, even the one holding the String): written straight into the
// node's value, the text W_JSON_Node_ToString gives, never copied. 0, or the
// error (the value unchanged) when the node is no live String or the source
// cannot be written.
std::int32_t W_JSON_Node_SetJsonText(std::int32_t string_node, std::int32_t source);
std::int32_t W_JSON_SaveToFile(std::int32_t handle, std::u16string_view path, std::int32_t pretty,
                               std::int32_t indent);
std::int32_t W_JSON_LoadFromFile(std::u16string_view path);
std::u16string W_JSON_GetObjectAsString(std::int32_t handle, std::u16string_view path);
// A text as the serializer writes a string value, quotes included.
std::u16string W_JSON_QuoteString(std::u16string_view text);

// ---- Writers by path -------------------------------------------------------
std::int32_t W_JSON_EnsurePath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_FindNodeByPathEx(std::int32_t handle, std::u16string_view path,
                                     std::int32_t create = 0);
std::int32_t W_JSON_EnsureArrayAtPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_EnsureObjectAtPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_SetValueByPath(std::int32_t handle, std::u16string_view path,
                                   std::u16string_view value, std::int32_t type);
std::int32_t W_JSON_ObjectSetStringByPath(std::int32_t handle, std::u16string_view path,
                                          std::u16string_view text);
std::int32_t W_JSON_ObjectSetNumberByPath(std::int32_t handle, std::u16string_view path, double value);
std::int32_t W_JSON_ObjectSetBooleanByPath(std::int32_t handle, std::u16string_view path,
                                           std::int32_t value);
std::int32_t W_JSON_ObjectSetNullByPath(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_SetRawJsonByPath(std::int32_t handle, std::u16string_view path,
                                     std::u16string_view raw);
std::int32_t W_JSON_GetArrayByPath(std::int32_t handle, std::u16string_view path, std::int32_t bEnsure);
std::int32_t W_JSON_ArrayCount(std::int32_t first, std::u16string_view path, std::int32_t bEnsure);
std::int32_t W_JSON_ArrayGetItem(std::int32_t handle, std::u16string_view path, std::int32_t index,
                                 std::int32_t bEnsure);

// ---- Tree edits --------------------------------------------------------------
std::int32_t W_JSON_ReplaceNode(std::int32_t handle, std::u16string_view path, std::int32_t newNode);

// ---- Tool-argument extraction ----------------------------------------------
// Paths, texts and separators are UTF-8 byte texts. Each returns 1 on success
// and 0 on failure, with the code in T_Error (see each operation).
std::int32_t JSON_ExtractBoolean(std::int32_t docHandle, std::string_view path, std::int32_t& B_ValueOut,
                                 std::int32_t reserved, std::int32_t bRequired, std::int32_t bCoerceFromString,
                                 std::int32_t bStrict, std::int32_t defaultValue, std::int32_t& T_Error);
std::int32_t JSON_ExtractLong(std::int32_t docHandle, std::string_view path, std::int32_t& L_ValueOut,
                              std::int32_t reserved, std::int32_t Min, std::int32_t Max, std::int32_t bRequired,
                              std::int32_t bFlattenArray, std::int32_t bSumArray, std::int32_t bCoerceFromString,
                              std::int32_t defaultValue, std::int32_t& T_Error);
std::int32_t JSON_ExtractString(std::int32_t docHandle, std::string_view path, std::string& out,
                                std::int32_t reserved, std::int32_t bRequired, std::int32_t bFlattenArray,
                                std::int32_t bFlattenObject, std::int32_t bUnescape, std::int32_t bTrim,
                                std::string_view separator, std::int32_t& T_Error);
std::int32_t JSON_ExtractDouble(std::int32_t docHandle, std::string_view path, double& value,
                                std::int32_t expectedType, double Min, double Max, std::int32_t bRequired,
                                std::int32_t bAllowNull, std::int32_t bCheckType, std::int32_t bCheckRange,
                                double defaultValue, std::int32_t& error);
void JSON_ExtractParamsBatch(std::int32_t docHandle, std::string_view tool, std::string& path,
                             std::int32_t& start_line, std::int32_t& line_count, std::int32_t bRequirePath,
                             std::int32_t reserved, std::int32_t& T_Error);
void JSON_ValidateAndLog(std::int32_t& T_Value, std::string_view S_Path, std::int32_t Min, std::int32_t Max,
                         std::int32_t bClamp, std::int32_t bRequired, std::int32_t* bWasClamped, std::int32_t& T_Error);
std::u16string JSON_PathToPointer(std::string_view path);

// ---- Tree edits and copies ---------------------------------------------------
std::u16string W_JSON_ObjectGetKeys(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_ObjectRemoveKey(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_ArrayAppendBoolean(std::int32_t handle, std::u16string_view path, std::int32_t flag);
std::int32_t W_JSON_ArrayAppendNull(std::int32_t handle, std::u16string_view path);
std::int32_t W_JSON_ArrayAppendNumber(std::int32_t handle, std::u16string_view path, double value);
std::int32_t W_JSON_ArrayAppendString(std::int32_t handle, std::u16string_view path, std::u16string_view text);
std::int32_t W_JSON_ArrayAppendRaw(std::int32_t handle, std::u16string_view path, std::u16string_view json);
std::int32_t W_JSON_ArrayRemoveElement(std::int32_t handle, std::u16string_view path, std::int32_t index);
std::int32_t W_JSON_Node_DuplicateSubtree(std::int32_t source, std::int32_t newParent);
std::int32_t W_JSON_DuplicateHandle(std::int32_t handle);
// A shallow copy: type, key and value, and an empty collection of its own.
std::int32_t W_JSON_CloneNode(std::int32_t source, std::int32_t newParent);

// ---- Search, validation, repair, one-shot getters ----------------------------
// The search result list is the calling thread's own.
std::u16string W_JSON_Search(std::int32_t handle, std::u16string_view keyFilter, std::u16string_view valueFilter);
std::int32_t W_JSON_Validate(std::int32_t handle);
// Orphans: live nodes that no document reaches. Releasing them (remove 1)
// also releases a detached node that another thread is still building, so it
// is for maintenance moments only.
std::int32_t W_JSON_Repair(std::int32_t remove = 0, std::int32_t ignored = 0);
std::int32_t W_JSON_TextGetArrayLength(std::u16string_view json, std::u16string_view path);
std::u16string W_JSON_TextGetArrayItemString(std::u16string_view json, std::u16string_view arrayPath,
                                             std::int32_t index, std::u16string_view subPath);
std::int32_t W_JSON_ExtractArrayAllStrings(std::u16string_view json, std::u16string_view arrayPath,
                                           std::u16string_view subPath, std::vector<std::u16string>& list);
std::u16string W_JSON_ExtractArrayObject(std::u16string_view json, std::u16string_view arrayPath,
                                         std::int32_t index);
std::u16string W_JSON_TextGetString(std::u16string_view json, std::u16string_view path);
std::u16string W_JSON_TextGetNumberText(std::u16string_view json, std::u16string_view path);
std::int32_t W_JSON_TextGetBoolean(std::u16string_view json, std::u16string_view path);
std::u16string W_JSON_TextGetChoiceContent(std::u16string_view json);
std::u16string W_JSON_TextGetFinishReason(std::u16string_view json);
std::int32_t W_JSON_TextGetChoiceContents(std::u16string_view json, std::vector<std::u16string>& list);
std::int32_t W_JSON_TextGetTokenUsage(std::u16string_view json, std::int32_t& prompt, std::int32_t& completion,
                                      std::int32_t& total);

// ---- Merge and builders from texts -------------------------------------------
std::int32_t W_JSON_MergeDocuments(std::int32_t dest, std::int32_t src);
std::int32_t W_JSON_CreateFromKeyValueText(std::u16string_view text);
// Without a delimiter (or an empty one) ";".
std::int32_t W_JSON_CreateArrayFromText(std::u16string_view text, std::u16string_view delimiter = u"");
std::int32_t W_JSON_CreateArrayFromUtf8List(const std::vector<std::string>& list);
