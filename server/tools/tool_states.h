// The enabled, confirmation and disabled lists and the run-time queries and
// changes of tool states.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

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
