// The tools/list cache: its text and dirty flag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Sets the cache's dirty flag: the next tools/list rebuilds the text.
void MCP_MarkToolCacheDirty();

// The cache. Read gives the dirty flag and a copy of the text; Store keeps a
// new text and clears the flag. Both take the tool cache lock briefly.
bool INT_ToolsListCacheRead(std::string& text);

void INT_ToolsListCacheStore(std::string text);
