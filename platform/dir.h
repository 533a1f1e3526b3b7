// Folder searches on the virtual drive, with the Windows mask rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One entry a folder search finds. A name that starts with a dot counts as
// hidden; anything that is neither a folder nor an ordinary file (devices,
// pipes, sockets, dangling links) counts as a system entry.
struct PLT_FindData {
  std::u16string name;
  bool directory = false;
  bool hidden = false;
  bool system = false;
};

// Whether the path names an existing folder; a path holding "*" or "?" never
// does.
bool PLT_FolderExists(std::u16string_view path);

// The entries of a search for `search`, a folder path followed by a mask
// ("C:\a\*.txt"), in the order the folder gives them; "." and ".." are not
// among them. 0 or a Windows error code (3 when the folder cannot be read);
// finding nothing is no error.
std::uint32_t PLT_FindFiles(std::u16string_view search, std::vector<PLT_FindData>& out);
// The same search handing each entry to `visit` as it is found, keeping
// none (a folder of millions of entries costs no memory for them); `visit`
// answers false to end the search there.
std::uint32_t PLT_ForEachFile(std::u16string_view search, const std::function<bool(PLT_FindData&)>& visit);

// The Windows mask rules: case is ignored, "*" matches any run of characters
// and "?" any one; a mask ending in ".*" also matches without that ending, so
// "*.*" matches names without a dot.
bool PLT_MaskMatch(std::u16string_view mask, std::u16string_view name);
