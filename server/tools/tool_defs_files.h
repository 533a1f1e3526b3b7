// The definitions of the assistant and of FileTools.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The registrars this server defines itself.
void INT_RegisterTools_Assistant(std::int32_t& tool_count);

void INT_RegisterTools_FileTools(std::int32_t& tool_count);
