// FileTools writers and folder operations: WriteFile and AppendToFile,
// CreateDirectory, Delete (to the Trash), Move and GetDirectoryListing.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "json/base64.h"
#include "json/encoding.h"
#include "json/json.h"
#include "json/shell_ops.h"
#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/vdrive.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_safe_write.h"
#include "server/util/utl_params.h"
#include "server/util/utl_paths.h"
#include "tools/system/file_handlers_internal.h"

namespace {

std::int32_t Answer(std::u16string_view status, std::u16string_view text) {
  return UTL_BuildClientResponse(status, text);
}

bool IsBlank(std::u16string_view s) { return s.find_first_not_of(u' ') == std::u16string_view::npos; }

// Strips spaces only at both ends, and a string made only of spaces gives an empty result.
std::u16string TrimBlanks(std::u16string_view s) {
  const std::size_t b = s.find_first_not_of(u' ');
  if (b == std::u16string_view::npos) return {};
  return std::u16string(s.substr(b, s.find_last_not_of(u' ') - b + 1));
}

// A required text argument: trimmed, one pair of enclosing quotes removed
// (and JSON escapes undone once more when `unescape`); false when it is
// missing, not text-like or empty.
bool RequiredText(std::int32_t request, std::string_view name, std::int32_t unescape, std::u16string& out) {
  std::string utf8;
  std::int32_t error = 0;
  if (!JSON_ExtractString(request, "params.arguments." + std::string(name), utf8, 0, 1, 0, 0, unescape, 1, "",
                          error))
    return false;
  out = INT_Utf8ToWstr(utf8);
  return true;
}

// The file error number of a Windows error code, by the file tools' own
// table; 0 for 0.
std::int32_t FileErrorNumber(std::uint32_t code) {
  struct Range {
    std::uint32_t first, last;
    std::int32_t number;
  };
  static constexpr Range kRanges[] = {
      {1, 1, 75},   {2, 2, 53},   {3, 3, 76},   {4, 4, 67},   {5, 5, 70},   {6, 6, 57},   {7, 7, 241},
      {8, 8, 7},    {9, 10, 241}, {11, 13, 51}, {14, 14, 7},  {15, 15, 68}, {16, 16, 75}, {17, 17, 74},
      {18, 18, 53}, {19, 19, 70}, {20, 20, 68}, {21, 21, 71}, {22, 22, 51}, {23, 23, 72}, {24, 24, 51},
      {25, 31, 72}, {32, 33, 70}, {34, 35, 72}, {36, 36, 70}, {37, 37, 75}, {38, 38, 62}, {39, 39, 61},
      {87, 87, 5},  {112, 112, 61},
  };
  // The table is scanned in order, and a code that falls in no range maps to 75.
  if (code == 0) return 0;
  for (const Range& r : kRanges)
    if (code >= r.first && code <= r.last) return r.number;
  return 75;
}

std::int32_t WriteFailed(std::u16string_view text) {
  // Every failure of the writer is logged through MCP_Log, after PLT_Utf16ToAnsi conversion,
  // before the ERROR answer is sent.
  MCP_Log(1, "FM_File_WriteFile: " + PLT_Utf16ToAnsi(text));
  return Answer(u"ERROR", text);
}

std::int64_t SizeOrMinusOne(std::u16string_view path) {
  PLT_FileInfo info;
  // A folder, a missing path or any failure of the info call gives -1, which the append check
  // treats as no file beforehand.
  if (PLT_FileInfoOf(path, info) != 0 || info.kind != PLT_PathKind::File) return -1;
  return static_cast<std::int64_t>(info.size);
}

std::u16string JsonStringArray(const std::vector<std::u16string>& items) {
  std::u16string out = u"[";
  for (const std::u16string& item : items) {
    // A comma goes before every item except the first, because only the opening bracket is in out
    // at that point.
    if (out.size() > 1) out += u',';
    out += u"\"" + INT_JsonEscapeW(item, 0) + u"\"";
  }
  return out + u"]";
}

}  // namespace

std::int32_t FM_File_WriteFile(std::int32_t request, std::int32_t append) {
  std::u16string path, content;
  if (!RequiredText(request, "path", 0, path)) return WriteFailed(u"Error: Missing or invalid 'path'");
  if (path.find(u'\0') != std::u16string::npos)
    return WriteFailed(u"Error: Path contains null byte (CHR$(0)) \u2013 rejected");
  // content is extracted with unescape set, so its JSON escapes are undone a second time, unlike
  // path. Empty content also fails here, so no empty write or empty append reaches the writers.
  if (!RequiredText(request, "content", 1, content)) return WriteFailed(u"Error: Missing or invalid 'content'");
  std::string encoding_utf8;
  std::int32_t error = 0;
  std::u16string encoding = u"UTF-8";
  // The encoding is optional: error 1 (absent) keeps UTF-8, and any other failure is refused.
  if (JSON_ExtractString(request, "params.arguments.encoding", encoding_utf8, 0, 0, 0, 0, 0, 1, "", error)) {
    encoding = INT_Utf8ToWstr(encoding_utf8);
  } else if (error != 1) {  // present but an object or an array
    return WriteFailed(u"Error: Invalid 'encoding'");
  }
  // Upper-casing ASCII letters lets "base64" or "utf-16le" match the names checked below.
  for (char16_t& c : encoding)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');

  std::u16string resolved;
  // Characters below 32 are dropped from the resolved path before it is validated.
  for (char16_t c : UTL_ResolvePath(path))
    if (c >= 32) resolved += c;
  if (!UTL_ValidatePath(resolved)) return WriteFailed(u"Error: Invalid path after sanitization");
  const std::size_t sep = resolved.rfind(u'\\');
  // Only a backslash counts as a separator here; a path without one makes the program folder the
  // folder that must exist.
  const std::u16string folder = sep == std::u16string::npos ? PLT_ProgramFolder() : resolved.substr(0, sep);
  if (!UTL_MakeAllDirs(folder)) return WriteFailed(u"Error: Cannot create directory");

  const bool base64 = encoding == u"BASE64";
  const bool wide = encoding == u"UTF-16LE" || encoding == u"UTF16LE" || encoding == u"UNICODE";
  if (append && base64) return WriteFailed(u"Error: Append not supported for base64");
  // The size before the write is taken only for an append, so that growth can be checked
  // afterwards.
  const std::int64_t size_before = append ? SizeOrMinusOne(resolved) : -1;

  // An overwrite replaces the file in one step: a failed write leaves the
  // old file as it was.
  bool ok;
  if (base64) {
    const std::string bytes = HTP_Decode_Base64(INT_WstrToUtf8(content));
    // Text that is no Base64 decodes to nothing: it must not empty the file.
    if (bytes.empty()) return WriteFailed(u"Error: Missing or invalid 'content'");
    ok = UTL_SafeSaveFile_S(resolved, bytes) != 0;
  } else if (wide) {
    ok = append ? UTL_WriteFile_TextW(resolved, content, 1) != 0 : UTL_ReplaceFile_TextW(resolved, content) != 0;
  } else {
    const std::string utf8 = INT_WstrToUtf8(content);
    ok = append ? UTL_WriteFile_Text(resolved, utf8, 1) != 0 : UTL_ReplaceFile_Text(resolved, utf8) != 0;
  }
  if (!ok) {
    const std::int32_t number = UTL_LastFileError();
    // A failure with no recorded file error answers ERROR with empty text.
    if (number == 0) return WriteFailed(u"");
    return WriteFailed(u"I/O Error: " + UTL_FileErrorText(number) + u" (Code: " + INT_PlainNumberW(number) + u")");
  }
  // An append to a missing file compares against -1, so any file it creates passes the check; an
  // overwrite only checks that the file now exists.
  const bool verified = append ? SizeOrMinusOne(resolved) > size_before : UTL_IsExistingFile(resolved);
  if (!verified) return WriteFailed(u"Error: Write verification failed");
  return Answer(u"COMPLETED", u"File written successfully: '" + resolved + u"'");
}

std::int32_t FM_File_CreateDirectory(std::int32_t request) {
  std::u16string path;
  if (!RequiredText(request, "path", 0, path))
    return Answer(u"ERROR", u"Error: Required 'path' parameter is missing or invalid.");
  const std::u16string resolved = UTL_ResolvePath(path);
  if (IsBlank(resolved)) return Answer(u"ERROR", u"Error: Path resolution failed, resulting path is empty.");
  // A nonzero result is a Windows error code, which is mapped to a file error number before its
  // text is looked up.
  if (const std::uint32_t code = PLT_MakeFolder(resolved)) {
    // An existing folder (183) is 75 "The directory already exists.", a
    // missing parent (3) 76, refused access (5) 70 "Permission denied".
    const std::int32_t number = FileErrorNumber(code);
    const std::u16string text = UTL_WinErrorText(number);
    MCP_Log(1, "FM_File_CreateDirectory: MKDIR failed. Path: '" + PLT_Utf16ToAnsi(resolved) +
                   "', OS Error Code: " + std::to_string(number) + ", Message: " + PLT_Utf16ToAnsi(text));
    return Answer(u"ERROR", u"Error: Could not create directory, if No Error, the directory might already be there.'" +
                                resolved + u"'. " + text);
  }
  if (!PLT_FolderExists(resolved))
    return Answer(u"ERROR", u"Warning: Directory creation reported success, but verification failed for: " + resolved);
  return Answer(u"COMPLETED", u"Directory created successfully: " + resolved);
}

std::int32_t FM_File_Delete(std::int32_t request) {
  std::u16string path;
  if (!RequiredText(request, "path", 0, path))
    return Answer(u"ERROR", u"Error: Required 'path' parameter is missing or invalid.");
  const std::u16string resolved = UTL_ResolvePath(path);
  if (IsBlank(resolved)) return Answer(u"ERROR", u"Error: Path resolution failed, resulting path is empty.");
  // A missing path is answered before the shell is called, so the shell's error covers only other
  // failures.
  if (PLT_PathKindOf(resolved) == PLT_PathKind::None) return Answer(u"ERROR", u"Error: Path not found: " + resolved);
  const std::int32_t result = INT_ShellDeleteW(resolved);
  if (result == 0) return Answer(u"COMPLETED", u"Path deleted successfully: " + resolved);
  MCP_Log(1, "FM_File_Delete: INT_ShellDeleteW failed. Path: '" + PLT_Utf16ToAnsi(resolved) + "', Code: " +
                 std::to_string(result));
  // The shell's result is passed to UTL_WinErrorText as an error code.
  return Answer(u"ERROR", u"Error: Could not delete path '" + resolved + u"'. " + UTL_WinErrorText(result));
}

std::int32_t FM_File_Move(std::int32_t request) {
  // Both paths are read with empty defaults, so a missing argument and an all-space argument get
  // the same error; only the source is checked for existence.
  const std::u16string source = UTL_GetParamString(request, u"params.arguments.source_path", u"");
  const std::u16string destination = UTL_GetParamString(request, u"params.arguments.destination_path", u"");
  if (IsBlank(source) || IsBlank(destination))
    return Answer(u"ERROR", u"Error: Required 'source_path' or 'destination_path' is missing.");
  const std::u16string from = UTL_ResolvePath(source);
  const std::u16string to = UTL_ResolvePath(destination);
  if (PLT_PathKindOf(from) == PLT_PathKind::None)
    return Answer(u"ERROR", u"Error: The source path to move/rename does not exist: '" + from + u"'");
  // Any conflict at the destination is left to the shell, and a nonzero result is reported as a
  // number without error text.
  const std::int32_t result = INT_ShellMoveW(from, to);
  if (result == 0) return Answer(u"COMPLETED", u"Path moved/renamed successfully.");
  return Answer(u"ERROR",
                u"Error: Could not move/rename path. Check if destination is writeable or if the target exists. OS "
                u"Error Code: " +
                    INT_SignBlankNumberW(result));
}

std::int32_t FM_File_GetDirectoryListing(std::int32_t request) {
  const std::u16string path = UTL_GetParamString(request, u"params.arguments.path", u"");
  if (IsBlank(path)) return Answer(u"ERROR", u"Error: Required 'path' is missing.");
  std::u16string filter = TrimBlanks(UTL_GetParamString(request, u"params.arguments.filter", u""));
  // An empty or all-space filter lists everything through the *.* mask.
  if (filter.empty()) filter = u"*.*";
  const std::u16string resolved = UTL_ResolvePath(path);
  if (!PLT_FolderExists(resolved)) return Answer(u"ERROR", u"Error: Path is not a directory: " + resolved);
  std::size_t count = 0;
  std::vector<std::u16string> lines;
  // Names that are empty after trimming are dropped. A listing over the limit comes back empty
  // with count set, and is refused below.
  for (std::u16string& line : INT_DirList(resolved, filter, MCP_kMaxResultItems, count))
    if (!line.empty()) lines.push_back(std::move(line));
  if (count > MCP_kMaxResultItems)
    return Answer(u"ERROR", u"Error: " + MCP_TooManyItemsText(u"folder", count, u"entries", u"listed"));
  return Answer(u"COMPLETED", JsonStringArray(lines));
}

std::vector<std::u16string> INT_DirList(std::u16string_view folder, std::u16string_view mask, std::size_t max_items,
                                        std::size_t& count) {
  std::u16string search(folder);
  // A backslash is added unless the folder already ends in one, so a folder ending in a forward
  // slash still gets one.
  if (search.empty() || search.back() != u'\\') search += u'\\';
  search += mask;
  count = 0;
  std::vector<std::u16string> folders, files;
  PLT_ForEachFile(search, [&](PLT_FindData& e) {
    // Hidden and system entries are skipped before counting, so they never push the listing past
    // max_items.
    if (e.hidden || e.system) return true;
    // Past the bound the entries are only counted.
    if (++count > max_items) {
      // Swapping with empty vectors frees the names collected so far, so memory stays bounded
      // while counting goes on.
      std::vector<std::u16string>().swap(folders);
      std::vector<std::u16string>().swap(files);
    } else {
      (e.directory ? folders : files).push_back(TrimBlanks(e.name));
    }
    return true;
  });
  // count still tells the caller how many visible entries there were.
  if (count > max_items) return {};
  // Plain code-unit order, so capitals come before small letters.
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  std::vector<std::u16string> out;
  out.reserve(folders.size() + files.size());
  // Folders come first, each with the prefix, so a folder named "a" is listed as "<dir>a".
  for (const std::u16string& name : folders) out.push_back(u"<dir>" + name);
  for (const std::u16string& name : files) out.push_back(name);
  return out;
}
