// Whole-file input and output, file tests and folder creation. File names are
// byte texts in the ANSI code page, on the virtual drive. Every failure is
// the result value; nothing is logged or raised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

// Reads the whole file into `content`: 1, or 0 with `content` empty (a
// missing file, a folder, or a file another holds without sharing).
std::int32_t F_EE(std::string_view name, std::string& content);
// Writes the file to hold exactly `content` (read-only cleared first,
// created when missing, a longer old file cut): 1, or 0.
std::int32_t F_BJ(std::string_view name, std::string_view content);
// Adds `text` at the end of the file (created when missing): 1, or 0.
// Appends are serialised process-wide.
std::int32_t F_AppendText(std::string_view name, std::string_view text);
// Clears the read-only attribute of an existing file or folder.
void F_ClearAttributes(std::string_view name);
// 1 when a file or folder of exactly that name exists (trailing blanks,
// separators and NULs ignored); a name with "*" or "?" matches nothing.
std::int32_t F_Exists(std::string_view path);
// 1 when the path opens for reading, plus 2 when it is a folder.
std::int32_t F_CanOpen(std::string_view path);
// Creates every missing folder of a drive path ("C:\...") or network path.
void F_MakeDirs(std::string_view path);
// The size of the named file (0 for a folder); -1 when there is none.
std::int64_t F_Size(std::string_view name);
// As F_Size, but 0 for an empty name or when there is none.
std::int64_t F_SizeQ(std::string_view name);
// 1 with the last-write time as local time; 0 and `time` unchanged when
// there is no such file.
std::int32_t F_WriteTime(std::string_view name, PLT_LocalTime& time);
