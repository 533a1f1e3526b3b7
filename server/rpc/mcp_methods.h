// The MCP methods behind JSON-RPC: initialize, tools/call with its checks
// before a tool runs, the cancellation notification, and the tools/list
// builder of the socket library's own endpoint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/rpc/jsonrpc.h"

// The protocol version the system itself speaks: initialize answers it for
// an absent, unknown or unmet version, and every HTTP answer of the server's
// fixed header set names it.
inline constexpr std::string_view MCP_kOwnProtocolVersion = "2024-10-07";
// The released protocol revisions whose requirements the server meets,
// oldest first: initialize answers a client that asks for one of them with
// that same version.
inline constexpr std::string_view MCP_kMetProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                                "2025-11-25"};
// The version initialize answers for the one a client asks for.
std::string_view MCP_NegotiateProtocolVersion(std::u16string_view requested);
// Whether a client may name the version in its MCP-Protocol-Version header:
// the system's own or a met revision.
bool MCP_IsServedProtocolVersion(std::string_view version);
// Whether the version is a date (YYYY-MM-DD) after the newest met revision:
// a draft that a client may try before it falls back to a released one.
bool MCP_IsDraftProtocolVersion(std::string_view version);
// Whether the version's HTTP transport answers a message that wants no reply
// (notifications, a client's responses) with 202 Accepted: from 2025-03-26 on.
bool MCP_VersionAcceptsWith202(std::string_view version);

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
