// Function calls: the argument-count rules, the hand-off to a function
// family, and the trigonometric, logarithmic and combinatorial families.
#include <cmath>

#include "math/eval_internal.h"

namespace {

// e^11356 is just below the largest extended value.
constexpr long double kLnLimit = 11356;

long double Sgn(long double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

long double Fail(std::string& error, std::string message) {
  error = std::move(message);
  return 0;
}

// The argument-count check that runs before a function family: false with
// the message when the count does not fit.
bool CountFits(std::int32_t fn, std::int32_t category, std::size_t n, std::string& error) {
  const auto need = [&](std::size_t k) {
    if (n == k) return true;
    error = std::string(Eval_Function(fn).name) + (k == 1 ? " requires 1 argument." : " requires 2 arguments.");
    return false;
  };
  const auto refuse = [&](const char* message) {
    error = message;
    return false;
  };
  switch (category) {
    case kCatTrig: case kCatMem: case kCatConvert:
      return need(fn == kFnAtan2 ? 2 : 1);
    case kCatNumeric:
      switch (fn) {
        case kFnRound: case kFnShl: case kFnShr: case kFnSar: case kFnGcd: case kFnLcm: return need(2);
        case kFnRnd: return n <= 1 || refuse("RND requires 0 or 1 arguments.");
        default: return need(1);
      }
    case kCatLogExp:
      if (fn == kFnPow) return need(2);
      if (fn == kFnLog) return (n >= 1 && n <= 2) || refuse("LOG requires 1 or 2 arguments.");
      return need(1);
    case kCatCombin:
      return n == 2 || refuse("NPR/NCR requires 2 arguments.");
    case kCatBitwise:
      return need(fn == kFnBitNot ? 1 : 2);
    default:
      return true;
  }
}

// Works from b = e^-|x|, so 1/b is e^|x|, which the kLnLimit check keeps finite, and the sign is
// put back because SINH is odd. For x = -1: b ≈ 0.3679, r = (2.7183 - 0.3679) / 2 ≈ 1.1752, and
// the result is -1.1752.
long double Sinh(long double x, std::string& error) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Fail(error, "Overflow in SINH.");
  const long double b = std::exp(-a), r = (1 / b - b) * 0.5L;
  return x < 0 ? -r : r;
}

// Same form as Sinh, without the sign step, since COSH is even.
long double Cosh(long double x, std::string& error) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Fail(error, "Overflow in COSH.");
  const long double b = std::exp(-a);
  return (1 / b + b) * 0.5L;
}

// (1 - e^-2|x|) / (1 + e^-2|x|) with the sign put back; past kLnLimit the answer is ±1 directly,
// with no failure.
long double Tanh(long double x) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Sgn(x);
  const long double b = std::exp(-2 * a), r = (1 - b) / (1 + b);
  return x < 0 ? -r : r;
}

// 2b / (b² + 1) equals 2 / (e^|x| + e^-|x|); far out it is 0, not an overflow.
long double Sech(long double x) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return 0;
  const long double b = std::exp(-a);
  return 2 * b / (b * b + 1);
}

// 2b / (1 - b²) equals 2 / (e^|x| - e^-|x|); zero fails first because that denominator would be 0.
long double Csch(long double x, std::string& error) {
  if (x == 0) return Fail(error, "Argument for CSCH cannot be zero.");
  const long double a = std::fabs(x);
  if (a > kLnLimit) return 0;
  const long double b = std::exp(-a), r = 2 * b / (1 - b * b);
  return x < 0 ? -r : r;
}

// (1 + b) / (1 - b) with b = e^-2|x|; far out it is ±1, like Tanh.
long double Coth(long double x, std::string& error) {
  if (x == 0) return Fail(error, "Argument for COTH cannot be zero.");
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Sgn(x);
  const long double b = std::exp(-2 * a), r = (1 + b) / (1 - b);
  return x < 0 ? -r : r;
}

// x is the first argument, turned into radians where the mode asks for it.
long double TrigValue(std::int32_t fn, long double x, std::span<const long double> args, std::string& error) {
  const long double pi = Eval_Pi();
  switch (fn) {
    case kFnArcsinh: return std::log(x + std::sqrt(x * x + 1));
    case kFnArccosh:
      if (x < 1) return Fail(error, "Argument outside range for ARCCOSH.");
      return std::log(x + std::sqrt(x * x - 1));
    case kFnArctanh:
      if (std::fabs(x) >= 1) return Fail(error, "Argument outside range for ARCTANH.");
      return std::log((1 + x) / (1 - x)) / 2;
    case kFnArcsech:
      if (x <= 0 || x > 1) return Fail(error, "Argument outside range for ARCSECH.");
      return std::log((1 + std::sqrt(1 - x * x)) / x);
    case kFnArccsch:
      if (x == 0) return Fail(error, "Argument for ARCCSCH cannot be zero.");
      return std::log((1 + Sgn(x) * std::sqrt(x * x + 1)) / x);
    case kFnArccoth:
      if (std::fabs(x) <= 1) return Fail(error, "Argument outside range for ARCCOTH.");
      return std::log((x + 1) / (x - 1)) / 2;
    case kFnArcsin:
      if (std::fabs(x) > 1) return Fail(error, "Argument outside range for ARCSIN.");
      // The arcsine comes from the arctangent of x / sqrt(1 - x²); at x = ±1 the quotient divides
      // by zero, which IEEE arithmetic makes infinite, and atan of that is ±pi/2.
      return std::atan(x / std::sqrt(1 - x * x));
    case kFnArccos:
      if (std::fabs(x) > 1) return Fail(error, "Argument outside range for ARCCOS.");
      // The arc cosine is pi/2 minus the arcsine above.
      return pi / 2 - std::atan(x / std::sqrt(1 - x * x));
    case kFnArccot: return pi / 2 - std::atan(x);
    case kFnArcsec:
      if (std::fabs(x) < 1) return Fail(error, "Argument outside range for ARCSEC.");
      return (1 - Sgn(x)) * pi / 2 + std::atan(std::sqrt(x * x - 1));
    case kFnArccsc:
      if (std::fabs(x) < 1) return Fail(error, "Argument outside range for ARCCSC.");
      return std::atan(1 / std::sqrt(x * x - 1));
    case kFnSinh: return Sinh(x, error);
    case kFnCosh: return Cosh(x, error);
    case kFnTanh: return Tanh(x);
    case kFnSech: return Sech(x);
    case kFnCsch: return Csch(x, error);
    case kFnCoth: return Coth(x, error);
    case kFnSin: return std::sin(x);
    case kFnCos: return std::cos(x);
    // TAN, SEC, CSC and COT only fail when the sine or cosine comes out exactly zero; near-zero
    // values give very large results instead.
    case kFnTan: return std::sin(x) / std::cos(x);
    case kFnSec: {
      const long double c = std::cos(x);
      return c == 0 ? Fail(error, "Argument invalid.") : 1 / c;
    }
    case kFnCsc: {
      const long double s = std::sin(x);
      return s == 0 ? Fail(error, "Argument invalid.") : 1 / s;
    }
    case kFnCot: {
      const long double t = std::sin(x) / std::cos(x);
      return t == 0 ? Fail(error, "Argument invalid.") : 1 / t;
    }
    case kFnAtn: return std::atan(x);
    case kFnAtan2: {
      if (args.size() != 2) return Fail(error, "ATAN2 requires 2 arguments.");
      const long double y = args[0], xx = args[1];
      // With the second argument zero the angle is ±pi/2 by the sign of y, and the origin itself
      // is refused.
      if (xx == 0) {
        if (y == 0) return Fail(error, "Argument invalid.");
        return y > 0 ? pi / 2 : -pi / 2;
      }
      const long double r = std::atan(y / xx);
      // atan alone only covers the right half-plane, so for a negative second argument pi is added
      // or taken away by the sign of y. For y = 1, x = -1: atan(-1) = -pi/4, plus pi gives 3pi/4;
      // for y = -1 it is pi/4 - pi = -3pi/4.
      if (xx < 0) return y >= 0 ? r + pi : r - pi;
      return r;
    }
    default: return 0;
  }
}

}  // namespace

// The name lookup, then the count check, then the family dispatch by category; a family reports
// failure only through `error`, so the result is forced to 0 whenever a message was set.
long double Eval_CallFunction(std::int32_t position, std::span<const long double> args,
                              std::int32_t angle_mode, std::string& error) {
  const EvalFunction& f = Eval_Function(position);
  if (f.name.empty()) return Fail(error, "Internal error: Function not found in G_FuncList.");
  // Cleared after the lookup so that the families start empty and any message found at the end is
  // their own.
  error.clear();
  if (!CountFits(position, f.category, args.size(), error)) return 0;
  long double r = 0;
  switch (f.category) {
    case kCatTrig: r = Eval_FuncTrig(position, args, error, angle_mode); break;
    case kCatLogExp: r = Eval_FuncLogExp(position, args, error); break;
    case kCatNumeric: r = Eval_FuncNumeric(position, args, error); break;
    case kCatStats: r = Eval_FuncStats(position, args, error); break;
    case kCatCombin: r = Eval_FuncCombin(position, args, error); break;
    case kCatMem: r = Eval_FuncMem(position, args, error); break;
    case kCatConvert: r = Eval_FuncConvert(position, args, error); break;
    case kCatBitwise: r = Eval_FuncBitwise(position, args, error); break;
    default:
      error = "Internal error: Function '" + std::string(f.name) + "' not implemented in calculator.";
  }
  return error.empty() ? r : 0;
}

// Starts at exactly 1 and widens per category; Mem and Convert keep 1..1, and stats get max -1 for
// no upper limit.
void Eval_CheckArity(std::int32_t position, std::int32_t& min, std::int32_t& max) {
  min = max = 1;
  switch (Eval_Function(position).category) {
    case kCatTrig:
      if (position == kFnAtan2) min = max = 2;
      break;
    case kCatLogExp:
      if (position == kFnLog) max = 2;
      if (position == kFnPow) min = max = 2;
      break;
    case kCatNumeric:
      switch (position) {
        case kFnRound: case kFnShl: case kFnShr: case kFnSar: case kFnGcd: case kFnLcm: min = max = 2; break;
        default: break;
      }
      break;
    case kCatStats:
      max = -1;
      break;
    case kCatCombin:
      min = max = 2;
      break;
    case kCatBitwise:
      if (position != kFnBitNot) min = max = 2;
      break;
    default:
      break;
  }
}

// Only the six forward circular functions take an angle and only the inverse circular ones give
// one, so hyperbolic functions and their inverses are never scaled. In degree mode SIN(30) becomes
// sin(30·pi/180) = sin(pi/6) = 0.5.
long double Eval_FuncTrig(std::int32_t fn, std::span<const long double> args, std::string& error,
                          std::int32_t angle_mode) {
  const bool degrees = angle_mode == kEvalDegrees;
  bool angle_in = false, angle_out = false;
  switch (fn) {
    case kFnSin: case kFnCos: case kFnTan: case kFnSec: case kFnCsc: case kFnCot: angle_in = true; break;
    case kFnArcsin: case kFnArccos: case kFnArccot: case kFnArcsec: case kFnArccsc: case kFnAtn: case kFnAtan2:
      angle_out = true;
      break;
    default: break;
  }
  // Needs at least one argument, which CountFits ensures on the path through Eval_CallFunction.
  long double x = args[0];
  if (degrees && angle_in) x *= Eval_Pi() / 180;
  long double r = TrigValue(fn, x, args, error);
  // The error check comes before the output scaling, so a failed call returns 0 rather than a
  // scaled 0.
  if (!error.empty()) return 0;
  if (degrees && angle_out) r *= 180 / Eval_Pi();
  return r;
}

long double Eval_FuncLogExp(std::int32_t fn, std::span<const long double> args, std::string& error) {
  // With no arguments x is 0, so a bare call fails in the log cases and gives 1 for EXP.
  const long double x = args.empty() ? 0 : args[0];
  switch (fn) {
    case kFnLog: {
      if (args.size() == 1) {
        if (x <= 0) return Fail(error, "Argument for LOG (LN) must be > 0.");
        return std::log(x);
      }
      if (args.size() != 2) return Fail(error, "LOG requires 1 or 2 arguments.");
      const long double b = args[1];
      if (x <= 0) return Fail(error, "Argument for LOG must be > 0.");
      if (b <= 0 || b == 1) return Fail(error, "base must be > 0 and cannot be 1.");
      // A change of base through natural logarithms: LOG(8, 2) = ln 8 / ln 2 = 3.
      return std::log(x) / std::log(b);
    }
    case kFnExp:
      if (x > kLnLimit) return Fail(error, "Overflow in EXP.");
      // Below -kLnLimit the result is 0 directly.
      return x < -kLnLimit ? 0 : std::exp(x);
    case kFnClg:
      if (x <= 0) return Fail(error, "Argument for LOG10 must be > 0.");
      return std::log10(x);
    case kFnTlg:
      if (x <= 0) return Fail(error, "Argument for LOG2 must be > 0.");
      return std::log2(x);
    case kFnEto: {
      // About 16383, the largest power of 2 whose result stays below the top of the extended
      // range.
      const long double limit = kLnLimit / std::log(2.0L);
      if (x > limit) return Fail(error, "Overflow in EXP2.");
      return x < -limit ? 0 : std::exp2(x);
    }
    case kFnEte: {
      // About 4931.8 for powers of 10, by the same reasoning.
      const long double limit = kLnLimit / std::log(10.0L);
      if (x > limit) return Fail(error, "Overflow in EXP10.");
      return x < -limit ? 0 : std::pow(10.0L, x);
    }
    case kFnPow: {
      if (args.size() != 2) return Fail(error, "POW requires 2 arguments.");
      const long double b = args[0], e = args[1];
      if (b < 0 && !Eval_IsWhole(e)) return Fail(error, "Error: Cannot calculate a fractional exponent for a negative base.");
      if (b == 0 && e <= 0) return Fail(error, "Zero to non-positive power.");
      // Estimates ln|b^e| as ln|b|·|e| before computing; because of |e| a huge negative exponent
      // is refused too. For b = 10, e = ±5000: 2.3026·5000 ≈ 11513 > 11356, so it fails.
      if (b != 0 && std::log(std::fabs(b)) * std::fabs(e) > kLnLimit) return Fail(error, "Overflow in POW.");
      // The computation itself goes through the ^ operator's code, so POW(b, e) and b^e give the
      // same bits.
      return Eval_ApplyBinaryOp(b, e, kOpPow, error);
    }
    default: return 0;
  }
}

long double Eval_FuncCombin(std::int32_t fn, std::span<const long double> args, std::string& error) {
  const std::string_view name = Eval_Function(fn).name;
  if (args.size() != 2) return Fail(error, "NPR/NCR requires 2 arguments.");
  const auto invalid = [&] {
    return "Invalid arguments for " + std::string(name) + ". Arguments must be non-negative integers and n must be >= k.";
  };
  if (!Eval_IsWhole(args[0]) || !Eval_IsWhole(args[1])) return Fail(error, invalid());
  const std::int64_t n = Eval_ToInt32(args[0]);
  std::int64_t k = Eval_ToInt32(args[1]);
  if (n < 0 || k < 0 || n < k) return Fail(error, invalid());
  long double r = 1, L = 0;
  if (fn == kFnNcr || fn == kFnComb || fn == kFnC) {
    // Uses C(n, k) = C(n, n - k) to shorten both loops: C(10, 8) runs 2 steps instead of 8.
    if (k > n - k) k = n - k;
    // Each term is at least ln 2, so the sum passes the limit within 16,384
    // steps whatever n and k are.
    for (std::int64_t i = 1; i <= k; ++i) {
      L += std::log(static_cast<long double>(n - k + i)) - std::log(static_cast<long double>(i));
      if (L > kLnLimit) return Fail(error, "Overflow in NCR.");
    }
    // Multiplying before dividing keeps every partial product a whole binomial C(n-k+i, i). For
    // C(5, 2): 1·4/1 = 4, then 4·5/2 = 10.
    for (std::int64_t i = 1; i <= k; ++i) r = r * static_cast<long double>(n - k + i) / static_cast<long double>(i);
    return r;
  }
  // The logarithm of the product is checked first, then the product (n-k+1)·…·n is taken: P(5, 2)
  // = 4·5 = 20.
  for (std::int64_t i = n - k + 1; i <= n; ++i) {
    L += std::log(static_cast<long double>(i));
    if (L > kLnLimit) return Fail(error, "Overflow in NPR.");
  }
  for (std::int64_t i = n - k + 1; i <= n; ++i) r *= static_cast<long double>(i);
  return r;
}
