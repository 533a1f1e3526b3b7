// Splitting a text into pieces. The result keeps the 1-based layout of the
// system's arrays: pieces[0] is an unused empty slot and the pieces stand at
// 1..n (n = pieces.size() - 1, the upper bound). An empty text gives only
// slot 0 (upper bound 0); an empty delimiter gives the whole text as piece
// 1. Empty pieces stay: a delimiter at either end or two in a row give them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cut at every occurrence of the delimiter text (occurrences do not overlap).
void INT_SplitByString_S(std::string_view text, std::string_view delimiter, std::vector<std::string>& pieces);
// Cut at every character that occurs in `delimiters`.
void INT_SplitByAnyChar_S(std::string_view text, std::string_view delimiters, std::vector<std::string>& pieces);
void INT_SplitByString_W(std::u16string_view text, std::u16string_view delimiter,
                         std::vector<std::u16string>& pieces);
// INT_SplitByString_S on copies of its texts, for texts that live in `pieces`.
void INT_SplitByStringCopy_S(std::string_view text, std::string_view delimiter, std::vector<std::string>& pieces);
