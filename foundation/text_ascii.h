// Blanks and ASCII letter case of byte and UTF-16 texts: the small rules by
// which names, keys, header fields and settings are cleaned and compared all
// over the server. A blank is U+0020 only, and only A-Z and a-z have a case
// here; every other unit stays as it is, so positions never move.
#pragma once

#include <string>
#include <string_view>

namespace text_ascii {

template <class C>
constexpr std::basic_string_view<C> TrimIf(std::basic_string_view<C> s, bool (*drop)(C)) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

template <class C>
constexpr bool IsBlank(C c) { return c == C(' '); }

template <class C>
constexpr bool IsControlOrBlank(C c) { return static_cast<unsigned>(c) <= 32; }

template <class C>
std::basic_string<C> MapCase(std::basic_string_view<C> s, C from, C to) {
  std::basic_string<C> out(s);
  for (C& c : out)
    if (c >= from && c <= static_cast<C>(from + 25)) c = static_cast<C>(c - from + to);
  return out;
}

}  // namespace text_ascii

// Without blanks at both ends.
constexpr std::string_view TextTrimBlanks(std::string_view s) { return text_ascii::TrimIf(s, text_ascii::IsBlank<char>); }
constexpr std::u16string_view TextTrimBlanks(std::u16string_view s) {
  return text_ascii::TrimIf(s, text_ascii::IsBlank<char16_t>);
}

// Without the units 0 to 32 (controls and blanks) at both ends.
constexpr std::string_view TextTrimControls(std::string_view s) {
  return text_ascii::TrimIf(s, text_ascii::IsControlOrBlank<char>);
}
constexpr std::u16string_view TextTrimControls(std::u16string_view s) {
  return text_ascii::TrimIf(s, text_ascii::IsControlOrBlank<char16_t>);
}

// Equal but for the case of A-Z and a-z; nothing is copied.
constexpr bool TextEqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// a-z as A-Z, and the other way round.
inline std::string TextUpperAscii(std::string_view s) { return text_ascii::MapCase(s, 'a', 'A'); }
inline std::u16string TextUpperAscii(std::u16string_view s) { return text_ascii::MapCase(s, u'a', u'A'); }
inline std::string TextLowerAscii(std::string_view s) { return text_ascii::MapCase(s, 'A', 'a'); }
inline std::u16string TextLowerAscii(std::u16string_view s) { return text_ascii::MapCase(s, u'A', u'a'); }
