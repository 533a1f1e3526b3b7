// What the registry tools share with the registry value writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

// A root key by its text, compared exactly; HKEY_CURRENT_CONFIG (HKCC) only
// when `with_config` (the writer's upper-cased roots).
bool SYS_RegRoot(std::string_view text, bool with_config, PLT_RegRoot& root);
// The access flag of an upper-cased view text: 32BIT, 64BIT, else none.
std::uint32_t SYS_RegViewFlag(std::string_view upper_view);
// "REG_SZ" .. "REG_QWORD" for types 1 to 11, else "REG_" + hexadecimal.
std::string SYS_RegTypeName(std::uint32_t type);

// The writer's reading of a data text as a number, and the bytes it stores
// for a type (1..11) from the data's ANSI text.
long double SYS_RegDataNumber(std::string_view text);
std::string SYS_RegDataBytes(std::uint32_t type, std::string_view data_ansi);
