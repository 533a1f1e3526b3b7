// Number texts of the JSON library: the JSON number grammar, reading number
// texts, rounding, and writing numbers as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Nearest integer, halves to the even neighbour; a value outside the 32-bit
// range (or not a number) gives -2147483648.
std::int32_t JsonRoundToInt32(double value);
// The same, limited to -2147483648..2147483647 instead.
std::int32_t JsonRoundSaturated(double value);
// The value of a text that passes the JSON number grammar (blanks around it
// allowed).
double JsonNumberValue(std::u16string_view text);
// The numeric value of a text by the system's text-to-number conversion
// (decimal, or the &H, &O, &Q and &B radix forms; 0 when no number begins it).
double JsonTextValue(std::string_view text);
// x as a setter by path writes it: whole numbers in plain decimal (exponent
// form from 1E+15), others in fixed point with at most 15 significant digits,
// magnitudes below 0.5E-16 in exponent form. `plain` gets x written as a whole
// number would be (for messages).
std::u16string JsonNumberTextForSet(double x, std::u16string* plain = nullptr);
// x with up to 15 significant digits, exponent form for very large and very
// small magnitudes (the appends).
std::u16string JsonNumberText15(double x);
