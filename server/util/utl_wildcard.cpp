// Wildcard matching, splitting into text arrays, line search and joining.
#include "server/util/utl_wildcard.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "platform/codepage.h"
#include "platform/textcase.h"
#include "platform/wildcard.h"
#include "server/util/text_util.h"
#include "server/util/utl_internal.h"
#include "server/util/utl_text_view.h"
#include "server/util/wildcard_stream_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool has_wildcard(std::string_view s) { return s.find_first_of("*?#") != s.npos; }

}  // namespace

std::int32_t UTL_WildcardMatch(std::u16string_view pat, std::u16string_view text) {
  if (pat.empty() || text.empty()) return 0;
  // A backslash takes the unit after it literally ("\?" and "\#" keep
  // their meaning); one at the very end stands for itself.
  const bool match = PLT_WildcardWalk(
      pat.size(), text.size(), [&](std::size_t p) { return pat[p] == u'*'; },
      [&](std::size_t p, std::size_t t) -> std::size_t {
        const bool escaped = pat[p] == u'\\' && p + 1 < pat.size();
        const char16_t c = escaped ? pat[p + 1] : pat[p];
        const bool ok = c == u'?' || (c == u'#' ? is_digit(text[t]) : c == text[t]);
        return ok ? (escaped ? 2 : 1) : 0;
      });
  return match ? 1 : 0;
}

std::int32_t UTL_WildcardMatchNoCase(std::u16string_view pattern, std::u16string_view text) {
  if (pattern.empty() || text.empty()) return 0;
  return UTL_WildcardMatch(PLT_UpperCaseW(pattern), PLT_UpperCaseW(text));
}

std::int32_t UTL_WildcardMatchA(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty() ? 1 : 0;
  return UTL_WildcardMatchNoCase(INT_AnsiToWstr(pattern), INT_AnsiToWstr(text));
}

std::int32_t UTL_SplitString(std::string_view text, std::string_view delimiter, UTL_TextArray& fields) {
  fields.lower = 1;
  fields.items.clear();
  if (text.empty()) return 0;
  if (delimiter.empty()) delimiter = ",";
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(delimiter, pos)) != text.npos; pos = hit + delimiter.size())
    fields.items.emplace_back(text.substr(pos, hit - pos));
  fields.items.emplace_back(text.substr(pos));
  for (std::size_t i = fields.items.size(); i > 0; --i)
    if (fields.items[i - 1].find_first_not_of(' ') != std::string::npos) return static_cast<std::int32_t>(i);
  return static_cast<std::int32_t>(fields.items.size());
}

std::int32_t UTL_SplitLines(std::string_view text, UTL_TextArray& lines) {
  lines.lower = 0;
  lines.items.clear();
  if (text.empty()) return 0;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.items.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  lines.items.push_back(std::move(cur));
  return static_cast<std::int32_t>(lines.items.size());
}

namespace {

constexpr std::u16string_view kEol = u"\r\n";

std::u16string OutOfBounds(std::int64_t start, std::int64_t upper) {
  return u"Error: Start line " + INT_PlainNumberW(start) + u" is out of bounds (0 or > " + INT_PlainNumberW(upper) +
         u"). Cannot perform search." + std::u16string(kEol);
}

// The report of a line search, built as the matching lines come in rising
// order. Listing every occurrence builds nothing past `max_listed` matches:
// the report is then empty and `matches` holds how many lines match.
class Report {
 public:
  Report(std::int32_t occurrence, std::size_t max_listed) : occurrence_(occurrence), max_listed_(max_listed) {}

  // Line `i` matches; false once the search is done.
  bool OnLine(std::int64_t i, std::string_view line) { return Add(i, line, nullptr); }
  // The same for a line whose text the search did not keep: its place in
  // the report is left empty, to be filled (Holes) once it is read again.
  bool OnUnkeptLine(std::int64_t i, const UTL_LineSpan& span) { return Add(i, {}, &span); }

  struct Hole {
    std::size_t at;  // where the line's text goes in the report
    UTL_LineSpan span;
  };
  const std::vector<Hole>& Holes() const { return holes_; }

  std::u16string Finish(std::int64_t& matches) {
    matches = count_;
    if (!found_.empty()) return std::move(found_);
    if (occurrence_ > 0)
      return u"Search completed. Could not find occurrence " + INT_PlainNumberW(occurrence_) +
             u" of the specified text." + std::u16string(kEol);
    if (count_ == 0) return u"Search completed. No occurrences found." + std::u16string(kEol);
    if (static_cast<std::uint64_t>(count_) > max_listed_) return {};
    report_ += kEol;
    report_ += u"Search completed. Total occurrences found: " + INT_PlainNumberW(count_) + std::u16string(kEol);
    return std::move(report_);
  }

 private:
  bool Add(std::int64_t i, std::string_view line, const UTL_LineSpan* unkept) {
    ++count_;
    if (occurrence_ > 0) {
      if (count_ != occurrence_) return true;
      found_ = u"Found occurrence " + INT_PlainNumberW(occurrence_) + u" on Line " + INT_PlainNumberW(i) + u":" +
               std::u16string(kEol);
      Quote(found_, line, unkept);
      found_ += kEol;
      return false;
    }
    if (static_cast<std::uint64_t>(count_) > max_listed_) {
      std::u16string().swap(report_);
      std::vector<Hole>().swap(holes_);
    } else {
      report_ += u"Occurrence " + INT_PlainNumberW(count_) + u" - Line " + INT_PlainNumberW(i) + u": ";
      Quote(report_, line, unkept);
      report_ += kEol;
    }
    return true;
  }

  void Quote(std::u16string& into, std::string_view line, const UTL_LineSpan* unkept) {
    if (unkept)
      holes_.push_back({into.size(), *unkept});
    else
      into += INT_Utf8ToWstr(line);
  }

  std::int32_t occurrence_;
  std::size_t max_listed_;
  std::int64_t count_ = 0;
  std::u16string report_, found_;
  std::vector<Hole> holes_;
};

// Whether a line holds the search text: wildcard and case-blind matching work
// on its characters, so "?" takes one character, not one byte, and letters
// beyond ASCII match their other case.
class LineMatcher {
 public:
  LineMatcher(std::string_view text, std::int32_t case_sensitive)
      : text_(text),
        case_sensitive_(case_sensitive != 0),
        wildcard_(has_wildcard(text)),
        // Upper-cased once here, not again for every line.
        wide_upper_(PLT_UpperCaseW(INT_Utf8ToWstr(text))),
        ascii_(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })),
        ascii_upper_(ascii_ ? PLT_UpperCaseUtf8(text) : std::string()) {}

  bool operator()(std::string_view line) {
    if (!wildcard_ && case_sensitive_) return line.find(text_) != std::string_view::npos;
    // ASCII search text, the common case: the line is folded into one reused
    // buffer and stays UTF-8, instead of a UTF-16 copy of it.
    if (!wildcard_ && ascii_ && PLT_UpperCaseForAsciiSearch(line, folded_))
      return std::string_view(folded_).find(ascii_upper_) != std::string_view::npos;
    const std::u16string line_upper = PLT_UpperCaseW(INT_Utf8ToWstr(line));
    if (wildcard_) return UTL_WildcardMatch(wide_upper_, line_upper) == 1;
    return line_upper.find(wide_upper_) != std::u16string::npos;
  }

  bool Wildcard() const { return wildcard_; }
  // The search text upper-cased in UTF-16: a case-blind match spans this
  // many units of a line.
  const std::u16string& WideUpper() const { return wide_upper_; }

  // A literal search text that a search over the whole text finds where a
  // line by line search would: no wildcard, no line end, and ASCII unless
  // case counts.
  bool WholeTextSearch() const {
    return !wildcard_ && !text_.empty() && text_.find('\n') == text_.npos && (case_sensitive_ || ascii_);
  }

 private:
  std::string_view text_;
  bool case_sensitive_, wildcard_;
  std::u16string wide_upper_;
  bool ascii_;
  std::string ascii_upper_, folded_;
};

// The line search over lines first..upper, which `line_at` gives in rising
// order.
template <class LineAt>
std::u16string SearchLines(std::int32_t first, std::int32_t upper, LineAt line_at, std::string_view text,
                           std::int32_t occurrence, std::int32_t start, std::int32_t case_sensitive,
                           std::size_t max_listed, std::int64_t& matches) {
  matches = 0;
  if (start < 1) start = 1;
  if (upper > 0 && start > upper) return OutOfBounds(start, upper);
  LineMatcher matching(text, case_sensitive);
  Report report(occurrence, max_listed);
  for (std::int32_t i = std::max(start, first); i <= upper; ++i)
    if (const std::string_view line = line_at(i); matching(line) && !report.OnLine(i, line)) break;
  return report.Finish(matches);
}

std::size_t CountLf(const char* b, const char* e) {
  return UTL_CountLineFeeds(std::string_view(b, static_cast<std::size_t>(e - b)));
}

// Where `lower` (ASCII, its letters in lower case, not empty) first stands
// in `hay` from `from` on, the ASCII letters of `hay` matched in either case
// (every other byte as it is); npos when nowhere. Sixteen places a step: a
// place is looked at only when its first and its last byte both match.
std::size_t FindAsciiCaseBlind(std::string_view hay, std::string_view lower, std::size_t from) {
  const std::size_t m = lower.size();
  if (hay.size() < m || from > hay.size() - m) return std::string_view::npos;
  const std::size_t last = hay.size() - m;  // the last place the text fits
  auto matches_at = [&](std::size_t p) { return TextEqualsNoCaseAscii(hay.substr(p, m), lower); };
  std::size_t p = from;
#if defined(__SSE2__)
  // A byte or'ed with 0x20 equals a lower-case letter only where it is that
  // letter in either case; other bytes are compared as they are.
  auto letter_bit = [](char c) { return _mm_set1_epi8(c >= 'a' && c <= 'z' ? 0x20 : 0); };
  const __m128i first = _mm_set1_epi8(lower[0]), first_bit = letter_bit(lower[0]);
  const __m128i end = _mm_set1_epi8(lower[m - 1]), end_bit = letter_bit(lower[m - 1]);
  const char* h = hay.data();
  for (; p + 15 <= last; p += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + p)), first_bit);
    const __m128i z = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + p + m - 1)), end_bit);
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first),
                                                                             _mm_cmpeq_epi8(z, end))));
         bits != 0; bits &= bits - 1) {
      const std::size_t at = p + static_cast<std::size_t>(std::countr_zero(bits));
      if (matches_at(at)) return at;
    }
  }
#endif
  for (; p <= last; ++p)
    if (matches_at(p)) return p;
  return std::string_view::npos;
}

// Case-blind searches go through the source this many bytes at a time (or
// one line when it is longer): a block holding a character that folds to
// an ASCII letter is searched line by line.
constexpr std::size_t kCaseBlindBlock = 64 * 1024;

}  // namespace

struct UTL_TextSearch::State {
  State(std::string_view find, std::int32_t occurrence, std::int32_t from_line, std::int32_t sensitive,
        std::size_t max_listed, std::size_t held_bytes)
      : text(find),
        case_sensitive(sensitive),
        start(from_line < 1 ? 1 : from_line),
        matching(text, case_sensitive),
        whole(matching.WholeTextSearch()),
        lower(whole && !case_sensitive ? TextLowerAscii(text) : std::string()),
        report(occurrence, max_listed),
        held_max(held_bytes),
        overlap(case_sensitive ? std::max<std::size_t>(text.size(), 1) - 1
                               : 4 * (std::max<std::size_t>(matching.WideUpper().size(), 1) - 1)),
        pattern(matching.Wildcard() ? matching.WideUpper() : std::u16string()) {}

  std::string text;  // the matcher views it
  std::int32_t case_sensitive;
  std::int64_t start;
  LineMatcher matching;
  bool whole;          // the text is looked for over the source's bytes (LineMatcher::WholeTextSearch)
  std::string lower;   // case-blind: the text with its ASCII letters in lower case
  Report report;
  std::int64_t line = 1;  // the number of the next line to come
  bool done = false;      // the report takes no more lines

  // The line that the pieces so far have begun but not ended.
  enum class Open { kNone, kSkipped, kHeld, kStreamed };
  std::size_t held_max;
  std::uint64_t fed = 0;  // the bytes fed so far
  Open open = Open::kNone;
  std::uint64_t open_at = 0;  // where it begins in the bytes fed
  std::string held;           // kHeld: its bytes
  // kStreamed, a line longer than held_max, searched as its bytes come:
  bool streamed_hit = false;
  // A literal text: the line's last bytes that a match may still begin in
  // (`overlap` of them, from a character's start when case is ignored:
  // the text's UTF-16 units less one, at most 4 bytes each).
  std::string tail;
  std::size_t overlap;
  // A wildcard pattern: the line's units upper-cased go to `pattern`, but
  // for the bytes of a character that a piece's end cut.
  UTL_WildcardStream pattern;
  std::string cut_char;
  std::u16string units;
  // Its fingerprint, taken as its bytes come, for the report's span.
  std::unique_ptr<PLT_FingerprintStream> print;
};

namespace {

// Line numbers are 32-bit: lines past the last one they can name are not
// searched (no source the tools read comes near).
constexpr std::int64_t kLastLine = INT32_MAX;

// The search of a literal text over `piece` (whole lines, or at the end the
// last line without its LF), from line `start` on: the text is looked for
// in the piece's bytes (case-blind: in blocks of whole lines, ASCII letters
// matched in either case), and line numbers come from counting the LF
// between one hit and the next. A block holding a character beyond ASCII
// that folds to an ASCII letter is searched line by line by the matcher.
void SearchWholeText(UTL_TextSearch::State& s, std::string_view piece) {
  const char* const base = piece.data();
  const char* const end = base + piece.size();
  const char* at = base;  // the start of line `line`
  std::int64_t& line = s.line;
  if (line < s.start) {
    const std::size_t ends = CountLf(base, end);
    if (line + static_cast<std::int64_t>(ends) < s.start) {
      line += static_cast<std::int64_t>(ends);
      return;
    }
    for (; line < s.start; ++line) at = static_cast<const char*>(std::memchr(at, '\n', end - at)) + 1;
  }
  auto line_end = [&](const char* p) {
    const void* lf = std::memchr(p, '\n', end - p);
    return lf ? static_cast<const char*>(lf) : end;
  };
  // Moves to the line holding `p` and reports it; false to stop (the report
  // is done, or this was the piece's last line).
  auto hit = [&](const char* p, const char*& next) {
    line += static_cast<std::int64_t>(CountLf(at, p));
    if (line > kLastLine) return !(s.done = true);
    const char* b = p;
    while (b > at && b[-1] != '\n') --b;
    const char* e = line_end(p);
    if (!s.report.OnLine(line, std::string_view(b, static_cast<std::size_t>(e - b)))) return !(s.done = true);
    if (e == end) {
      next = at = end;
      return false;
    }
    next = at = e + 1;
    ++line;
    return true;
  };
  auto search = [&] {
    if (s.case_sensitive) {
      for (std::size_t pos = static_cast<std::size_t>(at - base);;) {
        const std::size_t f = piece.find(s.text, pos);
        const char* next = nullptr;
        if (f == piece.npos || !hit(base + f, next)) return;
        pos = static_cast<std::size_t>(next - base);
      }
    }
    for (const char* b = at; b < end;) {
      // A block of whole lines: up to the last LF within kCaseBlindBlock
      // bytes, or the end of the one line that is longer.
      const char* e = end;
      if (static_cast<std::size_t>(end - b) > kCaseBlindBlock) {
        const std::size_t lf = std::string_view(b, kCaseBlindBlock).rfind('\n');
        e = lf != std::string_view::npos ? b + lf + 1 : line_end(b + kCaseBlindBlock);
        if (lf == std::string_view::npos && e != end) ++e;
      }
      const std::string_view block(b, static_cast<std::size_t>(e - b));
      if (!PLT_HoldsCharFoldingToAscii(block)) {
        for (std::size_t pos = 0;;) {
          const std::size_t h = FindAsciiCaseBlind(block, s.lower, pos);
          const char* next = nullptr;
          if (h == std::string_view::npos) break;
          if (!hit(b + h, next)) return;
          pos = static_cast<std::size_t>(next - b);
        }
      } else {
        for (const char* l = at; l < e;) {
          const char* le = line_end(l);
          if (s.matching(std::string_view(l, static_cast<std::size_t>(le - l)))) {
            const char* next = nullptr;
            if (!hit(l, next)) return;
          }
          if (le == end) return;
          l = le + 1;
        }
      }
      line += static_cast<std::int64_t>(CountLf(at, e));
      at = b = e;
    }
  };
  search();
  if (!s.done) line += static_cast<std::int64_t>(CountLf(at, end));
}

// The line by line search of `piece` (whole lines, or at the end the last
// line without its LF) by the matcher: wildcards, and case-blind texts beyond
// ASCII.
void SearchEachLine(UTL_TextSearch::State& s, std::string_view piece, bool last) {
  for (std::size_t pos = 0;;) {
    const std::size_t lf = piece.find('\n', pos);
    if (lf == piece.npos && !last) return;
    const std::string_view line = piece.substr(pos, lf == piece.npos ? piece.npos : lf - pos);
    if (s.line >= s.start && s.line <= kLastLine && s.matching(line) && !s.report.OnLine(s.line, line)) {
      s.done = true;
      return;
    }
    if (lf == piece.npos) return;
    ++s.line;
    pos = lf + 1;
  }
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the last character of UTF-8 bytes cut anywhere ends: their length,
// or the start of a character the end cut off.
std::size_t WholeCharsEnd(std::string_view b) {
  if (b.empty()) return 0;
  std::size_t j = b.size() - 1;
  while (j > 0 && b.size() - j < 4 && IsContinuation(b[j])) --j;
  const auto lead = static_cast<unsigned char>(b[j]);
  const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return j + len > b.size() ? j : b.size();
}

// The start of the character that holds byte `p` (p itself at the end).
std::size_t CharStart(std::string_view b, std::size_t p) {
  for (int k = 0; k < 3 && p > 0 && p < b.size() && IsContinuation(b[p]); ++k) --p;
  return p;
}

// Whether whole characters of a line hold the literal text, by the test the
// whole-line search makes.
bool Holds(UTL_TextSearch::State& s, std::string_view part) {
  if (s.case_sensitive) return part.find(s.text) != std::string_view::npos;
  if (s.whole && !PLT_HoldsCharFoldingToAscii(part)) return FindAsciiCaseBlind(part, s.lower, 0) != part.npos;
  return s.matching(part);
}

// The next bytes of a streamed line against a literal text: where they meet
// the line's tail, then in place. A match is found in the piece it ends in.
void StreamLiteral(UTL_TextSearch::State& s, std::string_view b) {
  std::string& tail = s.tail;
  const std::size_t keep = s.overlap;
  if (s.case_sensitive) {
    // Bytes compare as they are: the last `keep` bytes go on.
    if (!tail.empty()) {
      const std::size_t had = tail.size();
      tail.append(b.substr(0, keep));
      if (Holds(s, tail)) s.streamed_hit = true;
      tail.resize(had);
    }
    if (s.streamed_hit || Holds(s, b)) {
      s.streamed_hit = true;
      return;
    }
    if (b.size() >= keep) {
      tail.assign(b.substr(b.size() - keep));
    } else {
      tail.append(b);
      tail.erase(0, tail.size() - std::min(tail.size(), keep));
    }
    return;
  }
  // Case-blind matching goes by characters, which a piece's edge may cut.
  if (b.size() <= 2 * keep + 8) {
    tail.append(b);
    const std::size_t end = WholeCharsEnd(tail);
    if (Holds(s, std::string_view(tail).substr(0, end))) {
      s.streamed_hit = true;
      return;
    }
    tail.erase(0, end > keep ? CharStart(tail, end - keep) : 0);
    return;
  }
  // The bytes that end the tail's cut character, then `keep` more.
  std::size_t lead = 0;
  while (lead < 3 && IsContinuation(b[lead])) ++lead;
  std::size_t seam = lead + keep;
  while (seam < b.size() && IsContinuation(b[seam])) ++seam;
  if (!tail.empty()) {
    tail.append(b.substr(0, seam));
    if (Holds(s, tail)) {
      s.streamed_hit = true;
      return;
    }
  }
  const std::size_t end = WholeCharsEnd(b);
  if (Holds(s, b.substr(lead, end - lead))) {
    s.streamed_hit = true;
    return;
  }
  tail.assign(b.substr(CharStart(b, end - keep)));
}

// The next bytes of a streamed line against a wildcard pattern: their
// whole characters as upper-cased UTF-16 units.
void StreamWildcard(UTL_TextSearch::State& s, std::string_view b) {
  s.units.clear();
  if (!s.cut_char.empty()) {
    std::size_t lead = 0;
    while (lead < 3 && lead < b.size() && IsContinuation(b[lead])) ++lead;
    s.cut_char.append(b.substr(0, lead));
    b.remove_prefix(lead);
    if (b.empty() && WholeCharsEnd(s.cut_char) != s.cut_char.size()) return;
    PLT_Utf8AppendUtf16(s.cut_char, s.units);
    s.cut_char.clear();
  }
  const std::size_t end = WholeCharsEnd(b);
  PLT_Utf8AppendUtf16(b.substr(0, end), s.units);
  s.cut_char.assign(b.substr(end));
  for (char16_t& u : s.units) u = PLT_UpperChar(u);
  s.pattern.Feed(s.units);
}

void Stream(UTL_TextSearch::State& s, std::string_view b) {
  if (s.streamed_hit || b.empty()) return;
  if (s.matching.Wildcard())
    StreamWildcard(s, b);
  else
    StreamLiteral(s, b);
}

// Whether the streamed line that just ended matches.
bool StreamedLineMatches(UTL_TextSearch::State& s) {
  if (s.matching.Wildcard()) {
    if (!s.cut_char.empty()) {
      s.units.clear();
      PLT_Utf8AppendUtf16(s.cut_char, s.units);
      for (char16_t& u : s.units) u = PLT_UpperChar(u);
      s.pattern.Feed(s.units);
    }
    return s.pattern.Matches();
  }
  // A character the line's end cut is one the whole line holds too.
  if (!s.streamed_hit && !s.case_sensitive && WholeCharsEnd(s.tail) != s.tail.size()) s.streamed_hit = Holds(s, s.tail);
  return s.streamed_hit;
}

// Whole lines, each ending with its LF.
void SearchLines(UTL_TextSearch::State& s, std::string_view lines) {
  if (s.whole)
    SearchWholeText(s, lines);
  else
    SearchEachLine(s, lines, false);
}

// The source's last line.
void SearchLastLine(UTL_TextSearch::State& s, std::string_view line) {
  if (s.whole)
    SearchWholeText(s, line);
  else
    SearchEachLine(s, line, true);
}

// More bytes of the open line (no LF among them). A line is kept while it
// is at most held_max bytes long, then searched as its bytes come.
void ContinueLine(UTL_TextSearch::State& s, std::string_view b) {
  using Open = UTL_TextSearch::State::Open;
  if (s.open == Open::kHeld) {
    if (s.held.size() + b.size() <= s.held_max) {
      s.held.append(b);
      return;
    }
    s.open = Open::kStreamed;
    s.streamed_hit = s.text.empty() && !s.matching.Wildcard();  // found in every line
    s.tail.clear();
    s.cut_char.clear();
    s.pattern.Start();
    if (!s.print) s.print = std::make_unique<PLT_FingerprintStream>();
    s.print->Start();
    s.print->Add(s.held);
    Stream(s, s.held);
    s.held.clear();
  }
  if (s.open == Open::kStreamed) {
    s.print->Add(b);
    Stream(s, b);
  }
}

void OpenLine(UTL_TextSearch::State& s, std::string_view b, std::uint64_t at) {
  using Open = UTL_TextSearch::State::Open;
  s.open_at = at;
  if (s.line < s.start || s.line > kLastLine) {
    s.open = Open::kSkipped;
    return;
  }
  s.open = Open::kHeld;
  s.held.clear();
  ContinueLine(s, b);
}

// The open line ended at byte `end` of those fed: with an LF, or with the
// source.
void CloseLine(UTL_TextSearch::State& s, std::uint64_t end, bool lf) {
  using Open = UTL_TextSearch::State::Open;
  const Open open = s.open;
  s.open = Open::kNone;
  if (open == Open::kHeld) {
    if (lf) {
      s.held.push_back('\n');
      SearchLines(s, s.held);
    } else {
      SearchLastLine(s, s.held);
    }
    s.held.clear();
    return;
  }
  if (open == Open::kStreamed && StreamedLineMatches(s)) {
    if (lf) s.print->Add("\n");
    if (!s.report.OnUnkeptLine(s.line, UTL_LineSpan{s.open_at, end, lf, s.print->Digest()})) {
      s.done = true;
      return;
    }
  }
  if (lf) ++s.line;
}

}  // namespace

UTL_TextSearch::UTL_TextSearch(std::string_view text, std::int32_t occurrence, std::int32_t start,
                               std::int32_t case_sensitive, std::size_t max_listed, std::size_t held_max)
    : state_(std::make_unique<State>(text, occurrence, start, case_sensitive, max_listed, held_max)) {}

UTL_TextSearch::~UTL_TextSearch() = default;

void UTL_TextSearch::Feed(std::string_view piece) {
  State& s = *state_;
  const std::uint64_t at = s.fed;
  s.fed += piece.size();
  if (s.done || piece.empty()) return;
  std::size_t pos = 0;
  if (s.open != State::Open::kNone) {
    const void* lf = std::memchr(piece.data(), '\n', piece.size());
    if (lf == nullptr) {
      ContinueLine(s, piece);
      return;
    }
    pos = static_cast<std::size_t>(static_cast<const char*>(lf) - piece.data());
    ContinueLine(s, piece.substr(0, pos));
    CloseLine(s, at + pos, true);
    if (s.done) return;
    ++pos;
  }
  if (const std::size_t last = piece.rfind('\n'); last != piece.npos && last >= pos) {
    SearchLines(s, piece.substr(pos, last + 1 - pos));
    pos = last + 1;
  }
  if (pos < piece.size() && !s.done) OpenLine(s, piece.substr(pos), at + pos);
}

std::u16string UTL_TextSearch::Finish(std::string_view last_line, std::int64_t& matches) {
  State& s = *state_;
  if (!s.done) {
    if (s.open != State::Open::kNone) {
      ContinueLine(s, last_line);
      CloseLine(s, s.fed + last_line.size(), false);
    } else {
      SearchLastLine(s, last_line);
    }
  }
  s.fed += last_line.size();
  // The source has s.line lines unless the report ended the search, which
  // it does only on a line at or after the start.
  if (!s.done && s.line < s.start) {
    matches = 0;
    return OutOfBounds(s.start, std::min(s.line, kLastLine));
  }
  return s.report.Finish(matches);
}

std::vector<UTL_LineSpan> UTL_TextSearch::Unkept() const {
  std::vector<UTL_LineSpan> spans;
  for (const Report::Hole& hole : state_->report.Holes()) spans.push_back(hole.span);
  return spans;
}

std::u16string UTL_TextSearch::Quote(std::u16string_view report, const std::vector<std::string>& texts) const {
  const std::vector<Report::Hole>& holes = state_->report.Holes();
  const std::size_t n = std::min(holes.size(), texts.size());
  std::size_t size = report.size();
  for (std::size_t k = 0; k < n; ++k) size += texts[k].size();  // UTF-16 takes at most a unit a byte
  std::u16string out;
  out.reserve(size);
  std::size_t from = 0;
  for (std::size_t k = 0; k < n; ++k) {
    out.append(report.substr(from, holes[k].at - from));
    PLT_Utf8AppendUtf16(texts[k], out);
    from = holes[k].at;
  }
  out.append(report.substr(from));
  return out;
}

std::u16string UTL_FindTextInLines(const UTL_TextArray& lines, std::string_view text, std::int32_t occurrence,
                                   std::int32_t start, std::int32_t case_sensitive) {
  std::int64_t matches = 0;
  return SearchLines(
      lines.lower, lines.Upper(), [&](std::int32_t i) -> std::string_view { return lines.At(i); }, text, occurrence,
      start, case_sensitive, SIZE_MAX, matches);
}

std::u16string UTL_FindTextInText(std::string_view source, std::string_view text, std::int32_t occurrence,
                                  std::int32_t start, std::int32_t case_sensitive, std::size_t max_listed,
                                  std::int64_t& matches) {
  UTL_TextSearch search(text, occurrence, start, case_sensitive, max_listed);
  const std::size_t cut = source.rfind('\n') + 1;  // 0 without any LF
  search.Feed(source.substr(0, cut));
  return search.Finish(source.substr(cut), matches);
}

std::u16string UTL_JoinStringArray(const UTL_WTextArray& items, std::u16string_view separator) {
  std::u16string out;
  for (std::size_t i = 0; i < items.items.size(); ++i) {
    if (i) out += separator;
    out += items.items[i];
  }
  return out;
}
