// Whole-file readers: raw bytes, UTF-8 turned ANSI, raw UTF-16LE, and text
// decoded by its byte-order mark. Every out-text is emptied first; a failure
// leaves its file error number in UTL_LastFileError (utl_file_errors.h).
// None reads a file longer than UTL_kMaxSourceFileBytes.
//
// Paths are the program's Windows form (see platform/vdrive.h); callers
// resolve tool arguments first (UTL_ResolvePath). Readers take a shared
// lock (platform/file.h), so two reads of one file both succeed, and a file
// that a writer holds reads as locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/util/utl_file_format.h"  // the encoding codes and UTL_kMaxSourceFileBytes

// "File Too Large: The file at '<path>' holds N bytes; at most M bytes are
// read." for a file longer than max_bytes; "" for any other.
std::u16string UTL_FileTooLargeText(std::u16string_view path, std::uint64_t max_bytes = UTL_kMaxSourceFileBytes);

// A file read from its start in blocks that the caller's buffers take, under
// the whole-file readers' lock, bound and error numbers: so a long file can be
// worked through while each block is still in the processor's cache.
struct UTL_BlockFile {
  PLT_File file;
  std::uint64_t size = 0;  // the length when opened: a hint, the reads go on to the true end
  std::uint64_t done = 0;  // the bytes read so far
  std::uint64_t max_bytes = UTL_kMaxSourceFileBytes;
};
// Opens the file at its start: 1, or 0 with the file error number recorded (a
// file longer than max_bytes is refused unread).
std::int32_t UTL_OpenBlockFile(std::u16string_view path, UTL_BlockFile& file,
                               std::uint64_t max_bytes = UTL_kMaxSourceFileBytes);
// The next bytes of the file into `into`, n of them unless the file ends first
// (got 0 at its end): 1, or 0 with the file error number recorded and the file
// closed, also when the file has grown past max_bytes while it was read.
std::int32_t UTL_ReadFileBlock(UTL_BlockFile& file, char* into, std::size_t n, std::size_t& got);
// Back to the start of the file opened, for a second read of the same file
// (not of whatever its path names by then): 1, or 0 with the file error
// number recorded and the file closed.
std::int32_t UTL_RewindBlockFile(UTL_BlockFile& file);

// 1 and the whole file; 0.
std::int32_t UTL_ReadFileBytes(std::u16string_view path, std::string& bytes);
// 1 and the file's UTF-8 text (a leading EF BB BF dropped) in the ANSI code page; 0.
std::int32_t UTL_ReadFileUtf8(std::u16string_view path, std::string& text);
// 1 and the file's bytes as UTF-16LE code units (a mark stays U+FEFF); 0.
std::int32_t UTL_ReadFileWide(std::u16string_view path, std::u16string& text);
// True and the text decoded by its mark: FF FE UTF-16LE, EF BB BF UTF-8, else
// UTF-8. A file of more than max_bytes bytes is not read.
bool UTL_ReadTextFile_W(std::u16string_view path, std::u16string& text,
                        std::uint64_t max_bytes = UTL_kMaxSourceFileBytes);
// The file with its encoding code, mark flag and line ending ("CRLF" or "LF"):
// codes 3 and 4 fill `wide`, codes 2 and 5 fill `bytes` (after any mark);
// done 1 once the file was read.
void UTL_ReadTextFileEx(std::u16string_view path, std::string& bytes, std::u16string& wide, std::int32_t& code,
                        std::u16string& line_ending, std::int32_t& mark, std::int32_t& done);
