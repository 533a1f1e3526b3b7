// The configuration file "mcp_config.json" and the settings it gives, and the
// base folder that relative tool paths are resolved against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::int32_t INT_LoadOrCreateConfig(std::u16string_view path);
std::int32_t INT_BuildDefaultConfig(std::u16string_view unused = {});
void INT_ReadConfigSettings();
void INT_SetDefaultSettings();
// The loaded configuration document, 0 when none.
std::int32_t MCP_GetConfigDocument();

std::u16string INT_NormalizeDirectory(std::u16string_view text);
std::u16string INT_SetupBaseDir();
std::u16string INT_GetBaseDir();
void MCP_SetDefaultBaseDir(std::u16string_view folder);

// 0 started, 1 no such action, 2 start failed, 3 type not "executable",
// 5 no configuration, 6 no type.
std::int32_t MCP_CheckAction(std::u16string_view name, std::u16string_view arguments);

// Settings besides those in mcp.h.
std::u16string MCP_GetWebSearchKey();
// Origins besides the server's own that may call it ("allowed_origins").
std::vector<std::string> MCP_GetAllowedOrigins();
// The bearer token clients send when the server listens beyond loopback.
std::string MCP_GetAuthToken();

// Setters for the settings (the configuration step and tests).
void INT_SetPort(std::int32_t port);
void INT_SetLocalOnly(bool on);
void INT_SetSessionTimeoutSec(std::int32_t sec);
void INT_SetWebSearch(std::u16string key);
void INT_SetAllowedOrigins(std::vector<std::string> origins);
void INT_SetAuthToken(std::string token);
