// The tool directory: every tool the server offers ("Category::Function"),
// with its title, description, parameters and state; the enabled,
// confirmation and disabled lists with the featureFlags rules that set them;
// and the tools/list cache built from the directory.
//
// Life cycle: INT_RegisterAllTools fills the directory once at start-up
// (single-threaded), INT_ApplyFeatureFlags then settles the states and the
// lists. Afterwards records, texts and parameters never change and are read
// without a lock; only the state fields change, under the tool cache lock.
// The three lists are guarded by the tool list lock.
//
// Positions are 1-based: records 1 .. MCP_ToolDirectoryUBound(), record 1 is
// always "vrk_server_assistant" and is never listed by tools/list. Texts
// are UTF-16 in the tool string table; names handed in and out as byte texts
// are UTF-8.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>
#include <string_view>
#include <vector>

#include "foundation/cont_core.h"
#include "server/core/groups.h"

// ---- Records ----------------------------------------------------------------

// Tool states. "Ask" lives only while featureFlags are applied: it becomes
// "enabled" plus an entry in the confirmation list.
enum : std::int32_t { kToolStateDisabled = 0, kToolStateEnabled = 1, kToolStateAsk = 2 };

struct ToolFullDef {
  std::int32_t name;           // tool string table index of "Category::Function"
  std::int32_t title;          // index of the title
  std::int32_t description;    // index of the description
  std::int32_t output_schema;  // index of the output schema text; 0 = none
  ContHandle params;           // LnArr of parameter pool positions, in declaration order
  std::int32_t state;          // kToolState*
};

struct McpParamDef {
  std::int32_t name;         // tool string table index
  std::int32_t description;  // index
  std::int32_t type;         // index of the JSON type name: "string", "integer", "number", "boolean", "array"
  std::int32_t required;     // 1 required, 0 optional
};

constexpr std::int32_t kToolDirectoryRecords = 2100;  // room made for registration
constexpr std::int32_t kToolDirectoryGrowth = 50;     // step when recipes need more
constexpr std::int32_t kToolParamPoolRecords = 8500;  // parameter pool size

// ---- Definitions as data ----------------------------------------------------

// One parameter of a definition, texts as they are stored (UTF-8).
struct McpParamSpec {
  std::string_view name;
  std::string_view type;
  bool required;
  std::string_view description;
};

// One tool definition. A group keeps its definitions in a constexpr table
// and adds each with INT_DefineTool, in the group's order.
struct McpToolSpec {
  std::string_view name;
  std::string_view title;
  std::string_view description;
  std::span<const McpParamSpec> params;
  std::string_view output_schema = {};  // empty = none
};

// Adds one record in the shape every definition follows: the tool count
// grows by one, the record gets state 1, its texts are appended to the tool
// string table and each parameter takes a pool record (a parameter that gets
// none is left out). Returns the new record's position, or 0 (count
// unchanged, nothing written) when the directory is full.
std::int32_t INT_DefineTool(const McpToolSpec& def, std::int32_t& tool_count);

// The next free parameter pool position, or 0 when the pool is exhausted.
std::int32_t INT_AllocParamDef();

// A group's registrar: adds the records the group defines, in its order.
// Groups install theirs in the group table.
using McpToolRegistrar = MCP_Registrar;

// ---- Registration -----------------------------------------------------------

// Init, run, security filter, trimming.
void INT_RegisterAllTools();
// Empty directory of 2100 records, empty pool and string table; count 0.
void INT_InitToolRegistrationState(std::int32_t& tool_count);
// States of records 1..count from the enabled and disabled lists, the
// longest matching pattern winning ("specificity").
void INT_ApplySecurityFilter(std::int32_t tool_count);
// Trims the directory to the count.
void INT_FinalizeToolListArray(std::int32_t tool_count);
// Resizes the directory keeping its records (new records zero).
void UTL_ReDim_ToolFullDefArray(std::int32_t new_ubound);
// Resizes an array of parameter records (lower bound 1; an empty vector is
// one not yet made) to the new upper bound, keeping the records both sizes
// hold; added records are zero, a bound below 1 erases the array.
void UTL_RedimPreserve_McpParamDef(std::vector<McpParamDef>& defs, std::int32_t new_ubound);
// Releases every parameter list, the directory and the pool.
void INT_FreeToolDirectory();

// The registrars this server defines itself.
void INT_RegisterTools_Assistant(std::int32_t& tool_count);
void INT_RegisterTools_MemoryTools(std::int32_t& tool_count);
void INT_RegisterTools_FunctionalMemoryTools(std::int32_t& tool_count);
void INT_RegisterTools_FileTools(std::int32_t& tool_count);
void INT_RegisterTools_ClipboardTools(std::int32_t& tool_count);
void INT_RegisterTools_SystemTools(std::int32_t& tool_count);
void INT_RegisterTools_UserRecipes(std::int32_t& tool_count);

// ---- Reading the directory ---------------------------------------------------

// Upper bound of the directory (the number of records after start-up); 0
// when it has not been created.
std::int32_t MCP_ToolDirectoryUBound();
// A copy of record `position` (its state read atomically); false outside.
bool MCP_ToolRecordGet(std::int32_t position, ToolFullDef& out);
// A text of the tool string table; empty outside.
std::u16string MCP_ToolText(std::int32_t index);
// The name of record `position` as UTF-8; empty outside.
std::string MCP_ToolNameAt(std::int32_t position);
// Parameter pool record by position; false for 0 or outside the pool.
bool MCP_ToolParamGet(std::int32_t reference, McpParamDef& out);
// Parameter pool records handed out so far.
std::int32_t INT_ParamPoolCount();

// ---- Enabled, confirmation and disabled lists --------------------------------

enum McpToolList : std::int32_t { kToolListEnabled = 0, kToolListConfirm = 1, kToolListDisabled = 2 };

struct McpToolLists {
  std::string enabled;
  std::string confirm;
  std::string disabled;
};

// The guard of the three lists (and of the command blacklist). MCP_Log may
// be called while it is held; no other lock of this directory is taken
// under it.
std::mutex& MCP_ToolListLock();

// Sets the three lists to their defaults.
void MCP_ResetSecurityLists();
// The three lists as one consistent copy.
McpToolLists MCP_GetToolLists();
void MCP_SetToolList(McpToolList which, std::string text);
// Whether `list` holds an entry "*" + name + "*", letter case ignored;
// `spelled` (optional) receives the name as the list spells it.
bool INT_ToolListFind(std::string_view list, std::string_view name, std::string* spelled = nullptr);

// "Enabled", "Confirm", "Disabled" or "Unknown": the first list that names
// the tool, in that order.
std::string MCP_GetToolState(std::string_view name);
// Removes the tool from all three lists and appends it to the list that the
// state text names ("ENABLED", "CONFIRM", "DISABLED", any case); any other
// text appends nothing. Directory states and the cache are not touched.
void MCP_SetToolState(std::string_view name, std::string_view state);
bool MCP_IsToolInEnabledList(std::u16string_view name);
// Whether the tool waits for the operator's consent ("ask" state).
bool MCP_IsToolInConfirmList(std::string_view name);
// The chosen list with its first and last characters dropped and every "*"
// turned into ","; empty for a list of at most one character or another
// state text.
std::string MCP_GetToolsInState(std::string_view state);

// ---- featureFlags -----------------------------------------------------------

// One rule: its key ("FileTools::*", "FileTools::ReadFile", "Run.CodeSync")
// and the JSON simple-value text of its value.
struct McpFeatureRule {
  std::string key;
  std::u16string value;
};

// Reads the rules of "featureFlags" of the configuration document (in key
// order, one level of nested objects) and applies them; a document without
// "featureFlags" leaves states and lists alone.
void INT_ApplyFeatureFlags(std::int32_t config_doc);
// Applies the rules in order, rebuilds the three lists from the states and
// marks the tools/list cache dirty.
void INT_ApplyFeatureRules(std::span<const McpFeatureRule> rules);
// Sets the state of the records a rule reaches: an exact key the first
// record of that name (case-sensitive), a key ending in "*" every record
// whose name begins with the rest.
void INT_ApplyFeatureRule(std::string_view key, std::int32_t state);
// "TRUE" 1, "FALSE" 0, else the leading number rounded half to even and
// clamped to 0..2 (0 without a number).
std::int32_t INT_ParseFlagValue(std::u16string_view text);

// ---- Run-time state queries and changes --------------------------------------

// 1 when some record of the category (the name part before "::", case
// ignored) has state 1.
std::int32_t MCP_GetCapability(std::string_view category);
// State of the first record whose name equals `name` regardless of case;
// -1 when there is none.
std::int32_t MCP_GetToolEnabled(std::string_view name);
// Lines "name= state" joined by CR LF for every record matching the
// wildcard pattern.
std::string MCP_GetToolStatesByPattern(std::string_view pattern);
// Enables (flag != 0) or disables a whole category, or every tool with
// "ALL"; "SECURITY" with -1 resets the lists. The assistant is never touched.
void SetFeature(std::string_view category, std::int32_t flag);
// Sets every record matching the wildcard pattern (not the assistant);
// true when at least one matched.
bool MCP_Tool_SetState(std::string_view pattern, std::int32_t flag);
// The request's "params.name", trimmed and lower-cased (UTF-8).
std::string INT_GetToolNameParam(std::int32_t request_doc);

// ---- tools/list ---------------------------------------------------------------

// Sets the cache's dirty flag: the next tools/list rebuilds the text.
void MCP_MarkToolCacheDirty();
// A new tool definition document for a record; 0 on failure.
std::int32_t INT_BuildToolDefinitionJson(const ToolFullDef& record);
// The compact definitions of records 2.. in directory order, joined as a JSON
// array text: every record whose state is not 0, or with enabled_only those
// in state 1; a given first definition document leads (and is released).
// `kept` counts the records chosen, `failed` names those whose definition
// could not be made. The one builder behind every tool list.
struct INT_ToolDefinitions {
  std::u16string array;
  std::int32_t kept = 0;
  std::vector<std::int32_t> failed;
};
INT_ToolDefinitions INT_JoinToolDefinitions(bool enabled_only, std::int32_t first_definition = 0);
// A new document: the array of the definitions of records 2.. whose state
// is not 0, in directory order. The caller releases it; 0 on failure.
std::int32_t INT_BuildToolListJsonString();
// The assistant's definition as the alternative tools/list handler shows it.
std::int32_t INT_BuildAssistantToolDefinition();
// True when a node exists at the path (dotted or pointer form, UTF-8).
bool UTL_JsonHasPath(std::int32_t doc, std::string_view path);
// {"jsonrpc":"2.0","id":ID,"result":RESULT} with the result text unchanged.
std::string INT_BuildRawJsonRpcResult(std::int32_t id, std::string_view result);
// Sends the cached tool list as {"method":"setToolsProvider",...} by HTTP
// POST to the host named by the environment variable "LMSTUDIO_MCP_HOST"
// (INT_RegisterWithToolsHost: to `host`). True when the host answered 200
// or no host is named; nothing in the server calls them on its own.
bool INT_RegisterWithLmStudio();
bool INT_RegisterWithToolsHost(std::string_view host);

// The cache. Read gives the dirty flag and a copy of the text; Store keeps a
// new text and clears the flag. Both take the tool cache lock briefly.
bool INT_ToolsListCacheRead(std::string& text);
void INT_ToolsListCacheStore(std::string text);
// Builds the cache before the server thread starts and clears the dirty
// flag; false (the cache then empty) when no list could be built.
bool INT_FillToolsListCache();
// The text tools/list answers with: the cache, rebuilt first (outside the
// lock) when it is dirty, empty or does not begin with "[".
std::string MCP_ToolsListText();
