#include "platform/textcase.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"

namespace {

// The built-in UTF-8 locale carries the Unicode case tables; the process's own
// locale setting (usually "C", ASCII only) is left alone.
locale_t unicode_locale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

bool is_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char32_t PLT_CaseFold(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  if (c == 0x130 || c == 0x131 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return c;
  const wint_t u = towupper_l(static_cast<wint_t>(c), unicode_locale());
  return static_cast<char32_t>(towlower_l(u, unicode_locale()));
}

char16_t PLT_UpperChar(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  if (is_surrogate(c)) return c;
  wint_t u = towupper_l(static_cast<wint_t>(c), unicode_locale());
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

char16_t PLT_LowerChar(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (is_surrogate(c)) return c;
  wint_t u = towlower_l(static_cast<wint_t>(c), unicode_locale());
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

std::u16string PLT_UpperCaseW(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = PLT_UpperChar(c);
  return out;
}

std::u16string PLT_LowerCaseW(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = PLT_LowerChar(c);
  return out;
}

std::string PLT_UpperCaseUtf8(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return PLT_Utf16ToUtf8(PLT_UpperCaseW(PLT_Utf8ToUtf16(utf8)));
  std::string out(utf8);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

namespace {

// The characters beyond ASCII whose upper case is ASCII: for those below
// U+0800 (two UTF-8 bytes) that letter, else 0; whether any from U+0800 on
// has one (none in today's tables, so three- and four-byte sequences are
// copied).
struct AsciiUppers {
  std::array<char, 0x800> two_byte{};
  bool beyond = false;
};

const AsciiUppers& ascii_uppers() {
  static const AsciiUppers table = [] {
    AsciiUppers t;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
      const char16_t u = PLT_UpperChar(static_cast<char16_t>(c));
      if (u >= 0x80) continue;
      if (c < 0x800)
        t.two_byte[c] = static_cast<char>(u);
      else
        t.beyond = true;
    }
    return t;
  }();
  return table;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Eight ASCII bytes with the 26 letters from `first` ('a' or 'A') turned to
// the other case: bit 7 of a byte, free in ASCII, tells whether it is at
// least `first` and whether it is past the last letter.
std::uint64_t flip_ascii8(std::uint64_t w, unsigned first) {
  const std::uint64_t from_first = w + kOnes * (0x80 - first);
  const std::uint64_t past_last = w + kOnes * (0x80 - first - 26);
  return w ^ (((from_first & ~past_last) & kHighBits) >> 2);
}

// The characters of the Basic Multilingual Plane beyond ASCII whose
// upper-then-lower case is ASCII.
const std::bitset<0x10000>& folds_to_ascii() {
  static const std::bitset<0x10000> table = [] {
    std::bitset<0x10000> t;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c)
      if (PLT_LowerChar(PLT_UpperChar(static_cast<char16_t>(c))) < 0x80) t.set(c);
    return t;
  }();
  return table;
}

}  // namespace

bool PLT_FoldAsciiSameLength(std::string_view utf8, std::string& out) {
  const std::bitset<0x10000>& to_ascii = folds_to_ascii();
  // The lead bytes that start a character folding to ASCII (U+0131 and
  // U+017F under 0xC4 and 0xC5, the Kelvin sign under 0xE2): only those
  // need their character decoded.
  static const std::array<bool, 256> suspect = [&] {
    std::array<bool, 256> t{};
    for (char32_t c = 0x80; c <= 0xFFFF; ++c)
      if (to_ascii[c]) t[c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12)] = true;
    return t;
  }();
  // A character from its lead byte at `i`: whether it folds to ASCII.
  auto folds = [&](const char* in, std::size_t i, std::size_t n) {
    const auto c = static_cast<unsigned char>(in[i]);
    const std::size_t len = c >= 0xE0 ? 3 : 2;
    if (!suspect[c] || c >= 0xF0 || i + len > n) return false;
    unsigned cp = len == 2 ? c & 0x1Fu : c & 0x0Fu;
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(in[i + k]) & 0x3Fu);
    return static_cast<bool>(to_ascii[cp & 0xFFFF]);
  };
  out.resize(utf8.size());
  const char* in = utf8.data();
  char* o = out.data();
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  // Eight bytes a step: the ASCII letters among them folded (bytes from
  // 0x80 on, with bit 7 cleared first so no sum carries into the next byte,
  // stay as they are), and the lead bytes among them checked.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, in + i, 8);
    const std::uint64_t high = w & kHighBits;
    const std::uint64_t low7 = w & ~kHighBits;
    const std::uint64_t from_first = low7 + kOnes * (0x80 - 'A');
    const std::uint64_t past_last = low7 + kOnes * (0x80 - 'A' - 26);
    const std::uint64_t folded = w ^ (((from_first & ~past_last & ~high) & kHighBits) >> 2);
    std::memcpy(o + i, &folded, 8);
    for (std::uint64_t m = high; m != 0; m &= m - 1)
      if (folds(in, i + static_cast<std::size_t>(std::countr_zero(m)) / 8, n)) return false;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    o[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c);
    if (c >= 0x80 && folds(in, i, n)) return false;
  }
  return true;
}

bool PLT_UpperCaseForAsciiSearch(std::string_view utf8, std::string& out) {
  const AsciiUppers& table = ascii_uppers();
  out.resize(utf8.size());
  const char* in = utf8.data();
  char* o = out.data();
  const std::size_t n = utf8.size();
  std::size_t i = 0, k = 0;
  while (i < n) {
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, in + i, 8);
      if ((w & kHighBits) == 0) {
        w = flip_ascii8(w, 'a');
        std::memcpy(o + k, &w, 8);
        i += 8;
        k += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      o[k++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < n && (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(in[i + 1]) & 0x3Fu);
      if (const char a = table.two_byte[cp]) {
        o[k++] = a;
      } else {
        o[k++] = in[i];
        o[k++] = in[i + 1];
      }
      i += 2;
    } else {
      if (table.beyond && c >= 0xE0) return false;
      o[k++] = in[i++];
    }
  }
  out.resize(k);
  return true;
}
