/*
 * Tests number text: the standard form with a blank in front of non-negative values, whole numbers
 * in full, the parser for text with &H, &O, &Q and &B prefixes, and rounding to int64 with halves
 * going to the even neighbour.
 */
#include "foundation/number_text.h"

#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <limits>

namespace {

TEST(NumberText, StandardForm) {
  struct Case {
    long double v;
    const char* text;
  } cases[] = {
      {5, " 5"},
      {-2.5L, "-2.5"},
      {0, " 0"},
      {-0.0L, " 0"},
      {1.0L / 3, " 0.333333333333333"},
      {-2.0L / 3, "-0.666666666666667"},
      {123456789012345.0L, " 123456789012345"},
      {1e15L, " 1E+15"},
      {1234567890123456789.0L, " 1.23456789012346E+18"},
      {0.0001L, " 0.0001"},
      {0.00001L, " 1E-5"},
      {-1e-300L, "-1E-300"},
      {INFINITY, " INF"},
      {-INFINITY, "-INF"},
      {NAN, " NAN"},
  };
  // The cases show 15 significant digits and the exponent form from 1E+15 upwards and below
  // 0.0001; minus zero prints as " 0".
  for (const Case& c : cases) EXPECT_EQ(X_NumberText(c.v), c.text);
}

TEST(NumberText, SignBlankWholeNumbers) {
  EXPECT_EQ(X_SignBlankText(5), " 5");
  EXPECT_EQ(X_SignBlankText(0), " 0");
  EXPECT_EQ(X_SignBlankText(-12), "-12");
  // In full where the standard number text takes the exponent form.
  EXPECT_EQ(X_SignBlankText(1000000000000000), " 1000000000000000");
  EXPECT_EQ(X_SignBlankText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(NumberText, TextToNumber) {
  struct Case {
    const char* text;
    long double v;
  } cases[] = {
      {"  -1.5E3x", -1500}, {"\t+.5", 0.5}, {"2.5", 2.5},  {"7.", 7},       {"1e", 1},
      {"1e+", 1},           {"12abc", 12},  {"&HFF", 255}, {"-&hff", -255}, {"&O17", 15},
      {"&q17", 15},         {"&B101", 5},   {"&B102", 2},  {"&H", 0},       {"&X1", 0},
      {"abc", 0},           {"", 0},        {".", 0},      {"- 1", 0},      {"1e99999", INFINITY},
      {"1e-99999", 0},
  };
  // Parsing skips leading blanks and tabs and stops at the first character that does not fit:
  // "&B102" reads "10" and gives 2. A blank after the sign, or a prefix with no digits, gives 0.
  for (const Case& c : cases) EXPECT_EQ(X_TextToNumber(c.text), c.v) << c.text;
  EXPECT_EQ(X_TextToNumber("0.1"), 0.1L);  // all 64 significand bits
  // Too small to represent is 0, whatever the sign of the exponent says;
  // too large is infinity.
  std::string tiny = "0." + std::string(5000, '0') + "1";
  // The text is 1E-5001; with "e10" it is still 1E-4991, so it gives 0 despite the minus sign.
  EXPECT_EQ(X_TextToNumber(tiny), 0);
  EXPECT_EQ(X_TextToNumber("-" + tiny + "e10"), 0);
  // 1E+5000 times 1E-10 is 1E+4990, still out of range, so infinity.
  EXPECT_EQ(X_TextToNumber("1" + std::string(5000, '0') + "e-10"), INFINITY);
  EXPECT_EQ(X_TextToNumber("0.0001e99999"), INFINITY);
}

TEST(NumberText, RoundingHalvesToEven) {
  struct Case {
    long double v;
    std::int64_t r;
  } cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, -2},
      {-3.5L, -4},
      {2.4999L, 2},
      {-0.5L, 0},
      {1e18L, 1000000000000000000LL},
      {NAN, INT64_MIN},
      {1e19L, INT64_MIN},
      {-1e19L, INT64_MIN},
      {-9223372036854775808.0L, INT64_MIN},
  };
  // NAN and values beyond the int64 range give INT64_MIN, which is also the true result for -2^63.
  for (const Case& c : cases) EXPECT_EQ(X_RoundToInt64(c.v), c.r) << static_cast<double>(c.v);
}

}  // namespace
