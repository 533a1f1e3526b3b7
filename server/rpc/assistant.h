// The built-in help tool vrk_server_assistant: answers help topics with plain
// texts (the recipes that can be run, one enabled tool with its parameters, a
// pointer to tools/list, or its main menu). It needs no tool state: every
// call of that name, in any letter case, reaches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::u16string_view MCP_kAssistantName = u"vrk_server_assistant";

// The tools/call request document; answers a COMPLETED client response, also
// when its text reports an error.
std::int32_t INT_HandleServerAssistant(std::int32_t request);

// The description of one tool for the topic "get_tool_info": the first tool
// that tools/list would show under that name in any letter case, read from
// the tool directory.
std::u16string INT_AssistantToolInfo(std::u16string_view tool_name);
