/*
 * Reads the arguments of a tool request under "params.arguments": texts, node types and loose
 * whole numbers, plus the function part of "params.name". It also holds small shared helpers for
 * attaching a JSON member, naming a file-read failure, the memory store's refusal tail and
 * counting pieces. A string node is read directly, and every other type goes through
 * JSON_ExtractString, so both paths give the same trimmed text that the typed readers such as
 * IO_ArgLong then convert.
 */
#include <cmath>
#include <cstdlib>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/rpc/tool_results.h"
#include "server/util/utl_params.h"
#include "server/util/utl_file_read.h"
#include "tools/io/io_internal.h"
#include "tools/io/memory.h"

std::string IO_U8(std::u16string_view text) { return INT_WstrToUtf8(text); }
std::u16string IO_W(std::string_view utf8) { return INT_Utf8ToWstr(utf8); }

std::u16string IO_FunctionPart(std::int32_t request) {
  const std::u16string name = PLT_LowerCaseW(UTL_GetParamString(request, u"params.name", u""));
  // "Files::Read::x" gives "read"; "Files::" gives "".
  const std::size_t first = name.find(u"::");
  if (first == name.npos) return {};
  const std::size_t start = first + 2;
  const std::size_t next = name.find(u"::", start);
  return name.substr(start, next == name.npos ? name.npos : next - start);
}

static bool Extract(std::int32_t request, std::string_view name, std::u16string& out, bool required,
                    std::int32_t* error) {
  // A text is read from its node once: trimmed as the general reader trims
  // it, and a lone surrogate mended as that reader's trip through UTF-8 did.
  const std::int32_t node = W_JSON_FindNodeByPath(request, INT_Utf8ToWstr("params.arguments." + std::string(name)));
  if (node != 0 && W_JSON_Node_GetType(node) == kJsonString) {
    std::u16string_view t = TextTrimBlanks(W_JSON_Node_StringView(node));
    // Only one pair of enclosing quotes is removed, then the inside is trimmed again: ` " x " `
    // gives "x".
    if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') t = TextTrimBlanks(t.substr(1, t.size() - 2));
    out.assign(t);
    INT_WstrMendInPlace(out);
    // A required text that is empty fails with error 1, matching what the fallback reports for
    // absent or empty.
    const bool ok = !(required && out.empty());
    if (error) *error = ok ? 0 : 1;
    return ok;
  }
  std::string text;
  std::int32_t err = 0;
  // Every node that is not a string, including an absent one, is read by JSON_ExtractString, whose
  // error code is passed through unchanged.
  const std::int32_t ok = JSON_ExtractString(request, "params.arguments." + std::string(name), text, 0,
                                             required ? 1 : 0, 0, 0, 0, 1, "", err);
  if (error) *error = err;
  out = INT_Utf8ToWstr(text);
  return ok != 0;
}

bool IO_ArgText(std::int32_t request, std::string_view name, std::u16string& out, std::int32_t* error) {
  return Extract(request, name, out, true, error);
}

bool IO_ArgTextAllowEmpty(std::int32_t request, std::string_view name, std::u16string& out) {
  return Extract(request, name, out, false, nullptr);
}

bool IO_HasArg(std::int32_t request, std::string_view name) { return IO_ArgType(request, name) != 0; }

std::int32_t IO_ArgType(std::int32_t request, std::string_view name) {
  const std::int32_t node =
      W_JSON_FindNodeByPath(request, INT_Utf8ToWstr("params.arguments." + std::string(name)));
  return node == 0 ? 0 : W_JSON_Node_GetType(node);
}

std::int64_t IO_RoundedNumber(std::u16string_view text) {
  const std::string t(TextTrimBlanks(std::string_view(INT_WstrToUtf8(text))));
  if (t.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  // The whole trimmed text must be one number: "12abc" gives 0, " 3.5 " gives 4 and "2.5" gives 2
  // (halves to even); "inf" and "nan" parse but are not finite, so they give 0.
  if (end == t.c_str() || *end != '\0' || !std::isfinite(v)) return 0;
  // The bound keeps the cast in range; since 9.2e18 lies just below INT64_MAX, values from there
  // up saturate as well.
  if (v >= 9.2e18 || v <= -9.2e18) return v > 0 ? INT64_MAX : INT64_MIN;
  return static_cast<std::int64_t>(std::nearbyint(v));
}

std::int32_t IO_NewMember(std::int32_t type, std::int32_t parent, std::u16string_view key, std::u16string_view value) {
  const std::int32_t id = W_JSON_Node_Create(type, 0, key, value);
  if (id <= 0) return 0;
  // Clearing the error first lets the check below tell whether this AddChild failed; a node that
  // could not be attached is freed here.
  W_JSON_SetError("", "", 0);
  W_JSON_Node_AddChild(parent, id, key);
  if (W_JSON_GetLastError() != 0) {
    W_JSON_Node_Free(id);
    return 0;
  }
  return id;
}

bool IO_ArgLong(std::int32_t request, std::string_view name, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  std::u16string text;
  switch (IO_ArgType(request, name)) {
    case kJsonNumber:
    case kJsonString:
      // Number and string nodes go through the same text reader, so "5", 5 and "\"5\"" all give 5.
      IO_ArgTextAllowEmpty(request, name, text);
      out = IO_RoundedNumber(text);
      break;
    case kJsonBoolean:
      IO_ArgTextAllowEmpty(request, name, text);
      out = text == u"true" ? 1 : 0;
      break;
    case kJsonNull:
      out = 0;
      break;
    default:
      return false;
  }
  // Clamped to the bounds: with hi 100, "250" gives 100; a text that is not a number gives 0, then
  // clamped.
  out = out < lo ? lo : out > hi ? hi : out;
  return true;
}

std::pair<std::u16string, std::u16string> IO_FileReadFailure(std::u16string_view path, std::u16string_view code,
                                                             std::u16string_view message) {
  // The too-large check comes first, so it replaces whatever code and message the caller gave.
  std::u16string large = UTL_FileTooLargeText(path);
  if (!large.empty()) return {u"FILE_TOO_LARGE", std::move(large)};
  return {std::u16string(code), std::u16string(message)};
}

std::string IO_MemoryRefusalTail() {
  const std::u16string why = MCP_MemoryStoreRefusal();
  // The leading space lets the tail be appended straight to a message; no refusal appends nothing.
  return why.empty() ? std::string() : " " + IO_U8(why);
}

namespace {

template <class Char>
std::size_t CountPieces(std::basic_string_view<Char> text, std::basic_string_view<Char> sep) {
  // An empty separator gives 1 whatever the text, as does a text without one.
  std::size_t n = 1;
  if (sep.empty()) return n;
  // The search resumes past each match, so matches never overlap: "a,,b" at "," gives 3, and
  // "aaaa" at "aa" gives 3.
  for (std::size_t at = text.find(sep); at != text.npos; at = text.find(sep, at + sep.size())) ++n;
  return n;
}

}  // namespace

std::size_t IO_CountPieces(std::string_view text, std::string_view sep) { return CountPieces(text, sep); }
std::size_t IO_CountPieces(std::u16string_view text, std::u16string_view sep) { return CountPieces(text, sep); }
