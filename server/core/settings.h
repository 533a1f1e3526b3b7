// The process-wide settings that the configuration file gives. Written at
// start-up before the server thread and client threads exist, read by them
// afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The search provider's endpoint when the configuration names none.
inline constexpr std::string_view MCP_kDefaultWebSearchEndpoint = "https://google.serper.dev/search";

std::int32_t MCP_GetPort();
bool MCP_GetLocalOnly();
std::int32_t MCP_GetSessionTimeoutSec();
std::int32_t MCP_GetWebSearchEnabled();
std::u16string MCP_GetWebSearchKey();
// The search provider's endpoint ("SerperEndpoint", UTF-8): the only place a
// stored search key is sent to.
std::string MCP_GetWebSearchEndpoint();
// Origins besides the server's own that may call it ("allowed_origins").
std::vector<std::string> MCP_GetAllowedOrigins();
// The bearer token clients send when the server listens beyond loopback.
std::string MCP_GetAuthToken();

// Setters for the settings (the configuration step and tests).
void INT_SetPort(std::int32_t port);
void INT_SetLocalOnly(bool on);
void INT_SetSessionTimeoutSec(std::int32_t sec);
void INT_SetWebSearch(std::u16string key);
void INT_SetWebSearchEndpoint(std::string endpoint);
void INT_SetAllowedOrigins(std::vector<std::string> origins);
void INT_SetAuthToken(std::string token);
