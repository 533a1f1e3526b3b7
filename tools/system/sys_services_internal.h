// The service tools' reports and words, for the handlers and their tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "Stopped" .. "Paused" for states 1 to 7, else "Unknown".
std::string SYS_ServiceStateText(std::uint32_t state);
// "Boot" .. "Disabled" for start types 0 to 4, else "Unknown".
std::string SYS_ServiceStartTypeText(std::uint32_t type);

// The report texts of the control tools (the name as the client wrote it).
std::string SYS_StartServiceReport(const std::string& name, std::int32_t timeout_ms);
std::string SYS_StopServiceReport(const std::string& name, std::int32_t timeout_ms);
std::string SYS_RestartServiceReport(const std::string& name, std::int32_t stop_timeout_ms,
                                     std::int32_t start_timeout_ms);
// The details text, "" when the service cannot be opened.
std::string SYS_ServiceDetailsText(const std::string& name);
// The kept list entries (ANSI) for a filter; "" keeps all.
std::size_t SYS_ServiceList(std::vector<std::string>& list, std::string_view filter);

// The wait between two status checks: 500 ms; tests shorten it (0 restores).
void SYS_SetServicePollMs(std::uint32_t ms);
