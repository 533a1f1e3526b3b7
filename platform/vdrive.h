// The virtual drive: inside the program paths keep the system's Windows form
// (drive letter, backslashes); this is the one place where they meet Linux.
//   C:\a\b         -> /a/b          (the drive letter in either case)
//   \a\b           -> /a/b          (root of the current drive, which is C:)
//   a\b            -> a/b           (relative to the process's current folder)
//   C:a\b          -> a/b
//   \\?\C:\a       -> /a
//   D:\a, \\srv\s  -> path not found (Windows error 3)
// "/" counts as a separator as well as "\". Names are case-sensitive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint32_t PLT_kErrorPathNotFound = 3;

// 0 and the Linux path, or a Windows error code (3) and an empty path.
std::uint32_t PLT_PathToNative(std::u16string_view path, std::string& native);

// A Linux path as the program sees it: "/a/b" -> "C:\a\b"; a relative path
// keeps its form with backslashes.
std::u16string PLT_PathFromNative(std::string_view native);

// The folder of the running program, as "C:\...\" with a trailing backslash.
std::u16string PLT_ProgramFolder();
// A file or folder beside the program, as a Linux path.
std::string PLT_BesideProgram(std::string_view name);

// The process's current folder, as "C:\..." without a trailing backslash
// (except for the root, "C:\").
std::u16string PLT_CurrentFolder();
