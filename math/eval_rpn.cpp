// Shunting-yard (tokens to reverse Polish order, counting function
// arguments) and the evaluation of the reverse Polish sequence on a stack of
// extended values.
#include <cmath>
#include <memory>

#include "math/eval_internal.h"

namespace {

bool IsOperator(const EvalToken& t) { return t.kind == EvalTok::Op || t.kind == EvalTok::Conv; }
bool IsOp(const EvalToken& t, std::int32_t code) { return t.kind == EvalTok::Op && t.code == code; }
bool IsPrefix(const EvalToken& t) { return IsOp(t, kOpPlus) || IsOp(t, kOpMinus) || IsOp(t, kOpNot); }

// Holds the state of one conversion. `out` is the caller's RPN vector and `ops` is the pending
// stack of Op, Conv, Func and LParen tokens. `counts` keeps one argument counter per open function
// call, and `operand` records whether the last token completed an operand. `previous` is set by
// `Eval_ToRPN` after each successful step, so `Step` sees the token before the current one.
struct Shunter {
  Shunter(std::vector<EvalToken>& o, std::string& e) : out(o), error(e) {}
  std::vector<EvalToken>& out;
  std::string& error;
  std::vector<EvalToken> ops;
  // A counter starts at 1 when a function's "(" is read, and each comma at that level adds one.
  std::vector<std::int32_t> counts;
  bool operand = false;
  const EvalToken* previous = nullptr;

  bool PreviousIs(EvalTok kind) const { return previous && previous->kind == kind; }

  // Pops every operator that binds tighter before pushing `t`. It also pops operators of equal
  // precedence unless `t` is right-associative (power, unary plus and unary minus). For a-b-c, the
  // second "-" (6) pops the first (6), giving a b - c -. For 2^3^2, the second "^" (8) does not
  // pop the first, giving 2 3 2 ^ ^, which is 2^9.
  void PushOperator(const EvalToken& t) {
    const std::int32_t p = Eval_Precedence(t);
    const bool right = IsOp(t, kOpPow) || IsOp(t, kOpPlus) || IsOp(t, kOpMinus);
    // `IsOperator` is false for LParen and Func, so popping stops at the innermost open group or
    // call and never reaches outside it.
    while (!ops.empty() && IsOperator(ops.back())) {
      const std::int32_t q = Eval_Precedence(ops.back());
      if (!(right ? q > p : q >= p)) break;
      out.push_back(ops.back());
      ops.pop_back();
    }
    ops.push_back(t);
  }

  // Flushes the group's operators to the output and drops its "(". A "()" right after "(" is
  // rejected unless a function-call counter is open.
  bool Close() {
    while (!ops.empty() && ops.back().kind != EvalTok::LParen) {
      out.push_back(ops.back());
      ops.pop_back();
    }
    if (ops.empty()) return Fail("Mismatched parentheses.");
    ops.pop_back();
    const bool empty_group = PreviousIs(EvalTok::LParen);
    if (empty_group && counts.empty()) return Fail("Empty parenthesis");
    if (!ops.empty() && ops.back().kind == EvalTok::Func) {
      if (counts.empty()) return Fail("Internal Error: Arg count stack empty for function.");
      // The counter was set to 1 at "(", so "F()" needs this override to report 0 arguments.
      const std::int32_t n = empty_group ? 0 : counts.back();
      counts.pop_back();
      // The ArgCount token goes directly before the Func token, and `Eval_RunRPN` reads the two as
      // one pair.
      out.push_back({EvalTok::ArgCount, n});
      out.push_back(ops.back());
      ops.pop_back();
    }
    // A sign or NOT right before a group applies to the group at once.
    if (!ops.empty() && IsPrefix(ops.back())) {
      out.push_back(ops.back());
      ops.pop_back();
    }
    return true;
  }

  // Flushes the current argument's operators but leaves the "(" in place for the rest of the call.
  // In MAX(1,2,3) the counter starts at 1 and the two commas raise it to 3.
  bool Comma() {
    while (!ops.empty() && ops.back().kind != EvalTok::LParen) {
      out.push_back(ops.back());
      ops.pop_back();
    }
    if (ops.empty()) return Fail("Mismatched comma or parentheses.");
    if (counts.empty()) return Fail("Syntax Error: Comma used outside of a function call.");
    ++counts.back();
    return true;
  }

  bool Fail(const char* message) {
    error = message;
    return false;
  }

  // Checks each token against `operand` before routing it. Two operands in a row ("2 3") fail, as
  // does an operator with no left side.
  bool Step(const EvalToken& t) {
    switch (t.kind) {
      case EvalTok::Number:
        if (operand) return Fail("Syntax Error");
        operand = true;
        out.push_back(t);
        return true;
      case EvalTok::Conv:
        if (!operand) return Fail("Missing left argument for operator.");
        PushOperator(t);
        return true;
      case EvalTok::Op:
        // Factorial is postfix, so it needs an operand and leaves `operand` true. "!!" is
        // rejected.
        if (t.code == kOpFactorial) {
          if (previous && IsOp(*previous, kOpFactorial)) return Fail("Syntax Error");
          if (!operand) return Fail("Missing left argument for factorial.");
        } else if (IsPrefix(t)) {
          operand = false;
        } else {
          // A binary operator needs a left operand. If the token before it was a binary "+" or
          // "-", the message is plain "Syntax Error".
          if (!operand)
            return Fail(previous && (IsOp(*previous, kOpAdd) || IsOp(*previous, kOpSub))
                            ? "Syntax Error"
                            : "Missing left argument for operator.");
          operand = false;
        }
        PushOperator(t);
        return true;
      case EvalTok::Func:
        if (operand) return Fail("Unexpected function name.");
        ops.push_back(t);
        return true;
      case EvalTok::LParen:
        if (operand) return Fail("Syntax Error: Implicit multiplication not supported. Use '*' operator.");
        // A counter is opened only when "(" directly follows a function name. A name without "("
        // stays on `ops`, reaches the output bare, and `Eval_RunRPN` then rejects it.
        if (PreviousIs(EvalTok::Func)) counts.push_back(1);
        ops.push_back(t);
        return true;
      case EvalTok::RParen:
        if (!Close()) return false;
        // A closed group counts as an operand, so a number right after ")" fails.
        operand = true;
        return true;
      case EvalTok::Comma:
        if (!operand) return Fail("Missing function argument");
        operand = false;
        return Comma();
      default:
        return Fail("Syntax Error: Unknown identifier.");
    }
  }
};

// Builds the message from the bounds that `Eval_CheckArity` gives the function. For example, min 2
// and max 2 give "NAME requires 2 arguments."
std::string ArityMessage(std::int32_t position) {
  std::int32_t min = 1, max = 1;
  Eval_CheckArity(position, min, max);
  const std::string name(Eval_Function(position).name);
  if (max == -1) return "Missing function argument";
  if (min == max) return name + " requires " + std::to_string(min) + (min == 1 ? " argument." : " arguments.");
  return name + " requires " + std::to_string(min) + " or " + std::to_string(max) + " arguments.";
}

}  // namespace

// Returns 0 on success. On failure it returns -1 with `error` set, and `rpn` keeps only the
// partial output. The extra reserve leaves room for the ArgCount tokens added for calls.
std::int32_t Eval_ToRPN(std::span<const EvalToken> tokens, std::vector<EvalToken>& rpn, std::string& error) {
  error.clear();
  rpn.clear();
  rpn.reserve(tokens.size() + 8);
  Shunter s(rpn, error);
  for (const EvalToken& t : tokens) {
    if (!s.Step(t)) return -1;
    s.previous = &t;
  }
  // An "(" still on the stack means a group was never closed.
  while (!s.ops.empty()) {
    if (s.ops.back().kind == EvalTok::LParen) {
      error = "Mismatched parentheses.";
      return -1;
    }
    rpn.push_back(s.ops.back());
    s.ops.pop_back();
  }
  return 0;
}

// Returns the result. On failure it returns 0 with `error` non-empty, so callers must test
// `error`, because 0 is also a valid result.
long double Eval_RunRPN(std::span<const EvalToken> rpn, std::int32_t angle_mode, std::string& error) {
  error.clear();
  // The stack never holds more values than the sequence has tokens: a fixed
  // array for the usual formula, a heap block only past it.
  constexpr std::size_t kFixedStack = 64;
  // Each token adds at most one value to the stack, which bounds `top` by `rpn.size()`.
  long double fixed[kFixedStack];
  std::unique_ptr<long double[]> large;
  long double* const stack = rpn.size() <= kFixedStack ? fixed : (large.reset(new long double[rpn.size()]), large.get());
  std::size_t top = 0;  // values on the stack
  // A failure ends the run at once with 0; the loop itself never rereads
  // the message.
  const auto fail = [&error](const char* message) {
    error = message;
    return 0.0L;
  };
  for (std::size_t i = 0; i < rpn.size(); ++i) {
    const EvalToken& t = rpn[i];
    switch (t.kind) {
      case EvalTok::Number:
        stack[top++] = t.value;
        break;
      case EvalTok::Conv: {
        if (top == 0) return fail("Missing left argument for operator.");
        const EvalNamedValue* conv = Eval_ValueAt(t.code);
        if (!conv || !conv->conversion) return fail("Internal error: Bad conversion index.");
        // A conversion rewrites the top value as x*factor+offset. For Celsius_TO_Fahrenheit (1.8,
        // 32), 100 becomes 212.
        stack[top - 1] = stack[top - 1] * conv->factor + conv->offset;
        break;
      }
      case EvalTok::Op:
        if (t.code == kOpFactorial) {
          if (top == 0) return fail("Missing left argument for factorial.");
          const long double v = stack[top - 1];
          if (v < 0 || !Eval_IsWhole(v)) return fail("Invalid argument for ! (must be non-negative integer).");
          // The factorial argument is limited to 0..1754 before the `int32_t` cast.
          if (v > 1754) return fail("Overflow in factorial (> 1754!).");
          stack[top - 1] = Eval_Factorial(static_cast<std::int32_t>(v));
        } else if (IsPrefix(t)) {
          if (top == 0) return fail("Missing right argument for operator.");
          long double& v = stack[top - 1];
          if (t.code == kOpMinus) v = -v;
          else if (t.code == kOpNot) v = v == 0 ? -1 : 0;
        } else {
          if (top < 2) return fail("Syntax Error: Missing argument for operator.");
          // `b` is the right operand, taken from the top. `a` stays in its slot, which then
          // receives the result, so the stack shrinks by one.
          const long double b = stack[--top], a = stack[top - 1];
          // The four common operators here, the same arithmetic as
          // Eval_ApplyBinaryOp's; the rest there.
          switch (t.code) {
            case kOpAdd: stack[top - 1] = a + b; break;
            case kOpSub: stack[top - 1] = a - b; break;
            case kOpMul: stack[top - 1] = a * b; break;
            case kOpDiv:
              if (b == 0) return fail("Division by zero.");
              stack[top - 1] = a / b;
              break;
            default:
              // `error` was cleared at entry, so a non-empty `error` here can only come from this
              // call.
              stack[top - 1] = Eval_ApplyBinaryOp(a, b, t.code, error);
              if (!error.empty()) return 0;
          }
        }
        break;
      case EvalTok::ArgCount: {
        if (i + 1 >= rpn.size()) return fail("Internal error: Missing function name after arg-count.");
        // The token after ArgCount is the Func whose code is the function position. Advancing `i`
        // consumes that token so the loop does not see it again.
        const std::int32_t position = rpn[++i].code;
        const std::size_t n = static_cast<std::size_t>(t.code);
        if (top < n) {
          error = ArityMessage(position);
          return 0;
        }
        // The arguments are the top n values, argument 1 the deepest.
        const std::span<const long double> args(stack + (top - n), n);
        const long double r = Eval_CallFunction(position, args, angle_mode, error);
        if (!error.empty()) return 0;
        top -= n;
        stack[top++] = r;
        break;
      }
      case EvalTok::Func:
        return fail("Missing left argument");
      default:
        return fail("Syntax Error: Unexpected token in RPN expression queue.");
    }
  }
  // Exactly one value must remain. Leftover or missing operands show up here.
  if (top != 1) return fail("Syntax Error: Invalid expression or unbalanced operators.");
  return stack[0];
}

namespace {

// A whole number to a whole power of at most 64 by squaring and
// multiplying, when the power's magnitude stays below 2^64: every square and
// partial product is then a whole number no larger than the power, so exact,
// and powl gives the same exact value. Past 2^64 a product may round, but
// never below 2^64, so the check sees it and powl answers.
long double Power(long double a, long double b) {
  // For 3^5, k=5 sets r=3 and squares p to 9. Then k=2 only squares p to 81. Then k=1 sets r=243
  // and the loop ends.
  if (b >= 0 && b <= 64 && Eval_IsWhole(b) && Eval_IsWhole(a)) {
    long double r = 1, p = a;
    for (unsigned k = static_cast<unsigned>(b); k != 0;) {
      if (k & 1) r *= p;
      k >>= 1;
      if (k != 0) p *= p;  // squared only while a bit remains: p never passes the power
    }
    if (std::fabs(r) < 0x1p64L) return r;
  }
  return std::pow(a, b);
}

}  // namespace

long double Eval_ApplyBinaryOp(long double a, long double b, std::int32_t code, std::string& error) {
  const auto truth = [](long double x) { return x != 0; };
  // Comparisons and logic return -1 for true and 0 for false. Any nonzero operand counts as true.
  const auto flag = [](bool v) -> long double { return v ? -1 : 0; };
  switch (code) {
    case kOpPow:
      // A negative base is allowed only with a whole exponent, so -8^(1/3) fails but -2^3 gives
      // -8.
      if (a < 0 && !Eval_IsWhole(b)) {
        error = "Error: Cannot calculate a fractional exponent for a negative base.";
        return 0;
      }
      return Power(a, b);
    case kOpMul: return a * b;
    case kOpDiv:
      if (b == 0) {
        error = "Division by zero.";
        return 0;
      }
      return a / b;
    case kOpIntDiv: {
      // Both operands are first rounded to whole numbers, so 7.6\2 becomes 8\2, which is 4. The
      // quotient truncates toward zero: for -7\2, fmod gives -1, and (-7+1)/2 is -3.
      const long double n = std::nearbyint(a), d = std::nearbyint(b);
      if (d == 0) {
        error = "Integer division by zero.";
        return 0;
      }
      // The exact truncated quotient: n less its remainder is a multiple of d.
      const long double q = (n - std::fmod(n, d)) / d;
      // This turns a negative zero (for example from -1\2) into 0.
      return q == 0 ? 0 : q;
    }
    case kOpMod:
      return Eval_Mod(a, b, error);
    case kOpAdd: return a + b;
    case kOpSub: return a - b;
    case kOpEq: return flag(a == b);
    case kOpGt: return flag(a > b);
    case kOpLt: return flag(a < b);
    case kOpNe: case kOpNe2: return flag(a != b);
    case kOpGe: case kOpGe2: return flag(a >= b);
    case kOpLe: case kOpLe2: return flag(a <= b);
    case kOpAnd: return flag(truth(a) && truth(b));
    case kOpOr: return flag(truth(a) || truth(b));
    case kOpXor: return flag(truth(a) != truth(b));
    case kOpEqv: return flag(truth(a) == truth(b));
    case kOpImp: return flag(!truth(a) || truth(b));
    // An unknown code yields 0 without setting `error`.
    default: return 0;
  }
}

// The result takes the sign of `a`: -7 MOD 3 is -1 and 7 MOD -3 is 1.
long double Eval_Mod(long double a, long double b, std::string& error) {
  if (b == 0) {
    error = "Modulo by zero.";
    return 0;
  }
  if (a == 0 || b == 1 || b == -1) return 0;
  if (std::fabs(a) < std::fabs(b)) return a;
  // fmod is exact for every pair of extended values (sign of a).
  const long double r = std::fmod(a, b);
  // A zero remainder of negative `a` (-6 MOD 3) would be -0, so it is returned as 0.
  return r == 0 ? 0 : r;
}

// Any n below 2 gives 1. `Eval_RunRPN` limits n to 0..1754 before calling.
long double Eval_Factorial(std::int32_t n) {
  long double r = 1;
  for (std::int32_t i = 2; i <= n; ++i) r *= i;
  return r;
}

// Returns the index just past the ")" that brings the depth from 1 back to 0, or 0 if that never
// happens. "(a(b))c" gives 6, and "ab(c)" gives 5.
std::int32_t Eval_MatchParen(std::string_view text) {
  std::int32_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      if (--depth == 0) return static_cast<std::int32_t>(i + 1);
    }
  }
  return 0;
}
