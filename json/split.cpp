/*
 * Splits narrow or UTF-16 text into a 1-based vector of pieces, cutting at each occurrence of a
 * delimiter text or at any one of a set of characters; both ways go through split_into, which asks
 * a finder for each cut's position and length.
 */
#include "json/split.h"

namespace {

// `next(from)` gives the start and length of the next cut at or after
// `from`, or npos. The pieces are built aside, so the texts may live in the
// output array.
template <class Str, class View, class Next>
void split_into(View text, bool no_cut, Next next, std::vector<Str>& pieces) {
  // Slot 0 is the unused empty slot of the 1-based layout.
  std::vector<Str> out(1);
  if (!text.empty()) {
    if (no_cut) {
      out.emplace_back(text);
    } else {
      std::size_t from = 0;
      for (;;) {
        auto [at, len] = next(from);
        if (at == View::npos) break;
        out.emplace_back(text.substr(from, at - from));
        // Resuming past the whole match keeps occurrences from overlapping; "a,,b" by "," yields
        // "a", "", then "b".
        from = at + len;
      }
      out.emplace_back(text.substr(from));
    }
  }
  // Swapped in only at the end, so views into the old pieces stay valid throughout.
  pieces.swap(out);
}

template <class Str, class View>
void split_by_string(View text, View delimiter, std::vector<Str>& pieces) {
  split_into<Str>(text, delimiter.empty(),
                  [&](std::size_t from) { return std::pair{text.find(delimiter, from), delimiter.size()}; }, pieces);
}

}  // namespace

void INT_SplitByString_S(std::string_view text, std::string_view delimiter, std::vector<std::string>& pieces) {
  split_by_string(text, delimiter, pieces);
}

void INT_SplitByAnyChar_S(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces) {
  // Each cut removes exactly one character.
  split_into<std::string>(text, delimiters.empty(),
                          [&](std::size_t from) { return std::pair{text.find_first_of(delimiters, from), std::size_t{1}}; },
                          pieces);
}

void INT_SplitByString_W(std::u16string_view text, std::u16string_view delimiter,
                         std::vector<std::u16string>& pieces) {
  split_by_string(text, delimiter, pieces);
}

void INT_SplitByStringCopy_S(std::string_view text, std::string_view delimiter, std::vector<std::string>& pieces) {
  std::string text_copy(text), delimiter_copy(delimiter);
  INT_SplitByString_S(text_copy, delimiter_copy, pieces);
}
