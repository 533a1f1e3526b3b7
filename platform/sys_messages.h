// The system message table: the English text of a Windows system error code
// as the system formats it (ending in CR LF), for the codes the stand-ins
// report. Stand-in for formatting a message from the system table.
#pragma once

#include <cstdint>
#include <string_view>

// The text, or an empty view when the table has none for the code.
std::string_view PLT_SystemMessage(std::uint32_t code);
