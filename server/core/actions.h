// The configured actions ("actions" in the configuration file): programs the
// operator names, started on request.
#pragma once

#include <cstdint>
#include <string_view>

// 0 started, 1 no such action, 2 start failed, 3 type not "executable",
// 5 no configuration, 6 no type.
std::int32_t MCP_CheckAction(std::u16string_view name, std::u16string_view arguments);
