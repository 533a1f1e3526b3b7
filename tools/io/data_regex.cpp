// DataTools::RegexSearch and DataTools::RegexReplace: the matches of a
// regular expression over the UTF-8 bytes of one text source. The engine
// matches in linear time, and every loop here has the bound of its limits
// table, so no pattern or text can make a request work without end.
#include <algorithm>
#include <cmath>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/regex.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"

namespace {

using std::u16string;

// Counted in UTF-16 units of the source, before it is turned into UTF-8.
constexpr std::size_t kMaxSourceUnits = 2000000;
// Counted in UTF-8 bytes of the pattern.
constexpr std::size_t kMaxPatternBytes = 1024;
// Client values for max_matches above this are lowered to it by ReadPositiveOption.
constexpr std::int64_t kMaxMatchesCap = 5000;
constexpr std::int64_t kMaxStepsCap = 100000;
// Compared with the running total of UTF-16 units over all collected matches.
constexpr std::size_t kMaxOutputChars = 2000000;
// After this many replacements the rest of the text is copied unchanged.
constexpr std::int32_t kMaxReplacements = 20000;

// The length in bytes of the UTF-8 sequence that starts with `lead`; a byte
// that cannot start one counts as one, so the walk always moves on.
std::size_t Utf8SeqLen(unsigned char lead) {
  // For example 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4, while 0xC0, 0xC1, continuation bytes
  // 0x80 to 0xBF and bytes above 0xF4 give 1.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Builds {"error":{"code","message","tool"}}; if the document cannot be made or any member fails
// to be set, a fixed IO_ERROR text is returned in its place.
std::u16string SearchErrorPayload(std::u16string_view code, std::u16string_view message) {
  JsonDoc doc(W_JSON_ParseString(u"{}"));
  // The writers answer 0 on success.
  if (!doc || W_JSON_ObjectSetStringByPath(doc.Get(), u"error.code", code) ||
      W_JSON_ObjectSetStringByPath(doc.Get(), u"error.message", message) ||
      W_JSON_ObjectSetStringByPath(doc.Get(), u"error.tool", u"DataTools::RegexSearch"))
    return u"{\"error\":{\"code\":\"IO_ERROR\",\"message\":\"Internal error building error payload.\"}}";
  return W_JSON_ToString(doc.Get(), 0, 0);
}

// The defaults match the starting values that DT_RegexSearch passes in.
struct SearchOptions {
  std::int64_t start = 1;
  std::int64_t max_matches = 500;
  std::int64_t max_steps = 20000;
  bool objects = false;
  bool include_empty = false;
};

// A loose whole number: a numeric text rounded to the nearest whole number,
// kept only when above 0.
void ReadPositiveOption(std::int32_t request, std::string_view name, std::int64_t cap, std::int64_t& value) {
  u16string text;
  if (!IO_ArgText(request, name, text)) return;
  std::string t = IO_U8(text);
  if (!X_IsNumeric(t)) return;
  const std::int64_t n = IO_RoundedNumber(text);
  if (n > 0) value = std::min(n, cap);
}

}  // namespace

// Always returns 1. The return mode is objects only for "objects" or "object" in any case, and any
// other text gives strings. The include flag accepts 1, true, yes or on in any case.
static std::int32_t DT_RS_ReadOptions(std::int32_t request, std::int64_t& start, std::int64_t& max_matches,
                               std::int64_t& max_steps, std::int32_t& return_mode, std::int32_t& include_empty) {
  SearchOptions o;
  ReadPositiveOption(request, "start_at", INT64_MAX, o.start);
  ReadPositiveOption(request, "max_matches", kMaxMatchesCap, o.max_matches);
  ReadPositiveOption(request, "max_steps", kMaxStepsCap, o.max_steps);
  u16string text;
  if (IO_ArgText(request, "return", text)) {
    const std::string mode = TextLowerAscii(IO_U8(text));
    o.objects = mode == "objects" || mode == "object";
  }
  if (IO_ArgText(request, "include_empty_matches", text)) {
    const std::string flag = TextLowerAscii(IO_U8(text));
    o.include_empty = flag == "1" || flag == "true" || flag == "yes" || flag == "on";
  }
  start = o.start;
  max_matches = o.max_matches;
  max_steps = o.max_steps;
  return_mode = o.objects ? 1 : 0;
  include_empty = o.include_empty ? 1 : 0;
  return 1;
}

// Checks size, then scans the pattern for balance before the engine sees it. An escape skips the
// next character, so "\[" is not counted, and '(' or ')' inside brackets is ignored, so "[(]"
// passes. Each failure is recorded with W_JSON_SetError and returns 0.
static std::int32_t DT_RS_ValidatePattern(std::string_view pattern, PLT_Regex& regex) {
  auto fail = [](std::string_view text) {
    W_JSON_SetError("DT_RS_ValidatePattern", text, 1);
    return 0;
  };
  if (pattern.empty()) return fail("Empty regex_pattern is not allowed.");
  if (pattern.size() > kMaxPatternBytes) return fail("Regex pattern too long (>1024 chars).");
  std::int32_t brackets = 0, parens = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    switch (pattern[i]) {
      case '\\':
        if (i + 1 == pattern.size()) return fail("Dangling escape '\\' at end of pattern.");
        ++i;
        break;
      case '[': ++brackets; break;
      case ']':
        if (--brackets < 0) return fail("Unbalanced ']' in regex pattern.");
        break;
      case '(':
        if (brackets == 0) ++parens;
        break;
      case ')':
        if (brackets == 0 && --parens < 0) return fail("Unbalanced ')' in regex pattern.");
        break;
      default: break;
    }
  }
  if (brackets != 0) return fail("Unbalanced '[' in regex pattern.");
  if (parens != 0) return fail("Unbalanced '(' in regex pattern.");
  // A pattern the engine refuses would otherwise look like one that never
  // matches: its reason is the answer.
  std::string reason;
  // The engine's own reason is carried into the error text, so a pattern that passes the scan but
  // fails to compile is still reported, not silently matched against nothing.
  if (!regex.Compile(pattern, reason)) return fail("Invalid regex_pattern: " + reason);
  return 1;
}

// Positions are 1-based byte offsets into the UTF-8 text: a match starts at byte m with length n
// and is cut out with substr(m - 1, n). The array handle is passed back through list only on
// success.
static std::int32_t DT_RS_CollectMatches(std::string_view text, const PLT_Regex& regex, std::int64_t start,
                                  std::int64_t max_matches, std::int64_t max_steps, std::int32_t return_mode,
                                  std::int32_t include_empty, std::int32_t& list, std::int32_t& count,
                                  std::int32_t& truncated, std::string& reason) {
  list = 0;
  count = 0;
  truncated = 0;
  reason = "none";
  if (max_matches < 1) {
    W_JSON_SetError("DT_RS_CollectMatches", "max_matches must be >= 1.", 1);
    return 0;
  }
  if (max_steps < 1) {
    W_JSON_SetError("DT_RS_CollectMatches", "max_steps must be >= 1.", 1);
    return 0;
  }
  JsonDoc matches(W_JSON_ParseString(u"[]"));
  if (!matches) {
    W_JSON_SetError("DT_RS_CollectMatches", "Failed to create matches array document.", 7);
    return 0;
  }
  // Any start below 1 is treated as 1.
  std::size_t p = static_cast<std::size_t>(std::max<std::int64_t>(start, 1));
  std::int64_t steps = 0;
  std::size_t output_chars = 0;
  while (p <= text.size()) {
    // The match cap is checked before the step cap, so when both are reached the reason given is
    // max_matches.
    if (count >= max_matches) {
      truncated = 1;
      reason = "max_matches";
      break;
    }
    if (steps >= max_steps) {
      truncated = 1;
      reason = "max_steps";
      break;
    }
    std::size_t m = 0, n = 0;
    if (!regex.Search(text, p, m, n)) break;
    // A skipped empty match still costs a step and moves one byte on: "x*" over "ab" gives empty
    // matches at 1 and 2, both skipped, for 2 steps.
    if (n == 0 && !include_empty) {
      p = m + 1;
      ++steps;
      continue;
    }
    const u16string match = INT_Utf8ToWstr(text.substr(m - 1, n));
    output_chars += match.size();
    // Exceeding the output cap ends the search without collecting that match.
    if (output_chars > kMaxOutputChars) {
      truncated = 1;
      reason = "max_output_chars";
      break;
    }
    std::int32_t rc = 0;  // 0 on success
    if (return_mode == 0) {
      rc = W_JSON_ArrayAppendString(matches.Get(), u"", match);
    } else {
      // The object is built as text: pos is the 1-based byte offset and len the length in bytes,
      // not in characters.
      const std::string object = "{\"len\":" + std::to_string(n) + ",\"pos\":" + std::to_string(m) +
                                 ",\"text\":\"" + INT_JsonEscapeUtf8(text.substr(m - 1, n)) + "\"}";
      rc = W_JSON_ArrayAppendRaw(matches.Get(), u"", INT_Utf8ToWstr(object));
    }
    if (rc != 0) {
      reason = "json_error";
      W_JSON_SetError("DT_RS_CollectMatches",
                      return_mode == 0 ? "Failed to append match string to JSON array."
                                       : "Failed to append match object to matches array.",
                      7);
      return 0;
    }
    ++count;
    ++steps;
    // After an included empty match the search moves one byte on, so the same empty match is not
    // found again.
    p = n > 0 ? m + n : m + 1;
  }
  // Release passes the array handle to the caller instead of leaving it with the local wrapper.
  list = matches.Release();
  return 1;
}

static std::int32_t DT_RS_BuildWrapperResult(std::int32_t list, std::int32_t count, std::int32_t truncated,
                                      std::string_view reason, std::int32_t source_kind,
                                      std::u16string_view source_name, std::string_view pattern,
                                      std::int32_t return_mode) {
  // The matches handle is taken into a JsonDoc on entry, before the handle check.
  JsonDoc matches(list);
  if (list <= 0) {
    W_JSON_SetError("DT_RS_BuildWrapperResult", "Invalid matches document handle.", 1);
    return 0;
  }
  JsonDoc doc(W_JSON_ParseString(u"{}"));
  if (!doc) {
    W_JSON_SetError("DT_RS_BuildWrapperResult", "Failed to create wrapper JSON document.", 7);
    return 0;
  }
  // Any kind value other than the three known ones is reported as "unknown".
  const std::u16string_view kind = source_kind == kIoKindText     ? u"text"
                                   : source_kind == kIoKindMemory ? u"memory"
                                   : source_kind == kIoKindFile   ? u"file"
                                                                  : u"unknown";
  struct Step {
    const char* member;
    bool ok;  // the writers answer 0 on success
  };
  // Every writer runs while the array is being built, before any result is checked; the loop below
  // reports only the first member that failed.
  const Step steps[] = {
      {"matches", W_JSON_SetRawJsonByPath(doc.Get(), u"matches", W_JSON_ToString(matches.Get(), 0, 0)) == 0},
      {"count", W_JSON_ObjectSetNumberByPath(doc.Get(), u"count", count) == 0},
      {"truncated", W_JSON_ObjectSetNumberByPath(doc.Get(), u"truncated", truncated) == 0},
      {"reason", W_JSON_ObjectSetStringByPath(doc.Get(), u"reason", reason.empty() ? u"none" : IO_W(reason)) == 0},
      {"source_kind", W_JSON_ObjectSetStringByPath(doc.Get(), u"source_kind", kind) == 0},
      {"source_name", W_JSON_ObjectSetStringByPath(doc.Get(), u"source_name", source_name) == 0},
      {"pattern", W_JSON_ObjectSetStringByPath(doc.Get(), u"pattern", INT_Utf8ToWstr(pattern)) == 0},
      {"return", W_JSON_ObjectSetStringByPath(doc.Get(), u"return", return_mode ? u"objects" : u"strings") == 0},
  };
  for (const Step& s : steps) {
    if (s.ok) continue;
    W_JSON_SetError("DT_RS_BuildWrapperResult",
                    std::string(s.member) == "matches" ? "Failed to embed matches array into wrapper."
                                                       : "Failed to set '" + std::string(s.member) + "'.",
                    7);
    return 0;
  }
  return doc.Release();
}

std::int32_t DT_RegexSearch(std::int32_t request) {
  auto error = [](std::u16string_view code, std::u16string_view message) {
    return UTL_BuildClientResponse(u"ERROR", SearchErrorPayload(code, message));
  };
  // The message recorded by a helper is used only when an error code is set and the message is not
  // empty; otherwise the given fallback is used.
  auto pending_or = [](std::u16string_view fallback) {
    const u16string pending = W_JSON_GetLastErrorMessage();
    return W_JSON_GetLastError() != 0 && !pending.empty() ? pending : u16string(fallback);
  };
  std::int32_t kind = 0;
  u16string name, direct, text, code, message;
  std::string pack, bytes;
  if (!MCP_IO_SelectSource(request, "text", kind, name, direct, code, message) ||
      !MCP_IO_ReadSourceTextW(kind, name, direct, text, pack, bytes, code, message))
    return error(code.empty() ? u"IO_ERROR" : code,
                 message.empty() ? u"IO failure while selecting/reading source." : message);
  if (text.size() > kMaxSourceUnits)
    return error(u"INPUT_TOO_LARGE", u"Source text too large (>" + IO_W(std::to_string(kMaxSourceUnits)) +
                                         u" characters).");
  u16string pattern_w;
  if (!IO_ArgText(request, "regex_pattern", pattern_w))
    return error(u"MISSING_PARAM", u"Missing required parameter: regex_pattern");
  std::int64_t start = 1, max_matches = 500, max_steps = 20000;
  std::int32_t mode = 0, include_empty = 0;
  DT_RS_ReadOptions(request, start, max_matches, max_steps, mode, include_empty);
  const std::string utf8 = IO_U8(text);
  const std::string pattern = IO_U8(pattern_w);
  // Clears any earlier JSON error, so pending_or reports only failures from this request's
  // helpers.
  W_JSON_SetError("", "", 0);
  PLT_Regex regex;
  if (!DT_RS_ValidatePattern(pattern, regex)) return error(u"INVALID_PATTERN", pending_or(u"Invalid regex_pattern."));
  std::int32_t list = 0, count = 0, truncated = 0;
  std::string reason;
  if (!DT_RS_CollectMatches(utf8, regex, start, max_matches, max_steps, mode, include_empty, list, count, truncated,
                            reason))
    return error(u"RUNTIME_ERROR", pending_or(u"RegexSearch failed during match collection."));
  JsonDoc result(DT_RS_BuildWrapperResult(list, count, truncated, reason, kind, name, pattern, mode));
  if (!result) return error(u"JSON_ERROR", pending_or(u"Failed to build RegexSearch result wrapper."));
  return UTL_BuildClientResponseJson(u"COMPLETED", result.Get());
}

// Returns the number of replacements, or -1 once the output exceeds DT_kMaxResultBytes.
static std::int32_t DT_RegexReplaceAll(std::string_view text, const PLT_Regex& regex, std::string_view replacement,
                                std::string& out) {
  // One pass from left to right: text a replacement puts in is never
  // searched again, so "foo bar" with [a-z]+ -> "x" gives "x x".
  out.clear();
  std::size_t p = 1;
  std::int32_t replaced = 0;
  // The bound of size + 1 lets an empty match at the very end be replaced: "x*" over "ab" with "-"
  // gives "-a-b-".
  while (p <= text.size() + 1 && replaced < kMaxReplacements) {
    std::size_t m = 0, n = 0;
    if (!regex.Search(text, p, m, n)) break;
    // Copies the unmatched bytes between the end of the previous match and the start of this one.
    out.append(text.substr(p - 1, m - p));
    regex.AppendReplacement(replacement, out);
    if (out.size() > DT_kMaxResultBytes) return -1;
    ++replaced;
    if (n > 0) {
      p = m + n;
    } else {
      // An empty match: keep the character after it and look on behind it.
      if (m > text.size()) {
        p = m + 1;
        break;
      }
      // Copies the whole UTF-8 sequence after an empty match so a multi-byte character is not
      // split; the min stops a sequence cut short at the end from reading past the text.
      const std::size_t len = std::min(Utf8SeqLen(static_cast<unsigned char>(text[m - 1])), text.size() - (m - 1));
      out.append(text.substr(m - 1, len));
      p = m + len;
    }
  }
  // Copies the tail left after the last match, whether the loop ended on no match or at the
  // replacement cap.
  if (p <= text.size()) out.append(text.substr(p - 1));
  return out.size() > DT_kMaxResultBytes ? -1 : replaced;
}

std::int32_t DT_RegexReplace(std::int32_t request) {
  u16string content;
  // A non-zero answer is a handle to an error document, whose text is sent back as the error.
  if (const std::int32_t err = INT_GetDataContent_W(request, "text", content)) {
    JsonDoc error_doc(err);
    return UTL_BuildClientResponse(u"ERROR", W_JSON_ToString(err, 0, 0));
  }
  const std::string text = IO_U8(content);
  u16string pattern_w;
  if (!IO_ArgText(request, "regex_pattern", pattern_w))
    return UTL_BuildClientResponse(u"ERROR", u"Error: The required 'regex_pattern' parameter is missing or empty.");
  u16string replacement_w;
  // replace_with is optional: without it, matches are removed. It is unescaped only when not
  // empty.
  IO_ArgText(request, "replace_with", replacement_w);
  if (!replacement_w.empty()) replacement_w = INT_JsonUnescapeW(replacement_w);
  PLT_Regex regex;
  std::string reason;
  // Unlike RegexSearch, the pattern goes to the engine without the length and balance pre-scan.
  if (!regex.Compile(IO_U8(pattern_w), reason)) {
    JsonDoc error_doc(INT_BuildErrorJson(u"INVALID_PATTERN", u"Invalid regex_pattern: " + IO_W(reason)));
    return UTL_BuildClientResponse(u"ERROR", W_JSON_ToString(error_doc.Get(), 0, 0));
  }
  std::string result;
  if (DT_RegexReplaceAll(text, regex, IO_U8(replacement_w), result) < 0) {
    JsonDoc error_doc(INT_BuildErrorJson(
        u"RESULT_TOO_LARGE", u"The replaced text would exceed " + IO_W(std::to_string(DT_kMaxResultBytes)) + u" bytes."));
    return UTL_BuildClientResponse(u"ERROR", W_JSON_ToString(error_doc.Get(), 0, 0));
  }
  u16string delivery;
  std::int32_t doc = 0;
  // The result is delivered under "modified_text"; on success either a document handle is given
  // back through doc or the answer text through delivery.
  if (!INT_SetDataContent_WA(request, INT_Utf8ToWstr(result), "modified_text", delivery, doc))
    return UTL_BuildClientResponse(u"ERROR", delivery);
  if (doc > 0) {
    // The returned document is held in a JsonDoc while the response is built from it.
    JsonDoc owned(doc);
    return UTL_BuildClientResponseJson(u"COMPLETED", doc);
  }
  return UTL_BuildClientResponse(u"COMPLETED", delivery);
}
