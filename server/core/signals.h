// The signal queue: other threads reach the server thread (and through it the
// status window and the operator) by queueing named signals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

void INT_InitSignalQueue();
std::int32_t MCP_PostSignal(std::u16string_view name, std::u16string_view payload = {}, std::uint32_t event = 0);
void MCP_SetWindowVisible(std::int32_t show);
std::int32_t MCP_RequestStop();
std::int32_t MCP_RequestStatus(std::u16string& answer, std::int32_t timeout_ms, std::u16string_view payload);
std::int32_t MCP_RequestPermission(std::u16string_view payload, std::u16string& answer, std::int32_t timeout_ms);
void ProcessSignals();
