// File encoding and line-ending detection, line counts, and line readers
// over an open file.
//
// Paths are the program's Windows form (see platform/vdrive.h); callers
// resolve tool arguments first (UTL_ResolvePath). Readers take a shared
// lock (platform/file.h), so two reads of one file both succeed, and a file
// that a writer holds reads as locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

// The largest file that any tool reads as a source (whole, by the readers of
// utl_file_read.h, or line by line through UTL_LineFile): a longer one is
// refused before a byte is read, with the file error number of Windows'
// "file too large" (75), so no call holds more of a file than this.
inline constexpr std::uint64_t UTL_kMaxSourceFileBytes = 256ull << 20;

// File encoding codes.
enum : std::int32_t {
  UTL_kEncUnknown = 0,
  UTL_kEncUtf8Bom = 2,     // UTF-8 with EF BB BF
  UTL_kEncUtf16Bom = 3,    // UTF-16LE with FF FE
  UTL_kEncUtf16NoBom = 4,  // UTF-16LE without mark (guessed)
  UTL_kEncBytes = 5,       // no mark: UTF-8 or the ANSI code page
};

// The guess for UTF-16LE without a mark: an even number of at least 2 bytes
// whose every second byte among the first 512 is 0.
bool UTL_LooksUtf16WithoutMark(std::string_view bytes);

// Encoding code (2, 3 or 5) and mark from the first bytes, line ending from
// the first 4096 bytes; done 1 when the file was examined.
void UTL_DetectFileFormat(std::u16string_view path, std::int32_t& code, std::u16string& line_ending,
                          std::int32_t& mark, std::int32_t& done);
// Encoding code (2 to 5, guessing UTF-16LE without mark) and number of lines;
// 1 examined, 0 not.
std::int32_t UTL_AnalyzeFile(std::u16string_view path, std::int32_t& code, std::int32_t& lines);
// Number of byte-wise lines; 0 when the file cannot be read.
std::int32_t UTL_CountFileLines(std::u16string_view path);

// A file open for binary reading with its own read-ahead, so no other file
// and no other thread ever gets its bytes. Read it with one of the two line
// readers.
struct UTL_LineFile {
  PLT_File file;
  std::string buffer;    // read-ahead: at most 8192 bytes, plus one or two to see past a CR
  std::size_t pos = 0;   // next unread byte of the buffer
  // Opens the file (shared lock) and places reading at `start`; 0 or the
  // file error number. A file longer than max_bytes is refused unread (its
  // lines could be one line of any length).
  std::int32_t Open(std::u16string_view path, std::uint64_t start = 0,
                    std::uint64_t max_bytes = UTL_kMaxSourceFileBytes);
};

// The next line without its end (CR, LF or CR LF); 1 a line was read, 0 at
// the end of the file. A last line without an end is still a line, a final
// line end makes no extra empty line.
std::int32_t UTL_ReadNextLine(UTL_LineFile& file, std::string& line);
// The same over UTF-16LE code units.
std::int32_t UTL_ReadNextLineW(UTL_LineFile& file, std::u16string& line);
