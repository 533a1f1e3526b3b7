// Moving and deleting files and folders the way the desktop shell does:
// without questions, a delete going to the recycle bin (the Trash folder).
// Results: 0 on success, -1 when the operation was aborted, else the error
// code of the failure (for example 2 for a missing source).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The path followed by two NUL characters (the shell's path list).
std::u16string INT_DoubleNullW(std::u16string_view path);
// Moves or renames a file or folder; into `destination` when that is an
// existing folder, creating its missing folders otherwise.
std::int32_t INT_ShellMoveW(std::u16string_view source, std::u16string_view destination);
// Moves a file or folder to the recycle bin.
std::int32_t INT_ShellDeleteW(std::u16string_view path);
