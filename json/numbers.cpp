// Number texts: the JSON number grammar, reading numbers, writing them.
#include "json/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/number_text.h"
#include "json/blanks_internal.h"
#include "json/json.h"
#include "json/json_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::u16string Widen(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Drops trailing zeros of a fraction, and the point when nothing follows it.
void StripFraction(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

// Scientific form with `digits` significant digits: mantissa without trailing
// zeros, "E", the exponent's sign and its digits ("1E+15", "1.5E-20").
std::string Scientific(double x, int digits, int* exponent_out = nullptr) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, digits - 1);
  std::string s(buf, r.ptr);
  std::size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  int exponent = std::atoi(s.c_str() + e + 1);
  StripFraction(mant);
  if (exponent_out) *exponent_out = exponent;
  std::string out = mant + "E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
  return out;
}

std::string Fixed(double x, int decimals) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  StripFraction(s);
  if (s == "-0") s = "0";
  return s;
}

std::string NonFinite(double x) {
  if (std::isnan(x)) return "nan";
  return x < 0 ? "-inf" : "inf";
}

}  // namespace

namespace {

// The index after the run of digits 0-9 that starts at s[i] (i itself when
// none does). Bytes go sixteen at a time while the text holds them: the
// parser reads every number of a document here.
template <class CharT>
std::size_t DigitsEnd(const CharT* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  if constexpr (sizeof(CharT) == 1) {
    while (i + 16 <= n) {
      // Signed compares: a byte from 0x80 up is below '0'.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i digit =
          _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
      const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(digit)) & 0xFFFFu;
      if (other != 0) return i + static_cast<std::size_t>(std::countr_zero(other));
      i += 16;
    }
  }
#endif
  while (i < n && s[i] >= CharT('0') && s[i] <= CharT('9')) ++i;
  return i;
}

template <class CharT>
std::size_t ScanNumber(std::basic_string_view<CharT> text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto digit = [&](std::size_t k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
  // Digits from i on; false when there is none.
  auto digits = [&] {
    const std::size_t from = i;
    i = DigitsEnd(text.data(), i, n);
    return i > from;
  };
  if (i < n && text[i] == u'-') ++i;
  if (i < n && text[i] == u'0') {
    ++i;
    if (digit(i)) return 0;  // no leading zeros
  } else if (!digits()) {
    return 0;
  }
  if (i < n && text[i] == u'.') {
    ++i;
    if (!digits()) return 0;
  }
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (!digits()) return 0;
  }
  return i;
}

}  // namespace

std::size_t JsonScanNumber(std::u16string_view text) { return ScanNumber(text); }
std::size_t JsonScanNumber(std::string_view text) { return ScanNumber(text); }

bool INT_IsValidJsonNumber(std::u16string_view text) {
  std::u16string_view s = JsonTrimBlanks(text);
  return !s.empty() && JsonScanNumber(s) == s.size();
}

std::int32_t JsonRoundToInt32(double value) {
  double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::int32_t JsonRoundSaturated(double value) {
  if (std::isnan(value)) return 0;
  double r = std::nearbyint(value);
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

double JsonNumberValue(std::u16string_view text) {
  std::u16string_view s = JsonTrimBlanks(text);
  std::string ascii;
  ascii.reserve(s.size());
  for (char16_t c : s) ascii += c < 128 ? static_cast<char>(c) : '?';
  double v = 0;
  std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  return v;
}

double JsonTextValue(std::string_view t) { return static_cast<double>(X_TextToNumber(t)); }

std::u16string JsonNumberText15(double x) {
  if (!std::isfinite(x)) return Widen(NonFinite(x));
  if (x == 0) return u"0";
  int exponent = 0;
  std::string sci = Scientific(x, 15, &exponent);
  if (exponent < -5 || exponent >= 15) return Widen(sci);
  return Widen(Fixed(x, 14 - exponent));
}

std::u16string JsonNumberTextForSet(double x, std::u16string* plain) {
  if (plain) *plain = JsonNumberText15(x);
  if (!std::isfinite(x)) return Widen(NonFinite(x));
  double ax = std::fabs(x);
  if (x == std::trunc(x)) {
    if (ax >= 1e15) return Widen(Scientific(x, 15));
    return Widen(Fixed(x, 0));
  }
  // Magnitudes that sixteen decimals cannot show keep their digits in
  // exponent form.
  if (ax < 0.5e-16) return Widen(Scientific(x, 15));
  int exponent = 0;
  Scientific(x, 15, &exponent);
  int decimals = 14 - exponent;
  if (decimals > 16) decimals = 16;
  if (decimals < 0) decimals = 0;
  return Widen(Fixed(x, decimals));
}
