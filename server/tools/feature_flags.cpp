// The featureFlags of the configuration: rules that set tool states by name
// or by name prefix, applied once at start-up, after which the enabled,
// confirmation and disabled lists are rebuilt from the states.
#include "server/tools/feature_flags.h"

#include <vector>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_directory_internal.h"
#include "server/tools/tool_states.h"
#include "server/tools/tools_list_cache.h"
#include "server/util/text_util.h"
#include "server/util/utl_number.h"

std::int32_t INT_ParseFlagValue(std::u16string_view text) {
  // Blanks are trimmed and case is ignored, so " true " and "True" both give 1.
  const std::string v = TextUpperAscii(TextTrimBlanks(INT_WstrToUtf8(text)));
  if (v == "TRUE") return 1;
  if (v == "FALSE") return 0;
  // A decimal number at the start; the radix forms ("&H...") do not count.
  const std::int32_t rounded = UTL_LeadingInt32(v, false);
  // The number is clamped to the three states: "7" gives 2 and "-3" gives 0.
  return rounded < 0 ? 0 : rounded > 2 ? 2 : rounded;
}

void INT_ApplyFeatureRule(std::string_view key, std::int32_t state) {
  const std::int32_t ubound = MCP_ToolDirectoryUBound();
  // A trailing "*" makes a prefix rule. "FileTools::*" reaches every record whose name begins
  // "FileTools::", and a lone "*" has an empty prefix, so it reaches every record.
  if (!key.empty() && key.back() == '*') {
    const std::string_view prefix = key.substr(0, key.size() - 1);
    std::int32_t applied = 0;
    for (std::int32_t i = 1; i <= ubound; ++i) {
      if (INT_ToolNameRef(i).starts_with(prefix)) {
        INT_ToolStateSet(i, state);
        ++applied;
      }
    }
    MCP_Log(3, "  Rule [Wildcard]: " + INT_LogText(key) + " = " + SRV_SignBlank(state) + " (Applied to " +
                   SRV_SignBlank(applied) + ")");
    return;
  }
  // An exact key sets only the first record with that name; a key that matches no record changes
  // nothing and logs nothing.
  for (std::int32_t i = 1; i <= ubound; ++i) {
    if (INT_ToolNameRef(i) == key) {
      INT_ToolStateSet(i, state);
      MCP_Log(3, "  Rule [Exact]   : " + INT_LogText(key) + " = " + SRV_SignBlank(state));
      return;
    }
  }
}

void INT_ApplyFeatureRules(std::span<const McpFeatureRule> rules) {
  MCP_Log(2, "Config: Applying Feature Flags (Normalization Mode)...");
  for (const McpFeatureRule& rule : rules) {
    INT_ApplyFeatureRule(rule.key, INT_ParseFlagValue(rule.value));
  }
  McpToolLists rebuilt;
  const std::int32_t ubound = MCP_ToolDirectoryUBound();
  // Lists are rebuilt from record 2 on, each entry written as "*name*|"; record 1 goes into no
  // list.
  for (std::int32_t i = 2; i <= ubound; ++i) {
    const std::string entry = "*" + INT_ToolNameRef(i) + "*|";
    switch (INT_ToolStateGet(i)) {
      case kToolStateDisabled: rebuilt.disabled += entry; break;
      case kToolStateEnabled: rebuilt.enabled += entry; break;
      // An Ask record goes into both the enabled list and the confirm list and is stored as
      // Enabled, so afterwards Ask survives only as confirm-list membership.
      case kToolStateAsk:
        rebuilt.enabled += entry;
        rebuilt.confirm += entry;
        INT_ToolStateSet(i, kToolStateEnabled);
        break;
      default: break;
    }
  }
  // The tools/list cache is marked dirty only after the new lists are in place.
  INT_ReplaceToolLists(std::move(rebuilt));
  MCP_MarkToolCacheDirty();
  MCP_Log(2, "Config: Applied. 'Ask' tools (2) normalized to Enabled (1) + Confirm List.");
}
