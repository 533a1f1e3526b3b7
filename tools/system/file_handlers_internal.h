// The FileTools handlers. Each takes the request document and answers a
// client response ("COMPLETED" or "ERROR" with one text item); paths are
// resolved against the BaseDir (UTL_ResolvePath).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ReadFile answers a file of at most this many bytes (16 MiB, as much as
// the command tools keep of an output stream); a larger one is refused, so
// one reply never holds more than the in-flight body budget allows.
constexpr std::uint64_t FM_kReadFileMaxBytes = 16u << 20;

// Readers.
std::int32_t FM_File_GetInfo(std::int32_t request);
std::int32_t FM_File_ReadFile(std::int32_t request);
std::int32_t FM_File_GetLines(std::int32_t request);
std::int32_t FM_File_FindText(std::int32_t request);
// Writers and folder operations; append 0 WriteFile, 1 AppendToFile.
std::int32_t FM_File_WriteFile(std::int32_t request, std::int32_t append);
std::int32_t FM_File_CreateDirectory(std::int32_t request);
std::int32_t FM_File_Delete(std::int32_t request);
std::int32_t FM_File_Move(std::int32_t request);
std::int32_t FM_File_GetDirectoryListing(std::int32_t request);

// The listing of a folder: the folders that match the mask, each as "<dir>"
// + name, then the matching files, each group in code-unit order; hidden and
// system entries are left out, nothing is recursive. `count` is the number of
// entries listed; past `max_items` they are only counted and the listing is
// empty.
std::vector<std::u16string> INT_DirList(std::u16string_view folder, std::u16string_view mask, std::size_t max_items,
                                        std::size_t& count);

// Every byte as a six-character escape: backslash, "u", "00" and the byte in
// two upper-case hexadecimal digits; "" for no bytes.
std::u16string INT_EscapeAllAsUnicode(std::string_view bytes);
