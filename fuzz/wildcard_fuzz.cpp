// Both wildcard matchers ("*", "?" and "#" masks over UTF-16 and byte texts): the
// mask up to the first newline, the text after it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text_helpers.h"
#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "server/util/utl_wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::string_view mask = in.Until('\n');
  std::string_view text = in.Rest();
  std::u16string wmask = INT_Utf8ToWstr(mask), wtext = INT_Utf8ToWstr(text);
  std::int32_t exact = UTL_WildcardMatch(wmask, wtext);
  std::int32_t folded = UTL_WildcardMatchNoCase(wmask, wtext);
  // A match that respects case also matches when case is ignored.
  if (exact && !folded) __builtin_trap();
  UTL_WildcardMatchA(mask, text);
  X_WildcardMatch(text, mask);
  // Every text but the empty one matches "*", and itself when it holds no
  // character that a mask reads as a wildcard or escape.
  if (!wtext.empty()) {
    if (!UTL_WildcardMatch(u"*", wtext)) __builtin_trap();
    if (wtext.find_first_of(u"*?#\\") == std::u16string::npos && !UTL_WildcardMatch(wtext, wtext))
      __builtin_trap();
  }
  // The line search over one text (a literal mask looked for over the whole
  // text at once) reports what the search over its lines reports.
  const std::string utext = INT_WstrToUtf8(wtext), umask = INT_WstrToUtf8(wmask);
  UTL_TextArray lines;
  UTL_SplitString(utext, "\n", lines);
  if (lines.items.empty()) lines.items.emplace_back();
  for (const std::int32_t case_sensitive : {0, 1}) {
    std::int64_t matches = 0;
    if (UTL_FindTextInText(utext, umask, 0, 1, case_sensitive, SIZE_MAX, matches) !=
        UTL_FindTextInLines(lines, umask, 0, 1, case_sensitive))
      __builtin_trap();
  }
  // Fed in pieces cut anywhere (inside lines and characters), with lines
  // that cross a piece's end kept up to a few bytes only and searched as
  // they come past that, the search reports what it reports over the whole
  // text once the lines it did not keep are put in from the text.
  const std::size_t k = mask.size() % 4 + 1;
  for (const std::int32_t case_sensitive : {0, 1})
    for (const auto& [occurrence, start] : {std::pair{0, 1}, std::pair{2, 3}, std::pair{1, 1}})
      for (const std::size_t piece : {k, 3 * k + 2})
        for (const std::size_t held : {std::size_t{0}, k + 3, SIZE_MAX}) {
          std::int64_t whole_matches = 0, piece_matches = 0;
          const std::u16string whole =
              UTL_FindTextInText(utext, umask, occurrence, start, case_sensitive, 3, whole_matches);
          UTL_TextSearch search(umask, occurrence, start, case_sensitive, 3, held);
          const std::size_t cut = utext.size() - utext.size() % piece;  // the last piece goes to Finish
          for (std::size_t at = 0; at < cut; at += piece) search.Feed(std::string_view(utext).substr(at, piece));
          const std::string_view rest = std::string_view(utext).substr(cut);
          if (rest.find('\n') != rest.npos) search.Feed(rest);
          std::u16string report = search.Finish(rest.find('\n') != rest.npos ? "" : rest, piece_matches);
          std::vector<std::string> texts;
          for (const UTL_LineSpan& span : search.Unkept()) {
            if (span.begin >= span.end || span.end > utext.size()) __builtin_trap();
            texts.push_back(utext.substr(span.begin, span.end - span.begin));
          }
          if (held == SIZE_MAX && !texts.empty()) __builtin_trap();
          if (search.Quote(report, texts) != whole || piece_matches != whole_matches) __builtin_trap();
        }
  return 0;
}
