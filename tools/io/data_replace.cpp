// DataTools::Replace: find and replace in one source, the result routed
// back to where the text came from unless the call says otherwise.
#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/rpc/tool_results.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

namespace {

using std::u16string;

// The simple case folding of one UTF-16 unit (upper case, then lower case;
// surrogate halves stay themselves), from a table made once: every folded
// letter keeps its length, so a match in folded units is one in the text.
char16_t FoldUnit(char16_t c) {
  static const std::unique_ptr<char16_t[]> table = [] {
    auto t = std::make_unique_for_overwrite<char16_t[]>(0x10000);
    for (std::size_t u = 0; u < 0x10000; ++u)
      t[u] = PLT_LowerChar(PLT_UpperChar(static_cast<char16_t>(u)));
    return t;
  }();
  return table[c];
}

// Units of text the case-blind search folds at a time, into one reused
// buffer (with the find's length less one more, so a match across the edge
// is found).
constexpr std::size_t kFoldUnits = 32 * 1024;

// Where `find` occurs in `text`, non-overlapping from left to right.
std::vector<std::size_t> FindAll(std::u16string_view text, std::u16string_view find, bool case_sensitive) {
  std::vector<std::size_t> hits;
  const std::size_t m = find.size(), n = text.size();
  if (case_sensitive) {
    for (std::size_t h = 0; (h = text.find(find, h)) != text.npos; h += m) hits.push_back(h);
    return hits;
  }
  std::u16string f(find);
  for (char16_t& c : f) c = FoldUnit(c);
  std::u16string folded;
  std::size_t next = 0;  // where the next match may start
  for (std::size_t block = 0; block < n; block += kFoldUnits) {
    const std::size_t from = std::max(block, next), before = std::min(block + kFoldUnits, n);
    if (from >= before) continue;
    const std::size_t to = std::min(n, before + m - 1);
    folded.resize(to - from);
    for (std::size_t i = from; i < to; ++i) folded[i - from] = FoldUnit(text[i]);
    const std::u16string_view view(folded);
    for (std::size_t h = 0; (h = view.find(f, h)) != view.npos && from + h < before; h += m) {
      hits.push_back(from + h);
      next = from + h + m;
    }
  }
  return hits;
}

// Bytes of the UTF-8 form of a (mended) UTF-16 text.
std::size_t Utf8Length(std::u16string_view s) {
  std::size_t n = 0;
  for (const char16_t c : s) n += c < 0x80 ? 1 : c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) ? 2 : 3;
  return n;
}

std::int32_t ErrorAnswer(std::u16string_view code, std::u16string_view message, std::u16string_view io_json = {}) {
  const std::int32_t err = INT_BuildErrorJson(code, message);
  if (err <= 0) return UTL_BuildClientResponse(u"ERROR", u"Error: Failed to build tool response.");
  u16string text = W_JSON_ToString(err, 0, 0);
  W_JSON_FreeHandle(err);
  // A failed write still tells what it did (written, restored) in its outcome.
  if (!io_json.empty() && !text.empty() && text.back() == u'}') {
    text.pop_back();
    text += u",\"io\":" + u16string(io_json) + u"}";
  }
  return UTL_BuildClientResponse(u"ERROR", text);
}

}  // namespace

std::int32_t INT_ReplaceTextW(std::u16string_view text, std::u16string_view find, std::u16string_view replacement,
                              std::int32_t case_sensitive, std::u16string& result, std::int32_t& count,
                              std::int32_t& changed, std::string& error) {
  result.clear();
  count = 0;
  changed = 0;
  error.clear();
  if (find.empty()) {
    error = "Parameter 'find' must not be empty.";
    return 0;
  }
  const std::vector<std::size_t> hits = FindAll(text, find, case_sensitive != 0);
  if (hits.empty()) {
    result.assign(text);
    return 1;
  }
  // The result's size is known before it is made, so no call holds more
  // than the bound; its UTF-8 size (what the bound counts) is worked out
  // only when it could pass the bound (three bytes a unit at most).
  const std::size_t m = find.size(), units = text.size() - hits.size() * m + hits.size() * replacement.size();
  if (units > DT_kMaxResultBytes / 3) {
    std::size_t bytes = Utf8Length(text) + hits.size() * Utf8Length(replacement);
    for (const std::size_t h : hits) bytes -= Utf8Length(text.substr(h, m));
    if (bytes > DT_kMaxResultBytes) {
      error = "The replaced text would exceed " + std::to_string(DT_kMaxResultBytes) + " bytes.";
      return -1;
    }
  }
  result.reserve(units);
  std::size_t pos = 0;
  for (const std::size_t h : hits) {
    if (text.compare(h, m, replacement) != 0) changed = 1;
    result.append(text.substr(pos, h - pos)).append(replacement);
    pos = h + m;
  }
  result.append(text.substr(pos));
  count = static_cast<std::int32_t>(hits.size());
  return 1;
}

std::int32_t INT_ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                             std::int32_t case_sensitive, std::string& result, std::int32_t& count,
                             std::int32_t& changed, std::string& error) {
  std::u16string wide;
  const std::int32_t r =
      INT_ReplaceTextW(IO_W(text), IO_W(find), IO_W(replacement), case_sensitive, wide, count, changed, error);
  result = r == 1 ? IO_U8(wide) : std::string();
  return r;
}

std::int32_t DT_Replace(std::int32_t request) {
  u16string find;
  if (!IO_ArgText(request, "find", find))
    return ErrorAnswer(u"MISSING_PARAMETER", u"Parameter 'find' is required and must not be empty.");
  if (!IO_HasArg(request, "replace_with"))
    return ErrorAnswer(u"MISSING_PARAMETER", u"Parameter 'replace_with' is required (may be empty).");
  u16string replacement;
  const std::int32_t rtype = IO_ArgType(request, "replace_with");
  if (rtype == kJsonArray || rtype == kJsonObject)
    return ErrorAnswer(u"INVALID_PARAMETER", u"Parameter 'replace_with' must be a string (may be empty).");
  IO_ArgTextAllowEmpty(request, "replace_with", replacement);
  std::int32_t case_sensitive = 0, err = 0;
  JSON_ExtractBoolean(request, "params.arguments.case_sensitive", case_sensitive, 0, 0, 1, 0, 0, err);
  if (err != 0) case_sensitive = 0;
  std::int32_t kind = 0;
  u16string name, direct, code, message;
  if (!MCP_IO_SelectSource(request, "text", kind, name, direct, code, message)) {
    if (code.empty()) return ErrorAnswer(u"MISSING_PARAMETER", u"No valid input source specified.");
    return ErrorAnswer(code, message);
  }
  // The source is what the argument's name says: a memory key is never read
  // as the file it might also name.
  u16string text;
  std::string pack, bytes;
  if (!MCP_IO_ReadSourceTextW(kind, name, direct, text, pack, bytes, code, message)) return ErrorAnswer(code, message);
  u16string().swap(direct);  // read into `text`: its memory serves what follows
  // NULs of a direct text go, as they always did; those of a file or a
  // memory value are part of what goes back there, and stay.
  if (kind == kIoKindText) MCP_IO_NormalizeText(kIoNormNul, text, pack, code, message);
  std::string error;
  u16string new_text;
  std::int32_t count = 0, changed = 0;
  const std::int32_t replaced =
      INT_ReplaceTextW(text, find, replacement, case_sensitive, new_text, count, changed, error);
  if (replaced < 0) return ErrorAnswer(u"RESULT_TOO_LARGE", IO_W(error));
  if (replaced == 0) return ErrorAnswer(u"REPLACE_ERROR", IO_W(error));
  u16string().swap(text);  // the source is not needed past here
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc <= 0) return ErrorAnswer(u"INTERNAL_ERROR", u"Failed to create result document.");
  const std::int32_t root = W_JSON_Node_GetRootNode(doc);
  if (root <= 0) {
    W_JSON_FreeHandle(doc);
    return ErrorAnswer(u"INTERNAL_ERROR", u"Failed to get result root node.");
  }
  const char16_t* used = IO_HasArg(request, "file_path")           ? u"file_path"
                         : IO_HasArg(request, "source_memory_key") ? u"source_memory_key"
                                                                   : u"text";
  W_JSON_ObjectSetBooleanByPath(doc, u"success", 1);
  W_JSON_ObjectSetStringByPath(doc, u"source_used", used);
  W_JSON_ObjectSetBooleanByPath(doc, u"case_sensitive", case_sensitive);
  W_JSON_ObjectSetNumberByPath(doc, u"replacements", count);
  W_JSON_ObjectSetStringByPath(doc, u"source.kind",
                               kind == kIoKindFile ? u"file" : kind == kIoKindMemory ? u"memory" : u"text");
  W_JSON_ObjectSetStringByPath(doc, u"source.name", name);
  std::int32_t out_kind = 0, outcome = 0;
  u16string out_name;
  std::string out_pack;
  if (!MCP_IO_SaveResultToResultNode(request, root, kind, name, new_text, pack, bytes, "utf8", "CRLF", 0, changed,
                                     out_kind, out_name, out_pack, outcome, code, message)) {
    const std::int32_t io = W_JSON_FindNodeByPath(doc, u"io");
    const u16string io_json = io > 0 ? W_JSON_Node_ToString(io, 0, 0) : u16string();
    W_JSON_FreeHandle(doc);
    return ErrorAnswer(code, message, io_json);
  }
  if (out_kind == kIoKindText) W_JSON_ObjectSetStringByPath(doc, u"result_text", new_text);
  const std::int32_t changed_type = W_JSON_GetTypeByPath(doc, u"io.outcome.status.changed");
  if (changed_type == kJsonBoolean)
    W_JSON_ObjectSetBooleanByPath(doc, u"changed", W_JSON_GetBooleanByPath(doc, u"io.outcome.status.changed"));
  const bool has_error = W_JSON_FindNodeByPath(doc, u"error_code") != 0;
  const std::int32_t reply = UTL_BuildClientResponseJson(has_error ? u"ERROR" : u"COMPLETED", doc);
  W_JSON_FreeHandle(doc);
  return reply;
}
