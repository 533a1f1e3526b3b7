// The identification texts of the host-process tools, each ended by CR LF.
#pragma once

#include <cstdint>
#include <string>

std::string SYS_IdentifySvchostText(std::uint32_t pid);
std::string SYS_IdentifyConhostText(std::uint32_t pid);
