// The base folder that relative tool paths are resolved against: the memory
// entry "BaseDir", else the preset folder, else "WorkDir" beside the program.
#pragma once

#include <string>
#include <string_view>

std::u16string INT_NormalizeDirectory(std::u16string_view text);
std::u16string INT_SetupBaseDir();
std::u16string INT_GetBaseDir();
void MCP_SetDefaultBaseDir(std::u16string_view folder);
