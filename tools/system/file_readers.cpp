// FileTools readers: GetInfo, ReadFile, GetLines and FindText, with the line
// readers behind the last two. Files marked UTF-16 (or guessed so) are read
// as UTF-16LE units, every other file as bytes.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/file_info.h"
#include "platform/textcase.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_format.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_params.h"
#include "server/util/utl_paths.h"
#include "tools/system/file_handlers_internal.h"

namespace {

constexpr std::u16string_view kCrLf = u"\r\n";

// Both UTF-16 codes from UTL_AnalyzeFile select the wide reader; every other code, including the
// fallback 0, reads the file as bytes.
bool IsWide(std::int32_t code) { return code == UTL_kEncUtf16Bom || code == UTL_kEncUtf16NoBom; }

std::u16string Plain(std::int64_t n) { return INT_PlainNumberW(n); }

std::u16string Arg(std::int32_t request, std::u16string_view name) {
  return UTL_GetParamString(request, u"params.arguments." + std::u16string(name), u"");
}

// Only spaces count as blank, and an empty string is blank as well; tabs are not blanks here.
bool IsBlank(std::u16string_view s) { return s.find_first_not_of(u' ') == std::u16string_view::npos; }

// A required path argument: trimmed, one pair of enclosing quotes removed;
// false when it is missing, not text-like or empty.
bool RequiredPath(std::int32_t request, std::u16string& path, std::int32_t& error) {
  std::string utf8;
  // On failure, the extractor's code is left in error so that the caller can log it.
  if (!JSON_ExtractString(request, "params.arguments.path", utf8, 0, 1, 0, 0, 0, 1, "", error)) return false;
  path = INT_Utf8ToWstr(utf8);
  return true;
}

std::u16string TwoDigits(int v) {
  // Only the last two decimal digits are kept: 7 gives "07" and 123 gives "23".
  const char16_t s[] = {static_cast<char16_t>(u'0' + v / 10 % 10), static_cast<char16_t>(u'0' + v % 10)};
  return std::u16string(s, 2);
}

// Month/day/year hour:minute:second, four digits for the year.
std::u16string TimeText(const PLT_LocalTime& t) {
  std::u16string year = Plain(t.year);
  // A year with fewer than four digits is padded with zeros on the left, so 987 becomes "0987"; a
  // longer year is kept whole.
  if (year.size() < 4) year.insert(0, 4 - year.size(), u'0');
  return TwoDigits(t.month) + u"/" + TwoDigits(t.day) + u"/" + year + u" " + TwoDigits(t.hour) + u":" +
         TwoDigits(t.minute) + u":" + TwoDigits(t.second);
}

// The line-range object's document, or the FILE_READ_ERROR object.
std::int32_t ReadError(std::u16string_view path) {
  return INT_BuildErrorJson(u"FILE_READ_ERROR",
                            u"An I/O error occurred while reading the file: " + std::u16string(path));
}

// Where the lines of a file begin: after its mark.
std::uint64_t FirstLineOffset(std::int32_t code) {
  // Skips the byte-order mark: two bytes for the UTF-16 mark, three for the UTF-8 mark, none for
  // any other code.
  return code == UTL_kEncUtf16Bom ? 2 : code == UTL_kEncUtf8Bom ? 3 : 0;
}

// Reads one line of either kind as UTF-16 text; 1 a line, 0 the end.
struct LineSource {
  UTL_LineFile file;
  bool wide = false;
  std::string bytes;
  std::u16string text;
  // The line just read, as bytes (byte files) or as UTF-16 text (wide files).
  std::int32_t Next() { return wide ? UTL_ReadNextLineW(file, text) : UTL_ReadNextLine(file, bytes); }
  std::u16string Decoded() const { return wide ? text : INT_Utf8ToWstr(bytes); }
};

// Opens the file at its first line, after any mark; 0 or the file error
// number.
std::int32_t OpenLines(LineSource& src, std::u16string_view path, std::int32_t code) {
  src.wide = IsWide(code);
  return src.file.Open(path, FirstLineOffset(code));
}

// Builds {total_lines, start_line, lines, end_line}: it skips start-1 lines, then appends up to
// count decoded lines. end_line is start+read-1, so start 5 with two lines read gives 6, and
// reading nothing gives start-1. total comes from the caller and is not recounted here.
std::int32_t LineRange(std::u16string_view path, std::int32_t code, std::int32_t start, std::int32_t count,
                       std::int32_t total) {
  LineSource src;
  if (OpenLines(src, path, code) != 0) return ReadError(path);
  std::int32_t doc = W_JSON_ParseString(u"{}");
  // A document that cannot be created yields 0, which GetLines reports as an internal reader
  // error.
  if (doc == 0) return 0;
  W_JSON_ObjectSetNumberByPath(doc, u"total_lines", total);
  W_JSON_ObjectSetNumberByPath(doc, u"start_line", start);
  W_JSON_EnsureArrayAtPath(doc, u"lines");
  bool more = true;
  // Skipping stops at end of file, and more then keeps the read loop from calling Next again.
  for (std::int32_t i = 1; i < start && more; ++i) more = src.Next() != 0;
  std::int32_t read = 0;
  while (more && read < count && src.Next()) {
    W_JSON_ArrayAppendString(doc, u"lines", src.Decoded());
    ++read;
  }
  // Casting start to double makes the sum double arithmetic, so it cannot overflow 32 bits.
  W_JSON_ObjectSetNumberByPath(doc, u"end_line", static_cast<double>(start) + read - 1);
  return doc;
}

// Only ASCII A to Z are lowered, so byte lines match case-insensitively only for ASCII letters;
// UTF-8 multibyte characters must match exactly.
void AsciiLower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// The find result object, the match list or NOT_FOUND. A list of every
// occurrence is built of at most MCP_kMaxResultItems matches: past them the
// search only counts, and answers 0 with `too_many` set to how many lines match.
std::int32_t FindInFile(std::u16string_view path, std::int32_t code, std::u16string_view needle_text,
                        std::int32_t start, std::int32_t occurrence, bool case_sensitive, std::int64_t& too_many) {
  too_many = 0;
  LineSource src;
  if (OpenLines(src, path, code) != 0) return ReadError(path);
  // The needle as the lines are compared: UTF-16 for wide files, UTF-8
  // bytes otherwise; lower-cased unless the case counts.
  std::u16string wide_needle = case_sensitive ? std::u16string(needle_text) : PLT_LowerCaseW(needle_text);
  std::string byte_needle = INT_WstrToUtf8(needle_text);
  if (!case_sensitive) AsciiLower(byte_needle);

  // An occurrence of 0 or less lists every match. A positive occurrence returns the line on which
  // the match count reaches it; lines are counted, not hits within a line.
  const bool all = occurrence <= 0;
  // The match list is written as the serializer writes it (keys in order),
  // without a node per entry.
  std::u16string list = u"[";
  // Single-occurrence mode needs a document from the start, while list mode builds only text and
  // parses it once at the end.
  std::int32_t doc = all ? 0 : W_JSON_ParseString(u"{}");
  if (!all && doc == 0) return 0;
  std::int32_t line_no = 0;
  bool more = true;
  // Lines before start are read and discarded while line_no tracks them, so reported line numbers
  // stay absolute; a start of 1 or less skips nothing.
  for (; line_no + 1 < start && more; ++line_no) more = src.Next() != 0;
  std::int64_t matches = 0;
  std::string lowered;
  while (more && src.Next()) {
    ++line_no;
    bool hit;
    if (src.wide) {
      hit = (case_sensitive ? src.text : PLT_LowerCaseW(src.text)).find(wide_needle) != std::u16string::npos;
    } else if (case_sensitive) {
      hit = src.bytes.find(byte_needle) != std::string::npos;
    } else {
      lowered = src.bytes;
      AsciiLower(lowered);
      hit = lowered.find(byte_needle) != std::string::npos;
    }
    if (!hit) continue;
    ++matches;
    if (all && static_cast<std::uint64_t>(matches) > MCP_kMaxResultItems) {
      // Past the limit, the swap frees the text built so far, and matching continues only to
      // count.
      std::u16string().swap(list);
    } else if (all) {
      if (matches > 1) list += u',';
      list += u"{\"line_content\":\"" + INT_JsonEscapeW(src.Decoded(), 0) + u"\",\"line_number\":" +
              Plain(line_no) + u",\"occurrence\":" + Plain(matches) + u"}";
    } else if (matches == occurrence) {
      W_JSON_ObjectSetBooleanByPath(doc, u"found", 1);
      W_JSON_ObjectSetNumberByPath(doc, u"occurrence_found", occurrence);
      W_JSON_ObjectSetNumberByPath(doc, u"line_number", line_no);
      W_JSON_ObjectSetStringByPath(doc, u"line_content", src.Decoded());
      return doc;
    }
  }
  // When more lines match than MCP_kMaxResultItems, the list has been dropped and the total goes
  // back in too_many; the caller refuses the answer.
  if (all && static_cast<std::uint64_t>(matches) > MCP_kMaxResultItems) {
    too_many = matches;
    return 0;
  }
  if (all) return W_JSON_ParseString(list + u"]");
  // Reaching this point in single mode means fewer matching lines than occurrence, which includes
  // an empty file.
  W_JSON_FreeHandle(doc);
  return INT_BuildErrorJson(u"NOT_FOUND", u"Could not find occurrence " + INT_SignBlankNumberW(occurrence) +
                                              u" of the specified text.");
}

// The compact text of a result document, which is released.
std::u16string TakeText(std::int32_t doc) {
  // The handle is freed after serializing and must not be used again.
  std::u16string text = W_JSON_ToString(doc, 0, 0);
  W_JSON_FreeHandle(doc);
  return text;
}

}  // namespace

std::int32_t FM_File_GetInfo(std::int32_t request) {
  std::u16string path;
  std::int32_t error = 0;
  // A missing, non-text or empty path all get the same message; the extractor's code goes only to
  // the log.
  if (!RequiredPath(request, path, error)) {
    MCP_Log(1, "FM_File_GetInfo: Path extraction failed (internal error code=" + std::to_string(error) + ").");
    return UTL_BuildClientResponse(u"ERROR", u"Error: Required 'path' parameter is missing or invalid.");
  }
  const std::u16string resolved = UTL_ResolvePath(path);
  if (IsBlank(resolved))
    return UTL_BuildClientResponse(u"ERROR", u"Error: Invalid path after resolution: '" + path + u"'.");
  PLT_FileInfo info;
  // A nonzero code from PLT_FileInfoOf is turned into text by UTL_WinErrorText, and that text is
  // used for both the log and the answer.
  if (std::uint32_t code = PLT_FileInfoOf(resolved, info)) {
    const std::u16string text = UTL_WinErrorText(static_cast<std::int32_t>(code));
    MCP_Log(1, "FM_File_GetInfo: Could not access path. OS Error Code: " + std::to_string(code) + ", Message: " +
                   PLT_Utf16ToAnsi(text));
    return UTL_BuildClientResponse(u"ERROR", u"Error: Could not access path '" + resolved + u"'. " + text);
  }
  const std::u16string modified =
      u"Modified: " + TimeText(PLT_LocalTimeOf(info.write_seconds, info.write_nanoseconds)) + std::u16string(kCrLf);
  std::u16string text = u"Path: " + resolved + std::u16string(kCrLf);
  if (info.kind == PLT_PathKind::Folder) {
    std::u16string search = resolved;
    // A backslash is added only when the path does not already end in a slash or backslash, so the
    // * mask is never preceded by a doubled separator.
    if (search.back() != u'\\' && search.back() != u'/') search += u'\\';
    // Counted as they are found: a folder of millions of entries keeps none.
    std::int64_t files = 0, folders = 0;
    // This count takes every entry the enumeration reports and applies no hidden or system filter,
    // unlike INT_DirList.
    PLT_ForEachFile(search + u"*", [&](const PLT_FindData& e) {
      (e.directory ? folders : files)++;
      return true;
    });
    text += u"Type: directory\r\nFiles: " + Plain(files) + u"\r\nSubdirectories: " + Plain(folders) +
            u"\r\nSize (on disk): N/A for directories\r\n" + modified;
  } else {
    // The size comes from the file info, while the line count comes from a separate
    // UTL_CountFileLines call on the resolved path.
    text += u"Type: file\r\nSize (bytes): " + Plain(static_cast<std::int64_t>(info.size)) + u"\r\nLines: " +
            Plain(UTL_CountFileLines(resolved)) + std::u16string(kCrLf) + modified;
  }
  return UTL_BuildClientResponse(u"COMPLETED", text);
}

std::int32_t FM_File_ReadFile(std::int32_t request) {
  const std::u16string path = Arg(request, u"path");
  // The path is read through UTL_GetParamString with an empty default, so a missing path and an
  // all-space path get the same error.
  if (IsBlank(path)) return UTL_BuildClientResponse(u"ERROR", u"Error: Required 'path' parameter is missing.");
  const std::u16string resolved = UTL_ResolvePath(path);
  std::u16string text;
  // After a failed read, the size check runs first so that an oversized file is reported as such;
  // any other failure is described by UTL_DiagnoseFileAccess.
  if (UTL_ReadTextFile_W(resolved, text, FM_kReadFileMaxBytes)) return UTL_BuildClientResponse(u"COMPLETED", text);
  if (const std::u16string large = UTL_FileTooLargeText(resolved, FM_kReadFileMaxBytes); !large.empty())
    return UTL_BuildClientResponse(u"ERROR", u"Error: " + large);
  return UTL_BuildClientResponse(u"ERROR", u"Error: " + UTL_DiagnoseFileAccess(resolved));
}

std::int32_t FM_File_GetLines(std::int32_t request) {
  std::string path_utf8;
  std::int32_t start = 0, count = 0, error = 0;
  // Path, start and count come from one batch extraction, and any nonzero error rejects the call
  // with a single message.
  JSON_ExtractParamsBatch(request, "FileTools::GetLines", path_utf8, start, count, 1, 0, error);
  if (error != 0) return UTL_BuildClientResponse(u"ERROR", u"Error: Invalid parameters.");
  if (path_utf8.find('\0') != std::string::npos)
    return UTL_BuildClientResponse(u"ERROR", u"Path contains null byte.");
  const std::u16string resolved = UTL_ResolvePath(INT_Utf8ToWstr(path_utf8));
  if (resolved.empty()) return UTL_BuildClientResponse(u"ERROR", u"Invalid resolved path.");
  std::int32_t code = 0, total = 0;
  // When analysis fails for an existing file that is not too large, the file is read as bytes
  // (code 0) and its lines are counted directly.
  if (!UTL_AnalyzeFile(resolved, code, total)) {
    if (!UTL_IsExistingFile(resolved)) return UTL_BuildClientResponse(u"ERROR", u"File not found or unreadable.");
    if (const std::u16string large = UTL_FileTooLargeText(resolved); !large.empty())
      return UTL_BuildClientResponse(u"ERROR", u"Error: " + large);
    MCP_Log(4, "FM_File_GetLines: AnalyzeFile failed, but file exists. Using Fallback (UTF-8/ANSI).");
    code = 0;
    total = UTL_CountFileLines(resolved);
  }
  // Clamping: a negative start counts from the end (-1 the last line).
  if (start < 0) start = total >= 1 ? start + total + 1 : 0;
  if (start < 1) {
    if (total != 0) return UTL_BuildClientResponse(u"ERROR", u"start_line out of bounds.");
    start = 1;
    count = 0;
  }
  if (total > 0) {
    // A start past the end is clamped to total+1, and count is cut to the lines that remain. With
    // total 10, start 8 and count 5 give count 3; start 15 becomes 11 with count 0.
    if (start > total) start = total + 1;
    if (static_cast<std::int64_t>(start) + count - 1 > total) count = total - start + 1;
  }
  if (count < 0) count = 0;
  // The limit is checked after clamping, so a large count on a short file is still answered.
  if (static_cast<std::size_t>(count) > MCP_kMaxResultItems)
    return UTL_BuildClientResponse(u"ERROR", u"Error: " + MCP_TooManyItemsText(u"range asked for", count, u"lines",
                                                                               u"returned per call"));
  const std::int32_t doc = LineRange(resolved, code, start, count, total);
  if (doc == 0) return UTL_BuildClientResponse(u"ERROR", u"Internal reader error.");
  // The compact text is passed through INT_JsonEscapeW before the response is built; FindText
  // passes its text on without this step.
  return UTL_BuildClientResponse(u"COMPLETED", INT_JsonEscapeW(TakeText(doc), 0));
}

std::int32_t FM_File_FindText(std::int32_t request) {
  const std::u16string path = Arg(request, u"path");
  const std::u16string needle = Arg(request, u"text_to_find");
  const std::int32_t start = UTL_GetParamLong(request, u"params.arguments.start_line", 1);
  const std::int32_t occurrence = UTL_GetParamLong(request, u"params.arguments.occurrence", 1);
  const bool case_sensitive = UTL_GetParamBool(request, u"params.arguments.case_sensitive", 0) != 0;
  const std::u16string resolved = UTL_ResolvePath(path);
  if (path.empty() || needle.empty())
    return UTL_BuildClientResponse(u"ERROR", u"Error: Required 'path' or 'text_to_find' parameter is missing.");
  std::int32_t code = 0, total = 0;
  if (!UTL_AnalyzeFile(resolved, code, total)) {
    // Any analysis failure ends the call here; unlike GetLines, there is no byte-mode fallback.
    const std::u16string large = UTL_FileTooLargeText(resolved);
    return UTL_BuildClientResponse(u"ERROR", u"Error: " + (large.empty() ? u"File not found or unreadable: " + resolved : large));
  }
  std::int64_t too_many = 0;
  const std::int32_t doc = FindInFile(resolved, code, needle, start, occurrence, case_sensitive, too_many);
  // too_many is checked before doc, because a search over the limit also returns 0.
  if (too_many > 0)
    return UTL_BuildClientResponse(u"ERROR", u"Error: " + MCP_TooManyItemsText(u"file", static_cast<std::size_t>(too_many),
                                                                               u"matching lines", u"listed"));
  if (doc == 0) return UTL_BuildClientResponse(u"ERROR", u"Error: Internal error in file search helper.");
  return UTL_BuildClientResponse(u"COMPLETED", TakeText(doc));
}

std::u16string INT_EscapeAllAsUnicode(std::string_view bytes) {
  // Looping over unsigned char keeps bytes above 0x7F from going negative before the shift. The
  // high nibble picks the first digit and the low nibble the second, so 0xE9 gives "E9".
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(bytes.size() * 6);
  for (unsigned char b : bytes) out += {u'\\', u'u', u'0', u'0', kHex[b >> 4], kHex[b & 0xF]};
  return out;
}
