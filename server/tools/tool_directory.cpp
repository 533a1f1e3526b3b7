// The tool directory's storage: the records, the parameter pool and the tool
// string table; how a definition becomes a record; the start-up state
// filter and the final trimming.
#include "server/tools/tool_directory.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/cont_arrays.h"
#include "foundation/cont_text_arrays.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "json/encoding.h"
#include "server/core/mcp.h"
#include "server/tools/tool_directory_internal.h"
#include "server/tools/tool_states.h"
#include "server/tools/user_recipes.h"
#include "server/util/text_util.h"

namespace {

// Index 0 of each vector is unused so that positions stay 1-based; an empty
// vector is a directory that does not exist.
struct ToolDirectory {
  std::vector<ToolFullDef> records;
  std::vector<std::string> names;  // UTF-8 copies of the record names
  std::vector<McpParamDef> pool;
  std::int32_t pool_count = 0;
  ContHandle strings = 0;  // the tool string table (WsArr)
};

ToolDirectory g_dir;

std::int32_t UBound() {
  return g_dir.records.empty() ? 0 : static_cast<std::int32_t>(g_dir.records.size()) - 1;
}

std::int32_t AddText(std::u16string_view text) {
  WsArrAdd(g_dir.strings, text);
  return WsArrCount(g_dir.strings);
}

void FreeParamLists(std::size_t from) {
  for (std::size_t i = from; i < g_dir.records.size(); ++i) {
    if (g_dir.records[i].params) g_dir.records[i].params = LnArrFree(g_dir.records[i].params);
  }
}

void Resize(std::int32_t ubound) {
  const std::size_t n = static_cast<std::size_t>(ubound) + 1;
  if (n < g_dir.records.size()) FreeParamLists(n);
  g_dir.records.resize(n, ToolFullDef{});
  g_dir.names.resize(n);
}

// A new record at count + 1 with its three texts and an empty parameter
// list. With `grow` the directory makes room in steps; without it a full
// directory gives 0.
std::int32_t NewRecord(std::u16string_view name, std::u16string_view title,
                       std::u16string_view description, std::int32_t state, bool grow,
                       std::int32_t& tool_count) {
  if (tool_count >= UBound()) {
    if (!grow) return 0;
    UTL_ReDim_ToolFullDefArray(tool_count + 1 + kToolDirectoryGrowth);
  }
  const std::int32_t pos = ++tool_count;
  ToolFullDef& rec = g_dir.records[static_cast<std::size_t>(pos)];
  rec = ToolFullDef{};
  rec.state = state;
  rec.name = AddText(name);
  rec.title = AddText(title);
  rec.description = AddText(description);
  rec.params = LnArrNew();
  g_dir.names[static_cast<std::size_t>(pos)] = INT_WstrToUtf8(name);
  return pos;
}

void AddParam(std::int32_t record, std::u16string_view name, std::u16string_view description,
              std::u16string_view type, bool required) {
  const std::int32_t ref = INT_AllocParamDef();
  if (ref == 0) return;
  McpParamDef& p = g_dir.pool[static_cast<std::size_t>(ref)];
  p.name = AddText(name);
  p.description = AddText(description);
  p.type = AddText(type);
  p.required = required ? 1 : 0;
  LnArrAdd(g_dir.records[static_cast<std::size_t>(record)].params, ref);
}

std::int32_t LongestMatch(const std::vector<std::string_view>& patterns, const std::string& name) {
  std::size_t best = 0;
  for (std::string_view p : patterns) {
    if (p.size() > best && X_WildcardMatch(name, p)) best = p.size();
  }
  return static_cast<std::int32_t>(best);
}

std::vector<std::string_view> SplitPatterns(std::string_view list) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    const std::size_t bar = list.find('|');
    std::string_view piece = list.substr(0, bar);
    if (!piece.empty()) out.push_back(piece);
    if (bar == std::string_view::npos) break;
    list.remove_prefix(bar + 1);
  }
  return out;
}

}  // namespace

// ---- Records ------------------------------------------------------------------

std::int32_t INT_AllocParamDef() {
  ++g_dir.pool_count;
  if (g_dir.pool_count > static_cast<std::int32_t>(g_dir.pool.size()) - 1) {
    MCP_Log(1,
            "FATAL: The tool parameter memory pool has been exhausted. Increase the pre-allocated "
            "size in INT_MCP_InitGlobalArrays.");
    --g_dir.pool_count;
    return 0;
  }
  return g_dir.pool_count;
}

std::int32_t INT_DefineTool(const McpToolSpec& def, std::int32_t& tool_count) {
  const std::int32_t pos =
      NewRecord(INT_Utf8ToWstr(def.name), INT_Utf8ToWstr(def.title),
                INT_Utf8ToWstr(def.description), kToolStateEnabled, false, tool_count);
  if (pos == 0) {
    MCP_Log(1, "INT_DefineTool: Tool Directory pool exhausted. Cannot register '" +
                   INT_LogText(def.name) + "'.");
    return 0;
  }
  if (!def.output_schema.empty()) {
    g_dir.records[static_cast<std::size_t>(pos)].output_schema =
        AddText(INT_Utf8ToWstr(def.output_schema));
  }
  for (const McpParamSpec& p : def.params) {
    AddParam(pos, INT_Utf8ToWstr(p.name), INT_Utf8ToWstr(p.description), INT_Utf8ToWstr(p.type),
             p.required);
  }
  return pos;
}

void INT_RegisterTools_UserRecipes(std::int32_t& tool_count) {
  const std::int32_t n = MCP_UserRecipeCount();
  if (n > 0) {
    MCP_Log(3, "INT_RegisterTools_UserRecipes: ENTER. Current tool count is " +
                   SRV_SignBlank(tool_count));
    for (std::int32_t i = 1; i <= n; ++i) {
      const McpUserRecipe& r = *MCP_UserRecipeAt(i);
      // Recipe tools start disabled; the security filter decides.
      const std::int32_t pos =
          NewRecord(INT_Utf8ToWstr("UserTools::" + r.tool_name), INT_Utf8ToWstr(r.name),
                    INT_Utf8ToWstr(r.description), kToolStateDisabled, true, tool_count);
      for (const McpUserRecipeParam& p : r.params) {
        AddParam(pos, INT_Utf8ToWstr(p.name), INT_Utf8ToWstr(p.description),
                 p.type.empty() ? std::u16string(u"string") : INT_Utf8ToWstr(p.type), true);
      }
    }
  }
  MCP_Log(2, "INT_RegisterTools_UserRecipes: EXIT. Appended " + std::to_string(n) +
                 " tool(s); U02 now = " + std::to_string(tool_count));
}

// ---- Life cycle -----------------------------------------------------------------

void INT_InitToolRegistrationState(std::int32_t& tool_count) {
  if (g_dir.strings) g_dir.strings = WsArrFree(g_dir.strings);
  g_dir.strings = WsArrNew();
  FreeParamLists(0);
  g_dir.records.assign(static_cast<std::size_t>(kToolDirectoryRecords) + 1, ToolFullDef{});
  g_dir.names.assign(g_dir.records.size(), std::string());
  g_dir.pool.assign(static_cast<std::size_t>(kToolParamPoolRecords) + 1, McpParamDef{});
  g_dir.pool_count = 0;
  tool_count = 0;
  MCP_Log(3, "INT_InitToolRegistrationState: Global pools initialized. UBOUND(g_mcp_AllTools) is " +
                 std::to_string(UBound()) + ".");
}

void UTL_ReDim_ToolFullDefArray(std::int32_t new_ubound) {
  const std::int32_t old = UBound();
  if (new_ubound == old) return;
  if (new_ubound < 1) {
    FreeParamLists(0);
    g_dir.records.clear();
    g_dir.names.clear();
    return;
  }
  MCP_Log(3, "UTL_ReDim_ToolFullDefArray: Resizing from " + SRV_SignBlank(old) + " to " +
                 SRV_SignBlank(new_ubound) + ".");
  Resize(new_ubound);
}

void UTL_RedimPreserve_McpParamDef(std::vector<McpParamDef>& defs, std::int32_t new_ubound) {
  const std::int32_t old = defs.empty() ? 0 : static_cast<std::int32_t>(defs.size()) - 1;
  if (!defs.empty() && new_ubound == old) return;
  if (new_ubound < 1) {
    defs.clear();
    return;
  }
  MCP_Log(3, "UTL_RedimPreserve_McpParamDef: Resizing from " + SRV_SignBlank(old) + " to " +
                 SRV_SignBlank(new_ubound) + ". Will preserve " + SRV_SignBlank(std::min(old, new_ubound)) +
                 " elements.");
  defs.resize(static_cast<std::size_t>(new_ubound) + 1, McpParamDef{});
}

void INT_FinalizeToolListArray(std::int32_t tool_count) {
  if (tool_count > 0 && tool_count < UBound()) {
    UTL_ReDim_ToolFullDefArray(tool_count);
    MCP_Log(3, "INT_FinalizeToolListArray: Resized g_mcp_AllTools to " + std::to_string(tool_count));
  } else {
    MCP_Log(3, "INT_FinalizeToolListArray: No resize needed. U01=" + std::to_string(tool_count) +
                   ", UBOUND=" + std::to_string(UBound()));
  }
  MCP_Log(3, "INT_FinalizeToolListArray: Final UBOUND(g_mcp_AllTools) is " +
                 std::to_string(UBound()) + ".");
}

void INT_FreeToolDirectory() {
  FreeParamLists(0);
  g_dir.records.clear();
  g_dir.names.clear();
  g_dir.pool.clear();
  g_dir.pool_count = 0;
}

void INT_ApplySecurityFilter(std::int32_t tool_count) {
  const McpToolLists lists = MCP_GetToolLists();
  const std::vector<std::string_view> allow = SplitPatterns(lists.enabled);
  const std::vector<std::string_view> deny = SplitPatterns(lists.disabled);
  MCP_Log(2, "--- SECURITY CHECK (Specificity Mode) ---");
  const bool trace = MCP_GetLogLevel() >= 3;
  const std::int32_t last = std::min(tool_count, UBound());
  for (std::int32_t i = 1; i <= last; ++i) {
    const std::string& name = g_dir.names[static_cast<std::size_t>(i)];
    const std::int32_t allow_score = LongestMatch(allow, name);
    const std::int32_t deny_score = LongestMatch(deny, name);
    const char* suffix;
    std::int32_t state;
    if (deny_score > allow_score) {
      state = kToolStateDisabled;
      suffix = " -> DISABLED (Specific Rule Overrides)";
    } else if (allow_score > deny_score) {
      state = kToolStateEnabled;
      suffix = " -> ENABLED (Specific Rule Overrides)";
    } else if (allow_score > 0) {
      state = kToolStateEnabled;
      suffix = " -> ENABLED (Standard)";
    } else {
      INT_ToolStateSet(i, kToolStateDisabled);
      continue;
    }
    INT_ToolStateSet(i, state);
    if (trace) MCP_Log(3, "Check [" + std::to_string(i) + "]: " + INT_LogText(name) + suffix);
  }
}

// ---- Reading --------------------------------------------------------------------

std::int32_t MCP_ToolDirectoryUBound() { return UBound(); }

bool MCP_ToolRecordGet(std::int32_t position, ToolFullDef& out) {
  if (position < 1 || position > UBound()) return false;
  // Field by field: the state may be changing under another thread.
  const ToolFullDef& rec = g_dir.records[static_cast<std::size_t>(position)];
  out.name = rec.name;
  out.title = rec.title;
  out.description = rec.description;
  out.output_schema = rec.output_schema;
  out.params = rec.params;
  out.state = INT_ToolStateGet(position);
  return true;
}

std::u16string MCP_ToolText(std::int32_t index) {
  if (index < 1 || !g_dir.strings || index > WsArrCount(g_dir.strings)) return {};
  return WsArrGet(g_dir.strings, index);
}

std::string MCP_ToolNameAt(std::int32_t position) { return INT_ToolNameRef(position); }

bool MCP_ToolParamGet(std::int32_t reference, McpParamDef& out) {
  if (reference < 1 || reference > g_dir.pool_count) return false;
  out = g_dir.pool[static_cast<std::size_t>(reference)];
  return true;
}

std::int32_t INT_ParamPoolCount() { return g_dir.pool_count; }

std::int32_t INT_ToolStateGet(std::int32_t position) {
  if (position < 1 || position > UBound()) return 0;
  return std::atomic_ref<std::int32_t>(g_dir.records[static_cast<std::size_t>(position)].state)
      .load(std::memory_order_relaxed);
}

void INT_ToolStateSet(std::int32_t position, std::int32_t state) {
  if (position < 1 || position > UBound()) return;
  std::atomic_ref<std::int32_t>(g_dir.records[static_cast<std::size_t>(position)].state)
      .store(state, std::memory_order_relaxed);
}

const std::string& INT_ToolNameRef(std::int32_t position) {
  static const std::string kNone;
  if (position < 1 || position > UBound()) return kNone;
  return g_dir.names[static_cast<std::size_t>(position)];
}
