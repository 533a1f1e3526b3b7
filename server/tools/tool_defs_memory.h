// The definitions of MemoryTools and ClipboardTools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void INT_RegisterTools_MemoryTools(std::int32_t& tool_count);

void INT_RegisterTools_ClipboardTools(std::int32_t& tool_count);
