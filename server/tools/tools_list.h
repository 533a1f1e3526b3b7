// The tools/list text: one definition object per listed record, the array of
// them, and the cache that tools/list answers from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/tools/tool_directory.h"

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

// Builds the cache before the server thread starts and clears the dirty
// flag; false (the cache then empty) when no list could be built.
bool INT_FillToolsListCache();

// The text tools/list answers with: the cache, rebuilt first (outside the
// lock) when it is dirty, empty or does not begin with "[".
std::string MCP_ToolsListText();
// The same text without a copy, for a reply that copies it once.
std::shared_ptr<const std::string> MCP_ToolsListShared();
