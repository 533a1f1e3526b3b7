// The calling thread's last platform error, as a Windows error code (the
// system reports these codes in its texts, so the stand-ins keep them).
#pragma once

#include <cstdint>

void PLT_SetLastError(std::uint32_t code);
std::uint32_t PLT_GetLastError();
