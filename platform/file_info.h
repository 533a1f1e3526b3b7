// What the file search and the attribute calls tell about one name: kind,
// size and last-write time, and the read-only attribute, which here is the
// owner's missing write permission. Paths are the program's own (C:\...).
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

// Clears the read-only attribute: gives the owner write permission.
std::uint32_t PLT_ClearReadOnly(std::u16string_view path);
