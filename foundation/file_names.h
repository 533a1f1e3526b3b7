// Texts about file names that several layers share.
#pragma once

#include <string>
#include <string_view>

// ".ext" in lower case from "EXT" or ".ext" (one to five letters or
// digits) or from a path's last name; "" when there is none.
std::u16string UTL_NormalizeExtension(std::u16string_view text);
