// Wildcard matching, splitting into text arrays, line search and joining.
#include "server/util/utl_wildcard.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "json/encoding.h"
#include "platform/textcase.h"
#include "platform/wildcard.h"
#include "server/util/text_util.h"
#include "server/util/utl_internal.h"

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

// The line search over lines first..upper, which `line_at` gives in rising
// order. The lines and the search text are UTF-8: wildcard and case-blind
// matching work on their characters, so "?" takes one character, not one
// byte, and letters beyond ASCII match their other case. Listing every
// occurrence builds nothing past `max_listed` matches: the report is then
// empty and `matches` holds how many lines match.
template <class LineAt>
std::u16string SearchLines(std::int32_t first, std::int32_t upper, LineAt line_at, std::string_view text,
                           std::int32_t occurrence, std::int32_t start, std::int32_t case_sensitive,
                           std::size_t max_listed, std::int64_t& matches) {
  matches = 0;
  if (start < 1) start = 1;
  if (upper > 0 && start > upper)
    return u"Error: Start line " + INT_PlainNumberW(start) + u" is out of bounds (0 or > " + INT_PlainNumberW(upper) +
           u"). Cannot perform search." + std::u16string(kEol);

  const bool wildcard = has_wildcard(text);
  // Upper-cased once here, not again for every line.
  const std::u16string wide_upper = PLT_UpperCaseW(INT_Utf8ToWstr(text));
  // ASCII search text, the common case: each line is folded into one reused
  // buffer and stays UTF-8, instead of a UTF-16 copy of every line.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string ascii_upper = ascii ? PLT_UpperCaseUtf8(text) : std::string();
  std::string folded;
  auto matching = [&](std::string_view line) {
    if (!wildcard && case_sensitive) return line.find(text) != std::string_view::npos;
    if (!wildcard && ascii && PLT_UpperCaseForAsciiSearch(line, folded))
      return std::string_view(folded).find(ascii_upper) != std::string_view::npos;
    const std::u16string line_upper = PLT_UpperCaseW(INT_Utf8ToWstr(line));
    if (wildcard) return UTL_WildcardMatch(wide_upper, line_upper) == 1;
    return line_upper.find(wide_upper) != std::u16string::npos;
  };

  std::u16string report;
  std::int64_t& count = matches;
  for (std::int32_t i = std::max(start, first); i <= upper; ++i) {
    const std::string_view line = line_at(i);
    if (!matching(line)) continue;
    ++count;
    if (occurrence > 0) {
      if (count == occurrence)
        return u"Found occurrence " + INT_PlainNumberW(occurrence) + u" on Line " + INT_PlainNumberW(i) + u":" +
               std::u16string(kEol) + INT_Utf8ToWstr(line) + std::u16string(kEol);
    } else if (static_cast<std::uint64_t>(count) > max_listed) {
      std::u16string().swap(report);
    } else {
      report +=
          u"Occurrence " + INT_PlainNumberW(count) + u" - Line " + INT_PlainNumberW(i) + u": " + INT_Utf8ToWstr(line);
      report += kEol;
    }
  }
  if (occurrence > 0)
    return u"Search completed. Could not find occurrence " + INT_PlainNumberW(occurrence) + u" of the specified text." +
           std::u16string(kEol);
  if (count == 0) return u"Search completed. No occurrences found." + std::u16string(kEol);
  if (static_cast<std::uint64_t>(count) > max_listed) return {};
  report += kEol;
  report += u"Search completed. Total occurrences found: " + INT_PlainNumberW(count) + std::u16string(kEol);
  return report;
}

}  // namespace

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
  // Line numbers are 32-bit: lines past the last one they can name are not
  // searched (no source the tools read comes near).
  const std::size_t ends = static_cast<std::size_t>(std::count(source.begin(), source.end(), '\n'));
  const std::int32_t upper = static_cast<std::int32_t>(std::min<std::size_t>(ends + 1, INT32_MAX));
  // The lines are asked for in rising order: a cursor walks the text once.
  std::int32_t at = 1;
  std::size_t pos = 0;
  auto line_at = [&](std::int32_t i) -> std::string_view {
    for (; at < i; ++at) pos = source.find('\n', pos) + 1;
    const std::size_t lf = source.find('\n', pos);
    return source.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
  };
  return SearchLines(1, upper, line_at, text, occurrence, start, case_sensitive,
                     max_listed, matches);
}

std::u16string UTL_JoinStringArray(const UTL_WTextArray& items, std::u16string_view separator) {
  std::u16string out;
  for (std::size_t i = 0; i < items.items.size(); ++i) {
    if (i) out += separator;
    out += items.items[i];
  }
  return out;
}
