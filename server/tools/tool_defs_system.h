// The definitions of SystemTools this server registers itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void INT_RegisterTools_SystemTools(std::int32_t& tool_count);
