// Tool path arguments: resolution against the BaseDir, named folders and
// placeholders, and the small path routines the tool handlers share. Paths
// are the program's Windows form (platform/vdrive.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/file_names.h"

// Where path resolution takes the folders it needs. The server sets them once
// at start-up (before any client thread runs); tests inject their own. An
// unset member falls back as noted.
struct UTL_PathSources {
  // The BaseDir set-up's answer, run anew for every resolution that needs it
  // (unset: empty, so the program folder stands in).
  std::function<std::u16string()> base_dir;
  // The folder of "mcp_config.json" with one trailing "\" (unset: empty).
  std::function<std::u16string()> config_folder;
  // The program folder with one trailing "\" (unset: the platform's).
  std::function<std::u16string()> program_folder;
  // The process's current folder (unset: the platform's).
  std::function<std::u16string()> current_folder;
  // A special folder by CSIDL number with one trailing "\", or a lone "\"
  // when there is none (unset: the platform's table).
  std::function<std::u16string(std::int32_t)> special_folder;
};
void UTL_SetPathSources(UTL_PathSources sources);

// A usable path for a tool's path argument; never fails. Drive paths and UNC
// paths stay, "\x" goes to the current drive, placeholders ("${basedir}",
// "%basedir%", "$basedir", "/basedir", "basedir", each followed by a separator
// or the end) and named folders ("?desktop\x", "?sysfolder(5)\x", ...) are
// replaced, and anything else is taken relative to the BaseDir.
std::u16string UTL_ResolvePath(std::u16string_view path);
// The path with a placeholder, named folder or Unix-like name replaced, or
// the input unchanged.
std::u16string UTL_ResolvePath_SpecialFolders(std::u16string_view path);
// The path made absolute against the BaseDir (the program folder when the
// BaseDir is empty); "" gives the BaseDir itself.
std::u16string UTL_ResolvePath_BaseDir(std::u16string_view path);

// The full form of a path as the system's full-path call gives it, without
// asking the file system: relative to the current folder (a bare "\x" to
// the current drive), "/" as "\", "." and ".." folded (never above the root
// or a UNC share); "" for an empty or blank path (logged).
std::u16string UTL_PathFull(std::u16string_view path);

// folder + "\" + name, with one separator between them (a drive root such as
// C:\ keeps its own).
std::u16string UTL_JoinPath(std::u16string_view folder, std::u16string_view name);
// The part after the last "\"; the whole text when it has none.
std::u16string UTL_FileNameOfPath(std::u16string_view path);
// 1 for "X:\..." or "\\...", else 0.
std::int32_t UTL_IsAbsolutePath(std::u16string_view path);
// 1 when the text may be used as a file path, else 0 with the reason logged.
std::int32_t UTL_ValidatePath(std::u16string_view path);
// Creates the folder and every missing parent; 1 when it exists afterwards,
// else 0 with the reason logged.
std::int32_t UTL_MakeAllDirs(std::u16string_view path);
// The text usable as one file name (may be empty).
std::u16string UTL_SanitizeFileName(std::u16string_view text);
