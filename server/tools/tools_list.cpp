// The tools/list text: one definition object per listed record, the array
// of them, and the cache that tools/list answers from.
#include "server/tools/tools_list.h"

#include <cstdio>

#include "foundation/cont_arrays.h"
#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_directory_internal.h"
#include "server/tools/tools_list_cache.h"
#include "server/util/text_util.h"

// Forward declarations: INT_BuildToolDefinitionJson calls both helpers before their definitions
// further down.
static void INT_BuildInputSchemaProperties(std::int32_t definition_doc, ContHandle params);
static void INT_BuildInputSchemaRequired(std::int32_t definition_doc, ContHandle params);

namespace {


// Adds a String member under an Object node.
void AddStringMember(std::int32_t parent, std::u16string_view key, std::u16string_view value) {
  // The node is attached only when creation returned a handle, so a failed creation adds nothing.
  const std::int32_t node = W_JSON_Node_Create(kJsonString, parent, key, value);
  if (node) W_JSON_Node_AddChild(parent, node, key);
}

// The compact text of the tool list: the definitions of records 2.. whose
// state is not 0, joined as a JSON array. Empty when no array can be made.
std::string BuildListText() {
  // Called with false, so every record from 2 whose state is not disabled is listed.
  const INT_ToolDefinitions list = INT_JoinToolDefinitions(false);
  const std::int32_t counted = list.kept;
  std::string utf8 = INT_WstrToUtf8(list.array);
  char size[64];
  // Size in kilobytes with two decimals: 5120 bytes gives "5.00".
  std::snprintf(size, sizeof size, "%.2f", static_cast<double>(utf8.size()) / 1024.0);
  MCP_Log(2, std::string("Server Startup: Initial Tools List JSON size is ") + size + " KB (" +
                 std::to_string(utf8.size() / 3) + " Tokens).");
  // `counted` includes records that were kept but whose definition could not be turned into text.
  MCP_Log(3, "INT_BuildToolListJsonString: Build complete. " + std::to_string(counted) +
                 " dynamic tools added to document handle.");
  return utf8;
}

}  // namespace

// ---- Definitions ----------------------------------------------------------------

INT_ToolDefinitions INT_JoinToolDefinitions(bool enabled_only, std::int32_t first_definition) {
  INT_ToolDefinitions out;
  out.array = u"[";
  // A comma is written only once the array holds more than its opening "[", so none comes before
  // the first item. A handle that yields no text adds nothing and reports false.
  auto append = [&out](std::int32_t handle) {
    const JsonDoc def(handle);
    const std::u16string json = def ? W_JSON_ToString(def.Get(), 0, 0) : std::u16string();
    if (json.empty()) return false;
    if (out.array.size() > 1) out.array += u',';
    out.array += json;
    return true;
  };
  // An extra definition, when given, goes before every record in the array.
  if (first_definition != 0) append(first_definition);
  const std::int32_t ubound = MCP_ToolDirectoryUBound();
  // Record 1 is never listed from the directory; only a `first_definition` handle can put an extra
  // item first.
  for (std::int32_t i = 2; i <= ubound; ++i) {
    ToolFullDef record;
    if (!MCP_ToolRecordGet(i, record)) continue;
    // With enabled_only, only enabled records are kept; otherwise every record except disabled
    // ones is kept.
    if (enabled_only ? record.state != kToolStateEnabled : record.state == kToolStateDisabled) continue;
    // `kept` is counted before appending, so a failed definition is counted here and its position
    // is also recorded in `failed`.
    ++out.kept;
    if (!append(INT_BuildToolDefinitionJson(record))) out.failed.push_back(i);
  }
  out.array += u']';
  return out;
}

// inputSchema always gets type "object" and a properties object, even when the tool has no
// parameters.
std::int32_t INT_BuildToolDefinitionJson(const ToolFullDef& record) {
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc == 0) return 0;
  W_JSON_ObjectSetStringByPath(doc, u"name", MCP_ToolText(record.name));
  W_JSON_ObjectSetStringByPath(doc, u"title", MCP_ToolText(record.title));
  W_JSON_ObjectSetStringByPath(doc, u"description", MCP_ToolText(record.description));
  W_JSON_EnsureObjectAtPath(doc, u"inputSchema");
  W_JSON_ObjectSetStringByPath(doc, u"inputSchema.type", u"object");
  W_JSON_EnsureObjectAtPath(doc, u"inputSchema.properties");
  // Properties and required are built only for a parameter list with at least one entry.
  if (record.params && LnArrCount(record.params) > 0) {
    INT_BuildInputSchemaProperties(doc, record.params);
    INT_BuildInputSchemaRequired(doc, record.params);
  }
  return doc;
}

static void INT_BuildInputSchemaProperties(std::int32_t definition_doc, ContHandle params) {
  // The properties object is ensured again so that this helper does not depend on the order of the
  // caller's steps.
  W_JSON_EnsureObjectAtPath(definition_doc, u"inputSchema.properties");
  const std::int32_t props = W_JSON_FindNodeByPath(definition_doc, u"inputSchema.properties");
  if (props == 0) return;
  const std::int32_t n = LnArrCount(params);
  for (std::int32_t i = 1; i <= n; ++i) {
    McpParamDef p;
    // An entry that yields no parameter is skipped, and the rest are still built.
    if (!MCP_ToolParamGet(LnArrGet(params, i), p)) {
      MCP_Log(4, "    -> Found a NULL parameter pointer at index " + SRV_SignBlank(i) + ". Skipping.");
      continue;
    }
    // Built as nodes, not by path, so that a name holding "." or "[" stays
    // one member.
    const std::u16string name = MCP_ToolText(p.name);
    const std::int32_t member = W_JSON_Node_Create(kJsonObject, props, name, u"");
    if (member == 0) continue;
    W_JSON_Node_AddChild(props, member, name);
    AddStringMember(member, u"type", MCP_ToolText(p.type));
    AddStringMember(member, u"description", MCP_ToolText(p.description));
  }
}

// The required array is created only on the first parameter whose flag is exactly 1. A tool with
// no required parameters therefore gets no "required" member.
static void INT_BuildInputSchemaRequired(std::int32_t definition_doc, ContHandle params) {
  std::int32_t required = 0;
  const std::int32_t n = LnArrCount(params);
  for (std::int32_t i = 1; i <= n; ++i) {
    McpParamDef p;
    if (!MCP_ToolParamGet(LnArrGet(params, i), p) || p.required != 1) continue;
    if (required == 0) {
      W_JSON_EnsureArrayAtPath(definition_doc, u"inputSchema.required");
      required = W_JSON_FindNodeByPath(definition_doc, u"inputSchema.required");
      if (required == 0) return;
    }
    // Array items are added with an empty key.
    const std::int32_t item = W_JSON_Node_Create(kJsonString, required, u"", MCP_ToolText(p.name));
    if (item) W_JSON_Node_AddChild(required, item, u"");
  }
}

std::int32_t INT_BuildToolListJsonString() {
  const std::string text = BuildListText();
  // The list text is parsed back into a document. When parsing fails, 0 is returned and a critical
  // line is logged.
  const std::int32_t doc = W_JSON_ParseString(INT_Utf8ToWstr(text));
  if (doc == 0) MCP_Log(1, " -> CRITICAL: Failed to create root JSON array for tool list.");
  return doc;
}

// A fixed definition with two optional string parameters.
std::int32_t INT_BuildAssistantToolDefinition() {
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc == 0) return 0;
  W_JSON_ObjectSetStringByPath(doc, u"name", u"vrk_server_assistant");
  W_JSON_ObjectSetStringByPath(doc, u"title", u"Help and Information Assistant");
  W_JSON_ObjectSetStringByPath(doc, u"description",
                               u"Provides HELP and INFORMATION about other tools.");
  W_JSON_ObjectSetStringByPath(doc, u"inputSchema.type", u"object");
  W_JSON_ObjectSetStringByPath(doc, u"inputSchema.properties.help_topic.type", u"string");
  W_JSON_ObjectSetStringByPath(
      doc, u"inputSchema.properties.help_topic.description",
      u"The help topic to inquire about. Examples: \"list_user_defined_tool_scripts\", "
      u"\"get_command_info\".");
  W_JSON_ObjectSetStringByPath(doc, u"inputSchema.properties.tool_name.type", u"string");
  W_JSON_ObjectSetStringByPath(
      doc, u"inputSchema.properties.tool_name.description",
      u"The name of a specific tool to get detailed help for. Used only when the 'help_topic' is "
      u"\"get_tool_info\".");
  // Creates "required" as an empty array, so neither parameter is required.
  W_JSON_EnsureArrayAtPath(doc, u"inputSchema.required");
  return doc;
}

bool UTL_JsonHasPath(std::int32_t doc, std::string_view path) {
  // A node handle above 0 means the path exists.
  return W_JSON_FindNodeByPath(doc, INT_Utf8ToWstr(path)) > 0;
}

// `result` is inserted verbatim and must already be JSON text. For id 7 and "[]", the output is
// {"jsonrpc":"2.0","id":7,"result":[]}.
std::string INT_BuildRawJsonRpcResult(std::int32_t id, std::string_view result) {
  std::string out = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"result\":";
  out += result;
  out += '}';
  return out;
}

std::shared_ptr<const std::string> MCP_ToolsListShared() {
  std::shared_ptr<const std::string> text;
  std::uint64_t generation = 0;
  // On a fresh cache the stored text is shared and nothing is built.
  if (INT_ToolsListCacheFresh(text, generation)) return text;
  // Built outside the lock: requests that find the cache fresh are never
  // held up by a rebuild.
  text = std::make_shared<const std::string>(BuildListText());
  // The store can be refused when a change arrived after `generation` was read. Even then, this
  // caller still gets the text it built.
  INT_ToolsListCacheStoreBuilt(text, generation);
  return text;
}

// Returns a copy of the shared text.
std::string MCP_ToolsListText() { return *MCP_ToolsListShared(); }

// The text is stored even when it is empty. The return value reports whether the build produced
// any text.
bool INT_FillToolsListCache() {
  std::string text = BuildListText();
  const bool built = !text.empty();
  INT_ToolsListCacheStore(std::move(text));
  return built;
}
