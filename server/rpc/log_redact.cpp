#include "server/rpc/log_redact.h"

#include <vector>

#include "json/encoding.h"
#include "json/json.h"

#include "foundation/text_ascii.h"
#include "platform/textcase.h"
#include "server/core/groups.h"
#include "server/rpc/assistant.h"
#include "server/rpc/router.h"

namespace {

// Every member whose name marks a secret gets the value "***"; the rest of
// the tree is searched below it.
void RedactNode(std::int32_t node) {
  std::int32_t type = W_JSON_Node_GetType(node);
  if (type == kJsonArray) {
    std::vector<std::int32_t> ids;
    W_JSON_Node_GetChildIDs(node, ids);
    for (std::int32_t id : ids) RedactNode(id);
    return;
  }
  if (type != kJsonObject) return;
  std::vector<std::u16string> keys;
  std::vector<std::int32_t> ids;
  std::int32_t count = 0;
  JSON_ObjTree_GetAllKeysValues(JSON_ObjTree_GetHandle(node), keys, ids, count);
  for (std::size_t i = 0; i < keys.size() && i < ids.size(); ++i) {
    if (!INT_IsSecretName(INT_WstrToUtf8(keys[i]))) {
      RedactNode(ids[i]);
      continue;
    }
    // Attaching under the same key releases the old value with its subtree.
    std::int32_t hidden = W_JSON_Node_Create(kJsonString, node, keys[i], u"***");
    if (hidden != 0) W_JSON_Node_AddChild(node, hidden, keys[i]);
  }
}

}  // namespace

namespace {

// The parsed text with its secrets redacted, written compactly; the
// document (0: the text did not parse) is released.
std::string Redacted(std::int32_t doc, std::string_view json) {
  if (doc == 0) return "(" + std::to_string(json.size()) + " bytes, not JSON: not shown)";
  RedactNode(W_JSON_Node_GetRootNode(doc));
  std::string shown = W_JSON_ToUtf8(doc, 0, 0);
  W_JSON_FreeHandle(doc);
  return shown;
}

// Whether a parsed request is a tools/call whose answer may carry data from
// outside the request: file contents, stored values, environment values,
// command output, the clipboard, registry data, script results, pages. That
// is every tool but MathTools' and the assistant's, which compute their
// answers from the request alone. The name is judged as the router reads it
// (escapes decoded, blanks trimmed), so no spelling of a tool slips past.
bool CallsOutsideData(std::int32_t doc) {
  if (PLT_LowerCaseW(W_JSON_GetStringByPath(doc, u"method")) != u"tools/call") return false;
  const std::u16string name(TextTrimBlanks(W_JSON_GetStringByPath(doc, u"params.name")));
  if (PLT_LowerCaseW(name) == MCP_kAssistantName) return false;
  INT_ToolTarget tool;
  return !INT_ResolveToolName(name, tool) || tool.category != INT_ToolCategoryIndex(u"MathTools");
}

thread_local bool t_hidden = false;
std::string Hidden(std::string_view body) {
  return "(" + std::to_string(body.size()) + " bytes, not shown: they may hold stored or outside data)";
}

}  // namespace

std::string INT_RedactSecrets(std::string_view json) {
  // The text is judged as the parser reads it (escapes in names, any blank
  // it skips), so no spelling of a secret member slips past.
  return Redacted(W_JSON_ParseUtf8(json), json);
}

std::string INT_TraceRequestBody(std::string_view body) {
  const auto hides = MCP_Groups().trace_hides_body;
  const std::int32_t doc = W_JSON_ParseUtf8(body);
  t_hidden = (hides != nullptr && hides(body)) || (doc != 0 && CallsOutsideData(doc));
  if (!t_hidden) return Redacted(doc, body);
  if (doc != 0) W_JSON_FreeHandle(doc);
  return Hidden(body);
}

std::string INT_TraceReplyBody(std::string_view body) { return t_hidden ? Hidden(body) : INT_RedactSecrets(body); }
