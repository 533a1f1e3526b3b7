// errno to the Windows error code that the system shows in its texts. One
// table, so every text that shows a code shows the system's code.
#pragma once

#include <cstdint>

std::uint32_t PLT_WinErrorFromErrno(int err);

// PLT_SetLastError(PLT_WinErrorFromErrno(err)).
void PLT_SetLastErrorFromErrno(int err);
