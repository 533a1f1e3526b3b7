#include <algorithm>
#include "foundation/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

std::string X_NumberText(long double value) {
  if (std::isnan(value)) return " NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : " INF";
  if (value == 0) return " 0";  // -0 too
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15LG", value);
  std::string text = buf;
  // The exponent without leading zeros: "1E-05" becomes "1E-5".
  std::size_t e = text.find('E');
  if (e != std::string::npos) {
    std::size_t digits = e + 2;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  }
  return value < 0 ? text : " " + text;
}

std::string X_SignBlankText(std::int64_t value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the digits of `radix` at the start of `text` (none gives 0).
long double RadixValue(std::string_view text, unsigned radix) {
  long double value = 0;
  for (char c : text) {
    unsigned d;
    if (IsDigit(c)) {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      break;
    }
    if (d >= radix) break;
    value = value * radix + d;
  }
  return value;
}

}  // namespace

long double X_TextToNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::string_view rest = text.substr(at);
  long double value = 0;
  if (rest.size() >= 2 && rest[0] == '&') {
    char form = static_cast<char>(rest[1] & ~0x20);
    unsigned radix = form == 'H' ? 16 : form == 'O' || form == 'Q' ? 8 : form == 'B' ? 2 : 0;
    if (radix != 0) value = RadixValue(rest.substr(2), radix);
  } else {
    // The longest decimal number at the start: digits, a fraction, then an
    // exponent only when digits follow its letter and sign.
    std::size_t n = 0, mantissa_digits = 0;
    while (n < rest.size() && IsDigit(rest[n])) ++n, ++mantissa_digits;
    if (n < rest.size() && rest[n] == '.') {
      ++n;
      while (n < rest.size() && IsDigit(rest[n])) ++n, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return 0;
    if (n < rest.size() && (rest[n] == 'e' || rest[n] == 'E')) {
      std::size_t m = n + 1;
      if (m < rest.size() && (rest[m] == '+' || rest[m] == '-')) ++m;
      if (m < rest.size() && IsDigit(rest[m])) {
        while (m < rest.size() && IsDigit(rest[m])) ++m;
        n = m;
      }
    }
    auto result = std::from_chars(rest.data(), rest.data() + n, value);
    if (result.ec == std::errc::result_out_of_range) {
      // Beyond the range: zero when the number is too small to represent,
      // infinity when too large. The magnitude is the place of the first
      // non-zero digit plus the exponent ("0.000...1" is small, whatever
      // its exponent's sign says).
      std::string_view number = rest.substr(0, n);
      std::size_t e = number.find_first_of("eE");
      std::string_view mantissa = number.substr(0, e);
      std::size_t point = std::min(mantissa.find('.'), mantissa.size());
      std::size_t first = mantissa.find_first_of("123456789");
      long double place = first == std::string_view::npos ? 0
                          : first < point ? static_cast<long double>(point - first)
                                          : -static_cast<long double>(first - point - 1);
      long double exponent = 0;
      if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        bool minus = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        for (char d : digits) exponent = std::min(exponent * 10 + (d - '0'), 1e30L);
        if (minus) exponent = -exponent;
      }
      value = place + exponent <= 0 ? 0 : HUGE_VALL;
    }
  }
  return negative ? -value : value;
}

std::int64_t X_RoundToInt64(long double value) {
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  if (std::isnan(value) || value >= kLimit || value < -kLimit) return INT64_MIN;
  // Ties to even: the default rounding mode.
  return static_cast<std::int64_t>(std::nearbyintl(value));
}
