#include "server/rpc/tool_results.h"

#include <vector>

#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/util/text_util.h"
#include "server/util/utl_internal.h"

namespace {

std::u16string JsonString(std::u16string_view text) {
  return u"\"" + INT_JsonEscapeW(text, 0) + u"\"";
}

// A new member (or, with an empty key, element) of parent; 0 when it could
// not be made and attached. Results are built node by node: a path would be
// parsed and walked again for every member.
std::int32_t AddNode(std::int32_t parent, std::int32_t type, std::u16string_view key, std::u16string_view value) {
  const std::int32_t node = W_JSON_Node_Create(type, parent, key, value);
  if (node == 0) return 0;
  W_JSON_SetError({}, {}, 0);
  W_JSON_Node_AddChild(parent, node, key);
  if (W_JSON_GetLastError() != 0) {
    W_JSON_Node_Free(node);
    return 0;
  }
  return node;
}

// {"content":[]} with "status" unless it is empty; the array's node in
// *content (0 when it could not be made).
std::int32_t NewContentDoc(std::u16string_view status, std::int32_t* content) {
  *content = 0;
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc == 0) return 0;
  const std::int32_t root = W_JSON_Node_GetRootNode(doc);
  if (!status.empty()) AddNode(root, kJsonString, u"status", status);
  *content = AddNode(root, kJsonArray, u"content", u"");
  return doc;
}

// The content item {"text":T,"type":"text"} appended to the content array:
// the text is stored as it is, never escaped and parsed back on the way in
// (the serializer escapes it once, on the way out).
bool AddContentItem(std::int32_t content, std::u16string_view text) {
  if (content == 0) return false;
  const std::int32_t item = AddNode(content, kJsonObject, u"", u"");
  return item != 0 && AddNode(item, kJsonString, u"text", text) != 0 &&
         AddNode(item, kJsonString, u"type", u"text") != 0;
}

// The item with the JSON text of `source` as its text.
bool AddContentItemJson(std::int32_t content, std::int32_t source) {
  if (content == 0) return false;
  const std::int32_t item = AddNode(content, kJsonObject, u"", u"");
  const std::int32_t text = item != 0 ? AddNode(item, kJsonString, u"text", u"") : 0;
  return text != 0 && W_JSON_Node_SetJsonText(text, source) == 0 && AddNode(item, kJsonString, u"type", u"text") != 0;
}

// {"content":[ITEM]} without a status; 0 when it cannot be made whole.
std::int32_t ContentWrapped(std::u16string_view text) {
  std::int32_t content = 0;
  JsonDoc doc(NewContentDoc({}, &content));
  if (!doc || !AddContentItem(content, text)) return 0;
  return doc.Release();
}

}  // namespace

std::int32_t UTL_NewResultDoc(std::u16string_view status) {
  std::int32_t content = 0;
  return NewContentDoc(status.empty() ? u"COMPLETED" : status, &content);
}

std::int32_t UTL_BuildClientResponse(std::u16string_view status, std::u16string_view text) {
  std::int32_t content = 0;
  std::int32_t doc = NewContentDoc(status.empty() ? u"COMPLETED" : status, &content);
  if (doc == 0) return 0;
  // A tool's answer may be a stored memory value or a file's content: its
  // length is logged, never its text.
  MCP_LogLine(3) << "DEBUG_UTL_BuildClientResponse: Input for 'text' field (Length: "
                 << MCP_SignBlank{static_cast<std::int64_t>(text.size())} << ")";
  // An item that cannot be attached leaves "content" empty; the document
  // still goes back.
  if (!AddContentItem(content, text)) W_JSON_SetRawJsonByPath(doc, u"content", u"[]");
  return doc;
}

std::int32_t UTL_BuildClientResponseJson(std::u16string_view status, std::int32_t payload) {
  const std::int32_t source = payload > 0 ? W_JSON_Node_GetRootNode(payload) : 0;
  if (source == 0) return 0;
  std::int32_t content = 0;
  std::int32_t doc = NewContentDoc(status.empty() ? u"COMPLETED" : status, &content);
  if (doc == 0) return 0;
  if (!AddContentItemJson(content, source)) W_JSON_SetRawJsonByPath(doc, u"content", u"[]");
  return doc;
}

std::int32_t MCP_BuildErrorResult(std::u16string_view kind, std::u16string_view message) {
  std::int32_t content = 0;
  std::int32_t doc = NewContentDoc(u"ERROR", &content);
  if (doc == 0) return 0;
  AddContentItem(content, message);
  const std::int32_t error = AddNode(W_JSON_Node_GetRootNode(doc), kJsonObject, u"error", u"");
  if (error != 0) {
    AddNode(error, kJsonString, u"message", message);
    AddNode(error, kJsonString, u"type", kind);
  }
  return doc;
}

std::int32_t INT_BuildErrorJson(std::u16string_view code, std::u16string_view message) {
  std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc == 0) return 0;
  W_JSON_ObjectSetStringByPath(doc, u"error_code", code);
  W_JSON_ObjectSetStringByPath(doc, u"error_message", message);
  return doc;
}

std::int32_t UTL_BuildTextResultJson(std::u16string_view text) {
  std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc == 0) {
    MCP_Log(3, "UTL_BuildTextResultJson: Failed to create details JSON object.");
    return 0;
  }
  W_JSON_ObjectSetStringByPath(doc, u"text", text);
  MCP_Log(3, "UTL_BuildTextResultJson: Set 'text' field in details JSON.");
  return doc;
}

std::int32_t MCP_WrapToolResultAsContentText(std::int32_t details) {
  if (details <= 0) return 0;
  JsonDoc doc(ContentWrapped(W_JSON_GetStringByPath(details, u"text")));
  if (!doc) return 0;
  // Clients rely on this shape: hand out nothing that does not have it.
  std::u16string json = W_JSON_ToString(doc.Get(), 0, 0);
  if (json.find(u"\"content\":") == std::u16string::npos || json.find(u"\"type\":\"text\"") == std::u16string::npos)
    return 0;
  return doc.Release();
}

std::u16string MCP_BuildTextList(std::span<const std::string> items, std::u16string_view header) {
  std::u16string out;
  if (!header.empty()) {
    out += header;
    out += u"\r\n";
  }
  if (items.empty()) return out + u"No items found.\r\n";
  for (const std::string& item : items) {
    if (item.empty()) continue;
    out += INT_AnsiToWstr(item);
    out += u"\r\n";
  }
  return out;
}

std::int32_t MCP_BuildTextResult(std::u16string_view text) {
  MCP_LogLine(3) << "MCP_BuildTextResult: Function entered with text of length "
                 << MCP_SignBlank{static_cast<std::int64_t>(text.size())};
  std::int32_t doc = ContentWrapped(text);
  if (doc == 0) MCP_Log(1, "MCP_BuildTextResult: Failed to append raw content item.");
  return doc;
}

std::int32_t MCP_BuildTextResultUtf8(std::string_view utf8) {
  return MCP_BuildTextResult(INT_Utf8ToWstr(utf8));
}

std::int32_t UTL_StringArrayToJson(std::span<const std::u16string> items) {
  std::u16string json = u"[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) json += u',';
    json += JsonString(items[i]);
  }
  json += u']';
  return ContentWrapped(json);
}

std::int32_t UTL_Utf8StringArrayToJson(std::span<const std::string> items) {
  std::vector<std::u16string> wide;
  wide.reserve(items.size());
  for (const std::string& item : items) wide.push_back(INT_Utf8ToWstr(item));
  return UTL_StringArrayToJson(wide);
}

std::u16string MCP_TooManyItemsText(std::u16string_view what, std::size_t count, std::u16string_view items,
                                    std::u16string_view done) {
  return u"The " + std::u16string(what) + u" holds " + INT_PlainNumberW(static_cast<std::int64_t>(count)) + u" " +
         std::u16string(items) + u"; at most " + INT_PlainNumberW(static_cast<std::int64_t>(MCP_kMaxResultItems)) +
         u" are " + std::u16string(done) + u".";
}

std::int32_t INT_CompleteToolResult(std::int32_t result) {
  const std::int32_t root = result == 0 ? 0 : W_JSON_Node_GetRootNode(result);
  if (root == 0 || W_JSON_Node_GetType(root) != kJsonObject) return result;
  std::int32_t content = W_JSON_Node_FindChildByName(root, u"content");
  const bool error_object = W_JSON_Node_FindChildByName(root, u"error_code") != 0 ||
                            W_JSON_Node_FindChildByName(root, u"error_message") != 0;
  if (content != 0 && W_JSON_Node_GetType(content) == kJsonArray && W_JSON_Node_GetChildCount(content) == 0) {
    W_JSON_ObjectRemoveKey(result, u"content");  // an empty list says nothing
    content = 0;
  }
  if (content == 0) {
    // A bare error object speaks through its message; any other object
    // through its own JSON text, so a model sees every field (a job id).
    const std::int32_t message = W_JSON_Node_FindChildByName(root, u"error_message");
    const std::u16string text = message != 0 && W_JSON_Node_GetType(message) == kJsonString
                                    ? W_JSON_GetStringByNode(message)
                                    : W_JSON_Node_ToString(root, 0, 0);
    AddContentItem(AddNode(root, kJsonArray, u"content", u""), text);
  }
  // The status the system's own clients read stays beside "isError".
  const std::u16string status = W_JSON_GetTypeByPath(result, u"status") == kJsonString
                                    ? PLT_UpperCaseW(W_JSON_GetStringByPath(result, u"status"))
                                    : std::u16string();
  // "ERRORS" is a script refused by its validation report.
  if (error_object || status == u"ERROR" || status == u"FAILED" || status == u"ERRORS")
    W_JSON_ObjectSetBooleanByPath(result, u"isError", 1);
  return result;
}
