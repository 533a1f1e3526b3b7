// Replacing a file's whole content so that a crash never leaves it half
// written: the bytes go to a new temporary file beside it (created
// exclusively, mode 0600), which is flushed to disk and renamed over the
// target. The target keeps its permission bits; a new file gets 0600.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 0, or a Windows error code (also left as the thread's last error). On
// failure the target is unchanged and no temporary file is left behind.
std::uint32_t PLT_FileReplace(std::u16string_view path, std::string_view bytes);

// Removes what replaces of the target cut short by the end of the process
// (between writing the temporary file and the rename) left beside it:
// "<name>.<12 hex digits>.tmp". The caller holds the lock that the target's
// writers take, so no live write loses its file. The paths removed, in the
// program's form.
std::vector<std::u16string> PLT_FileReplaceRemoveLeftovers(std::u16string_view path);
