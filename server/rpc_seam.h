// The seam between the HTTP side and JSON-RPC processing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The reply (UTF-8) to one JSON-RPC message; empty for a notification or a
// message that is not a request.
std::string INT_ProcessCommand(std::string_view body_utf8);
