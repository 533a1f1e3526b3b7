// Every function of the table through the evaluator, dispatched by its id,
// against the results the evaluator gave when it still dispatched by name
// (values as exact hexadecimal extended literals, texts and messages as they
// stand), and the folded form of each formula against the same results.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "math/eval_internal.h"
#include "math/evaluator.h"

namespace {

// One row of the reference table: a formula, the angle mode it runs in, and what Eval must return
// for it. Values are written as hexadecimal long double literals so they carry every bit. Text and
// error results are written as Eval's whole result text, with its RES: or ERR: prefix.
struct Known {
  const char* expr;
  std::int32_t angle;
  const char* result;  // "0x..." a value, else the whole result text
};

// clang-format off
constexpr Known kKnown[] = {
    {"ARCSINH(0.5)", kEvalRadians, "0xf.6616576298f89e3p-5"},
    {"ARCCOSH(2)", kEvalRadians, "0xa.892138cc03b70a4p-3"},
    {"ARCTANH(0.5)", kEvalRadians, "0x8.c9f53d56808e4afp-4"},
    {"ARCSECH(0.5)", kEvalRadians, "0xa.892138cc03b70a4p-3"},
    {"ARCCSCH(-2)", kEvalRadians, "-0xf.6616576298f89e3p-5"},
    {"ARCCOTH(2)", kEvalRadians, "0x8.c9f53d56808e4afp-4"},
    {"ARCSIN(0.5)", kEvalRadians, "0x8.60a91c16b470c1p-4"},
    {"ARCCOS(0.5)", kEvalRadians, "0x8.60a91c16bd3c8dcp-3"},
    {"ARCSEC(-2)", kEvalRadians, "0x8.60a91c16b8d6a76p-1"},
    {"ARCCSC(2)", kEvalRadians, "0x8.60a91c16b470c1p-4"},
    {"ARCCOT(2)", kEvalRadians, "0xe.d63382b0e47a0dfp-5"},
    {"SINH(-1.5)", kEvalRadians, "-0x8.8461d55eb5fdb15p-2"},
    {"COSH(1.5)", kEvalRadians, "0x9.68de10f10efaaabp-2"},
    {"TANH(0.5)", kEvalRadians, "0xe.c9a9ebab4521ccfp-5"},
    {"SECH(0.5)", kEvalRadians, "0xe.3068ff82059b20ep-4"},
    {"CSCH(-0.5)", kEvalRadians, "-0xf.5a2ee446f87539cp-3"},
    {"COTH(0.5)", kEvalRadians, "0x8.a7e367584e664a3p-2"},
    {"SEC(1)", kEvalRadians, "0xe.ce787892e6bc5cdp-3"},
    {"CSC(1)", kEvalRadians, "0x9.81d54b105800fd3p-3"},
    {"COT(1)", kEvalRadians, "0xa.4602e82708ad67p-4"},
    {"SIN(1)", kEvalRadians, "0xd.76aa4784884919cp-4"},
    {"COS(1)", kEvalRadians, "0x8.a51407da80d08dfp-4"},
    {"TAN(1)", kEvalRadians, "0xc.75922e5f72af04ap-3"},
    {"ATN(1)", kEvalRadians, "0xc.90fdaa220ea9218p-4"},
    {"ATAN2(1,-2)", kEvalRadians, "0xa.b63739cbfae5ac8p-2"},
    {"ATN2(-1,0)", kEvalRadians, "-0xc.90fdaa221774ee4p-3"},
    {"SIN(30)", kEvalDegrees, "0x8p-4"},
    {"COS(60)", kEvalDegrees, "0x8p-4"},
    {"TAN(45)", kEvalDegrees, "0x8p-3"},
    {"SEC(60)", kEvalDegrees, "0x8p-2"},
    {"CSC(30)", kEvalDegrees, "0x8p-2"},
    {"COT(45)", kEvalDegrees, "0x8p-3"},
    {"ARCSIN(0.5)", kEvalDegrees, "0xfp+1"},
    {"ARCCOS(0.5)", kEvalDegrees, "0xfp+2"},
    {"ARCCOT(2)", kEvalDegrees, "0xd.485398d30ee367ap+1"},
    {"ARCSEC(2)", kEvalDegrees, "0xfp+2"},
    {"ARCCSC(2)", kEvalDegrees, "0xfp+1"},
    {"ATN(1)", kEvalDegrees, "0xb.4p+2"},
    {"ATAN2(1,-2)", kEvalDegrees, "0x9.96f58ce59e23931p+4"},
    {"SINH(1)", kEvalDegrees, "0x9.66cfe2275e80419p-3"},
    {"ARCSINH(1)", kEvalDegrees, "0xe.1a1b30bcf21d6e1p-4"},
    {"LOG(10)", kEvalRadians, "0x9.35d8dddaaa5751fp-2"},
    {"LN(2)", kEvalRadians, "0xb.17217f7d1dede8bp-4"},
    {"LOG(8,2)", kEvalRadians, "0xcp-2"},
    {"EXP(1.5)", kEvalRadians, "0x8.f69ff327e27c2ep-1"},
    {"CLG(1000)", kEvalRadians, "0xcp-2"},
    {"LOG10(2)", kEvalRadians, "0x9.a209a84fbda8da7p-5"},
    {"TLG(10)", kEvalRadians, "0xd.49a784bcd020b84p-2"},
    {"ETO(0.5)", kEvalRadians, "0xb.504f333f9d10406p-3"},
    {"EXP10(2.5)", kEvalRadians, "0x9.e1d276fd4bacd77p+5"},
    {"ETE(-2)", kEvalRadians, "0xa.3d70a3d70a3d70ap-10"},
    {"POW(1.05,12)", kEvalRadians, "0xe.5de9ebe4a23596fp-3"},
    {"POW(2,10)", kEvalRadians, "0x8p+7"},
    {"SQR(2)", kEvalRadians, "0xb.504f333f9d10406p-3"},
    {"SQRT(144)", kEvalRadians, "0xcp+0"},
    {"ABS(-3.5)", kEvalRadians, "0xep-2"},
    {"CEIL(2.3)", kEvalRadians, "0xcp-2"},
    {"FIX(-2.7)", kEvalRadians, "-0x8p-2"},
    {"FRAC(-2.75)", kEvalRadians, "-0xcp-4"},
    {"SGN(-4)", kEvalRadians, "-0x8p-3"},
    {"ROUND(2.345,2)", kEvalRadians, "0x9.666666666666666p-2"},
    {"FLOOR(-2.3)", kEvalRadians, "-0xcp-2"},
    {"SHL(3,4)", kEvalRadians, "0xcp+2"},
    {"SHR(-16,2)", kEvalRadians, "0xf.ffffffffffffffp+58"},
    {"SAR(-16,2)", kEvalRadians, "-0x8p-1"},
    {"GCD(12,18)", kEvalRadians, "0xcp-1"},
    {"LCM(4,6)", kEvalRadians, "0xcp+0"},
    {"ISPRIME(97)", kEvalRadians, "-0x8p-3"},
    {"ISPRIME(91)", kEvalRadians, "0x0p+0"},
    {"MAX(1,9,3)", kEvalRadians, "0x9p+0"},
    {"MIN(4,7,2)", kEvalRadians, "0x8p-2"},
    {"SUM(1,2,3.5)", kEvalRadians, "0xdp-1"},
    {"AVERAGE(1,2,4)", kEvalRadians, "0x9.5555555553de089p-2"},
    {"STDEV(1,2,4)", kEvalRadians, "0xc.385f260e14d0e42p-3"},
    {"VAR(1,2,4)", kEvalRadians, "0x9.5555555553de089p-2"},
    {"COUNT(1,2,4)", kEvalRadians, "0xcp-2"},
    {"STDEVP(1,2,4)", kEvalRadians, "0x9.fa4e05cd6d884ep-3"},
    {"VARP(1,2,4)", kEvalRadians, "0xc.71c71c71cb053e9p-3"},
    {"NCR(10,3)", kEvalRadians, "0xfp+3"},
    {"COMB(10,3)", kEvalRadians, "0xfp+3"},
    {"C(10,3)", kEvalRadians, "0xfp+3"},
    {"NPR(10,3)", kEvalRadians, "0xb.4p+6"},
    {"PERM(10,3)", kEvalRadians, "0xb.4p+6"},
    {"P(10,3)", kEvalRadians, "0xb.4p+6"},
    {"RND(0)", kEvalRadians, "0x0p+0"},
    {"MEM(1)", kEvalRadians, "0x0p+0"},
    {"DEGREES(1)", kEvalRadians, "0xe.52ee0d31e0e547dp+2"},
    {"RADIANS(90)", kEvalRadians, "0xc.90fdaa221774ee4p-3"},
    {"HEX(255)", kEvalRadians, "RES:&HFF"},
    {"OCT(8)", kEvalRadians, "RES:&O10"},
    {"BIN(5)", kEvalRadians, "RES:&B101"},
    {"1*BITAND(12,10)", kEvalRadians, "RES:8"},
    {"1*BITOR(12,10)", kEvalRadians, "RES:E"},
    {"1*BITXOR(12,10)", kEvalRadians, "RES:6"},
    {"1*BITNOT(0)", kEvalRadians, "RES:FFFFFFFFFFFFFFFF"},
    {"1*ROL(1,3)", kEvalRadians, "RES:8"},
    {"1*ROR(1,3)", kEvalRadians, "RES:2000000000000000"},
    {"SIN(1,2)", kEvalRadians, "ERR:SIN requires 1 argument."},
    {"ATAN2(1)", kEvalRadians, "ERR:ATAN2 requires 2 arguments."},
    {"LOG(1,2,3)", kEvalRadians, "ERR:LOG requires 1 or 2 arguments."},
    {"POW(2)", kEvalRadians, "ERR:POW requires 2 arguments."},
    {"ROUND(1)", kEvalRadians, "ERR:ROUND requires 2 arguments."},
    {"RND(1,2)", kEvalRadians, "ERR:RND requires 0 or 1 arguments."},
    {"NCR(1)", kEvalRadians, "ERR:NPR/NCR requires 2 arguments."},
    {"1*BITNOT(1,2)", kEvalRadians, "ERR:BITNOT requires 1 argument."},
    {"1*BITAND(1)", kEvalRadians, "ERR:BITAND requires 2 arguments."},
    {"MEM(1,2)", kEvalRadians, "ERR:MEM requires 1 argument."},
    {"HEX(1,2)", kEvalRadians, "ERR:HEX requires 1 argument."},
    {"MAX()", kEvalRadians, "ERR:MAX requires at least 1 argument."},
    {"SQR(-1)", kEvalRadians, "ERR:Argument for SQR cannot be negative."},
    {"LOG(0)", kEvalRadians, "ERR:Argument for LOG (LN) must be > 0."},
    {"LOG(8,1)", kEvalRadians, "ERR:base must be > 0 and cannot be 1."},
    {"EXP(20000)", kEvalRadians, "ERR:Overflow in EXP."},
    {"POW(0,-1)", kEvalRadians, "ERR:Zero to non-positive power."},
    {"POW(10,5000)", kEvalRadians, "ERR:Overflow in POW."},
    {"POW(-8,0.5)", kEvalRadians, "ERR:Error: Cannot calculate a fractional exponent for a negative base."},
    {"ARCCOSH(0.5)", kEvalRadians, "ERR:Argument outside range for ARCCOSH."},
    {"ARCTANH(1)", kEvalRadians, "ERR:Argument outside range for ARCTANH."},
    {"ARCSIN(2)", kEvalRadians, "ERR:Argument outside range for ARCSIN."},
    {"CSCH(0)", kEvalRadians, "ERR:Argument for CSCH cannot be zero."},
    {"COTH(0)", kEvalRadians, "ERR:Argument for COTH cannot be zero."},
    {"ATAN2(0,0)", kEvalRadians, "ERR:Argument invalid."},
    {"NCR(3,5)", kEvalRadians, "ERR:Invalid arguments for NCR. Arguments must be non-negative integers and n must be >= k."},
    {"NPR(5000,3000)", kEvalRadians, "ERR:Overflow in NPR."},
    {"SHL(1.5,1)", kEvalRadians, "ERR:SHL arguments must be integers."},
    {"GCD(1.5,2)", kEvalRadians, "ERR:GCD requires integer arguments."},
    {"HEX(1.5)", kEvalRadians, "ERR:HEX requires an integer argument."},
    {"STDEV(1)", kEvalRadians, "ERR:STDEV requires at least 2 arguments for a sample."},
    {"1*ROL(1,-1)", kEvalRadians, "ERR:Shift must be non-negative."},
};
// clang-format on

// The result text the table expects: a value's "CVE:" text rounded as Eval
// rounds, or the text itself.
std::string Expected(const Known& k) {
  // Text and error rows are compared as written.
  if (std::strncmp(k.result, "0x", 2) != 0 && std::strncmp(k.result, "-0x", 3) != 0) return k.result;
  // strtold reads the hexadecimal literal without rounding, so v holds the expected bits.
  const long double v = std::strtold(k.result, nullptr);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &v, sizeof v);
  // A value result is CVE: followed by the value's first ten bytes. The buffer is zero-filled and
  // only those ten bytes are taken, so whatever lies past them in a long double never enters the
  // comparison.
  return "CVE:" + std::string(reinterpret_cast<const char*>(bytes), 10);
}

// A failure shown readably: the value's hexadecimal form, or the text.
std::string Shown(const std::string& r) {
  long double v = 0;
  // Eval_ResultValue decodes a CVE: result, and anything else is shown as it stands. Values print
  // with %La so they read like the table's literals.
  if (!Eval_ResultValue(r, v)) return r;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%La", v);
  return buf;
}

// Every row is run through Eval and compared with its expected text, and the function each row
// calls is collected. Every id strictly between kFnNone and kFnEnd must be among them, so a
// function added to the table fails this test until a row for it exists.
TEST(EvalFunctions, EveryFunctionGivesItsKnownResult) {
  std::set<std::int32_t> covered;
  for (const Known& k : kKnown) {
    // Eval always returns a text, so value, text and error results are all compared as strings.
    const std::string r = Eval(k.expr, k.angle);
    EXPECT_EQ(r, Expected(k)) << k.expr << " gave " << Shown(r) << ", known " << k.result;
    std::string_view name = k.expr;
    // Some rows start with 1*. The prefix is stripped so that the text up to the parenthesis is
    // the function's name.
    if (name.substr(0, 2) == "1*") name.remove_prefix(2);
    // Aliases are resolved first, so an alias row counts for the function it resolves to.
    covered.insert(Eval_FindFunction(Eval_ResolveAlias(name.substr(0, name.find('(')))));
  }
  for (std::int32_t fn = kFnNone + 1; fn < kFnEnd; ++fn)
    EXPECT_TRUE(covered.count(fn)) << Eval_Function(fn).name << " has no known result";
}

// The run of the folded sequence answers as the run of the sequence: the
// same value bits, the same text, the same failure.
TEST(EvalFunctions, FoldedFormulasGiveTheSameResults) {
  // Each row is prepared, split into tokens and converted to RPN, and both the RPN and its folded
  // form run with the row's angle mode. Folding must be invisible: the ten value bytes, the error
  // text and the string result must all match.
  for (const Known& k : kKnown) {
    std::string text, error;
    std::vector<EvalToken> tokens, rpn, folded;
    ASSERT_TRUE(Eval_Prepare(k.expr, text, error) && ETE(text, tokens, error) && Eval_ToRPN(tokens, rpn, error) == 0)
        << k.expr << ": " << error;
    Eval_FoldConstants(rpn, k.angle, folded);
    // The string result is read after each run, so it is cleared first to keep one run's text out
    // of the other's comparison.
    Eval_StringResult().clear();
    const long double want = Eval_RunRPN(rpn, k.angle, error);
    // The unfolded run's error and text are saved here before the folded run overwrites them.
    const std::string want_error = error, want_text = Eval_StringResult();
    Eval_StringResult().clear();
    const long double got = Eval_RunRPN(folded, k.angle, error);
    // Only ten bytes are compared, the same ten that the CVE: text carries.
    EXPECT_EQ(std::memcmp(&got, &want, 10), 0) << k.expr;
    EXPECT_EQ(error, want_error) << k.expr;
    EXPECT_EQ(Eval_StringResult(), want_text) << k.expr;
  }
}

TEST(EvalFunctions, FoldingLeavesWhatCannotBeKnownBeforeTheRun) {
  // Builds the RPN of a formula and folds it. The cases check only how many tokens the folded form
  // keeps.
  const auto fold = [](const char* expr, std::int32_t angle = kEvalRadians) {
    std::string text, error;
    std::vector<EvalToken> tokens, rpn, folded;
    EXPECT_TRUE(Eval_Prepare(expr, text, error) && ETE(text, tokens, error) && Eval_ToRPN(tokens, rpn, error) == 0);
    Eval_FoldConstants(rpn, angle, folded);
    return std::pair(rpn.size(), folded);
  };
  struct Case {
    const char* expr;
    std::size_t tokens;  // left after folding
  };
  // The first five rows are fully constant, including factorial, a unit conversion, NOT and PI,
  // and each folds to a single token.
  const Case cases[] = {
      {"10*(1+0.05)^12-10", 1}, {"SIN(30)+SUM(1,2,3)/3", 1}, {"-2^2+3!+1 INCH_TO_CENTIMETER", 1},
      {"NOT 0+1", 1}, {"LOG(8,2)*PI", 1},
      {"RND()*2", 4},                         // RND with no arguments, 2, *: the draw stays
      {"MEM(1+1)", 3},                        // the key folds to 2, the read stays
      {"HEX(2*8)", 3}, {"1*BITAND(3,1)", 6},  // text results stay
      {"1/0+2*3", 5},                         // the failing division stays, 2*3 folds
      {"(-1)!+2", 4},                         // so does the factorial of a negative
      {"SQR(-1)", 3},
      {"MAX(1,2)+", 2},                       // the "+" missing an operand stays
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.expr).second.size(), c.tokens) << c.expr;
  // Degrees and radians fold to their own values.
  EXPECT_NE(fold("SIN(30)", kEvalDegrees).second[0].value, fold("SIN(30)").second[0].value);
}

// Scanning tries only the operators that start with the text's first
// character, in the order of the whole table (longest first), so it takes
// the same operator the walk of the whole table took.
TEST(EvalFunctions, OperatorsByFirstCharacterKeepTheTableOrder) {
  // For each of the 256 byte values, the symbols the whole table holds with that first byte, in
  // table order, must equal the group Eval_OperatorsFrom returns, element for element. A missing,
  // extra or reordered operator fails for that byte.
  for (int c = 0; c < 256; ++c) {
    std::vector<std::string_view> walk;
    for (const EvalOperator& op : Eval_Operators())
      if (static_cast<unsigned char>(op.symbol[0]) == c) walk.push_back(op.symbol);
    std::vector<std::string_view> group;
    for (const EvalOperator& op : Eval_OperatorsFrom(static_cast<char>(c))) group.push_back(op.symbol);
    EXPECT_EQ(group, walk) << "first character " << c;
  }
}

}  // namespace
