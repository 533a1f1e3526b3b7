// Forgiving readers of tool arguments: each answers a default instead of
// failing. Paths are the JSON library's dotted paths, such as
// "params.arguments." + the argument name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A Number at the path, else the leading number of a non-blank String (0 when
// it has none), rounded half to even and held to the 32-bit range; else the
// default (a missing path, an empty String, a Boolean, an Array or an Object).
std::int32_t UTL_GetParamLong(std::int32_t doc, std::u16string_view path, std::int32_t def);
// A Boolean's value as 1 or 0; a String "TRUE" or "1" (any case) gives 1;
// anything else, "FALSE" and a missing path included, gives the default.
std::int32_t UTL_GetParamBool(std::int32_t doc, std::u16string_view path, std::int32_t def);
// The String at the path (an empty one stays empty); the default for document
// 0, a missing path or any other type.
std::u16string UTL_GetParamString(std::int32_t doc, std::u16string_view path, std::u16string_view def);
