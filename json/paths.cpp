// JSON paths: the dotted form with [index] groups, JSON Pointers and the root
// forms; parsing a path into segments and each thread's one-entry cache of the
// last path it parsed.
#include "json/paths_internal.h"

#include <cmath>
#include <string>

#include "json/blanks_internal.h"
#include "json/errors_internal.h"
#include "json/json.h"
#include "json/json_internal.h"
#include "json/numbers.h"

namespace {

// One cache slot per thread: has is set only after a parse succeeds, and path is then the text
// that produced segments.
struct PathCache {
  bool has = false;
  std::u16string path;
  JsonPathSegments segments;
};

// thread_local gives each thread its own slot, so the pointer from JsonCachedSegments points into
// the calling thread's slot and stays valid only until that thread parses another path or resets.
thread_local PathCache t_cache;

// Keeps the three parallel vectors and count in step: a key segment passes index -1, and an index
// segment passes an empty key.
void Store(JsonPathSegments& s, std::int32_t kind, std::u16string_view key, std::int32_t index) {
  s.kinds.push_back(kind);
  s.keys.emplace_back(key);
  s.indices.push_back(index);
  ++s.count;
}

void Empty(JsonPathSegments& s) {
  s.kinds.clear();
  s.keys.clear();
  s.indices.clear();
  s.count = 0;
}

void ReplaceAll(std::u16string& s, std::u16string_view from, std::u16string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::u16string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

// One token of a JSON Pointer.
void ProcessPointerToken(std::u16string_view raw, JsonPathSegments& out) {
  std::u16string token(raw);
  // ~1 is decoded before ~0 so that "~01" becomes "~1" and not "/": the first pass finds no "~1",
  // and the second turns "~0" into "~".
  if (token.find(u'~') != std::u16string::npos) {
    ReplaceAll(token, u"~1", u"/");
    ReplaceAll(token, u"~0", u"~");
  }
  // A token counts as an index only when it is all digits with no leading zero: "0" and "12" are
  // indices, while "01", "-1" and the empty token stay keys.
  bool digits = !token.empty() && (token.size() == 1 || token[0] != u'0');
  for (char16_t c : token)
    if (c < u'0' || c > u'9') digits = false;
  if (!digits) {
    Store(out, 0, token, -1);
    return;
  }
  double v = 0;
  for (char16_t c : token) v = v * 10 + (c - u'0');
  Store(out, 1, u"", JsonRoundToInt32(v));
}

// One part of a dotted path: key text and [index] groups.
bool ProcessDotBracketSegment(std::u16string_view part, JsonPathSegments& out) {
  static constexpr std::string_view kR = "INT_ProcessDotBracketSegment";
  std::u16string_view rest = part;
  while (!rest.empty()) {
    std::size_t open = rest.find(u'[');
    if (open == std::u16string_view::npos) {
      Store(out, 0, rest, -1);
      return true;
    }
    // Text before a bracket is a key, so "a[1][2]" gives key a, index 1 and index 2; text after a
    // closing bracket with no later bracket is also a key, as in "a[1]b".
    if (open > 0) Store(out, 0, rest.substr(0, open), -1);
    rest = rest.substr(open);
    std::size_t close = rest.find(u']');
    if (close == std::u16string_view::npos) {
      JsonFail(kR, JsonMsg() << "Malformed bracket structure in segment: '" << part << "'", kJsonErrSyntax);
      return false;
    }
    std::u16string_view inner = rest.substr(1, close - 1);
    if (inner.empty()) {
      JsonFail(kR, JsonMsg() << "Empty array index '[]' encountered in segment: '" << part << "'",
               kJsonErrSyntax);
      return false;
    }
    // Any JSON number passes and is rounded by JsonRoundToInt32, so "[1.5]" yields an index; a
    // negative number passes here and fails below with an index error, not a syntax error.
    if (!INT_IsValidJsonNumber(inner)) {
      JsonFail(kR,
               JsonMsg() << "Non-numeric array index found: '[" << inner << "]' in segment: '" << part << "'",
               kJsonErrSyntax);
      return false;
    }
    std::int32_t index = JsonRoundToInt32(JsonNumberValue(inner));
    if (index < 0) {
      JsonFail(kR,
               JsonMsg() << "Negative array index found: '[" << Sp(index) << "]' in segment: '" << part << "'",
               kJsonErrIndex);
      return false;
    }
    Store(out, 1, u"", index);
    rest = rest.substr(close + 1);
  }
  return true;
}

// Calls fn for every piece, empty ones included: "a//b" gives a, an empty piece, then b, and a
// trailing separator gives a final empty piece.
template <class Fn>
void SplitEach(std::u16string_view text, char16_t sep, Fn&& fn) {
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    if (at == std::u16string_view::npos) {
      fn(text.substr(start));
      return;
    }
    fn(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

bool JsonIsRootPath(std::u16string_view path) { return path == u"/" || JsonIsBlank(path); }

// Returns 1 with out holding the segments, or raises the error and returns 0 with out emptied.
std::int32_t INT_ParseUniversalPath_Parallel(std::u16string_view path, JsonPathSegments& out) {
  Empty(out);
  out.kinds.reserve(10);
  out.keys.reserve(10);
  out.indices.reserve(10);
  if (JsonIsBlank(path)) {
    JsonFail("INT_ValidatePathInput", "JSON path input cannot be empty or whitespace.", kJsonErrPath);
    return 0;
  }
  bool ok = true;
  // Pointer form: "/a/0" gives key a and index 0, while "/" alone gives no segments and is let
  // through by the check below.
  if (path[0] == u'/') {
    if (path.size() > 1) {
      SplitEach(path.substr(1), u'/', [&](std::u16string_view token) { ProcessPointerToken(token, out); });
    }
  } else {
    // A point inside brackets belongs to the index ("a[1.5]").
    std::size_t start = 0;
    bool in_brackets = false;
    // The loop runs one step past the end with a pretend '.' that always closes the last part;
    // empty parts from leading, trailing or doubled dots are skipped, so "a..b[1.5].c" gives a,
    // b[1.5] and c.
    for (std::size_t i = 0; i <= path.size() && ok; ++i) {
      char16_t c = i < path.size() ? path[i] : u'.';
      if (c == u'[') in_brackets = true;
      if (c == u']') in_brackets = false;
      if (c != u'.' || (in_brackets && i < path.size())) continue;
      std::u16string_view part = path.substr(start, i - start);
      if (!part.empty()) ok = ProcessDotBracketSegment(part, out);
      start = i + 1;
    }
  }
  // A dotted path made only of dots, such as "..", yields no segments and fails here.
  if (ok && out.count == 0 && path != u"/") {
    JsonFail("INT_FinalizeArrays",
             JsonMsg() << "Internal Error: Zero path segments were generated for a non-root path: '" << path
                       << "'.",
             kJsonErrSyntax);
    ok = false;
  }
  if (!ok) {
    Empty(out);
    return 0;
  }
  return 1;
}

void INT_UpdatePathCache(std::u16string_view path) {
  PathCache& c = t_cache;
  // A hit needs an earlier successful parse of the same text; has is cleared before reparsing so a
  // failure leaves no stale entry, and a failing path is reparsed and its error raised on every
  // call.
  if (c.has && c.path == path) return;
  c.has = false;
  if (INT_ParseUniversalPath_Parallel(path, c.segments)) {
    c.path.assign(path);
    c.has = true;
  }
}

const JsonPathSegments* JsonCachedSegments() {
  const PathCache& c = t_cache;
  if (!c.has) return nullptr;
  if (c.segments.count == 0 && c.path != u"/") return nullptr;
  return &c.segments;
}

// Copies the cached segments out; with nothing cached, out is emptied and 0 is returned.
std::int32_t W_JSON_GetCachedSegments(JsonPathSegments& out) {
  const JsonPathSegments* s = JsonCachedSegments();
  if (!s) {
    Empty(out);
    return 0;
  }
  out = *s;
  return 1;
}

const JsonPathSegments* JsonParsePathCached(std::u16string_view path) {
  INT_UpdatePathCache(path);
  return JsonCachedSegments();
}

void JsonResetPathCache() {
  PathCache& c = t_cache;
  c.has = false;
  c.path.clear();
  Empty(c.segments);
}
