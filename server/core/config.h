// The configuration file "mcp_config.json": loaded at start-up, or written
// with the defaults when it is missing, empty or not JSON; the settings it
// gives are read from it into settings.h.
#pragma once

#include <cstdint>
#include <string_view>

// 1 loaded or made with the defaults, 0 failed, -1 the file exists but
// cannot be read (it is left untouched and the server must not start).
std::int32_t INT_LoadOrCreateConfig(std::u16string_view path);
// The loaded configuration document, 0 when none.
std::int32_t MCP_GetConfigDocument();
