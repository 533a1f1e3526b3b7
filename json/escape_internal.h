// JSON string escaping written straight into an output buffer of UTF-16
// units or of bytes (escapes are ASCII): quotation mark, backslash and the
// short control escapes as backslash + letter, other units below 32 and
// every unit above 127 as backslash u + four upper-case hex digits; DEL
// passes unchanged; the solidus is escaped only when asked.
//
// Most texts need no escape at all, so units are looked at eight at a time
// where the processor has 128-bit vectors: the plain units before the first
// that needs work are copied (narrowed for bytes) together, and the rest of
// a text shorter than a block goes one unit at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json_escape {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Output units of one unit below 128 (every other unit takes six).
constexpr std::array<std::uint8_t, 128> kWidth = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = 0; c < 128; ++c) t[c] = c < 32 ? 6 : 1;
  for (int c : {8, 9, 10, 12, 13, int('"'), int('\\')}) t[c] = 2;
  return t;
}();

// The letter after the backslash of a short escape, 0 where the escape is
// backslash u.
constexpr std::array<char, 128> kShort = [] {
  std::array<char, 128> t{};
  t[8] = 'b';
  t[9] = 't';
  t[10] = 'n';
  t[12] = 'f';
  t[13] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  t['/'] = '/';
  return t;
}();

// The most output units one unit can take.
constexpr std::size_t kMaxWidth = 6;

template <bool kSlash>
constexpr bool Plain(char16_t c) {
  return c < 128 && kWidth[c] == 1 && !(kSlash && c == u'/');
}

template <class Unit>
Unit* PutEscape(Unit* o, char16_t c) {
  *o++ = '\\';
  if (c < 128 && kShort[c] != 0) {
    *o++ = static_cast<Unit>(kShort[c]);
    return o;
  }
  o[0] = 'u';
  o[1] = kHexUpper[(c >> 12) & 0xF];
  o[2] = kHexUpper[(c >> 8) & 0xF];
  o[3] = kHexUpper[(c >> 4) & 0xF];
  o[4] = kHexUpper[c & 0xF];
  return o + 5;
}

template <bool kSlash, class Unit>
inline Unit* Put(Unit* o, char16_t c) {
  if (Plain<kSlash>(c)) {
    *o = static_cast<Unit>(c);
    return o + 1;
  }
  return PutEscape(o, c);
}

#if defined(__SSE2__)
inline __m128i Load8(const char16_t* s) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)); }

// A byte mask of the block, two bits per unit, set where the unit must be
// escaped: below 32, quotation mark, backslash (solidus when asked) and,
// with kAscii, above 127.
template <bool kSlash, bool kAscii>
inline unsigned WorkMask(__m128i v) {
  __m128i bad = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\')));
  if constexpr (kSlash) bad = _mm_or_si128(bad, _mm_cmpeq_epi16(v, _mm_set1_epi16('/')));
  __m128i range = _mm_subs_epu16(_mm_set1_epi16(0x20), v);  // nonzero below 32
  if constexpr (kAscii) range = _mm_or_si128(range, _mm_subs_epu16(v, _mm_set1_epi16(0x7F)));
  bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_cmpeq_epi16(range, _mm_setzero_si128()), _mm_set1_epi16(-1)));
  return static_cast<unsigned>(_mm_movemask_epi8(bad));
}

// A byte mask of the block, two bits per unit, set where a unit is above 127.
inline unsigned WideMask(__m128i v) {
  const __m128i over = _mm_subs_epu16(v, _mm_set1_epi16(0x7F));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128()))) ^ 0xFFFF;
}

// Writes the block's eight units (all below 256 where they are used) at o.
template <class Unit>
inline void Store8(Unit* o, __m128i v) {
  if constexpr (sizeof(Unit) == 1) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
  }
}

// The last r units of a text (2..7, fewer than a block) as two halves that
// overlap: units 0..3 and r-4..r-1 (or 0..1 and r-2..r-1) in one vector,
// unit for unit, without reading past the text. `mask` gives the units that
// the halves may not hold (see WorkMask); when it finds none, the halves are
// written at o and o + r - 4 (or o + r - 2), the overlap twice with the same
// units, and the answer is true.
template <class Unit, class Mask>
inline bool Tail(Unit* o, const char16_t* s, std::size_t r, Mask mask) {
  if (r >= 4) {
    const __m128i v = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + r - 4)));
    if (mask(v) != 0) return false;
    if constexpr (sizeof(Unit) == 1) {
      const __m128i bytes = _mm_packus_epi16(v, v);
      const std::uint32_t first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
      const std::uint32_t last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
      std::memcpy(o, &first, 4);
      std::memcpy(o + r - 4, &last, 4);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o), v);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + r - 4), _mm_unpackhi_epi64(v, v));
    }
    return true;
  }
  if (r < 2) return false;
  std::uint32_t a, b;
  std::memcpy(&a, s, 4);
  std::memcpy(&b, s + r - 2, 4);
  const __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
  if ((mask(v) & 0xFF) != 0) return false;  // only the low four units are the text's
  if constexpr (sizeof(Unit) == 1) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    const std::uint16_t first = static_cast<std::uint16_t>(bytes), last = static_cast<std::uint16_t>(bytes >> 16);
    std::memcpy(o, &first, 2);
    std::memcpy(o + r - 2, &last, 2);
  } else {
    std::memcpy(o, &a, 4);
    std::memcpy(o + r - 2, &b, 4);
  }
  return true;
}
#endif

#if defined(__SSE2__)
// The byte mask of WorkMask or WideMask cut to the first n units (0..8).
constexpr unsigned FirstUnits(std::size_t n) { return (1u << (2 * n)) - 1; }

// A text of n units (0..8) with eight units readable at s: when `mask` finds
// none of its units, written at o from one load (eight units stored; o has
// room for them) and true; false with nothing written otherwise.
template <class Unit, class Mask>
inline bool StoreShort(Unit* o, const char16_t* s, std::size_t n, Mask mask) {
  const __m128i v = Load8(s);
  if ((mask(v) & FirstUnits(n)) != 0) return false;
  Store8(o, v);
  return true;
}
#endif

// A node's text (eight units readable at s, json/text_internal.h) of n
// units (0..8) that needs no escape, written as StoreShort writes it.
template <bool kSlash, class Unit>
inline bool WriteShort(Unit* o, const char16_t* s, std::size_t n) {
#if defined(__SSE2__)
  return StoreShort(o, s, n, WorkMask<kSlash, true>);
#else
  return (void)o, (void)s, (void)n, false;
#endif
}

// The same for a text that goes out unescaped (a number): when its units
// are all ASCII.
template <class Unit>
inline bool NarrowShort(Unit* o, const char16_t* s, std::size_t n) {
#if defined(__SSE2__)
  return StoreShort(o, s, n, WideMask);
#else
  return (void)o, (void)s, (void)n, false;
#endif
}

// Writes the escaped form of s[0..n) at o, which has room for kMaxWidth * n
// units; answers the position after it.
template <bool kSlash, class Unit>
Unit* Write(Unit* o, const char16_t* s, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // A block is stored whole and the cursor then moves past its plain units
  // only: what lies beyond is written over next, and the room suffices
  // since eight units still to come have room for 48.
  while (n - i >= 8) {
    const __m128i v = Load8(s + i);
    const unsigned work = WorkMask<kSlash, true>(v);
    Store8(o, v);
    if (work == 0) {
      o += 8;
      i += 8;
      continue;
    }
    const unsigned plain = static_cast<unsigned>(__builtin_ctz(work)) / 2;
    o = PutEscape(o + plain, s[i + plain]);
    i += plain + 1;
  }
  if (Tail(o, s + i, n - i, WorkMask<kSlash, true>)) return o + (n - i);
#endif
  for (; i < n; ++i) o = Put<kSlash>(o, s[i]);
  return o;
}

// The number of units Write gives for s[0..n).
template <bool kSlash>
std::size_t Length(const char16_t* s, std::size_t n) {
  std::size_t len = 0, i = 0;
#if defined(__SSE2__)
  for (; n - i >= 8; i += 8) {
    if (WorkMask<kSlash, true>(Load8(s + i)) == 0) {
      len += 8;
      continue;
    }
    for (std::size_t k = i; k < i + 8; ++k) {
      const char16_t c = s[k];
      len += Plain<kSlash>(c) ? 1 : c < 128 ? kWidth[c] + (c == u'/') : kMaxWidth;
    }
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = s[i];
    len += Plain<kSlash>(c) ? 1 : c < 128 ? kWidth[c] + (c == u'/') : kMaxWidth;
  }
  return len;
}

// True when nothing in the text but units above 127 would be escaped (no
// quotation mark, backslash or unit below 32).
inline bool OnlyWide(std::u16string_view text) {
  const char16_t* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; n - i >= 8; i += 8) {
    if (WorkMask<false, false>(Load8(s + i)) != 0) return false;
  }
#endif
  for (; i < n; ++i) {
    if (s[i] == u'"' || s[i] == u'\\' || s[i] < 32) return false;
  }
  return true;
}

// Narrows the ASCII units at the start of s[0..n) to o; answers how many.
inline std::size_t NarrowAscii(char* o, const char16_t* s, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  while (n - i >= 8) {
    const __m128i v = Load8(s + i);
    if (WideMask(v) != 0) break;
    Store8(o + i, v);
    i += 8;
  }
  if (n - i < 8 && Tail(o + i, s + i, n - i, WideMask)) return n;
#endif
  for (; i < n && s[i] < 0x80; ++i) o[i] = static_cast<char>(s[i]);
  return i;
}

template <bool kSlash, class Out>
void Append(Out& out, std::u16string_view text) {
  const std::size_t at = out.size();
  out.resize(at + Length<kSlash>(text.data(), text.size()));
  Write<kSlash>(out.data() + at, text.data(), text.size());
}

}  // namespace json_escape

// Appends the escaped text; the output grows once, by exactly what it needs.
template <class Out>
void JsonAppendEscaped(Out& out, std::u16string_view text, bool escape_slash) {
  if (escape_slash) {
    json_escape::Append<true>(out, text);
  } else {
    json_escape::Append<false>(out, text);
  }
}
