// Small text utilities of the tool handlers: edit distance, searches, tagged
// blocks, identifiers, tool error sentences.
#include "server/util/utl_text.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <vector>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/textcase.h"
#include "server/util/text_util.h"
#include "server/util/utl_internal.h"

namespace {

// Only A-Z is checked among the letters because the caller tests characters of an upper-cased copy
// of the text.
bool is_word_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'#';
}

// What a tag block loses at both ends: blanks, CR and LF.
bool is_block_edge(char c) { return c == ' ' || c == '\r' || c == '\n'; }

std::string_view trim_block(std::string_view s) { return text_ascii::TrimIf(s, is_block_edge); }

}  // namespace

// An empty side costs one insertion per character of the other. Otherwise each cell takes the
// cheapest of a deletion, an insertion or a substitution costing 0 on equal characters and 1
// otherwise. Memory is two rows of b.size()+1 numbers; for example, "kitten" against "sitting"
// gives 3.
std::int32_t UTL_LevenshteinDistance(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return static_cast<std::int32_t>(b.size());
  if (b.empty()) return static_cast<std::int32_t>(a.size());
  // Two rows of the classic table give the same distance as the full table.
  std::vector<std::int32_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<std::int32_t>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<std::int32_t>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::int32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
    }
    // After the swap, prev holds the row just finished, so the answer is read from prev once the
    // loop ends.
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// The result is the 0-based rfind position plus one, so "a.b.c" with "." gives 4; an empty search
// gives 0 rather than a match at the end.
std::int32_t UTL_InStrRev(std::u16string_view text, std::u16string_view search) {
  if (search.empty()) return 0;
  std::size_t pos = text.rfind(search);
  return pos == text.npos ? 0 : static_cast<std::int32_t>(pos + 1);
}

// Matching runs on an upper-cased copy, which gets the upper-cased replacement at the same spot,
// so later searches stay in step with the text. The next search starts after the inserted
// replacement, so a replacement that contains the word is not matched again.
std::int32_t UTL_ReplaceWholeWord(std::u16string& text, std::u16string_view word, std::u16string_view replacement) {
  if (word.empty() || text.empty()) return 0;
  const std::u16string uword = PLT_UpperCaseW(word);
  const std::u16string urepl = PLT_UpperCaseW(replacement);
  std::u16string upper = PLT_UpperCaseW(text);
  std::int32_t count = 0;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = upper.find(uword, pos)) != upper.npos;) {
    std::size_t end = hit + uword.size();
    // A hit counts only when no word character touches either end, so "COUNT" inside "COUNT_X" is
    // skipped because "_" follows it.
    bool whole = (hit == 0 || !is_word_char(upper[hit - 1])) && (end >= upper.size() || !is_word_char(upper[end]));
    if (!whole) {
      // Moving on by one character, not the word's length, still finds a whole-word hit that
      // overlaps a rejected one.
      pos = hit + 1;
      continue;
    }
    text.replace(hit, uword.size(), replacement);
    upper.replace(hit, uword.size(), urepl);
    pos = hit + replacement.size();
    ++count;
  }
  return count;
}

std::int32_t UTL_IsAllLetters(std::string_view text) {
  if (text.empty()) return 0;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
  return 1;
}

std::int32_t UTL_IsAllDigits(std::string_view text) {
  if (text.empty()) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  return 1;
}

std::u16string UTL_FormatToolError(std::string_view tool, std::string_view code, std::string_view message) {
  std::string text = "Error executing tool '";
  text.append(tool).append("' (Code: ").append(code).append("): ").append(message);
  return INT_Utf8ToWstr(text);
}

// The positions are 1-based. Each close tag is looked for only after its open tag. An open tag
// without a close stops the scan, so "<a> x </a><a>y" gives the single block "x".
std::int32_t UTL_ExtractTagBlocks(std::string_view text, std::string_view tag, UTL_TextArray& blocks) {
  blocks.lower = 1;
  blocks.items.clear();
  if (text.empty() || tag.empty()) return 0;
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  std::size_t pos = 0;
  for (;;) {
    std::size_t a = text.find(open, pos);
    if (a == text.npos) break;
    a += open.size();
    std::size_t b = text.find(close, a);
    if (b == text.npos) break;
    blocks.items.emplace_back(trim_block(text.substr(a, b - a)));
    pos = b + close.size();
  }
  return static_cast<std::int32_t>(blocks.items.size());
}

std::string UTL_ExtractTagBlock(std::string_view text, std::string_view tag) {
  if (text.empty() || tag.empty()) return {};
  // ASCII upper-casing keeps every byte where it was, so positions found in
  // the upper-cased copy hold in the text as given.
  const std::string upper = TextUpperAscii(text);
  const std::string utag = TextUpperAscii(tag);
  std::size_t a = upper.find("<" + utag + ">");
  if (a == upper.npos) return {};
  // The skip is the length of "<" + tag + ">", which places a right after the open tag in both the
  // copy and the text.
  a += utag.size() + 2;
  std::size_t b = upper.find("</" + utag + ">", a);
  if (b == upper.npos) return {};
  return std::string(trim_block(text.substr(a, b - a)));
}

// Outputs already filled stay filled when a comma is missing. For example, "a, b" sets first to
// "a" and answers 0.
std::int32_t UTL_SplitThreeFields(std::string_view text, std::string& first, std::string& second, std::string& rest) {
  first.clear();
  second.clear();
  rest.clear();
  std::size_t c1 = text.find(',');
  if (c1 == text.npos) return 0;
  first = TextTrimBlanks(text.substr(0, c1));
  std::size_t c2 = text.find(',', c1 + 1);
  if (c2 == text.npos) return 0;
  second = TextTrimBlanks(text.substr(c1 + 1, c2 - c1 - 1));
  rest = TextTrimBlanks(text.substr(c2 + 1));
  return !first.empty() && !second.empty() ? 1 : 0;
}

// "  Hello World!! " gives "hello_world": the space becomes "_", the first "!" becomes "_", the
// second is skipped as a repeat, and the trailing "_" is dropped.
std::string UTL_SanitizeIdentifier(std::string_view text) {
  std::string out;
  for (char c : TextTrimBlanks(text)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Runs of "_" become one, and none leads.
    if (!keep && (out.empty() || out.back() == '_')) continue;
    out.push_back(keep ? c : '_');
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

std::int32_t UTL_AddStringToGlobalTable(UTL_TextArray& table, std::string_view text) {
  MCP_LogLine(3) << "UTL_AddStringToGlobalTable: Attempting to add string: '" << text.substr(0, 80) << "'...";
  if (table.items.empty()) table.lower = 1;
  // The position is worked out before the append, so the failure log can name the slot that could
  // not be allocated.
  const std::int32_t pos = table.Upper() + 1;
  try {
    table.items.emplace_back(text);
  } catch (const std::bad_alloc&) {
    MCP_Log(1, "UTL_AddStringToGlobalTable: FATAL - Manual REDIM failed. Could not allocate space for index  " +
                   std::to_string(pos) + ".");
    return 0;
  }
  MCP_LogLine(3) << "UTL_AddStringToGlobalTable: Success. String added at index  " << pos;
  return pos;
}
