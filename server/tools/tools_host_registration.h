// Registering the tool list with a tools host by HTTP POST.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Sends the cached tool list as {"method":"setToolsProvider",...} by HTTP
// POST to the host named by the environment variable "LMSTUDIO_MCP_HOST"
// (INT_RegisterWithToolsHost: to `host`). True when the host answered 200
// or no host is named; nothing in the server calls them on its own.
bool INT_RegisterWithLmStudio();

bool INT_RegisterWithToolsHost(std::string_view host);
