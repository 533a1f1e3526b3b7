// Shared text helpers of the tool handlers: bounded text arrays, wildcard
// matching, splitting and line search, small text utilities and the text views
// of the request trace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A text array with explicit bounds, as the helpers hand them on: the first
// item stands at position `lower`; an array without items has Upper() == lower - 1.
template <class S>
struct UTL_Array {
  std::int32_t lower = 1;
  std::vector<S> items;
  std::int32_t Upper() const { return lower + static_cast<std::int32_t>(items.size()) - 1; }
  const S& At(std::int32_t pos) const { return items[static_cast<std::size_t>(pos - lower)]; }
};
using UTL_TextArray = UTL_Array<std::string>;      // byte texts
using UTL_WTextArray = UTL_Array<std::u16string>;  // UTF-16 texts

// ---- Wildcard matching, splitting and line search ----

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
std::u16string UTL_JoinStringArray(const UTL_WTextArray& items, std::u16string_view separator);

// ---- Small text utilities ----

std::int32_t UTL_LevenshteinDistance(std::u16string_view a, std::u16string_view b);
// 1-based position of the last occurrence of `search`, 0 when none.
std::int32_t UTL_InStrRev(std::u16string_view text, std::u16string_view search);
// Replaces every whole-word occurrence of `word` (any case; word characters
// are letters, digits, "_" and "#"); answers the number replaced.
std::int32_t UTL_ReplaceWholeWord(std::u16string& text, std::u16string_view word, std::u16string_view replacement);
std::int32_t UTL_IsAllLetters(std::string_view text);
std::int32_t UTL_IsAllDigits(std::string_view text);
// Local wall-clock time as 100-nanosecond intervals since 1 January 1601.
std::int64_t UTL_NowFileTime();
// "Error executing tool '<tool>' (Code: <code>): <message>", from UTF-8 parts.
std::u16string UTL_FormatToolError(std::string_view tool, std::string_view code, std::string_view message);
// Contents of every "<tag>...</tag>" block (tags case-sensitive), trimmed of
// blanks, CR and LF, at positions 1..n; answers n.
std::int32_t UTL_ExtractTagBlocks(std::string_view text, std::string_view tag, UTL_TextArray& blocks);
// Content of the first block, tags matched without regard to case.
std::string UTL_ExtractTagBlock(std::string_view text, std::string_view tag);
// "first, second, rest": 1 when the first two fields are not empty.
std::int32_t UTL_SplitThreeFields(std::string_view text, std::string& first, std::string& second, std::string& rest);
// Lower case a-z, 0-9 and single "_" between words; may be empty.
std::string UTL_SanitizeIdentifier(std::string_view text);
// Milliseconds since a 32-bit tick count (wraps absorbed).
std::int32_t UTL_TicksSince(std::uint32_t start);
// 1 while the process runs (exit code 259), else 0 with its exit code, or
// with 0 when no process of that id can be found.
std::int32_t UTL_IsProcessAlive(std::uint32_t pid, std::int32_t& exit_code);
// Appends a text (an empty one too) at the table's upper bound + 1, 1 for a
// table without items, and answers that position; 0 when the table cannot
// grow. Positions never change; callers hold the lock of their table.
std::int32_t UTL_AddStringToGlobalTable(UTL_TextArray& table, std::string_view text);

// ---- Text views ----

void UTL_CountLineEndings(std::u16string_view text, std::int32_t& crlf, std::int32_t& cr, std::int32_t& lf);
std::int32_t UTL_CountTextLines(std::u16string_view text);
// Line ends as "<CRLF>", "<CR>", "<LF>"; other control characters but TAB,
// and DEL, as ".".
void UTL_ShowLineEnds(std::string& text);
// Head, "...<omitted k of n>..." and tail, or the whole text when short.
std::string UTL_PreviewText(std::string_view text, std::int32_t head, std::int32_t tail);
// 16 bytes a line with offsets and printable characters; limit > 0 shows at
// most that many bytes.
std::string UTL_HexDump(std::string_view bytes, std::string_view title, std::int32_t limit);
