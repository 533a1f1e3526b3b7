// What a file is besides its content: kind, size and last-write time, the
// read-only attribute and the owner-only mode of files that hold secrets.
// Linux has no read-only attribute: a regular file without any write
// permission bit counts as read-only, and clearing it gives the owner write
// permission. Root passes every permission check, so code that must refuse
// to write a read-only file asks here instead of relying on the open to
// fail. Paths are the program's own (C:\...); results are 0 or a Windows
// error code.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file.h"

struct PLT_FileInfo {
  PLT_PathKind kind = PLT_PathKind::None;
  std::uint64_t size = 0;  // 0 for anything but a file
  std::int64_t write_seconds = 0;  // since 1970, UTC
  std::int64_t write_nanoseconds = 0;
};

// 0 with the entry's data, or a Windows error code (2 or 3 when missing).
// Symbolic links are followed.
std::uint32_t PLT_FileInfoOf(std::u16string_view path, PLT_FileInfo& info);

// True when the path names a regular file that no one may write.
bool PLT_FileIsReadOnly(std::u16string_view path);

// Clears the read-only attribute: gives the owner write permission.
std::uint32_t PLT_ClearReadOnly(std::u16string_view path);

// True when the file may be read by its group or by everyone.
bool PLT_FileIsReadableByOthers(std::u16string_view path);

// Sets mode 0600: readable and writable by the owner only.
std::uint32_t PLT_SetOwnerOnlyMode(std::u16string_view path);
