// Wildcard matching, splitting into text arrays, line search and joining.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fingerprint.h"
#include "server/util/utl_array.h"

// The pattern covers the whole text: "*" any run (the empty one too), "?" one
// character, "#" one digit 0-9; "\" before a character stands for that
// character ("\*" a star, "\\" a backslash; "\?" and "\#" keep their
// meaning), a "\" at the end of the pattern matches "\". An empty pattern or
// text never matches. 1 or 0; case-sensitive.
std::int32_t UTL_WildcardMatch(std::u16string_view pattern, std::u16string_view text);
// The same without regard to case (1 = match).
std::int32_t UTL_WildcardMatchNoCase(std::u16string_view pattern, std::u16string_view text);
// ANSI code page texts, without regard to case; an empty pattern matches only
// an empty text.
std::int32_t UTL_WildcardMatchA(std::string_view pattern, std::string_view text);

// Fields between the occurrences of the whole delimiter ("" stands for ","),
// at positions 1..n. Answers the position of the last field that is not blank,
// n when all are; 0 (and no fields) for an empty text.
std::int32_t UTL_SplitString(std::string_view text, std::string_view delimiter, UTL_TextArray& fields);
// Lines at positions 0..n-1 (CR LF, CR and LF end a line; a text ending with a
// line end has an empty last line); answers n, 0 for an empty text.
std::int32_t UTL_SplitLines(std::string_view text, UTL_TextArray& lines);
// Searches the UTF-8 lines from `start` (1-based) to the array's upper bound
// for a literal text or, when it holds "*", "?" or "#", a whole-line wildcard
// pattern (case ignored); occurrence > 0 reports that occurrence, 0 or below
// all of them. Answers the readable report.
std::u16string UTL_FindTextInLines(const UTL_TextArray& lines, std::string_view text, std::int32_t occurrence,
                                   std::int32_t start, std::int32_t case_sensitive);
// The same search over the lines of one UTF-8 text cut at LF (lines 1 to
// n + 1 for n LF, so an empty text is one empty line), without a copy of
// any line. `matches` is the number of matching lines the search counted.
// Listing every occurrence lists at most `max_listed` of them: past that the
// search only counts on, and the report is empty.
std::u16string UTL_FindTextInText(std::string_view source, std::string_view text, std::int32_t occurrence,
                                  std::int32_t start, std::int32_t case_sensitive, std::size_t max_listed,
                                  std::int64_t& matches);
// The bytes [begin, end) of what a UTL_TextSearch was fed: a line without
// its LF. `lf`: an LF ended it (at `end`); `fingerprint` is that of the
// line's bytes followed by that LF, so a second read can tell the same line
// from one that changed, its end included.
struct UTL_LineSpan {
  std::uint64_t begin = 0, end = 0;
  bool lf = false;
  PLT_Fingerprint fingerprint;
};

// UTL_FindTextInText over a source that comes in pieces, so a long source
// can be searched while each piece is still in the processor's cache: Feed
// the source's bytes in order, cut anywhere (a character too, when the
// source is UTF-8; no view of them is kept), then Finish with what follows
// the last LF (more of the last line, maybe nothing) for the report and
// `matches` that UTL_FindTextInText gives for the whole source. A line that
// a piece's end cuts is kept until it ends while it is at most `held_max`
// bytes long; a longer one is searched as its bytes come, keeping about the
// text's length of it. Where such a line is to be quoted in the report,
// Finish leaves its place empty: Unkept names those lines' bytes, and Quote
// puts their texts in.
class UTL_TextSearch {
 public:
  UTL_TextSearch(std::string_view text, std::int32_t occurrence, std::int32_t start, std::int32_t case_sensitive,
                 std::size_t max_listed, std::size_t held_max = SIZE_MAX);
  ~UTL_TextSearch();
  UTL_TextSearch(const UTL_TextSearch&) = delete;
  UTL_TextSearch& operator=(const UTL_TextSearch&) = delete;
  void Feed(std::string_view piece);
  std::u16string Finish(std::string_view last_line, std::int64_t& matches);
  // After Finish: the lines the report quotes but the search did not keep,
  // in the order they stand in it.
  std::vector<UTL_LineSpan> Unkept() const;
  // The report Finish gave with the UTF-8 texts of the Unkept lines (one
  // each, in that order) in their places.
  std::u16string Quote(std::u16string_view report, const std::vector<std::string>& texts) const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};
std::u16string UTL_JoinStringArray(const UTL_WTextArray& items, std::u16string_view separator);
