// JSON string escaping written straight into an output buffer of UTF-16
// units or of bytes (escapes are ASCII): quotation mark, backslash and the
// short control escapes as backslash + letter, other units below 32 and
// every unit above 127 as backslash u + four upper-case hex digits; DEL
// passes unchanged; the solidus is escaped only when asked. The output grows
// once, by exactly what the text needs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace json_escape {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Output units of one unit below 128 (every other unit takes six).
constexpr std::array<std::uint8_t, 128> kWidth = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) t[c] = c < 32 ? 6 : 1;
  for (int c : {8, 9, 10, 12, 13, int('"'), int('\\')}) t[c] = 2;
  return t;
}();

}  // namespace json_escape

template <class Out>
void JsonAppendEscaped(Out& out, std::u16string_view text, bool escape_slash) {
  using json_escape::kHexUpper;
  std::size_t len = 0;
  for (char16_t c : text) len += c < 128 ? json_escape::kWidth[c] : 6;
  if (escape_slash)
    for (char16_t c : text) len += c == u'/';
  const std::size_t at = out.size();
  out.resize(at + len);
  auto* o = out.data() + at;
  using Unit = typename Out::value_type;
  if (len == text.size()) {
    for (char16_t c : text) *o++ = static_cast<Unit>(c);
    return;
  }
  for (char16_t c : text) {
    if (c >= 32 && c < 128 && c != u'"' && c != u'\\' && !(c == u'/' && escape_slash)) {
      *o++ = static_cast<Unit>(c);
      continue;
    }
    *o++ = '\\';
    switch (c) {
      case u'"': *o++ = '"'; break;
      case u'\\': *o++ = '\\'; break;
      case u'/': *o++ = '/'; break;
      case 8: *o++ = 'b'; break;
      case 9: *o++ = 't'; break;
      case 10: *o++ = 'n'; break;
      case 12: *o++ = 'f'; break;
      case 13: *o++ = 'r'; break;
      default:
        *o++ = 'u';
        *o++ = kHexUpper[(c >> 12) & 0xF];
        *o++ = kHexUpper[(c >> 8) & 0xF];
        *o++ = kHexUpper[(c >> 4) & 0xF];
        *o++ = kHexUpper[c & 0xF];
    }
  }
}
