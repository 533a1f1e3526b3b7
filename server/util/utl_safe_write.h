// Safe whole-file saves (temporary file and rename) and the plain writers of
// the tools.
//
// Paths are the program's Windows form (see platform/vdrive.h); callers
// resolve tool arguments first (UTL_ResolvePath). Writers take an exclusive
// lock (platform/file.h), so a file being written reads as locked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// Whether a file name (no folder) is one that UTL_MakeTempFileName makes:
// "~", digits and dots, ".tmp". A save cut short by the end of the process
// leaves such a file beside its target.
bool UTL_IsTempFileName(std::u16string_view name);
// Writes the text with CR LF line ends (appended or replacing the file) and
// reads it back: -1 when the file holds it (overwrite) or grew by exactly it
// (append), 0 otherwise, the reason logged. A failed append leaves the file
// at its old length (a file it made is removed).
std::int32_t UTL_WriteFile_Text(std::u16string_view path, std::string_view text, std::int32_t append);
// Writes the text with CR LF line ends as UTF-16LE: overwrite writes FF FE
// first and cuts the rest; append adds at the end, with FF FE first when the
// file is new or empty, and on failure leaves the file at its old length.
// 1 or 0.
std::int32_t UTL_WriteFile_TextW(std::u16string_view path, std::u16string_view text, std::int32_t append);
// Writes exactly the bytes (created when missing, a longer old file cut).
bool UTL_WriteFileBytes(std::u16string_view path, std::string_view bytes);
