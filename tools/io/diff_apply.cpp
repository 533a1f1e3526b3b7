/*
 * Applies unified-diff patches to a text, with one template serving both UTF-8 bytes and UTF-16
 * units. Apply normalizes line ends, refuses texts with too many lines, splits source and patch
 * into lines, and has ParsePatch turn the patch into hunks checked against their header counts.
 * Each hunk is placed at its header's line or, unless strict, at the nearest matching position
 * within a search span. The source lines before that position are copied and the hunk's lines are
 * applied. Hunks are placed in patch order, and none may start before source lines an earlier hunk
 * already consumed. Any failure returns the source unchanged, with a message naming the hunk.
 */
#include "tools/io/diff_apply.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "json/encoding.h"
#include "server/rpc/tool_results.h"

namespace {

// The default search radius around a hunk's anchor, on each side; INT_ApplyUnifiedDiffW always
// uses it.
constexpr std::int32_t kWideSpan = 400;
// The upper bound INT_ApplyUnifiedDiffA puts on a caller's search span.
constexpr std::int32_t kMaxSpan = 200000;

template <class Char>
using Str = std::basic_string<Char>;
template <class Char>
using View = std::basic_string_view<Char>;

template <class Char>
Str<Char> Lit(std::string_view ascii) {
  // Widens byte by byte, so it is only meaningful for ASCII text.
  return Str<Char>(ascii.begin(), ascii.end());
}

// "LF", "CR", anything else (also "AUTO" and empty) CR LF.
template <class Char>
Str<Char> EolText(std::string_view name) {
  // Spaces and tabs are dropped and ASCII letters upper-cased, so " lf" and "Lf" both select LF.
  std::string n;
  for (char c : name)
    if (c != ' ' && c != '\t') n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (n == "LF") return Lit<Char>("\n");
  if (n == "CR") return Lit<Char>("\r");
  return Lit<Char>("\r\n");
}

template <class Char>
void NormalizeEol(Str<Char>& text) {
  // CR LF and a lone CR both become LF; a text with no CR is left as it is without copying.
  if (text.find(Char('\r')) == Str<Char>::npos) return;
  Str<Char> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == Char('\r')) {
      out += Char('\n');
      if (i + 1 < text.size() && text[i + 1] == Char('\n')) ++i;
    } else {
      out += text[i];
    }
  }
  text.swap(out);
}

// The lines SplitAt makes, without making them.
template <class Char>
std::size_t CountAt(View<Char> text, View<Char> sep) {
  // A text with no separator is one line, matching the single element SplitAt returns for it.
  std::size_t n = 1;
  for (std::size_t at = text.find(sep); at != View<Char>::npos; at = text.find(sep, at + sep.size())) ++n;
  return n;
}

template <class Char>
std::vector<Str<Char>> SplitAt(View<Char> text, View<Char> sep) {
  std::vector<Str<Char>> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(sep, from);
    if (at == View<Char>::npos) break;
    lines.emplace_back(text.substr(from, at - from));
    from = at + sep.size();
  }
  // A text ending in the separator yields a final empty element, which Apply reads as "the source
  // ends with a line end": "a\nb\n" becomes ["a","b",""].
  lines.emplace_back(text.substr(from));
  return lines;
}

// Only the first n units are kept; units outside ASCII become '?', so they can never match a key.
std::string Upper(std::u16string_view line, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < line.size() && i < n; ++i) {
    const char16_t c = line[i];
    s += c < 128 ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : '?';
  }
  return s;
}

template <class Char>
bool StartsWith(View<Char> line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (line[i] != Char(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

template <class Char>
bool IsHeader(View<Char> line) {
  // Empty lines and "@@" lines count as headers, which keeps them from starting a bare hunk body.
  if (line.empty() || StartsWith(line, "@@")) return true;
  static constexpr std::string_view kKeys[] = {"DIFF ",         "INDEX ",           "--- ",        "+++ ",
                                               "ONLY IN ",      "NEW FILE MODE",    "DELETED FILE MODE",
                                               "RENAME FROM ", "RENAME TO ",       "SIMILARITY INDEX",
                                               "BINARY FILES"};
  std::u16string wide(line.begin(), line.end());
  // 32 units is enough for the longest key, and upper-casing makes the key match case-insensitive.
  const std::string up = Upper(wide, 32);
  for (std::string_view k : kKeys)
    if (up.compare(0, k.size(), k) == 0) return true;
  return false;
}

// One hunk line: its kind (' ', '-', '+') and its text.
template <class Char>
struct HunkLine {
  char kind;
  Str<Char> text;
};

template <class Char>
struct Hunk {
  std::int64_t old_start = 1, old_count = 0, new_start = 1, new_count = 0;
  bool has_header = false;
  bool old_no_eol = false, new_no_eol = false;
  std::vector<HunkLine<Char>> lines;
};

// Reads "n" or "n,m" at `i`; the count is 1 when it is left out.
template <class Char>
bool ReadRange(View<Char> s, std::size_t& i, std::int64_t& start, std::int64_t& count) {
  auto number = [&](std::int64_t& out) {
    const std::size_t from = i;
    out = 0;
    // At most 10 digits are read per number, so the value stays far inside int64.
    while (i < s.size() && s[i] >= Char('0') && s[i] <= Char('9') && i - from < 10)
      out = out * 10 + static_cast<std::int64_t>(s[i++] - Char('0'));
    return i > from;
  };
  if (!number(start)) return false;
  count = 1;
  if (i < s.size() && s[i] == Char(',')) {
    ++i;
    if (!number(count)) return false;
  }
  return true;
}

// A "\ No newline at end of file" marker speaks of the line before it: the
// old side's, the new side's or (for context) both sides' last line.
template <class Char>
void MarkNoEol(Hunk<Char>& h) {
  // With an empty hunk the marker applies to both sides, as after a context line.
  const char last = h.lines.empty() ? ' ' : h.lines.back().kind;
  if (last != '+') h.old_no_eol = true;
  if (last != '-') h.new_no_eol = true;
}

template <class Char>
bool ParseHunkHeader(View<Char> line, Hunk<Char>& h) {
  // Index 2 skips the opening "@@"; any text after the closing "@@" is ignored.
  std::size_t i = 2;
  auto skip_blanks = [&] {
    while (i < line.size() && line[i] == Char(' ')) ++i;
  };
  skip_blanks();
  if (i >= line.size() || line[i] != Char('-')) return false;
  ++i;
  if (!ReadRange(line, i, h.old_start, h.old_count)) return false;
  skip_blanks();
  if (i >= line.size() || line[i] != Char('+')) return false;
  ++i;
  if (!ReadRange(line, i, h.new_start, h.new_count)) return false;
  skip_blanks();
  if (!StartsWith(line.substr(i), "@@")) return false;
  h.has_header = true;
  return true;
}

std::string Num(std::int64_t n) { return std::to_string(n); }

template <class Char>
std::string HunkName(std::size_t index, const Hunk<Char>& h) {
  // Hunks are numbered from 1, and the header ranges are added only when the hunk had a header.
  std::string name = "Hunk " + Num(static_cast<std::int64_t>(index + 1));
  if (h.has_header)
    name += " (@@ -" + Num(h.old_start) + "," + Num(h.old_count) + " +" + Num(h.new_start) + "," + Num(h.new_count) +
            " @@)";
  return name;
}

// Splits the patch into hunks, checking each body against its header's
// counts. An empty optional with `error` set when the patch is malformed.
template <class Char>
std::optional<std::vector<Hunk<Char>>> ParsePatch(const std::vector<Str<Char>>& lines, std::string& error) {
  std::vector<Hunk<Char>> hunks;
  std::size_t i = 0;
  auto body_line = [](View<Char> l) {
    return !l.empty() && (l[0] == Char(' ') || l[0] == Char('-') || l[0] == Char('+'));
  };
  while (i < lines.size()) {
    const View<Char> line = lines[i];
    if (StartsWith(line, "@@")) {
      Hunk<Char> h;
      if (!ParseHunkHeader(line, h)) {
        error = "Malformed hunk header at patch line " + Num(static_cast<std::int64_t>(i + 1)) + ".";
        return std::nullopt;
      }
      ++i;
      std::int64_t old_left = h.old_count, new_left = h.new_count;
      // The body ends once both counts are used up, so anything after it is treated as file
      // headers or the next hunk.
      while (i < lines.size() && (old_left > 0 || new_left > 0)) {
        View<Char> l = lines[i];
        // An empty line inside a hunk is a context line whose blank was lost.
        const char kind = l.empty() ? ' ' : static_cast<char>(l[0]);
        if (kind == '\\') {
          MarkNoEol(h);
          ++i;
          continue;
        }
        if (kind != ' ' && kind != '-' && kind != '+') break;
        // A line that would overdraw a side already at zero ends the body instead; the count check
        // below then reports the mismatch.
        if ((kind != '+' && old_left == 0) || (kind != '-' && new_left == 0)) break;
        if (kind != '+') --old_left;
        if (kind != '-') --new_left;
        // The kind character is dropped; an empty line stays empty and counts on both sides.
        h.lines.push_back({kind, Str<Char>(l.empty() ? l : l.substr(1))});
        ++i;
      }
      if (old_left != 0 || new_left != 0) {
        error = HunkName(hunks.size(), h) + ": the hunk's lines do not match its header (" + Num(old_left) +
                " old and " + Num(new_left) + " new lines missing).";
        return std::nullopt;
      }
      // A no-newline marker right after the body belongs to its last line.
      while (i < lines.size() && !lines[i].empty() && lines[i][0] == Char('\\')) {
        MarkNoEol(h);
        ++i;
      }
      hunks.push_back(std::move(h));
      continue;
    }
    // Only before any headed hunk, and only for a body line not caught by IsHeader ("--- a" and
    // "+++ b" are headers), does the patch count as headerless.
    if (hunks.empty() && body_line(line) && !IsHeader(line)) {
      // A bare body without any hunk header: one hunk from line 1.
      Hunk<Char> h;
      for (; i < lines.size(); ++i) {
        View<Char> l = lines[i];
        if (l.empty() || StartsWith(l, "@@")) break;
        if (l[0] == Char('\\')) {
          MarkNoEol(h);
          continue;
        }
        if (!body_line(l)) break;
        h.lines.push_back({static_cast<char>(l[0]), Str<Char>(l.substr(1))});
        if (l[0] != Char('+')) ++h.old_count;
        if (l[0] != Char('-')) ++h.new_count;
      }
      hunks.push_back(std::move(h));
      continue;
    }
    // Lines between hunks are skipped without being checked.
    ++i;  // file headers and anything between hunks
  }
  return hunks;
}

template <class Char>
Str<Char> Apply(View<Char> source_in, View<Char> patch_in, std::string_view line_ending, bool strict,
                std::int32_t span, std::string& error) {
  error.clear();
  const Str<Char> original(source_in);
  if (patch_in.empty()) return original;
  Str<Char> patch(patch_in), source(source_in);
  NormalizeEol(patch);
  Str<Char> eol = EolText<Char>(line_ending);
  // With the CR LF default, a source holding any LF is normalized and rebuilt with LF, so
  // UTL_ApplyDiffA's "CRLF" yields LF output for such a source.
  if (eol == Lit<Char>("\r\n") && source.find(Char('\n')) != Str<Char>::npos) {
    NormalizeEol(source);
    eol = Lit<Char>("\n");
  }
  // Each line is a piece of its own: a text of millions of short lines is
  // refused before it is cut.
  const Str<Char> lf = Lit<Char>("\n");
  // Each text is counted before SplitAt copies it, so an oversized text is refused without
  // building the line vector.
  for (const auto& [text, sep, what] : {std::tuple{View<Char>(source), View<Char>(eol), u"source"},
                                        std::tuple{View<Char>(patch), View<Char>(lf), u"patch"}}) {
    if (const std::size_t n = CountAt<Char>(text, sep); n > MCP_kMaxResultItems) {
      error = INT_WstrToUtf8(MCP_TooManyItemsText(what, n, u"lines", u"patched"));
      return original;
    }
  }
  const std::vector<Str<Char>> src = SplitAt<Char>(source, eol);
  const std::vector<Str<Char>> plines = SplitAt<Char>(patch, lf);
  auto hunks = ParsePatch<Char>(plines, error);
  if (!hunks) return original;

  const auto n = static_cast<std::int64_t>(src.size());
  std::vector<Str<Char>> out;
  // The patch line count bounds the insertions, so this reserve covers the output.
  out.reserve(src.size() + plines.size());
  std::int64_t h = 1;  // next source line, 1-based
  for (std::size_t hi = 0; hi < hunks->size(); ++hi) {
    const Hunk<Char>& hunk = (*hunks)[hi];
    std::vector<const Str<Char>*> expected;
    for (const auto& l : hunk.lines)
      if (l.kind != '+') expected.push_back(&l.text);
    const auto len = static_cast<std::int64_t>(expected.size());
    const std::int64_t anchor = hunk.old_count == 0 && hunk.has_header ? hunk.old_start + 1 : hunk.old_start;
    // The first line of the hunk that differs when placed at p, or -1.
    auto mismatch_at = [&](std::int64_t p) -> std::int64_t {
      // A position past the end counts as a mismatch at that hunk line, so a hunk that would run
      // off the source is never placed there.
      for (std::int64_t k = 0; k < len; ++k)
        if (p + k > n || src[static_cast<std::size_t>(p + k - 1)] != *expected[static_cast<std::size_t>(k)])
          return k;
      return -1;
    };
    std::int64_t place = 0;
    // The anchor is accepted only if it does not reach back before h, the lines earlier hunks
    // consumed.
    if (anchor >= h && anchor <= n + 1 && mismatch_at(anchor) < 0) place = anchor;
    if (!place && !strict) {
      // Offsets are tried nearest first, the earlier position before the later at equal distance:
      // with anchor 10, positions 9, 11, 8, 12 and so on.
      for (std::int64_t d = 1; d <= span && !place; ++d)
        for (std::int64_t p : {anchor - d, anchor + d})
          if (p >= h && p <= n + 1 && mismatch_at(p) < 0) {
            place = p;
            break;
          }
    }
    if (!place) {
      const std::string name = HunkName(hi, hunk);
      // Reports against the anchor, or against h if that lies later; past the end, k is 0, so the
      // first expected line is named.
      std::int64_t at = std::max(anchor, h);
      const std::int64_t k = at <= n + 1 ? mismatch_at(at) : 0;
      // Name the hunk line that fails and the source line it was held against.
      std::int64_t seen = 0;
      std::size_t hunk_line = 0;
      char kind = ' ';
      for (std::size_t j = 0; j < hunk.lines.size(); ++j) {
        if (hunk.lines[j].kind == '+') continue;
        // Finds the k-th non-added line and turns it into a 1-based hunk line number for the
        // message.
        if (seen++ == std::max<std::int64_t>(k, 0)) {
          hunk_line = j + 1;
          kind = hunk.lines[j].kind;
          break;
        }
      }
      const std::int64_t src_line = at + std::max<std::int64_t>(k, 0);
      const std::string what = kind == '-' ? "Deletion" : "Context";
      if (src_line > n)
        error = name + ": " + what + " overrun at hunk line " + Num(static_cast<std::int64_t>(hunk_line)) + ".";
      else
        error = name + ": " + what + " mismatch at line " + Num(src_line) + " (hunk line " +
                Num(static_cast<std::int64_t>(hunk_line)) + ")" +
                (strict ? "." : "; not found within " + Num(span) + " lines.");
      return original;
    }
    // Source lines between the previous hunk and this placement are copied unchanged.
    for (; h < place; ++h) out.push_back(src[static_cast<std::size_t>(h - 1)]);
    for (const auto& l : hunk.lines) {
      if (l.kind == '+') {
        out.push_back(l.text);
      } else {
        // Context copies the source's own line, which equals the hunk text since the placement
        // matched; removed lines are only skipped.
        if (l.kind == ' ') out.push_back(src[static_cast<std::size_t>(h - 1)]);
        ++h;
      }
    }
    // End-of-file line ends: the source's empty last line stands for a final
    // line end, so dropping or adding one follows the no-newline markers.
    if (hunk.new_no_eol && !hunk.old_no_eol && h == n && src.back().empty()) ++h;
    if (hunk.old_no_eol && !hunk.new_no_eol && h == n + 1) out.emplace_back();
  }
  // Whatever follows the last hunk is copied as is.
  for (; h <= n; ++h) out.push_back(src[static_cast<std::size_t>(h - 1)]);
  Str<Char> result;
  // Lines are rejoined with the chosen line end; an empty output yields an empty text.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result += eol;
    result += out[i];
  }
  return result;
}

}  // namespace

bool INT_Diff_IsHeaderLine(std::u16string_view line) { return IsHeader<char16_t>(line); }

std::u16string INT_ApplyUnifiedDiffW(std::u16string_view source, std::u16string_view patch,
                                     std::string_view line_ending, std::int32_t strict, std::u16string& error) {
  std::string err;
  std::u16string result = Apply<char16_t>(source, patch, line_ending, strict != 0, kWideSpan, err);
  // Each byte of the message is widened to one unit.
  error.assign(err.begin(), err.end());
  return result;
}

std::string INT_ApplyUnifiedDiffA(std::string_view source, std::string_view patch, std::string_view line_ending,
                                  std::int32_t strict, std::string& error, std::int32_t search_span) {
  // A span below 1 selects the default of 400; larger spans are capped at 200000.
  const std::int32_t span = search_span < 1 ? kWideSpan : std::min(search_span, kMaxSpan);
  error.clear();
  if (patch.empty()) return std::string(source);
  std::string_view body = source;
  // A UTF-8 byte order mark is set aside before applying, so the patched result carries none.
  if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  std::string result = Apply<char>(body, patch, line_ending, strict != 0, span, error);
  // On any error the untouched source, mark included, is returned.
  return error.empty() ? result : std::string(source);
}

std::string UTL_ApplyDiffA(std::string_view source, std::string_view patch) {
  return UTL_ApplyDiffExA(source, patch, "CRLF");
}

std::string UTL_ApplyDiffExA(std::string_view source, std::string_view patch, std::string_view line_ending) {
  std::string error;
  // Not strict, with the default span; the error message is discarded.
  return INT_ApplyUnifiedDiffA(source, patch, line_ending, 0, error, 0);
}

std::u16string UTL_ApplyDiffW(std::u16string_view source, std::u16string_view patch, std::string_view line_ending) {
  std::u16string error;
  // Not strict, with the default span of 400.
  return INT_ApplyUnifiedDiffW(source, patch, line_ending, 0, error);
}
