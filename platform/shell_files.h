// The shell's file operations without a desktop: moving a file or folder
// (rename, or copy and delete across file systems, creating the missing
// folders of the destination) and deleting to the recycle bin, which is the
// freedesktop Trash folder in the user's data folder (files/ and
// info/<name>.trashinfo). Paths are the program's own (C:\...); names are
// exact (no wildcards). Results are 0 or a Windows error code.
#pragma once

#include <cstdint>
#include <string_view>

// Moves `from` to `to`; into `to` when that is an existing folder. An
// existing file of the target name is replaced.
std::uint32_t PLT_ShellMove(std::u16string_view from, std::u16string_view to);

// Moves a file or folder into the Trash folder, with its original path and
// the deletion time recorded beside it.
std::uint32_t PLT_ShellTrash(std::u16string_view path);
