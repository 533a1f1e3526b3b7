// The file error numbers that tool results show, their texts, the Windows
// error texts of the file tools, and the one-sentence diagnosis of a file
// that cannot be read.
//
// Paths are the program's Windows form (see platform/vdrive.h); callers
// resolve tool arguments first (UTL_ResolvePath).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The file error number of a Windows error code (53 file not found, 70
// permission denied or locked, 76 path not found, ...); 0 for 0.
std::int32_t UTL_FileErrorFromWinError(std::uint32_t code);
// The text of a file error number; "" for a number without one.
std::u16string UTL_FileErrorText(std::int32_t number);
// The file error number of the calling thread's last failed file operation
// in these helpers; 0 after one that succeeded.
std::int32_t UTL_LastFileError();
// Back to 0 (a thread that takes up unrelated work).
void UTL_ClearLastFileError();
// An English message for a Windows error code, for the file tools' texts.
std::u16string UTL_WinErrorText(std::int32_t code);

// True when the path names an existing regular file; a path holding "*" or
// "?", or ending with ":", never does.
bool UTL_IsExistingFile(std::u16string_view path);

// One sentence on why a file cannot be read: not found, too large to read as
// a source, locked, or the file error number.
std::u16string UTL_DiagnoseFileAccess(std::u16string_view path);
