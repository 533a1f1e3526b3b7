#include "json/encoding.h"

#include <array>
#include <bit>
#include <string_view>
#include <type_traits>

#include "json/escape_internal.h"
#include "json/json_internal.h"
#include "platform/codepage.h"
#include "platform/utf8_sequence.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kHexUpper[] = u"0123456789ABCDEF";

// What a backslash and the unit after it (below 128, not u) stand for: the
// five control letters their control, anything else itself.
constexpr std::array<char16_t, 128> kUnescaped = [] {
  std::array<char16_t, 128> t{};
  for (int c = 0; c < 128; ++c) t[c] = static_cast<char16_t>(c);
  t['b'] = 8;
  t['f'] = 12;
  t['n'] = 10;
  t['r'] = 13;
  t['t'] = 9;
  return t;
}();

template <class Unit>
int hex_digit(Unit u) {
  const char16_t c = static_cast<std::make_unsigned_t<Unit>>(u);
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Unescapes in[0..n) into out and answers the output length. UTF-16 input
// may be unescaped in place (the output never runs ahead of the input).
// UTF-8 input is decoded on the way to exactly what decoding it first and
// unescaping the units after gives: every unit an escape looks at is ASCII,
// one byte of its own, and a backslash before a non-ASCII character keeps
// the character as it is. Its plain bytes go sixteen at a time where
// in[0..readable) holds them; out then has room for n + 16 units.
//
// kToQuote: in[0..n) is where a string's contents start, and they end at the
// first quotation mark no backslash escapes, whose index goes to *end (npos
// when none comes before n). A quotation mark is no part of any escape or
// UTF-8 sequence, so the units are those of the contents alone.
template <class Unit, bool kToQuote = false>
std::size_t unescape_into(const Unit* in, std::size_t n, std::size_t readable, char16_t* out,
                          std::size_t* end = nullptr) {
  constexpr bool kUtf8 = sizeof(Unit) == 1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  std::size_t o = 0, i = 0;
  if constexpr (kToQuote) *end = std::string_view::npos;
  while (i < n) {
#if defined(__SSE2__)
    if constexpr (kUtf8) {
      // The units from the first byte that needs work on are written too
      // (o <= i, so they fit) and written over after; so are those of bytes
      // past the text, which stop the block like a byte that needs work.
      if (i + 16 <= readable) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 8), _mm_unpackhi_epi8(v, zero));
        __m128i work = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
        if constexpr (kToQuote) work = _mm_or_si128(work, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(v) | _mm_movemask_epi8(work));
        if (n - i < 16) stop |= ~0u << (n - i);
        if (stop == 0) {
          i += 16;
          o += 16;
          continue;
        }
        const unsigned k = static_cast<unsigned>(std::countr_zero(stop));
        i += k;
        o += k;
        if (i >= n) break;
      }
    }
#endif
    const char16_t c = static_cast<std::make_unsigned_t<Unit>>(in[i]);
    if (kToQuote && c == u'"') {
      *end = i;
      break;
    }
    if (c != u'\\') {
      if constexpr (kUtf8) {
        if (c >= 0x80) {
          char16_t* at = out + o;
          i = PLT_Utf8PutSequence(bytes, i, n, at);
          o = static_cast<std::size_t>(at - out);
          continue;
        }
      }
      out[o++] = c;
      ++i;
      continue;
    }
    if (++i >= n) break;  // a lone backslash at the end is dropped
    const char16_t e = static_cast<std::make_unsigned_t<Unit>>(in[i]);
    if (kUtf8 && e >= 0x80) continue;  // the character, decoded next round
    ++i;
    if (e != u'u') {
      out[o++] = e < kUnescaped.size() ? kUnescaped[e] : e;
    } else if (i + 4 <= n && hex_digit(in[i]) >= 0 && hex_digit(in[i + 1]) >= 0 && hex_digit(in[i + 2]) >= 0 &&
               hex_digit(in[i + 3]) >= 0) {
      out[o++] = static_cast<char16_t>(hex_digit(in[i]) << 12 | hex_digit(in[i + 1]) << 8 |
                                       hex_digit(in[i + 2]) << 4 | hex_digit(in[i + 3]));
      i += 4;
    } else {
      out[o++] = u'u';
    }
  }
  return o;
}

}  // namespace

std::u16string INT_Utf8ToWstr(std::string_view utf8) { return PLT_Utf8ToUtf16(utf8); }

std::u16string INT_Utf8ToWstr_Checked(std::string_view utf8) { return PLT_Utf8ToUtf16(utf8); }

void INT_Utf8ToWstrOut(std::string_view utf8, std::u16string& out) {
  out.clear();
  out = PLT_Utf8ToUtf16(utf8);
}

std::string INT_WstrToUtf8(std::u16string_view text) { return PLT_Utf16ToUtf8(text); }

std::string INT_WstrToUtf8_Checked(std::u16string_view text) { return PLT_Utf16ToUtf8(text); }

void INT_WstrToUtf8Out(std::u16string_view text, std::string& out) {
  out.clear();
  out = PLT_Utf16ToUtf8(text);
}

std::u16string INT_AnsiToWstr(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }

std::u16string INT_AcpToWstr(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }

std::string INT_WstrToAnsi(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

std::string INT_WstrToAcp(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

std::string INT_WstrToByteString(std::u16string_view text) {
  std::string out(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

std::u16string INT_ByteStringToWstr(std::string_view bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

std::u16string INT_JsonEscapeW(std::u16string_view text, std::int32_t escape_slash) {
  std::u16string out;
  JsonAppendEscaped(out, text, escape_slash != 0);
  return out;
}

void INT_JsonEscapeInPlaceW(std::u16string& text, std::int32_t escape_slash) {
  text = INT_JsonEscapeW(text, escape_slash);
}

std::string INT_JsonEscapeUtf8(std::string_view utf8) {
  return INT_WstrToUtf8_Checked(INT_JsonEscapeW(INT_Utf8ToWstr_Checked(utf8), 0));
}

std::u16string INT_JsonUnescapeW(std::u16string_view text) {
  std::u16string out(text.size(), u'\0');
  out.resize(unescape_into(text.data(), text.size(), text.size(), out.data()));
  return out;
}

std::size_t INT_JsonUnescapeInPlace(char16_t* text, std::size_t n) { return unescape_into(text, n, n, text); }

std::size_t JsonDecodeUnescaped(std::string_view raw, std::size_t readable, char16_t* out) {
  return unescape_into(raw.data(), raw.size(), readable, out);
}

std::size_t JsonDecodeStringUtf8(const char* text, std::size_t limit, std::size_t readable, char16_t* out,
                                 std::size_t& end) {
  return unescape_into<char, true>(text, limit, readable, out, &end);
}

void INT_JsonUnescapeInPlaceW(std::u16string& text) {
  std::size_t n = unescape_into(text.data(), text.size(), text.size(), text.data());
  if (n < text.size()) text.resize(n);
}

std::string INT_JsonUnescapeUtf8(std::string_view utf8) {
  return INT_WstrToUtf8_Checked(INT_JsonUnescapeW(INT_Utf8ToWstr_Checked(utf8)));
}

void INT_BuildJsonEscapeClassTable(std::vector<std::uint8_t>& table) {
  if (!table.empty()) return;
  table.assign(65536, 5);
  for (int c = 32; c < 127; ++c) table[c] = 0;
  for (int c : {0x22, 0x5C, 8, 9, 10, 12, 13}) table[c] = 1;
}

std::int32_t INT_IsHexString(std::string_view text) {
  if (text.empty()) return 0;
  for (char c : text)
    if (hex_digit(static_cast<unsigned char>(c)) < 0) return 0;
  return 1;
}

std::int32_t INT_HexWordValue(const char16_t* digits) {
  std::int32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    char16_t c = digits[k];
    int d = c <= u'9' ? c - u'0' : c <= u'F' ? c - u'A' + 10 : c - u'a' + 10;
    value = value * 16 + d;
  }
  return value;
}

std::u16string INT_WstrToHexCodes(std::u16string_view text) {
  std::u16string out;
  if (text.empty()) return out;
  out.reserve(text.size() * 5 - 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i) out.push_back(u' ');
    char16_t c = text[i];
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexUpper[(c >> shift) & 0xF]);
  }
  return out;
}

namespace {

// The first unit of a text that `wide` (eight units at once, a mask of
// 16-bit lanes) and `one` (a unit) accept, thirty-two units a step; npos
// when none does. A tool's whole text argument is looked at so before the
// tool reads it.
template <class Wide, class One>
std::size_t FirstUnitWhere(std::u16string_view text, Wide wide, One one) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  auto at = [&](std::size_t k) { return wide(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k))); };
  for (; i + 32 <= n; i += 32)
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(at(i), at(i + 8)), _mm_or_si128(at(i + 16), at(i + 24)))))
      break;
  for (; i + 8 <= n; i += 8)
    if (const int bits = _mm_movemask_epi8(at(i))) return i + static_cast<std::size_t>(std::countr_zero(
                                                             static_cast<unsigned>(bits))) / 2;
#endif
  for (; i < n; ++i)
    if (one(p[i])) return i;
  return std::u16string_view::npos;
}

bool HoldsSurrogate(std::u16string_view text) {
#if defined(__SSE2__)
  const __m128i top5 = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  auto wide = [&](__m128i v) { return _mm_cmpeq_epi16(_mm_and_si128(v, top5), surrogate); };
#else
  auto wide = nullptr;
#endif
  return FirstUnitWhere(text, wide, [](char16_t c) { return (c & 0xF800) == 0xD800; }) != std::u16string_view::npos;
}

}  // namespace

std::size_t INT_WstrFindUnit(std::u16string_view text, char16_t unit) {
#if defined(__SSE2__)
  const __m128i u = _mm_set1_epi16(static_cast<short>(unit));
  auto wide = [&](__m128i v) { return _mm_cmpeq_epi16(v, u); };
#else
  auto wide = nullptr;
#endif
  return FirstUnitWhere(text, wide, [unit](char16_t c) { return c == unit; });
}

void INT_WstrMendInPlace(std::u16string& text) {
  if (HoldsSurrogate(text)) text = INT_Utf8ToWstr(INT_WstrToUtf8(text));
}
