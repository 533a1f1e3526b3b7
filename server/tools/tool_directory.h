// The tool directory: every tool the server offers ("Category::Function"),
// with its title, description, parameters and state, and the definitions as
// data through which the groups add their records. The lists and states are
// in tool_states.h, featureFlags in feature_flags.h, the tools/list text in
// tools_list.h, registration in tool_registration.h.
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
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/cont_core.h"
#include "server/core/groups.h"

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

void INT_RegisterTools_UserRecipes(std::int32_t& tool_count);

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
