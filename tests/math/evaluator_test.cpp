// The formula evaluator through its one entry: result texts of operators,
// functions, constants, units and the exact bitwise path, with the exact
// messages of its failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "math/eval_internal.h"
#include "math/evaluator.h"

namespace {

// A result text made readable: a number as its number text, the others as
// they are ("RES:..." and "ERR:...").
std::string Show(std::string_view expr, std::int32_t angle = kEvalRadians) {
  // Eval answers with a result text. Eval_ResultValue reads a number out of it only when it holds
  // one, and Show then prints it as Eval_NumberText would. A text result ("RES:") or a failure
  // ("ERR:") comes back unchanged, so one expected string can cover all three kinds.
  const std::string r = Eval(expr, angle);
  long double v = 0;
  if (Eval_ResultValue(r, v)) return Eval_NumberText(v);
  return r;
}

// If the answer is not a number, the check fails and prints the expression and its raw result text
// (Eval is called a second time only for that message); v then stays 0.
long double Value(std::string_view expr, std::int32_t angle = kEvalRadians) {
  long double v = 0;
  EXPECT_TRUE(Eval_ResultValue(Eval(expr, angle), v)) << expr << " -> " << Eval(expr, angle);
  return v;
}

// An expression paired with the exact text Show must give for it.
struct Case {
  const char* expr;
  const char* shown;
};

// Every case in one list runs under the same angle mode, radians unless given; degree cases need
// their own call.
void ExpectAll(std::initializer_list<Case> cases, std::int32_t angle = kEvalRadians) {
  for (const Case& c : cases) EXPECT_EQ(Show(c.expr, angle), c.shown) << "expression: " << c.expr;
}

// Blank input counts as empty, and a run of minus signs cancels in pairs: "5 -- 3" gives 8 and
// "----2" gives 2. Foreign characters fail on the first one met, with its code.
TEST(Eval, PreparesTheTextAndRefusesForeignCharacters) {
  ExpectAll({
      {"", "ERR:Empty expression!"},
      {"   ", "ERR:Empty expression!"},
      {"sqrt(16)", "4"},
      {"1 + 2", "3"},
      {"5 -- 3", "8"},
      {"----2", "2"},
      {"2**3", "8"},
      {"2*-3", "-6"},
      {"5*+-3", "-15"},
      {"5%2", "ERR:Invalid character (Eval) '%' ASC:  37"},
      {"1;2", "ERR:Invalid character (Eval) ';' ASC:  59"},
      // Bytes outside printable ASCII are shown by their code, never raw.
      {"1\xA0+2", "ERR:Invalid character (Eval) '<160>' ASC:  160"},
      {"1\t+2", "ERR:Invalid character (Eval) '<9>' ASC:  9"},
      {"1+\xC3\xA4", "ERR:Invalid character (Eval) '<195>' ASC:  195"},
  });
}

// Results are rounded to 12 decimal places, so the sum of 0.1 and 0.2 compares equal to 0.3L, and
// 1/3 equals its own value rounded to 12 places.
TEST(Eval, NumbersComeBackAsRoundedExtendedValues) {
  EXPECT_EQ(Value("0.1+0.2"), 0.3L);
  EXPECT_EQ(Value("0.1"), Eval_Round(0.1L, 12));
  EXPECT_EQ(Value("1/3"), Eval_Round(1.0L / 3, 12));
  const std::string r = Eval("4", kEvalRadians);
  // A number result is the four-character head "CVE:" followed by the 10 bytes of the 80-bit
  // value, 14 bytes in all.
  ASSERT_EQ(r.size(), 14u);
  // 4 = 1.0 * 2^2: significand 0x8000000000000000, exponent 16383 + 2.
  EXPECT_EQ(r.substr(4), std::string("\0\0\0\0\0\0\0\x80\x01\x40", 10));
  // Rounding also shows up in the text: 2/3 ends in ...667, a leading zero is dropped, and 10^15
  // switches to E notation.
  ExpectAll({{"1/3", ".333333333333"}, {"2/3", ".666666666667"}, {"-0.5*1", "-.5"}, {"10^15", "1E+15"}});
}

// Halves round away from zero in both directions. A negative place count gives the same as zero
// places: 1.23456 becomes 1, not 0. Asking for 40 places gives the same value as 18.
TEST(Eval, RoundingIsHalfAwayFromZeroAndNeverOverflows) {
  EXPECT_EQ(Eval_Round(2.5L, 0), 3);
  EXPECT_EQ(Eval_Round(-2.5L, 0), -3);
  EXPECT_EQ(Eval_Round(1.23456L, -1), 1);
  EXPECT_EQ(Eval_Round(0.1234567890123456789L, 40), Eval_Round(0.1234567890123456789L, 18));
  // Past 2^63 at the chosen scale there is nothing left to round.
  EXPECT_EQ(Eval_Round(1e300L, 12), 1e300L);
  // 12345678.9 scaled by 10^12 is about 1.2e19, above 2^63 (about 9.22e18), so it comes back
  // unchanged.
  EXPECT_EQ(Eval_Round(-12345678.9L, 12), -12345678.9L);
  EXPECT_TRUE(std::isinf(Eval_Round(INFINITY, 12)));
  EXPECT_TRUE(std::isnan(Eval_Round(NAN, 12)));
}

// Up to 15 significant digits are written. 999999999999999 stays plain, but 1e15 becomes 1E+15.
// Small values stay plain down to 1e-15, and 1.5e-16 is written in E form. A leading zero before
// the point is left out.
TEST(Eval, NumberText) {
  const struct {
    long double v;
    const char* text;
  } cases[] = {
      {3, "3"}, {0.125L, ".125"}, {-12.5L, "-12.5"}, {1.0 / 3, ".333333333333333"},
      {123456789012345.0L, "123456789012345"}, {1e15L, "1E+15"}, {1e-15L, ".000000000000001"},
      {1.5e-16L, "1.5E-16"}, {0, "0"}, {-0.25L, "-.25"}, {9.999999747378752e-6, "9.99999974737875E-6"},
      {1234567.5L, "1234567.5"}, {-INFINITY, "-INF"}, {-1000, "-1000"}, {-999999999999999.0L, "-999999999999999"},
      {-1e15L, "-1E+15"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval_NumberText(c.v), c.text);
}

// Powers: the same 80-bit values as powl, sign of zero included, whether
// multiplied (whole powers of whole numbers below 2^64, squared and multiplied)
// or not; 3^40 and 3^41, 65536^4 and 4294967295^2 lie at the 2^64 boundary.
TEST(Eval, PowersAreThoseOfPowl) {
  // One error string is shared by every call. It must still be empty at the end, so no power in
  // the grid may report a failure.
  std::string error;
  for (long double a : {0.0L, -0.0L, 1.0L, -1.0L, 2.0L, 3.0L, -3.0L, -5.0L, 7.0L, 10.0L, 255.0L, 12345.0L, -65536.0L,
                        4294967295.0L, 1.5L, -2.5L, 0.1L})
    for (int n = -3; n <= 66; ++n) {
      // The sign-bit check tells -0 from +0 and -INF from +INF: for example (-0)^3 must be -0 and
      // (-0)^-3 must be -INF, just as powl gives.
      const long double want = std::pow(a, static_cast<long double>(n)), got = Eval_ApplyBinaryOp(a, n, kOpPow, error);
      EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << static_cast<double>(a) << "^" << n;
    }
  EXPECT_EQ(error, "");
}

// Power binds right to left and before negation: 2^3^2 is 2^9 = 512, and -2^2 is -4. MOD takes the
// sign of the dividend. True is -1 and false is 0. AND works on truth here, so 5 AND 3 gives -1,
// and "NOT 1 = 2" compares first (0), then NOT gives -1. 2.5\1 gives 2 but 3.5\1 gives 4, so the
// operands of "\" are not simply truncated.
TEST(Eval, OperatorsPrecedenceAndAssociativity) {
  ExpectAll({
      {"2^3^2", "512"}, {"-2^2", "-4"}, {"-(2)^2", "4"}, {"2^-2", ".25"}, {"1+2*3", "7"},
      {"7 MOD 3", "1"}, {"-7 MOD 3", "-1"}, {"7 MOD -3", "1"}, {"5.5 MOD 2", "1.5"},
      {"7\\2", "3"}, {"-7\\2", "-3"}, {"2.5\\1", "2"}, {"3.5\\1", "4"},
      {"3>2", "-1"}, {"3<2", "0"}, {"2<>2", "0"}, {"2!=3", "-1"}, {"2>=2", "-1"}, {"2=<1", "0"},
      {"NOT 0", "-1"}, {"5 AND 3", "-1"}, {"0 OR 0", "0"}, {"1 XOR 1", "0"}, {"0 EQV 0", "-1"},
      {"1 IMP 0", "0"}, {"NOT 1 = 2", "-1"}, {"NOT5", "0"}, {"5OR3", "-1"},
      {"3!", "6"}, {"0!", "1"}, {"(-8)^3", "-512"}, {"1E5", "100000"}, {"5.", "5"}, {".5", ".5"},
      {"&HFF", "255"}, {"&B101", "5"}, {"&O17", "15"}, {"&H0", "0"}, {"&H7FFFFFFFFFFFFFFF", "9.22337203685478E+18"},
  });
  // 1754! is the largest factorial the evaluator gives (1755! fails), about 1.98e4930; the ratio
  // is checked to within 1%.
  EXPECT_NEAR(static_cast<double>(Value("1754!") / 1.98e4930L), 1, 0.01);
}

// The value stack is a fixed array up to 64 values and a heap block past
// it: formulas on both sides of the bound give the same results and failures.
TEST(Eval, DeepFormulasPassTheFixedStack) {
  // The sizes sit on both sides of 64 so that both the fixed array and the heap block are used.
  for (int n : {10, 63, 64, 65, 200}) {
    std::string nested, args;
    for (int i = 1; i <= n; ++i) {
      // For n = 3 the loop builds "1+(2+(3", and the closing parentheses below make "1+(2+(3))",
      // whose sum is 6.
      nested += std::to_string(i) + (i < n ? "+(" : "");
      args += (i > 1 ? "," : "") + std::to_string(i);
    }
    nested += std::string(static_cast<std::size_t>(n - 1), ')');
    // The expected sum is n(n+1)/2, for example 6 for n = 3.
    const std::string sum = std::to_string(n * (n + 1) / 2);
    EXPECT_EQ(Show(nested), sum) << n;
    EXPECT_EQ(Show("sum(" + args + ")"), sum) << n;
    // The largest argument is n, so the expected value is 2n-1.
    EXPECT_EQ(Show("max(" + args + ")*2-1"), std::to_string(2 * n - 1)) << n;
    // Dividing a deep formula by zero must give the same failure text as a shallow one. In the
    // second form the "+1" after the failure must not change the answer.
    EXPECT_EQ(Show(nested + "/0"), Show("1/0")) << n;
    EXPECT_EQ(Show(nested + "/(3-3)+1"), Show("1/0")) << n;
  }
  // This makes sure the reference is a failure, so the comparisons above cannot pass on two equal
  // numbers.
  EXPECT_EQ(Show("1/0").rfind("ERR:", 0), 0u);
}

// Each failure has its own exact message. The constant steps are checked too: "SIN 1" loses its
// space and is looked up as the name SIN1, and a number written directly before a name fails as an
// implicit multiplication.
TEST(Eval, OperatorFailures) {
  ExpectAll({
      {"1+NOT 0", "ERR:Syntax Error: Missing argument for operator."},
      {"3!!", "ERR:Syntax Error"},
      {"(-1)!", "ERR:Invalid argument for ! (must be non-negative integer)."},
      {"1.5!", "ERR:Invalid argument for ! (must be non-negative integer)."},
      {"1755!", "ERR:Overflow in factorial (> 1754!)."},
      {"5/0", "ERR:Division by zero."},
      {"7\\0", "ERR:Integer division by zero."},
      // A divisor that rounds to 0 is a division by zero too.
      {"7\\0.4", "ERR:Integer division by zero."},
      {"7 MOD 0", "ERR:Modulo by zero."},
      {"7 MOD 0 + 1", "ERR:Modulo by zero."},
      {"7 MOD 3 + 1", "ERR:Syntax Error"},
      {"7 MOD 3 * 2", "2"},
      {"7 MOD (3) + 1", "2"},
      {"(-8)^(1/3)", "ERR:Error: Cannot calculate a fractional exponent for a negative base."},
      {"()", "ERR:Empty parenthesis"},
      {"(1", "ERR:Mismatched parentheses."},
      {"1)", "ERR:Mismatched parentheses."},
      {"1,2", "ERR:Mismatched comma or parentheses."},
      {"(1,2)", "ERR:Syntax Error: Comma used outside of a function call."},
      {"2(3)", "ERR:Syntax Error: Implicit multiplication not supported. Use '*' operator."},
      {"5+", "ERR:Syntax Error: Missing argument for operator."},
      {"*5", "ERR:Missing left argument for operator."},
      {"5+*3", "ERR:Syntax Error"},
      {"1.2.3", "ERR:Invalid character (ETE) '.'"},
      {"1E", "ERR:Invalid character 'E'.\r\n Implicit multiplication is not supported."},
      {"2PI", "ERR:Invalid character 'P'.\r\n Implicit multiplication is not supported."},
      {"&H", "ERR:Invalid character (ETE) '&'"},
      {"&X1", "ERR:Invalid character (ETE) '&'"},
      {"&H8000000000000000", "ERR:Hexadecimal constant exceeds 64-bit limit."},
      {"&H11111111111111111", "ERR:Hexadecimal constant exceeds 64-bit limit (16 digits)."},
      {"&O1777777777777777777777", "ERR:Octal constant exceeds 64-bit limit."},
      {"_1", "ERR:Invalid character (ETE) '_'"},
      {"#", "ERR:Invalid character (ETE) '#'"},
      {"SIN", "ERR:Missing left argument"},
      {"SIN 1", "ERR:Unknown function name 'SIN1'"},
  });
}

// 2^64 leaves 1 when divided by 3 (4^32, and 4 leaves 1), and 4 leaves 1, so the sum leaves 2.
// This only holds if the operand is not squeezed into 64 bits first. The other two checks hold the
// same rule for fmod and for an integer quotient above 2^63.
TEST(Eval, LargeOperandsStayExact) {
  // 2^64 + 4 is exact in the extended format; its remainder by 3 is 2.
  EXPECT_EQ(Value("18446744073709551620 MOD 3"), 2);
  EXPECT_EQ(Value("1E30 MOD 7"), std::fmod(1e30L, 7.0L));
  EXPECT_EQ(Value("18446744073709551620 \\ 2"), 9223372036854775810.0L);
}

// A number written right before a conversion name is that conversion's value: 10INCH_TO_CENTIMETER
// is 25.4. Without a value in front, a conversion name is unknown. A parenthesized expression or a
// factorial can also serve as the value.
TEST(Eval, ConstantsAndUnits) {
  EXPECT_EQ(Value("2*PI"), Value("2*PI#"));
  EXPECT_EQ(Value("PI"), Eval_Round(3.14159265358979324L, 12));
  ExpectAll({
      {"10INCH_TO_CENTIMETER", "25.4"}, {"100CELSIUS_TO_FAHRENHEIT", "212"}, {"0CELSIUS_TO_KELVIN", "273.15"},
      {"212FAHRENHEIT_TO_CELSIUS", "100"}, {"10FOOT_TO_METER", "3.048000000012"},
      {"10INCH_TO_CENTIMETER*2", "50.8"}, {"2*(10INCH_TO_CENTIMETER)", "50.8"},
      // A "*" written before the value of a conversion stays a multiplication.
      {"2*10INCH_TO_CENTIMETER", "50.8"},
      {"(1+1)HOUR_TO_MINUTE", "120"}, {"3!DAY_TO_HOUR", "144"},
      {"EARTH_ESCAPE_VELCITY", "11186"}, {"earth_mass/1E24", "5.983"}, {"e", "2.718281828459"},
      {"PI2", "ERR:Unknown function name 'PI2'"},
      {"PI(1)", "ERR:Unexpected token: Cannot use a constant 'PI' as a function."},
      {"FOOT_TO_METER", "ERR:Unknown function name 'FOOT_TO_METER'"},
      {"1TON_(METRIC)_TO_KILOGRAM", "ERR:Invalid character 'T'.\r\n Implicit multiplication is not supported."},
  });
}

TEST(Eval, KeywordListHoldsTheFixedNamesInOrder) {
  // The list starts with a stale entry to show that loading replaces the contents instead of
  // appending.
  std::vector<std::string_view> loaded = {"stale"};
  Eval_LoadKeywordList(loaded);
  // Where one name begins another, the longer comes first: SINH before SIN, EXP2 and EXP10 before
  // EXP, LOG10 and LOG2 before LOG, XOR before OR.
  const std::vector<std::string_view> expected = {
      "ARCSINH", "ARCCOSH", "ARCTANH", "ARCSECH", "ARCCSCH", "ARCCOTH", "ARCSIN",  "ARCCOS", "ARCSEC",
      "ARCCSC",  "ARCCOT",  "SINH",    "TANH",    "SECH",    "CSCH",    "COTH",    "SEC",    "CSC",
      "COT",     "SIN",     "COS",     "TAN",     "ATN",     "LN",      "EXP2",    "EXP10",  "EXP",
      "SQR",     "LOG10",   "ABS",     "LOG2",    "LOG",     "AND",     "XOR",     "OR",     "MOD",
      "IMP",     "EQV",     "NOT",     "ISTRUE",  "ISFALSE", "CEIL",    "FRAC",    "FIX",    "SGN",
      "PI#",     "E#",      "ROUND",   "FLOOR",   "DEGREES", "RADIANS",
  };
  EXPECT_EQ(loaded, expected);
  // The list the evaluator exposes directly holds the same names in the same order.
  const auto tables = Eval_KeywordList();
  EXPECT_EQ(std::vector<std::string_view>(tables.begin(), tables.end()), expected);
}

// Only '1' and '0' count as digits; other characters are skipped, so "1a1" is 5 and "2" is 0.
// Sixty-four ones give 2^64-1, which the extended format holds exactly.
TEST(Eval, BinaryTextValue) {
  const struct {
    const char* text;
    long double value;
  } cases[] = {{"", 0}, {"0", 0}, {"1", 1}, {"101", 5}, {"1a1", 5}, {"0011", 3}, {"2", 0},
               {"1111111111111111111111111111111111111111111111111111111111111111", 18446744073709551615.0L}};
  for (const auto& c : cases) EXPECT_EQ(Eval_BinaryTextValue(c.text), c.value) << c.text;
}

// A conversion must start with "*" and may add or subtract an offset; "*1/4" gives the factor
// 0.25. The result is 0 on success and -1 on failure, for example when dividing by zero or when a
// letter takes the place of a number.
TEST(Eval, ConversionFormulas) {
  const struct {
    const char* formula;
    int result;
    long double factor, offset;
  } cases[] = {
      {"*1.8+32", 0, 1.8L, 32},
      {"*1-273.15", 0, 1, -273.15L},
      {"*0.5555555555555556-17.77777777777778", 0, 0.5555555555555556L, -17.77777777777778L},
      {" * 1/4 ", 0, 0.25L, 0},
      {"*1/0", -1, 0, 0},
      {"*abc", -1, 0, 0},
      {"1.8", -1, 0, 0},
  };
  for (const auto& c : cases) {
    // Both outputs start at -1, so a parse that forgets to set them shows up; they are compared
    // only after a success.
    long double factor = -1, offset = -1;
    EXPECT_EQ(Eval_ParseConversion(c.formula, factor, offset), c.result) << c.formula;
    if (c.result == 0) {
      EXPECT_EQ(factor, c.factor) << c.formula;
      EXPECT_EQ(offset, c.offset) << c.formula;
    }
  }
}

// Some names report under another name: SQRT under SQR, COMB under NPR/NCR. An empty argument
// after a comma is a failure, not a zero.
TEST(Eval, FunctionArgumentCounts) {
  ExpectAll({
      {"SIN()", "ERR:SIN requires 1 argument."},
      {"LOG(8,2,2)", "ERR:LOG requires 1 or 2 arguments."},
      {"ATAN2(1)", "ERR:ATAN2 requires 2 arguments."},
      {"COMB(5)", "ERR:NPR/NCR requires 2 arguments."},
      {"GCD(4)", "ERR:GCD requires 2 arguments."},
      {"BITNOT(1,2)*1", "ERR:BITNOT requires 1 argument."},
      {"MAX()", "ERR:MAX requires at least 1 argument."},
      {"SQRT(4,9)", "ERR:SQR requires 1 argument."},
      {"RND(1,2)", "ERR:RND requires 0 or 1 arguments."},
      {"POW(2)", "ERR:POW requires 2 arguments."},
      {"MAX(1,)", "ERR:Missing function argument"},
      {"MAX(1,2,3)", "3"},
  });
}

// ATAN2 takes y first: ATAN2(0,-1) is pi and ATAN2(-1,0) is -pi/2. In degree mode the hyperbolic
// functions give the same values as in radians, while SIN reads and ARCSIN answers in degrees.
TEST(Eval, TrigonometricAndHyperbolic) {
  const long double pi = 3.14159265358979324L;
  EXPECT_EQ(Value("ARCSIN(1)"), Eval_Round(pi / 2, 12));
  EXPECT_EQ(Value("ARCCOS(-1)"), Eval_Round(pi, 12));
  EXPECT_EQ(Value("ARCSEC(-2)"), Eval_Round(4 * pi / 3, 12));
  EXPECT_EQ(Value("ARCCSC(-2)"), Eval_Round(pi / 6, 12));
  EXPECT_EQ(Value("ATAN2(0,-1)"), Eval_Round(pi, 12));
  EXPECT_EQ(Value("ATAN2(-1,0)"), Eval_Round(-pi / 2, 12));
  EXPECT_EQ(Value("SINH(1)", kEvalDegrees), Value("SINH(1)"));
  // The cosine of 90 degrees is not exactly 0: a huge number, no failure.
  EXPECT_GT(std::fabs(Value("SEC(90)", kEvalDegrees)), 1e15L);
  ExpectAll({{"SIN(30)", ".5"}, {"ARCSIN(1)", "90"}, {"ATN(1)", "45"},
             {"DEGREES(PI)", "180"}},
            kEvalDegrees);
  // SINH and COSH fail past the extended range, while TANH, COTH, SECH and CSCH reach their limits
  // there without a failure. Zero and out-of-range arguments have one message per function.
  ExpectAll({
      {"ARCCOT(0)", "1.570796326795"},
      {"ATAN2(0,0)", "ERR:Argument invalid."},
      {"COT(0)", "ERR:Argument invalid."},
      {"CSC(0)", "ERR:Argument invalid."},
      {"SINH(11357)", "ERR:Overflow in SINH."},
      {"COSH(-11357)", "ERR:Overflow in COSH."},
      {"TANH(20000)", "1"}, {"COTH(-20000)", "-1"}, {"SECH(20000)", "0"}, {"CSCH(20000)", "0"},
      {"CSCH(0)", "ERR:Argument for CSCH cannot be zero."},
      {"COTH(0)", "ERR:Argument for COTH cannot be zero."},
      {"ARCCOSH(0.5)", "ERR:Argument outside range for ARCCOSH."},
      {"ARCTANH(1)", "ERR:Argument outside range for ARCTANH."},
      {"ARCSECH(0)", "ERR:Argument outside range for ARCSECH."},
      {"ARCCSCH(0)", "ERR:Argument for ARCCSCH cannot be zero."},
      {"ARCCOTH(1)", "ERR:Argument outside range for ARCCOTH."},
      {"ARCSIN(2)", "ERR:Argument outside range for ARCSIN."},
      {"ARCSEC(0.5)", "ERR:Argument outside range for ARCSEC."},
      {"ARCSINH(0)", "0"}, {"ARCCOSH(1)", "0"}, {"ARCTAN(1)*4", "3.14159265359"},
      {"RADIANS(180)", "3.14159265359"}, {"SIN(PI/2)", "1"},
  });
}

// EXP(-20000) underflows quietly to 0, while large arguments to EXP, EXP2, EXP10 and POW fail. LOG
// takes an optional base, and the base must be positive and not 1.
TEST(Eval, LogarithmsPowersAndCombinatorics) {
  ExpectAll({
      {"LOG(8,2)", "3"}, {"LN(1)", "0"}, {"LOG10(1000)", "3"}, {"LOG2(8)", "3"}, {"EXP2(10)", "1024"},
      {"EXP10(3)", "1000"}, {"EXP(0)", "1"}, {"EXP(-20000)", "0"},
      {"LOG(0)", "ERR:Argument for LOG (LN) must be > 0."},
      {"LOG(-1,2)", "ERR:Argument for LOG must be > 0."},
      {"LOG(8,1)", "ERR:base must be > 0 and cannot be 1."},
      {"LOG10(0)", "ERR:Argument for LOG10 must be > 0."},
      {"LOG2(-1)", "ERR:Argument for LOG2 must be > 0."},
      {"EXP(11357)", "ERR:Overflow in EXP."},
      {"EXP2(16384)", "ERR:Overflow in EXP2."},
      {"EXP10(4932)", "ERR:Overflow in EXP10."},
      {"POW(-2,3)", "-8"}, {"POW(0,2)", "0"},
      {"POW(-8,0.5)", "ERR:Error: Cannot calculate a fractional exponent for a negative base."},
      {"POW(0,0)", "ERR:Zero to non-positive power."},
      {"POW(10,5000)", "ERR:Overflow in POW."},
      {"NCR(5,2)", "10"}, {"COMB(5,3)", "10"}, {"C(5,3)", "10"}, {"NPR(5,2)", "20"}, {"P(5,2)", "20"},
      {"NCR(5,0)", "1"}, {"NPR(5,0)", "1"},
      {"NCR(5,7)", "ERR:Invalid arguments for NCR. Arguments must be non-negative integers and n must be >= k."},
      {"PERM(5.5,2)", "ERR:Invalid arguments for PERM. Arguments must be non-negative integers and n must be >= k."},
      {"NCR(20000,10000)", "ERR:Overflow in NCR."},
      {"NPR(2000000000,2000000000)", "ERR:Overflow in NPR."},
  });
  // EXP(11356), about 7.05e4931, still fits just below the overflow that EXP(11357) reports.
  EXPECT_NEAR(static_cast<double>(Value("EXP(11356)") / 7.05e4931L), 1, 0.01);
  // NCR(2000,1000), about 2.05e600, is beyond double range, so the combinations are worked out in
  // the extended format.
  EXPECT_NEAR(static_cast<double>(Value("NCR(2000,1000)") / 2.05e600L), 1, 0.01);
}

// FIX truncates toward zero (-1.5 gives -1) while FLOOR gives -2, and FRAC keeps the sign. SAR
// keeps the sign on shifting (-8 becomes -4). VAR divides by n-1: for 1..4 the squared deviations
// add to 5, giving 5/3, and VARP divides by 4 to give 1.25.
TEST(Eval, NumericAndStatisticalFunctions) {
  ExpectAll({
      {"SQR(-4)", "ERR:Argument for SQR cannot be negative."}, {"SQR(0)", "0"},
      {"CEIL(-1.5)", "-1"}, {"FLOOR(-1.5)", "-2"}, {"FIX(-1.5)", "-1"}, {"FRAC(-1.25)", "-.25"},
      {"FRAC(2.3)", ".3"}, {"ABS(-3)", "3"}, {"SGN(-0.1)", "-1"},
      {"ROUND(2.5,0)", "3"}, {"ROUND(-2.5,0)", "-3"}, {"ROUND(1.23456,2)", "1.23"},
      {"SHL(1,-5)", "1"}, {"SHL(4294967296,1)", "0"}, {"SAR(-8,1)", "-4"},
      {"SHL(1.5,1)", "ERR:SHL arguments must be integers."},
      {"GCD(12,18)", "6"}, {"GCD(-12,18)", "6"}, {"LCM(4,6)", "12"}, {"GCD(0,6)", "0"}, {"LCM(0,6)", "0"},
      {"GCD(2.5,5)", "ERR:GCD requires integer arguments."},
      {"ISPRIME(2)", "-1"}, {"ISPRIME(9)", "0"}, {"ISPRIME(1)", "0"}, {"ISPRIME(-7)", "0"}, {"ISPRIME(7.5)", "0"},
      {"MAX(3,7,5)", "7"}, {"MIN(3,7,5)", "3"}, {"COUNT(4,4)", "2"}, {"SUM(1,2,3)", "6"}, {"AVERAGE(1,2)", "1.5"},
      {"VAR(1,2,3,4)", "1.666666666667"}, {"VARP(1,2,3,4)", "1.25"}, {"STDEVP(5)", "0"},
      {"STDEV(5)", "ERR:STDEV requires at least 2 arguments for a sample."},
  });
  EXPECT_EQ(Value("SHL(1,63)"), -0x1p63L);
  EXPECT_EQ(Value("SHL(1,64)"), -0x1p63L);
  // SHR fills from the left with zeros, so -1 shifted once is 2^63-1, unlike SAR.
  EXPECT_EQ(Value("SHR(-1,1)"), 0x1p63L - 1);
  // Primality is exact over the whole 64-bit range.
  const struct {
    const char* n;
    bool prime;
  } primes[] = {
      {"2147483647", true},           {"4294967297", false},          {"1000000007*998244353", false},
      {"18446744073709551557", true}, {"18446744073709551559", false}, {"3215031751", false},
      {"3825123056546413051", false}, {"9223372036854775783", true},
  };
  // 4294967297 is 2^32+1 = 641 * 6700417, and 18446744073709551557 is the largest prime below
  // 2^64. The product in the list is worked out first and then tested.
  for (const auto& p : primes)
    EXPECT_EQ(Show(std::string("ISPRIME(") + p.n + ")"), p.prime ? "-1" : "0") << p.n;
}

// RND(10) stays within [0, 10), and two unseeded draws differ.
TEST(Eval, RandomNumbersContinueOneSequence) {
  for (int i = 0; i < 20; ++i) {
    const long double v = Value("RND(10)");
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 10);
  }
  EXPECT_NE(Value("RND()"), Value("RND()"));
  // A seeded scope repeats its draws.
  std::vector<long double> first, second;
  {
    // The same seed in a new scope restarts the same sequence, so the three draws of each scope
    // must match.
    EvalRandomScope scope(42);
    for (int i = 0; i < 3; ++i) first.push_back(Value("RND(100)"));
  }
  {
    EvalRandomScope scope(42);
    for (int i = 0; i < 3; ++i) second.push_back(Value("RND(100)"));
  }
  EXPECT_EQ(first, second);
}

// The key is the argument as number text, so MEM(3/2) asks for "1.5". A leading number is read
// after spaces and before trailing words; a reply with no number, or an empty one, gives 0.
std::u16string FakeMemory(std::u16string_view key) {
  if (key == u"1") return u"42";
  if (key == u"1.5") return u" 7.25 apples";
  if (key == u"2") return u"no number";
  return u"";
}

TEST(Eval, MemoryValues) {
  // Without a reader, MEM gives 0 and no failure.
  EXPECT_EQ(Show("MEM(1)"), "0");  // no reader: as before the server is ready
  Eval_SetMemoryReader(FakeMemory);
  ExpectAll({{"MEM(1)", "42"}, {"MEM(3/2)", "7.25"}, {"MEM(2)", "0"}, {"MEM(9)", "0"}, {"MEM(1)+1", "43"}});
  // The reader is reset so that later tests see MEM without one again.
  Eval_SetMemoryReader(nullptr);
}

// HEX, OCT and BIN print the 64-bit two's complement of negative values, with their &H, &O or &B
// prefix. A fraction fails.
TEST(Eval, TextResults) {
  ExpectAll({
      {"HEX(255)", "RES:&HFF"}, {"HEX(-1)", "RES:&HFFFFFFFFFFFFFFFF"}, {"OCT(8)", "RES:&O10"},
      {"OCT(-1)", "RES:&O1777777777777777777777"}, {"BIN(5)", "RES:&B101"}, {"HEX(0)", "RES:&H0"},
      {"HEX(1E30)", "RES:&H8000000000000000"},
      {"HEX(1.5)", "ERR:HEX requires an integer argument."},
      {"1+HEX(255)", "RES:&HFF"}, {"1+2", "3"},
  });
}

// The bitwise functions answer in bare hex digits, and a result followed by "+0" or "*1" keeps
// that text. Rotations wrap every 64 steps: ROL(1,&H41) turns by 65, the same as by 1, which gives
// 2. A decimal literal up to 2^64-1 is taken exactly, while a computed value such as 2^63 or 1E19
// is refused.
TEST(Eval, BitwiseFunctionsBothWays) {
  ExpectAll({
      {"BITAND(12, 10)", "RES:8"},
      {"BITAND(12, 10)*1", "RES:8"},
      {"BITNOT(0)", "RES:FFFFFFFFFFFFFFFF"},
      {"BITNOT(0)+0", "RES:FFFFFFFFFFFFFFFF"},
      {"BITNOT(&HFFFFFFFFFFFFFFF0)", "RES:000000000000000F"},
      {"BITNOT(&HFFFFFFFFFFFFFFFF)", "RES:0000000000000000"},
      {"BITAND(&HF, &HF)", "RES:F"},
      {"BITOR(1, 2)", "RES:3"}, {"BITXOR(3, 5)", "RES:6"},
      {"ROL(1, 1)", "RES:2"}, {"ROR(1, 1)", "RES:8000000000000000"}, {"ROL(1, 64)", "RES:1"},
      {"ROL(1, 0)", "RES:1"}, {"ROL(1, &H41)", "RES:2"}, {"ROL(&H8000000000000000, 1)", "RES:1"},
      {"ROR(1,1)+0", "RES:8000000000000000"},
      {"ROL(1, 1.5)", "ERR:Shift must be integer."},
      {"ROL(1, 1.5)+0", "ERR:Shift must be integer."},
      {"ROL(1, -1)+0", "ERR:Shift must be non-negative."},
      {"BITAND(-1, 1)", "ERR:Bitwise requires a non-negative integer."},
      {"BITAND(-1, 1)+0", "ERR:Bitwise requires a non-negative integer."},
      {"BITAND(1.5, 1)+0", "ERR:Bitwise requires an integer argument."},
      {"BITAND(1E19, 1)+0", "ERR:Decimal value too large; use &H/&B literal."},
      {"BITAND(18446744073709551615, 1)", "RES:1"},
      {"BITAND(&H1FFFFFFFFFFFFFFFF, &HFFFFFFFFFFFFFFFF)", "RES:FFFFFFFFFFFFFFFF"},
      {"BITAND(2^63, 1)", "ERR:Decimal value too large; use &H/&B literal or prior SBW result."},
      {"BITAND(2+3, 7)", "RES:5"},
      {"BITAND(HEX(255), 15)", "RES:F"},
      {"BITOR(BITAND(&H10, &H11), 0)", "RES:2"},
      {"BITAND(+5, 7)", "RES:5"},
      {"BITAND(1)", "ERR:BITAND requires 2 arguments."},
      {"BITOR()", "ERR:BITOR requires 2 arguments."},
      {"BITAND(1, 2,)", "RES:0"},
      {"BITNOT(1, 2)", "ERR:BITNOT requires 1 argument."},
      {"BITAND((1, 2)", "ERR:Mismatched parentheses."},
      {"BITAND(1, 2", "ERR:Mismatched parentheses."},
      {"BITAND(&H1G, &HFF)", "RES:10"},
      {"BITAND(&O19, &HFF)", "RES:1"},
      {"BITAND(&B1x1, 7)", "RES:3"},
      {"BITAND(1, FOO)", "ERR:Unknown function name 'FOO'"},
  });
}

TEST(Eval, DeepAndLongInputEndsInAnError) {
  std::string deep = "1";
  // 200 nested calls exceed the nesting limit, while 30000 plain parentheses below are still
  // evaluated.
  for (int i = 0; i < 200; ++i) deep = "BITAND(" + deep + ",1)";
  EXPECT_EQ(Show(deep), "ERR:Expression nested too deeply.");
  const std::string parens = std::string(30000, '(') + "1" + std::string(30000, ')');
  EXPECT_EQ(Show(parens), "1");
  // One character over kEvalMaxLength fails with the length named in the message.
  EXPECT_EQ(Show(std::string(kEvalMaxLength + 1, '1')), "ERR:Expression too long (more than 65536 characters).");
  // A long decimal literal on the exact path stays linear.
  EXPECT_EQ(Show("BITAND(" + std::string(60000, '9') + ", 1)"), "RES:1");
}

// Eval_ToNumber gives 0 for any answer that is not a number. The error takes the failure's message
// without its "ERR:" head, or, for a text result, a message followed by that text.
TEST(Eval, ToNumberWrapsTheResultText) {
  std::string error;
  EXPECT_EQ(Eval_ToNumber("2+3", error, kEvalRadians), 5);
  EXPECT_EQ(error, "");
  EXPECT_EQ(Eval_ToNumber("HEX(255)", error, kEvalRadians), 0);
  EXPECT_EQ(error, "Invalid argument type: Expression resolved to a string, but a number is required:\r\n&HFF");
  EXPECT_EQ(Eval_ToNumber("1/0", error, kEvalRadians), 0);
  EXPECT_EQ(error, "Division by zero.");
}

TEST(Eval, TextResultsStayWithTheirThread) {
  std::vector<std::thread> threads;
  // Several threads increment the counter, so it is atomic; it is read only after every thread has
  // joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 500; ++i) {
        const std::string hex = Eval("HEX(" + std::to_string(t) + ")", kEvalRadians);
        const std::string num = Eval("1+" + std::to_string(t), kEvalRadians);
        // Each thread asks for a hex text of its own number t, so a text result taken from another
        // thread would show a different digit.
        if (hex != "RES:&H" + std::to_string(t) || num.rfind("CVE:", 0) != 0) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
