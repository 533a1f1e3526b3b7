// DataTools::Replace: find and replace in one source, the result routed
// back to where the text came from unless the call says otherwise.
#include <algorithm>
#include <functional>
#include <vector>

#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/rpc/tool_results.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

namespace {

using std::u16string;

// The code points of a UTF-8 text (valid: it comes from UTF-16) with the
// byte offset of each, plus one end offset.
void Decode(std::string_view s, std::vector<char32_t>& cps, std::vector<std::size_t>& offsets, bool fold) {
  cps.clear();
  offsets.clear();
  cps.reserve(s.size());
  offsets.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (fold && cp < 0x10000) cp = PLT_LowerChar(PLT_UpperChar(static_cast<char16_t>(cp)));
    offsets.push_back(i);
    cps.push_back(cp);
    i += n;
  }
  offsets.push_back(s.size());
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

std::int32_t INT_ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                             std::int32_t case_sensitive, std::string& result, std::int32_t& count,
                             std::int32_t& changed, std::string& error) {
  result.clear();
  count = 0;
  changed = 0;
  error.clear();
  if (find.empty()) {
    error = "Parameter 'find' must not be empty.";
    return 0;
  }
  // Matches as half-open byte ranges of the text.
  std::vector<std::pair<std::size_t, std::size_t>> hits;
  if (case_sensitive) {
    const std::boyer_moore_horspool_searcher searcher(find.begin(), find.end());
    for (auto it = text.begin();;) {
      auto [b, e] = searcher(it, text.end());
      if (b == text.end()) break;
      hits.emplace_back(b - text.begin(), e - text.begin());
      it = e;
    }
  } else {
    // Letters are folded one character at a time, so a match never starts or
    // ends inside a character and a folded letter never changes length.
    std::vector<char32_t> t, f;
    std::vector<std::size_t> toff, foff;
    Decode(text, t, toff, true);
    Decode(find, f, foff, true);
    const std::boyer_moore_horspool_searcher searcher(f.begin(), f.end());
    for (auto it = t.begin();;) {
      auto [b, e] = searcher(it, t.end());
      if (b == t.end()) break;
      hits.emplace_back(toff[b - t.begin()], toff[e - t.begin()]);
      it = e;
    }
  }
  if (hits.empty()) {
    result.assign(text);
    return 1;
  }
  std::size_t pos = 0;
  for (const auto& [b, e] : hits) {
    result.append(text.substr(pos, b - pos)).append(replacement);
    pos = e;
  }
  result.append(text.substr(pos));
  count = static_cast<std::int32_t>(hits.size());
  changed = result != text ? 1 : 0;
  return 1;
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
  MCP_IO_NormalizeText(kIoNormNul, text, pack, code, message);
  std::string result, error;
  std::int32_t count = 0, changed = 0;
  if (!INT_ReplaceText(IO_U8(text), IO_U8(find), IO_U8(replacement), case_sensitive, result, count, changed, error))
    return ErrorAnswer(u"REPLACE_ERROR", IO_W(error));
  const u16string new_text = IO_W(result);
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
  const u16string json = W_JSON_ToString(doc, 0, 0);
  const bool has_error = W_JSON_FindNodeByPath(doc, u"error_code") != 0;
  W_JSON_FreeHandle(doc);
  return UTL_BuildClientResponse(has_error ? u"ERROR" : u"COMPLETED", json);
}
