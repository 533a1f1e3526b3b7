/*
 * Case-insensitive search, replacement, number checks and wildcard matching on ANSI byte texts
 * with 1-based positions. Case is folded through one table holding each byte's ANSI upper case,
 * built on first use. The table maps byte to byte, so an upper-cased copy keeps the length and
 * every position of the original. X_ReplaceText and X_WildcardMatch therefore work on copies made
 * by upper, and a match found in a copy is cut from the original. find_no_case and equal_no_case
 * read the table byte by byte without copying.
 */
#include "foundation/text_helpers.h"

#include <array>

#include "platform/codepage.h"
#include "platform/wildcard.h"

namespace {

// ANSI upper case of every byte; complete before any caller reads it.
const std::array<unsigned char, 256>& case_table() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(PLT_AnsiToUpper(static_cast<char>(b)));
    return t;
  }();
  return table;
}

std::string upper(std::string_view s) {
  const auto& t = case_table();
  std::string out(s);
  for (char& c : out) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return out;
}

bool equal_no_case(const char* a, const char* b, std::size_t n, const std::array<unsigned char, 256>& t) {
  for (std::size_t i = 0; i < n; ++i)
    if (t[static_cast<unsigned char>(a[i])] != t[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

// 0-based index of the first ignore-case match at `from` or later; npos when none.
std::size_t find_no_case(std::string_view text, std::string_view find, std::size_t from) {
  const auto& t = case_table();
  // find must not be empty, since its first byte is read; X_FindNoCase and X_ReplaceAllNoCase both
  // return before calling with an empty one.
  if (find.size() > text.size()) return std::string_view::npos;
  const unsigned char first = t[static_cast<unsigned char>(find[0])];
  // The first byte is compared alone as a quick filter; only on a hit are the other find.size() -
  // 1 bytes compared, starting one past it.
  for (std::size_t i = from; i + find.size() <= text.size(); ++i)
    if (t[static_cast<unsigned char>(text[i])] == first &&
        equal_no_case(text.data() + i + 1, find.data() + 1, find.size() - 1, t))
      return i;
  return std::string_view::npos;
}

}  // namespace

std::string X_ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                          std::int32_t start, std::int32_t max_count, std::int32_t ignore_case) {
  if (start < 1) start = 1;
  // A max_count of 0 or below -1 means no limit, the same as -1.
  if (max_count == 0 || max_count < -1) max_count = -1;
  if (text.empty()) return {};
  // A start past the last byte, such as 6 for a 5-byte text, returns the text unchanged.
  if (find.empty() || static_cast<std::size_t>(start) > text.size()) return std::string(text);
  // Each search resumes right after the replacement just inserted, so it
  // only ever sees the rest of the original text: the result is built in
  // one pass instead of re-searching the growing text.
  std::string upper_text, upper_find;
  std::string_view hay = text, needle = find;
  if (ignore_case == 1) {
    upper_text = upper(text);
    upper_find = upper(find);
    hay = upper_text;
    needle = upper_find;
  }
  std::string out(text.substr(0, static_cast<std::size_t>(start) - 1));
  std::size_t pos = static_cast<std::size_t>(start) - 1;
  std::int32_t count = 0;
  // Example: text "a-b-c", find "-", replacement "+", start 3, max_count 1. out begins "a-", the
  // match at index 3 gives "a-b+", the count ends the loop, and the rest makes "a-b+c".
  while (pos < text.size() && (max_count == -1 || count < max_count)) {
    std::size_t f = hay.find(needle, pos);
    if (f == std::string_view::npos) break;
    out += text.substr(pos, f - pos);
    out += replacement;
    // Advancing by find.size() in the original is also valid for the upper-cased copy, since both
    // have the same length.
    pos = f + find.size();
    ++count;
  }
  out += text.substr(pos);
  return out;
}

std::int32_t X_IsNumeric(std::string& text) {
  std::string::size_type first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return 0;
  }
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
  std::string::size_type sign = text.find_first_of("+-");
  if (sign != std::string::npos) {
    // Only blanks right after the first sign are removed: "  - 3.5 " becomes "-3.5" and gives 1.
    std::string::size_type next = text.find_first_not_of(' ', sign + 1);
    text.erase(sign + 1, (next == std::string::npos ? text.size() : next) - sign - 1);
  }
  // A trailing "." fails ("5."), but a leading one passes (".5"); an all-blank text has already
  // been cleared and given 0.
  if (text.empty() || text.back() == '.') return 0;
  int points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (++points > 1) return 0;
    } else if (c == '+' || c == '-') {
      if (i != 0) return 0;
    } else if (c < '0' || c > '9') {
      return 0;
    }
  }
  return 1;
}

std::int32_t X_WildcardMatch(std::string_view text_in, std::string_view mask_in) {
  const std::string text = upper(text_in), mask = upper(mask_in);
  // PLT_WildcardWalk gets only the sizes and two tests. The first asks whether mask position m is
  // "*". The second asks whether mask position m accepts text position t: "?" takes any byte, "#"
  // a digit, any other the same upper-cased byte.
  const bool match = PLT_WildcardWalk(
      mask.size(), text.size(), [&](std::size_t m) { return mask[m] == '*'; },
      [&](std::size_t m, std::size_t t) -> std::size_t {
        const char c = mask[m];
        return c == '?' || (c == '#' ? text[t] >= '0' && text[t] <= '9' : c == text[t]);
      });
  return match ? 1 : 0;
}

std::int32_t X_FindNoCase(std::string_view text, std::string_view find, std::int32_t backwards,
                          std::uint32_t start) {
  if (find.empty() || text.empty() || start > text.size()) return 0;
  // Start 0 and start 1 both begin at index 0, and a start equal to the length still searches the
  // last byte.
  std::size_t skip = start > 0 ? start - 1 : 0;
  if (backwards == 0) {
    std::size_t at = find_no_case(text, find, skip);
    return at == std::string_view::npos ? 0 : static_cast<std::int32_t>(at + 1);
  }
  const auto& t = case_table();
  // Example, backwards: "abcabc", find "bc", start 2. skip 1 gives end 5, and e runs 5, 4, 3. At e
  // 3 the "bc" at index 1 matches, giving 2.
  std::size_t end = text.size() - skip;  // the match must end at or before this 1-based position
  if (end < find.size()) return 0;
  const unsigned char last = t[static_cast<unsigned char>(find.back())];
  for (std::size_t e = end; e >= find.size(); --e) {
    std::size_t at = e - find.size();
    if (t[static_cast<unsigned char>(text[e - 1])] == last &&
        equal_no_case(text.data() + at, find.data(), find.size() - 1, t))
      return static_cast<std::int32_t>(at + 1);
  }
  return 0;
}

std::int32_t X_ReplaceAllNoCase(std::string& text, std::string_view find, std::string_view replacement,
                                std::int32_t unused) {
  static_cast<void>(unused);
  if (find.empty()) return 0;
  // As in X_ReplaceText, each search starts after the inserted replacement,
  // so one pass over the original text does it.
  std::string out;
  std::size_t pos = 0;
  std::int32_t count = 0;
  // Example: "aXa" with find "x" and replacement "yy" gives "ayya" and returns 1. Matches never
  // overlap, so "aaa" with find "aa" is replaced once.
  for (std::size_t f; (f = find_no_case(text, find, pos)) != std::string_view::npos; ++count) {
    out.append(text, pos, f - pos);
    out += replacement;
    pos = f + find.size();
  }
  // Without a match the text is left untouched and the partly built out is dropped.
  if (count == 0) return 0;
  out.append(text, pos);
  text = std::move(out);
  return count;
}
