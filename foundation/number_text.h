// The system's numbers in text: the standard number text and the standard
// text-to-number conversion that the containers (and whoever else turns
// numbers into text or back) use, and rounding to an integer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// At most 15 significant digits; a blank before a value that is not
// negative, a minus sign before a negative one (5 gives " 5", -2.5 gives
// "-2.5"). Magnitudes that need more digits than 15 allow, and small ones
// below 1E-4, take the exponent form " 1.23456789012346E+18", " 1E-5".
// Infinities and NaN give " INF", "-INF" and " NAN".
std::string X_NumberText(long double value);

// A whole number in the same sign-blank form, in full ("5" gives " 5",
// -12 "-12"): the form log and message texts show counts, handles and codes in.
std::string X_SignBlankText(std::int64_t value);

// Leading blanks and tabs are skipped, then an optional sign, then decimal
// digits with an optional fraction and exponent ("-1.5E3"), or a radix form:
// "&H" hexadecimal, "&O" or "&Q" octal, "&B" binary digits. Reading stops at
// the first character that does not fit; a text that does not begin with a
// number gives 0.
long double X_TextToNumber(std::string_view text);

// The nearest integer, an exact half going to the even neighbour (2.5 gives
// 2, 3.5 gives 4, -2.5 gives -2); NaN and values outside the 64-bit range
// give -9223372036854775808.
std::int64_t X_RoundToInt64(long double value);
