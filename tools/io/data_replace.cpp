// DataTools::Replace: find and replace in one source, the result routed
// back to where the text came from unless the call says otherwise.
#include <algorithm>
#include <functional>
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

std::size_t SequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The code points of a UTF-8 text (valid: it comes from UTF-16), each folded
// to its case-free form; one unit per code point, so a match is found in
// code points and mapped back to bytes by walking the text alongside.
std::u32string Folded(std::string_view s) {
  std::u32string cps;
  cps.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = SequenceLength(c);
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp < 0x10000) cp = PLT_LowerChar(PLT_UpperChar(static_cast<char16_t>(cp)));
    cps.push_back(cp);
    i += n;
  }
  return cps;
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
  // Each match is copied out as it is found, and the result is checked
  // against its bound as it grows, so no call holds more than the bound.
  std::size_t pos = 0;
  bool too_large = false;
  auto take = [&](std::size_t b, std::size_t e) {
    if (result.size() + (b - pos) + replacement.size() > DT_kMaxResultBytes) return !(too_large = true);
    result.append(text.substr(pos, b - pos)).append(replacement);
    pos = e;
    ++count;
    return true;
  };
  if (case_sensitive) {
    const std::boyer_moore_horspool_searcher searcher(find.begin(), find.end());
    for (auto it = text.begin();;) {
      auto [b, e] = searcher(it, text.end());
      if (b == text.end() || !take(b - text.begin(), e - text.begin())) break;
      it = e;
    }
  } else if (std::string folded;
             std::all_of(find.begin(), find.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
             PLT_FoldAsciiSameLength(text, folded)) {
    // ASCII search text in a text whose folding keeps every byte in place:
    // matched on the folded bytes, whose places are the text's own.
    const std::string f = TextLowerAscii(find);
    const std::boyer_moore_horspool_searcher searcher(f.begin(), f.end());
    for (auto it = folded.cbegin();;) {
      auto [b, e] = searcher(it, folded.cend());
      if (b == folded.cend() || !take(b - folded.cbegin(), e - folded.cbegin())) break;
      it = e;
    }
  } else {
    // Letters are folded one character at a time, so a match never starts or
    // ends inside a character and a folded letter never changes length.
    const std::u32string t = Folded(text), f = Folded(find);
    const std::boyer_moore_horspool_searcher searcher(f.begin(), f.end());
    std::size_t at_cp = 0, at_byte = 0;  // the walk from code points to bytes
    auto byte_of = [&](std::size_t cp) {
      for (; at_cp < cp; ++at_cp) at_byte += SequenceLength(static_cast<unsigned char>(text[at_byte]));
      return at_byte;
    };
    for (auto it = t.begin();;) {
      auto [b, e] = searcher(it, t.end());
      if (b == t.end()) break;
      const std::size_t bb = byte_of(static_cast<std::size_t>(b - t.begin()));
      if (!take(bb, byte_of(static_cast<std::size_t>(e - t.begin())))) break;
      it = e;
    }
  }
  if (!too_large && count > 0) too_large = result.size() + (text.size() - pos) > DT_kMaxResultBytes;
  if (too_large) {
    std::string().swap(result);
    count = 0;
    error = "The replaced text would exceed " + std::to_string(DT_kMaxResultBytes) + " bytes.";
    return -1;
  }
  if (count == 0) {
    result.assign(text);
    return 1;
  }
  result.append(text.substr(pos));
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
  // NULs of a direct text go, as they always did; those of a file or a
  // memory value are part of what goes back there, and stay.
  if (kind == kIoKindText) MCP_IO_NormalizeText(kIoNormNul, text, pack, code, message);
  std::string result, error;
  std::int32_t count = 0, changed = 0;
  const std::int32_t replaced =
      INT_ReplaceText(IO_U8(text), IO_U8(find), IO_U8(replacement), case_sensitive, result, count, changed, error);
  if (replaced < 0) return ErrorAnswer(u"RESULT_TOO_LARGE", IO_W(error));
  if (replaced == 0) return ErrorAnswer(u"REPLACE_ERROR", IO_W(error));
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
  const bool has_error = W_JSON_FindNodeByPath(doc, u"error_code") != 0;
  const std::int32_t reply = UTL_BuildClientResponseJson(has_error ? u"ERROR" : u"COMPLETED", doc);
  W_JSON_FreeHandle(doc);
  return reply;
}
