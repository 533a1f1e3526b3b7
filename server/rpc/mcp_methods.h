// The MCP methods behind JSON-RPC: initialize, tools/call with its checks
// before a tool runs, the cancellation notification, and the tools/list
// builder of the socket library's own endpoint.
#pragma once

#include <cstdint>
#include <string>

#include "server/rpc/jsonrpc.h"

// The client's compatibility level from an initialize request: 1 for a
// modern client (it names a protocol version, or is one of the known
// clients), 0 for a legacy one.
std::int32_t Initialize(std::int32_t request);
// The whole reply text of an initialize request.
void INT_HandleInitialize(std::int32_t request, const MCP_RequestId& id, std::string* reply);
// The tool result document of a tools/call (0 only when none can be built).
std::int32_t INT_HandleToolsCall(std::int32_t request, const MCP_RequestId& id);
void INT_HandleCancelledNotification(std::int32_t request);
// {"tools":[...]}: the assistant's definition, then every enabled tool.
std::int32_t INT_HandleToolsList(std::int32_t request);

// How long a tools/call of a tool in the "ask" state waits for the operator.
inline constexpr std::int32_t MCP_kAskToolTimeoutMs = 300000;
