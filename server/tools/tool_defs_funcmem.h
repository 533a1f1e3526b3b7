// The definitions of FunctionalMemoryTools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void INT_RegisterTools_FunctionalMemoryTools(std::int32_t& tool_count);
