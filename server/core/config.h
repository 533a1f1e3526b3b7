// The configuration file "mcp_config.json": loaded at start-up, or written
// with the defaults when it is missing, empty or not JSON; the settings it
// gives are read from it into settings.h.
#pragma once

#include <cstdint>
#include <string_view>

std::int32_t INT_LoadOrCreateConfig(std::u16string_view path);
std::int32_t INT_BuildDefaultConfig(std::u16string_view unused = {});
// The loaded configuration document, 0 when none.
std::int32_t MCP_GetConfigDocument();
