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

template <bool kSlash, class Out>
void Append(Out& out, std::u16string_view text) {
  using Unit = typename Out::value_type;
  auto plain = [](char16_t c) { return c < 128 && kWidth[c] == 1 && !(kSlash && c == u'/'); };
  // Most texts need no escape: they are copied in one pass, and only from
  // the first unit that needs one is the rest measured and written.
  const std::size_t at = out.size();
  out.resize(at + text.size());
  std::size_t i = 0;
  for (; i < text.size() && plain(text[i]); ++i) out[at + i] = static_cast<Unit>(text[i]);
  if (i == text.size()) return;
  const std::u16string_view rest = text.substr(i);
  std::size_t len = 0;
  for (char16_t c : rest) len += plain(c) ? 1 : c == u'/' ? 2 : c < 128 ? kWidth[c] : 6;
  out.resize(at + i + len);
  auto* o = out.data() + at + i;
  for (char16_t c : rest) {
    if (plain(c)) {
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

}  // namespace json_escape

template <class Out>
void JsonAppendEscaped(Out& out, std::u16string_view text, bool escape_slash) {
  if (escape_slash) {
    json_escape::Append<true>(out, text);
  } else {
    json_escape::Append<false>(out, text);
  }
}
