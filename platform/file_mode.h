// Files that hold secrets are readable and writable by their owner only.
#pragma once

#include <cstdint>
#include <string_view>

// Sets mode 0600 on the file behind a path of the virtual drive; 0 or a
// Windows error code.
std::uint32_t PLT_SetOwnerOnlyMode(std::u16string_view path);
