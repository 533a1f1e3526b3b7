// The ways to start the server besides the main routine (with the socket
// library, or serving JSON-RPC lines on the standard streams) and the small
// switches of its logging and queueing.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

void MCP_SetHexDumpLogging(std::int32_t on);
std::int32_t MCP_GetHexDumpLogging();
void MCP_SetQueueMode(std::u16string_view mode);
std::u16string MCP_GetQueueMode();
std::u16string MCP_MemoryRecallPathKey(std::u16string_view text);
// 0 ready, 1 initialisation failed, 2 the socket library could not start.
std::int32_t MCP_InitWithNetwork(std::u16string_view config_path = {});
// Serves JSON-RPC messages, one per line, on the standard streams until the
// input ends.
void MCP_RunStdioServer();
// Its loop over given streams: each line that is not blank gets its reply
// and CR LF (a bare CR LF for a notification).
void INT_ServeStdioLines(std::istream& in, std::ostream& out);
