// The HTTP client as the server's tool-list push takes it (the program's
// entry installs it with MCP_SetHttpPost): a POST with the thread's default
// flags and user agent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// POSTs the body with the header lines ("Name: value") to the URL; the
// status when it lies in 200..299, else 0 with the client's error text in
// *error.
std::int32_t HTP_PostForServer(std::string_view url, std::string_view body, std::span<const std::string> headers,
                               std::string* error);
