// Sessions: one row per event stream or initialize, remembering the client's
// compatibility level; a POST naming its session in the query takes the
// level from there. Rows idle longer than "session_timeout_sec" are dropped,
// and the table holds at most kMcpMaxSessions rows: a new row beyond that
// replaces the one seen longest ago, so a client repeating initialize cannot
// grow it without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/http/connection.h"

// The compatibility level of the request the calling thread processes:
// 1 modern (structured results), 0 legacy.
std::int32_t MCP_GetCompatLevel();
void MCP_SetCompatLevel(std::int32_t level);

inline constexpr std::size_t kMcpMaxSessions = 10000;

void INT_RegisterSession(std::u16string_view id, SRV_Conn c, std::int32_t level);
// The connection of the session's event stream, 0 when unknown.
SRV_Conn INT_GetSessionHandle(std::u16string_view id);
// Looks the session up; on a hit gives its level and marks it seen now.
bool INT_TouchSession(std::u16string_view id, std::int32_t& level);
std::u16string INT_GetSessionIdFromQuery(std::string_view target);
void INT_BroadcastSseEvent(std::string_view event, std::string_view data);
// Pushes a job's result to the session's event stream as a "tool_code" event.
void MCP_SendToolResult(std::u16string_view session_id, std::int32_t job_id, std::u16string_view result_text);
std::size_t INT_SessionCount();
void INT_ClearSessions();
