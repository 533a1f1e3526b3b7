// What the evaluator's files share among themselves: tokens, the operator,
// function, constant and unit tables, the stages of one evaluation and the
// function families. Not for callers of the evaluator.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "math/evaluator.h"

// ---- Tokens -----------------------------------------------------------------

enum class EvalTok : std::uint8_t { Number, Op, Conv, LParen, RParen, Comma, Func, ArgCount };

// code: the operator code (Op), the value-list index (Conv), the function's
// table position (Func) or the argument count (ArgCount).
struct EvalToken {
  EvalTok kind;
  std::int32_t code = 0;
  long double value = 0;
};

enum : std::int32_t {
  kOpEq = 1, kOpGt = 2, kOpLt = 3, kOpNe = 4, kOpGe = 5, kOpLe = 6, kOpNe2 = 7, kOpGe2 = 8, kOpLe2 = 9,
  kOpAdd = 10, kOpSub = 11, kOpMul = 20, kOpDiv = 21, kOpIntDiv = 22, kOpMod = 30, kOpPow = 40,
  kOpAnd = 60, kOpOr = 61, kOpXor = 62, kOpEqv = 63, kOpImp = 64,
  kOpNot = 96, kOpPlus = 97, kOpMinus = 98, kOpFactorial = 99,
};

struct EvalOperator {
  std::string_view symbol;
  std::int32_t code;
};

// The operator symbols, longest first (the scanner takes the first match).
std::span<const EvalOperator> Eval_Operators();
// The operators whose symbol starts with `first`, in the same order: the
// only ones that can match a text starting with it.
std::span<const EvalOperator> Eval_OperatorsFrom(char first);
// 9 for a unit conversion, the code's precedence for an operator, 0 otherwise.
std::int32_t Eval_Precedence(const EvalToken& token);

// ---- Tables -----------------------------------------------------------------

enum : std::int32_t {
  kCatTrig = 1, kCatLogExp = 2, kCatNumeric = 3, kCatStats = 4, kCatCombin = 5, kCatMem = 6,
  kCatConvert = 7, kCatBitwise = 8,
};

struct EvalFunction {
  std::string_view name;
  std::int32_t category;
};

// A function's id is its table position: the scanner resolves a name to it
// once, and evaluation dispatches on it without reading the name again.
enum EvalFn : std::int32_t {
  kFnNone,
  kFnArcsinh, kFnArccosh, kFnArctanh, kFnArcsech, kFnArccsch, kFnArccoth, kFnArcsin, kFnArccos,
  kFnArcsec, kFnArccsc, kFnArccot, kFnSinh, kFnCosh, kFnTanh, kFnSech, kFnCsch, kFnCoth, kFnSec,
  kFnCsc, kFnCot, kFnSin, kFnCos, kFnTan, kFnAtn, kFnAtan2,
  kFnLog, kFnExp, kFnClg, kFnTlg, kFnEto, kFnEte, kFnPow,
  kFnSqr, kFnAbs, kFnCeil, kFnFix, kFnFrac, kFnSgn, kFnRound, kFnFloor, kFnShl, kFnShr, kFnSar,
  kFnGcd, kFnLcm, kFnIsPrime, kFnRnd,
  kFnMax, kFnMin, kFnSum, kFnAverage, kFnStdev, kFnVar, kFnCount, kFnStdevp, kFnVarp,
  kFnNcr, kFnComb, kFnC, kFnNpr, kFnPerm, kFnP,
  kFnMem,
  kFnDegrees, kFnRadians, kFnHex, kFnOct, kFnBin,
  kFnBitAnd, kFnBitOr, kFnBitXor, kFnBitNot, kFnRol, kFnRor,
  kFnEnd,
};

// The function table by position, 1-based (position 0 is empty).
const EvalFunction& Eval_Function(std::int32_t position);
// Position of an upper-case table name, 0 when none.
std::int32_t Eval_FindFunction(std::string_view name);
// The table name an alias (SQRT, LN, ...) stands for; other names unchanged.
std::string_view Eval_ResolveAlias(std::string_view name);

// An entry of the value list: a constant's value, or a conversion's factor
// and offset.
struct EvalNamedValue {
  bool conversion;
  long double value;
  long double factor;
  long double offset;
};
// Value-list index of a constant or of a unit conversion, 0 when none.
std::int32_t Eval_FindConstant(std::string_view name);
std::int32_t Eval_FindUnit(std::string_view name);
// Entry `index` (1-based) of the value list; null outside.
const EvalNamedValue* Eval_ValueAt(std::int32_t index);
// "*" factor [("+" | "-") offset], the factor maybe "1/" + divisor: 0 on
// success, -1 on failure.
std::int32_t Eval_ParseConversion(std::string_view formula, long double& factor, long double& offset);

// Builds every table once; later calls wait for the first to finish.
void Eval_InitTables();
// The evaluator's 51 keywords (function names without "()", the word
// operators, PI# and E#), in their fixed order; loaded with the tables.
void Eval_LoadKeywordList(std::vector<std::string_view>& keywords);
std::span<const std::string_view> Eval_KeywordList();

// ---- Stages of one evaluation ----------------------------------------------

// The evaluation's text result, one per thread.
std::string& Eval_StringResult();

// Upper case, character check, blanks removed, sign runs reduced: the text
// the later stages read. False with the message when a character is refused.
bool Eval_Prepare(std::string_view expression, std::string& text, std::string& error);
// Tokens of a prepared text. False with the message on error.
bool ETE(std::string_view text, std::vector<EvalToken>& tokens, std::string& error);
// A text read as binary digits from the left: each "1" counts 1, every other
// character 0 ("1a1" is 5).
long double Eval_BinaryTextValue(std::string_view text);
// Shunting-yard: 0, or -1 with the message.
std::int32_t Eval_ToRPN(std::span<const EvalToken> tokens, std::vector<EvalToken>& rpn, std::string& error);
// The value of an RPN sequence, or 0 with the message.
long double Eval_RunRPN(std::span<const EvalToken> rpn, std::int32_t angle_mode, std::string& error);
// The run of an RPN sequence as Eval's result text ("CVE:", "RES:", "ERR:").
std::string Eval_RunToText(std::span<const EvalToken> rpn, std::int32_t angle_mode);

// The sequence with every step whose operands are all known before the run
// replaced by its value (for runs in `angle_mode`); steps that would fail,
// and functions that draw, read the memory store or answer with a text, stay.
// Running the result gives the same value, text or failure, bit for bit.
// `slots`, when given, lists (ascending) the Number tokens whose value the
// caller sets before each run: they and the steps that read them stay, and
// the list is rewritten to their positions in `folded`.
void Eval_FoldConstants(std::span<const EvalToken> rpn, std::int32_t angle_mode, std::vector<EvalToken>& folded,
                        std::vector<std::size_t>* slots = nullptr);

long double Eval_ApplyBinaryOp(long double a, long double b, std::int32_t code, std::string& error);
long double Eval_Mod(long double a, long double b, std::string& error);
long double Eval_Factorial(std::int32_t n);
// 1-based position of the ")" closing the text's first "(", 0 when none.
std::int32_t Eval_MatchParen(std::string_view text);

// ---- Functions --------------------------------------------------------------

long double Eval_CallFunction(std::int32_t position, std::span<const long double> args,
                              std::int32_t angle_mode, std::string& error);
// The argument counts a function accepts, for the message of a short stack;
// max -1 means no upper limit.
void Eval_CheckArity(std::int32_t position, std::int32_t& min, std::int32_t& max);

// The families, each given the function's id (EvalFn).
long double Eval_FuncTrig(std::int32_t fn, std::span<const long double> args, std::string& error,
                          std::int32_t angle_mode);
long double Eval_FuncLogExp(std::int32_t fn, std::span<const long double> args, std::string& error);
long double Eval_FuncCombin(std::int32_t fn, std::span<const long double> args, std::string& error);
long double Eval_FuncNumeric(std::int32_t fn, std::span<const long double> args, std::string& error);
long double Eval_FuncStats(std::int32_t fn, std::span<const long double> args, std::string& error);
long double Eval_FuncMem(std::int32_t fn, std::span<const long double> args, std::string& error);
long double Eval_FuncConvert(std::int32_t fn, std::span<const long double> args, std::string& error);
long double Eval_FuncBitwise(std::int32_t fn, std::span<const long double> args, std::string& error);

// The exact bitwise path: 1 when it took the expression (the answer is then
// in `result` or `error`), 0 when the ordinary path should run.
std::int32_t SBW_TryEval(std::string_view expression, std::string& result, std::string& error,
                         std::int32_t angle_mode);

// ---- Numbers ----------------------------------------------------------------

// The extended value nearest to 3.14159265358979324.
long double Eval_Pi();
// True when the fraction after truncation toward zero is 0. Inline: every
// power and integer argument asks it, and truncl is a library call.
inline bool Eval_IsWhole(long double x) {
  if (std::fabs(x) < 0x1p63L) return static_cast<long double>(static_cast<std::int64_t>(x)) == x;
  return std::isfinite(x);  // from 2^63 on every extended value is whole
}
// Rounded to the nearest integer (ties to even), low 32 bits read as signed.
std::int32_t Eval_ToInt32(long double x);
// A character for a message: itself when printable ASCII, else "<" + code + ">".
std::string Eval_CharText(unsigned char c);
// The value of a decimal literal (C locale).
long double Eval_DecimalValue(std::string_view text);
// The generator behind RND: the next uniform value in [0, 1).
long double Eval_NextRandom();
