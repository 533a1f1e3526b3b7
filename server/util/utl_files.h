// Shared file helpers of the tool handlers: whole-file readers, file format
// detection and line readers, and the file error texts that tool results show.
//
// Paths are the program's Windows form (see platform/vdrive.h); callers
// resolve tool arguments first (UTL_ResolvePath). Readers take a shared lock
// and writers an exclusive one (platform/file.h), so two reads of one file
// both succeed, and a file that a writer holds reads as locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

// ---- File error numbers and texts ----

// File encoding codes.
enum : std::int32_t {
  UTL_kEncUnknown = 0,
  UTL_kEncUtf8Bom = 2,     // UTF-8 with EF BB BF
  UTL_kEncUtf16Bom = 3,    // UTF-16LE with FF FE
  UTL_kEncUtf16NoBom = 4,  // UTF-16LE without mark (guessed)
  UTL_kEncBytes = 5,       // no mark: UTF-8 or the ANSI code page
};

// The file error number of a Windows error code (53 file not found, 70
// permission denied or locked, 76 path not found, ...); 0 for 0.
std::int32_t UTL_FileErrorFromWinError(std::uint32_t code);
// The text of a file error number; "" for a number without one.
std::u16string UTL_FileErrorText(std::int32_t number);
// The file error number of the calling thread's last failed file operation
// in these helpers; 0 after one that succeeded.
std::int32_t UTL_LastFileError();
// An English message for a Windows error code, for the file tools' texts.
std::u16string UTL_WinErrorText(std::int32_t code);

// True when the path names an existing regular file; a path holding "*" or
// "?", or ending with ":", never does.
bool UTL_IsExistingFile(std::u16string_view path);

// One sentence on why a file cannot be read: not found, locked, or the file
// error number.
std::u16string UTL_DiagnoseFileAccess(std::u16string_view path);

// ---- Whole-file readers (every out-text is emptied first) ----

// 1 and the whole file; 0.
std::int32_t UTL_ReadFileBytes(std::u16string_view path, std::string& bytes);
// 1 and the file's UTF-8 text (a leading EF BB BF dropped) in the ANSI code page; 0.
std::int32_t UTL_ReadFileUtf8(std::u16string_view path, std::string& text);
// 1 and the file's bytes as UTF-16LE code units (a mark stays U+FEFF); 0.
std::int32_t UTL_ReadFileWide(std::u16string_view path, std::u16string& text);
// True and the text decoded by its mark: FF FE UTF-16LE, EF BB BF UTF-8, else UTF-8.
bool UTL_ReadTextFile_W(std::u16string_view path, std::u16string& text);
// The file with its encoding code, mark flag and line ending ("CRLF" or "LF"):
// codes 3 and 4 fill `wide`, codes 2 and 5 fill `bytes` (after any mark);
// done 1 once the file was read.
void UTL_ReadTextFileEx(std::u16string_view path, std::string& bytes, std::u16string& wide, std::int32_t& code,
                        std::u16string& line_ending, std::int32_t& mark, std::int32_t& done);

// ---- Format detection and line readers ----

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
  // file error number.
  std::int32_t Open(std::u16string_view path, std::uint64_t start = 0);
};

// The next line without its end (CR, LF or CR LF); 1 a line was read, 0 at
// the end of the file. A last line without an end is still a line, a final
// line end makes no extra empty line.
std::int32_t UTL_ReadNextLine(UTL_LineFile& file, std::string& line);
// The same over UTF-16LE code units.
std::int32_t UTL_ReadNextLineW(UTL_LineFile& file, std::u16string& line);

// ---- Writing ----

// Replace a file's whole content without ever leaving it half written: the
// bytes go to a new temporary file in the target's folder (created
// exclusively, mode 0600), which then takes the target's name in one atomic
// rename, with the old file's permissions. 1 when the file holds exactly the
// bytes; 0 with the reason in the thread's HTTP-client error record
// (HTP_SetLastError, code 7), the old content untouched and no temporary
// file left.
std::int32_t UTL_SafeSaveFile_S(std::u16string_view path, std::string_view bytes);
// The same for a text saved as UTF-16LE without a byte-order mark.
std::int32_t UTL_SafeSaveFile_W(std::u16string_view path, std::u16string_view text);
// Replaces the file with the text, its line ends made CR LF, through
// UTL_SafeSaveFile_S (never half written; the old file stays on failure),
// then reads it back: -1 when the file holds exactly the written bytes, else
// 0 with the file error number of a failed operation in UTL_LastFileError (0
// when the read-back differed).
std::int32_t UTL_ReplaceFile_Text(std::u16string_view path, std::string_view text);
// The same for a text stored as FF FE and UTF-16LE.
std::int32_t UTL_ReplaceFile_TextW(std::u16string_view path, std::u16string_view text);
// An unused name in the target's folder: "~" + seconds since local midnight +
// a random number 1000..9999 + ".tmp"; "" when the path has no folder part
// or is longer than 260 characters.
std::u16string UTL_MakeTempFileName(std::u16string_view path);
// Writes the text with CR LF line ends (appended or replacing the file) and
// reads it back: -1 when the file holds it (overwrite) or grew by exactly it
// (append), 0 otherwise, the reason logged.
std::int32_t UTL_WriteFile_Text(std::u16string_view path, std::string_view text, std::int32_t append);
// Writes the text with CR LF line ends as UTF-16LE: overwrite writes FF FE
// first and cuts the rest; append adds at the end, with FF FE first when the
// file is new or empty. 1 or 0.
std::int32_t UTL_WriteFile_TextW(std::u16string_view path, std::u16string_view text, std::int32_t append);
// Writes exactly the bytes (created when missing, a longer old file cut).
bool UTL_WriteFileBytes(std::u16string_view path, std::string_view bytes);
