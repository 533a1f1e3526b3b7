// Blanks (U+0020 only) around texts, as the JSON library trims them.
#pragma once

#include <string_view>

template <class Char>
std::basic_string_view<Char> JsonTrimBlanks(std::basic_string_view<Char> s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == Char(' ')) ++b;
  while (e > b && s[e - 1] == Char(' ')) --e;
  return s.substr(b, e - b);
}

inline std::u16string_view JsonTrimBlanks(std::u16string_view s) { return JsonTrimBlanks<char16_t>(s); }
inline std::string_view JsonTrimBlanks(std::string_view s) { return JsonTrimBlanks<char>(s); }

// Empty or blanks only.
inline bool JsonIsBlank(std::u16string_view s) { return JsonTrimBlanks(s).empty(); }
