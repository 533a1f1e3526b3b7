#include "platform/textcase.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "platform/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__GNUC__) && defined(__x86_64__)
// Thirty-two bytes a step against each of four lead bytes, on a processor
// with AVX2: true as soon as `folds` says yes for one found; i moves past
// the whole steps taken.
template <class Folds>
__attribute__((target("avx2"))) bool LeadSteps32(const char* in, std::size_t n, std::size_t& i,
                                                 const std::array<unsigned char, 4>& few, Folds folds) {
  const __m256i l0 = _mm256_set1_epi8(static_cast<char>(few[0])), l1 = _mm256_set1_epi8(static_cast<char>(few[1]));
  const __m256i l2 = _mm256_set1_epi8(static_cast<char>(few[2])), l3 = _mm256_set1_epi8(static_cast<char>(few[3]));
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, l0), _mm256_cmpeq_epi8(v, l1)),
                                        _mm256_or_si256(_mm256_cmpeq_epi8(v, l2), _mm256_cmpeq_epi8(v, l3)));
    for (auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(any)); m != 0; m &= m - 1)
      if (folds(i + static_cast<std::size_t>(std::countr_zero(m)))) return true;
  }
  return false;
}
#endif

}  // namespace

bool PLT_HoldsCharFoldingToAscii(std::string_view utf8) {
  const std::bitset<0x10000>& to_ascii = folds_to_ascii();
  // The lead bytes that start a character folding to ASCII (U+0131 and
  // U+017F under 0xC4 and 0xC5, the Kelvin sign under 0xE2): only those
  // need their character decoded.
  struct Leads {
    std::array<bool, 256> is{};
    std::array<unsigned char, 4> few{};
    std::size_t count = 0;
  };
  static const Leads leads = [&] {
    Leads t;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c)
      if (to_ascii[c]) t.is[c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12)] = true;
    for (unsigned b = 0; b < 256; ++b)
      if (t.is[b] && t.count++ < t.few.size()) t.few[t.count - 1] = static_cast<unsigned char>(b);
    for (std::size_t k = t.count; k < t.few.size(); ++k) t.few[k] = t.few[0];
    return t;
  }();
  // A character from its lead byte at `i`: whether it folds to ASCII.
  const char* in = utf8.data();
  const std::size_t n = utf8.size();
  auto folds = [&](std::size_t i) {
    const auto c = static_cast<unsigned char>(in[i]);
    const std::size_t len = c >= 0xE0 ? 3 : 2;
    if (!leads.is[c] || c >= 0xF0 || i + len > n) return false;
    unsigned cp = len == 2 ? c & 0x1Fu : c & 0x0Fu;
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(in[i + k]) & 0x3Fu);
    return static_cast<bool>(to_ascii[cp & 0xFFFF]);
  };
  std::size_t i = 0;
#if defined(__GNUC__) && defined(__x86_64__)
  if (leads.count > 0 && leads.count <= leads.few.size() && PLT_CpuHasAvx2() &&
      LeadSteps32(in, n, i, leads.few, folds))
    return true;
#endif
#if defined(__SSE2__)
  // Sixteen bytes a step against each lead byte (at most four; the table
  // has three).
  if (leads.count > 0 && leads.count <= leads.few.size()) {
    const __m128i l0 = _mm_set1_epi8(static_cast<char>(leads.few[0]));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(leads.few[1]));
    const __m128i l2 = _mm_set1_epi8(static_cast<char>(leads.few[2]));
    const __m128i l3 = _mm_set1_epi8(static_cast<char>(leads.few[3]));
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, l0), _mm_cmpeq_epi8(v, l1)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, l2), _mm_cmpeq_epi8(v, l3)));
      for (auto m = static_cast<unsigned>(_mm_movemask_epi8(any)); m != 0; m &= m - 1)
        if (folds(i + static_cast<std::size_t>(std::countr_zero(m)))) return true;
    }
  }
#endif
  for (; i < n; ++i)
    if (folds(i)) return true;
  return false;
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
