// DataTools::Split and DataTools::SortList: a text cut into items, answered
// as a JSON array, or sorted and joined again (and, for a file, written back
// with its format verified and its old bytes restored on failure).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_file_format.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_safe_write.h"
#include "server/util/utl_paths.h"
#include "server/util/utl_wildcard.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"

namespace {

using std::string;
using std::u16string;

// A text argument, "" when absent (blanks and one pair of quotes removed).
u16string Arg(std::int32_t request, std::string_view name) {
  // IO_ArgText's result is ignored, so an absent argument and one it rejects both come back as "".
  u16string v;
  IO_ArgText(request, name, v);
  return v;
}

// The JSON is assembled by hand. Only message is escaped, so code must be a token that needs no
// escaping.
std::int32_t ErrorText(std::string_view code, std::string_view message) {
  return UTL_BuildClientResponse(u"ERROR", IO_W("{\"error_code\":\"" + string(code) + "\",\"error_message\":\"" +
                                                INT_JsonEscapeUtf8(message) + "\"}"));
}

// The error document is held by a JsonDoc for the length of the call, and its serialised text
// becomes the ERROR answer.
std::int32_t ErrorDocAnswer(std::int32_t error_doc) {
  JsonDoc owned(error_doc);
  return UTL_BuildClientResponse(u"ERROR", W_JSON_ToString(error_doc, 0, 0));
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

// A file is read as raw bytes. Any other source goes through INT_GetDataContent_W with "text" as
// the fallback. The data is cut on the delimiter and answered as a JSON array of strings; empty
// data gives "[]".
std::int32_t DT_Split(std::int32_t request) {
  string data;
  if (const u16string file = Arg(request, "file_path"); !file.empty()) {
    const u16string resolved = UTL_ResolvePath(file);
    if (resolved.empty()) return ErrorText("INVALID_PATH", "file_path could not be resolved.");
    if (!UTL_IsExistingFile(resolved)) return ErrorText("FILE_NOT_FOUND", "file_path not found: " + IO_U8(resolved));
    if (!UTL_ReadFileBytes(resolved, data))
      return ErrorText("FILE_READ_ERROR", "Failed to read file_path: " + IO_U8(resolved) + " | " +
                                              IO_U8(UTL_DiagnoseFileAccess(resolved)));
    // Only a UTF-8 byte-order mark is removed, so it never joins the first field; all other bytes
    // reach the split unchanged.
    if (data.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) data.erase(0, kUtf8Bom.size());
  } else {
    u16string content;
    if (const std::int32_t err = INT_GetDataContent_W(request, "text", content)) return ErrorDocAnswer(err);
    data = IO_U8(content);
  }
  u16string delimiter = Arg(request, "delimiter");
  // An escaped delimiter such as \t is unescaped into its character; an empty or absent one
  // becomes a single space.
  delimiter = delimiter.empty() ? u16string(u" ") : INT_JsonUnescapeW(delimiter);
  // Pieces are counted before any are made, so too many are refused without building the array.
  // Empty data skips the check because it yields no fields at all.
  if (const std::size_t n = IO_CountPieces(data, IO_U8(delimiter)); !data.empty() && n > MCP_kMaxResultItems)
    return ErrorText("TOO_MANY_ITEMS", IO_U8(MCP_TooManyItemsText(u"text", n, u"items", u"answered")));
  UTL_TextArray fields;
  if (!data.empty()) UTL_SplitString(data, IO_U8(delimiter), fields);
  JsonDoc result(W_JSON_ParseString(u"[]"));
  if (!result) return ErrorText("INTERNAL_ERROR", "Failed to create result array internally.");
  for (const string& field : fields.items) W_JSON_ArrayAppendString(result.Get(), u"", INT_Utf8ToWstr(field));
  const u16string text = W_JSON_ToString(result.Get(), 0, 0);
  if (text.empty()) return ErrorText("INTERNAL_ERROR", "Failed to serialize result array internally.");
  return UTL_BuildClientResponse(u"COMPLETED", text);
}

namespace {

// With lines set, the text is cut at any line end; otherwise it is cut on split. Either way the
// items are rejoined with join, which may differ from split (comma_space cuts on "," and joins
// with ", ").
struct SortMode {
  bool lines = false;
  string split, join;
};

// Fixed names map to fixed modes. Any other non-empty name except "auto" is both the separator and
// the joiner. For "auto" or an empty name, the data is probed in this order: CR LF, LF, CR, comma,
// semicolon, tab, pipe. With none found, the whole text is one line item. Example: "b, a" has a
// comma and ", ", so it is cut on "," and joined with ", ".
SortMode ChooseMode(std::string_view name, std::string_view data) {
  auto lines = [](string join) { return SortMode{true, "", std::move(join)}; };
  auto cut = [](string split, string join) { return SortMode{false, std::move(split), std::move(join)}; };
  if (name == "crlf") return lines("\r\n");
  if (name == "lf") return lines("\n");
  if (name == "cr") return lines("\r");
  if (name == "comma") return cut(",", ",");
  if (name == "comma_space") return cut(",", ", ");
  if (name == "semicolon") return cut(";", ";");
  if (name == "tab") return cut("\t", "\t");
  if (name == "pipe") return cut("|", "|");
  if (name == "space") return cut(" ", " ");
  if (!name.empty() && name != "auto") return cut(string(name), string(name));
  auto has = [&](std::string_view s) { return data.find(s) != std::string_view::npos; };
  if (has("\r\n")) return lines("\r\n");
  if (has("\n")) return lines("\n");
  if (has("\r")) return lines("\r");
  // ", " anywhere in the data makes it the joiner, while the cut stays on "," and trimming removes
  // the blanks after it.
  if (has(",")) return cut(",", has(", ") ? ", " : ",");
  if (has(";")) return cut(";", has("; ") ? "; " : ";");
  if (has("\t")) return cut("\t", "\t");
  if (has("|")) return cut("|", "|");
  return lines("\r\n");
}

// The items as pieces of `data`, in order: lines (CR LF and a lone CR end a
// line as LF does) or trimmed pieces between separators.
struct Piece {
  // These are offsets into the caller's data, so that text must outlive the pieces and stay
  // unchanged. They are 32-bit, so offsets and sizes must fit below 4 GiB.
  std::uint32_t at, size;
};

std::vector<Piece> CutItems(std::string_view data, const SortMode& mode) {
  std::vector<Piece> items;
  if (data.empty()) return items;
  auto piece = [&](std::string_view s) {
    // The offset comes from pointer arithmetic, so every view passed in must lie inside data; a
    // trimmed view still does.
    items.push_back({static_cast<std::uint32_t>(s.data() - data.data()), static_cast<std::uint32_t>(s.size())});
  };
  std::size_t from = 0;
  if (mode.lines) {
    for (std::size_t at; (at = data.find_first_of("\r\n", from)) != string::npos;) {
      piece(data.substr(from, at - from));
      // CR LF is stepped over as one line end, and a lone CR or LF as one. Example: "a\r\nb\rc"
      // gives "a", "b", "c".
      from = at + (data[at] == '\r' && at + 1 < data.size() && data[at + 1] == '\n' ? 2 : 1);
    }
    // The text after the last line end is always an item, even when empty: "a\n" gives "a" and "".
    piece(data.substr(from));
    return items;
  }
  for (std::size_t at; (at = data.find(mode.split, from)) != string::npos; from = at + mode.split.size())
    piece(TextTrimBlanks(data.substr(from, at - from)));
  piece(TextTrimBlanks(data.substr(from)));
  return items;
}

// How many items CutItems makes, without making them.
std::size_t CountItems(std::string_view data, const SortMode& mode) {
  // This must agree with CutItems: lines give one more item than there are line ends, counting CR
  // LF once. Example: "a\r\nb\n" gives 3.
  if (data.empty()) return 0;
  if (!mode.lines) return IO_CountPieces(data, mode.split);
  std::size_t n = 1;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\r' && data[i] != '\n') continue;
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    ++n;
  }
  return n;
}

// A stable sort of the items by their bytes, or by their bytes with ASCII
// letters upper-cased: the letters are folded once into a copy of the text,
// each item keeps its first sixteen (folded) bytes as two numbers, and equal
// items keep their order by their place in the text (which rises with their
// index).
void SortItems(std::string_view data, std::vector<Piece>& items, bool case_sensitive, bool descending) {
  string folded;
  std::string_view keys = data;
  // Only ASCII letters are upper-cased. The fold keeps every byte's position, so piece offsets
  // index the copy just as they index data.
  if (!case_sensitive) {
    folded = TextUpperAscii(data);
    keys = folded;
  }
  // The first sixteen bytes as two numbers (missing bytes 0): most short
  // items are told apart without a call to compare bytes.
  struct Key {
    std::uint64_t head, next;
    Piece piece;
  };
  // Packs bytes from..from+7 with the first byte highest, so comparing the numbers orders them as
  // the bytes would. Missing bytes count as 0, so a prefix sorts first. Example: "ab" gives
  // 0x6162000000000000.
  auto number = [&](const Piece& p, std::uint32_t from) {
    std::uint64_t n = 0;
    for (std::uint32_t i = from; i < from + 8; ++i)
      n = n << 8 | (i < p.size ? static_cast<unsigned char>(keys[p.at + i]) : 0u);
    return n;
  };
  std::vector<Key> sorted;
  sorted.reserve(items.size());
  for (const Piece& p : items) sorted.push_back({number(p, 0), number(p, 8), p});
  std::sort(sorted.begin(), sorted.end(), [keys](const Key& a, const Key& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const std::uint32_t n = std::min(a.piece.size, b.piece.size);
    // Bytes past the first sixteen are compared only over the length both items share.
    if (n > 16)
      if (const int c = std::memcmp(keys.data() + a.piece.at + 16, keys.data() + b.piece.at + 16, n - 16))
        return c < 0;
    // Equal shared bytes put the shorter item first; fully equal items keep their text order,
    // which makes the sort stable.
    if (a.piece.size != b.piece.size) return a.piece.size < b.piece.size;
    return a.piece.at < b.piece.at;
  });
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = sorted[i].piece;
  // The reverse flips the whole order, so in descending order equal items end in reverse text
  // order too.
  if (descending) std::reverse(items.begin(), items.end());
}

// A failure of the tool itself: an error, never status "OK".
std::int32_t SortFailure(std::u16string_view code, std::u16string_view message, int restored = -1,
                         std::u16string_view path = {}) {
  JsonDoc doc(INT_BuildErrorJson(code, message));
  // restored stays -1 when no write was tried, and then the restore fields are left out. With 0 or
  // 1, the fields report the attempt and the resolved path.
  if (restored >= 0 && doc) {
    W_JSON_ObjectSetBooleanByPath(doc.Get(), u"restore_attempted", 1);
    W_JSON_ObjectSetBooleanByPath(doc.Get(), u"restore_succeeded", restored);
    W_JSON_ObjectSetStringByPath(doc.Get(), u"file_path", path);
  }
  return UTL_BuildClientResponse(u"ERROR", W_JSON_ToString(doc.Get(), 0, 0));
}

// The file's text as UTF-8 and whether it was UTF-16LE; a byte-order mark is
// taken off and reported apart, so it never sorts with the first item.
void TextOfFileBytes(string bytes, string& text, bool& utf16, string& mark) {
  // UTF-16LE is recognised only by its FF FE mark. An odd final byte is dropped by the pair loop.
  utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  mark.clear();
  if (utf16) {
    u16string wide;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    text = INT_WstrToUtf8(wide);
    mark = "\xFF\xFE";
    return;
  }
  // A UTF-8 mark is kept apart in mark so it can be written back in front of the sorted text.
  if (bytes.compare(0, kUtf8Bom.size(), kUtf8Bom) == 0) {
    mark = string(kUtf8Bom);
    bytes.erase(0, kUtf8Bom.size());
  }
  text = std::move(bytes);
}

bool ReadFileText(std::u16string_view path, string& text, bool& utf16, string& mark) {
  string bytes;
  if (!UTL_ReadFileBytes(path, bytes)) return false;
  TextOfFileBytes(std::move(bytes), text, utf16, mark);
  return true;
}

}  // namespace

// Reads from a file, from a key naming a file, or from list or a memory value, and sorts the
// items. Only the file case writes anything: the file is rewritten, then re-read and checked. If
// the write or the check fails, the original bytes are put back.
std::int32_t DT_SortList(std::int32_t request) {
  const u16string file_arg = Arg(request, "file_path");
  const u16string key = Arg(request, "source_memory_key");
  const string delimiter = TextLowerAscii(IO_U8(Arg(request, "delimiter")));
  const string order = TextUpperAscii(IO_U8(Arg(request, "sort_order")));
  std::int32_t case_sensitive = 0, extract_error = 0;
  JSON_ExtractBoolean(request, "params.arguments.case_sensitive", case_sensitive, 0, 0, 1, 0, 0, extract_error);
  // sort_order is upper-cased first, so "descending", "desc" or any value containing DESC sorts in
  // reverse.
  const bool descending = order.find("DESC") != string::npos;

  u16string path = file_arg;
  // A key is taken as a file only when it looks like a path (":\", any '/', or a leading "\\") and
  // resolves to an existing file.
  if (path.empty() && !key.empty()) {
    const bool looks_like_path = key.find(u":\\") != u16string::npos || key.find(u'/') != u16string::npos ||
                                 key.rfind(u"\\\\", 0) == 0;
    if (looks_like_path && UTL_IsExistingFile(UTL_ResolvePath(key))) path = key;
  }

  string data, mark;
  SortMode mode;
  bool utf16 = false;
  u16string resolved;
  string original;
  std::int32_t code_before = 0, mark_before = 0, done_before = 0;
  u16string eol_before;
  if (!path.empty()) {
    resolved = UTL_ResolvePath(path);
    if (resolved.empty()) return SortFailure(u"BAD_PATH", u"file_path could not be resolved.");
    if (!UTL_IsExistingFile(resolved)) return SortFailure(u"FILE_ACCESS_ERROR", UTL_DiagnoseFileAccess(resolved));
    // The original bytes are kept whole so they can be written back if the save or the check
    // fails.
    if (!UTL_ReadFileBytes(resolved, original)) {
      const auto [code, message] = IO_FileReadFailure(resolved, u"FILE_READ_ERROR", u"Could not read original file bytes.");
      return SortFailure(code, message);
    }
    // The format is recorded before the write so it can be compared with the format after it.
    UTL_DetectFileFormat(resolved, code_before, eol_before, mark_before, done_before);
    TextOfFileBytes(original, data, utf16, mark);
    const string eol = TextUpperAscii(IO_U8(eol_before));
    // A file is always sorted by lines. The join is LF only when detection succeeded and the line
    // ending names LF but not CR; otherwise it is CR LF. Example: "LF" gives "\n", and "CRLF"
    // gives "\r\n".
    mode = {true, "", done_before && eol.find("LF") != string::npos && eol.find("CR") == string::npos ? "\n" : "\r\n"};
  } else {
    // list is used directly only when there is no key. Otherwise INT_GetDataContent_W reads the
    // key, with list as its fallback.
    if (key.empty() && IO_HasArg(request, "list")) {
      data = IO_U8(W_JSON_GetStringByPath(request, u"params.arguments.list"));
    } else {
      u16string content;
      if (const std::int32_t err = INT_GetDataContent_W(request, "list", content)) return ErrorDocAnswer(err);
      data = IO_U8(content);
    }
    mode = ChooseMode(delimiter, data);
  }

  // Items are counted before they are cut, so an oversized list is refused without allocating its
  // pieces.
  if (const std::size_t n = CountItems(data, mode); n > MCP_kMaxResultItems)
    return SortFailure(u"TOO_MANY_ITEMS", MCP_TooManyItemsText(u"list", n, u"items", u"sorted"));
  std::vector<Piece> items = CutItems(data, mode);
  SortItems(data, items, case_sensitive != 0, descending);
  string joined;
  std::size_t length = 0;
  // The reserve counts one joiner per item, which is one more than the join uses.
  for (const Piece& p : items) length += p.size + mode.join.size();
  joined.reserve(length);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) joined += mode.join;
    joined.append(data, items[i].at, items[i].size);
  }

  if (!path.empty()) {
    std::int32_t saved = 0;
    if (utf16) {
      // A UTF-16 file is written as wide text with U+FEFF in front; other files get their original
      // mark in front of the bytes.
      saved = UTL_SafeSaveFile_W(resolved, u"\uFEFF" + INT_Utf8ToWstr(joined));
    } else {
      saved = UTL_SafeSaveFile_S(resolved, mark + joined);
    }
    u16string code, message;
    if (!saved) {
      code = u"FILE_WRITE_FAILED";
      message = u"Safe save failed. Restore attempted.";
    } else {
      string reread, mark_after;
      bool utf16_after = false;
      std::int32_t code_after = 0, mark_flag_after = 0, done_after = 0;
      u16string eol_after;
      UTL_DetectFileFormat(resolved, code_after, eol_after, mark_flag_after, done_after);
      if (!ReadFileText(resolved, reread, utf16_after, mark_after)) {
        code = u"FILE_VERIFY_FAILED";
        message = u"Could not re-read file after write. Restore attempted.";
      } else if ((done_before && done_after &&
                  (code_before != code_after || mark_before != mark_flag_after || eol_before != eol_after)) ||
                 reread != joined) {
        code = u"FILE_VERIFY_FAILED";
        message = reread != joined ? u"Written content differs on re-read. Restore attempted."
                                   : u"Encoding/LineEnding changed. Restore attempted.";
      }
    }
    if (!code.empty()) {
      // On any failure, the original bytes are written back, and the answer reports whether that
      // worked.
      const bool restored = UTL_WriteFileBytes(resolved, original);
      return SortFailure(code, message, restored ? 1 : 0, resolved);
    }
  }

  JsonDoc doc(W_JSON_ParseString(u"{}"));
  if (!doc) return SortFailure(u"INTERNAL_ERROR", u"Failed to create result document internally.");
  // The sorted text is also returned when a file was rewritten.
  W_JSON_ObjectSetStringByPath(doc.Get(), u"sorted_list", INT_Utf8ToWstr(joined));
  return UTL_BuildClientResponseJson(u"OK", doc.Get());
}
