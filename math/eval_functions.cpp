// Function calls: the argument-count rules, the hand-off to a function
// family, and the trigonometric, logarithmic and combinatorial families.
#include <cmath>

#include "math/eval_internal.h"

namespace {

// e^11356 is just below the largest extended value.
constexpr long double kLnLimit = 11356;

bool In(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

long double Sgn(long double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

long double Fail(std::string& error, std::string message) {
  error = std::move(message);
  return 0;
}

// The argument-count check that runs before a function family: an empty text
// when the count fits.
std::string CountError(std::string_view name, std::int32_t category, std::size_t n) {
  const std::string N(name);
  switch (category) {
    case kCatTrig: case kCatMem: case kCatConvert:
      if (name == "ATAN2") return n == 2 ? "" : "ATAN2 requires 2 arguments.";
      return n == 1 ? "" : N + " requires 1 argument.";
    case kCatNumeric:
      if (In(name, {"ROUND", "SHL", "SHR", "SAR", "GCD", "LCM"})) return n == 2 ? "" : N + " requires 2 arguments.";
      if (name == "RND") return n <= 1 ? "" : "RND requires 0 or 1 arguments.";
      return n == 1 ? "" : N + " requires 1 argument.";
    case kCatLogExp:
      if (name == "POW") return n == 2 ? "" : "POW requires 2 arguments.";
      if (name == "LOG") return n >= 1 && n <= 2 ? "" : "LOG requires 1 or 2 arguments.";
      return n == 1 ? "" : N + " requires 1 argument.";
    case kCatCombin:
      return n == 2 ? "" : "NPR/NCR requires 2 arguments.";
    case kCatBitwise:
      if (name == "BITNOT") return n == 1 ? "" : "BITNOT requires 1 argument.";
      return n == 2 ? "" : N + " requires 2 arguments.";
    default:
      return "";
  }
}

long double Sinh(long double x, std::string& error) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Fail(error, "Overflow in SINH.");
  const long double b = std::exp(-a), r = (1 / b - b) * 0.5L;
  return x < 0 ? -r : r;
}

long double Cosh(long double x, std::string& error) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Fail(error, "Overflow in COSH.");
  const long double b = std::exp(-a);
  return (1 / b + b) * 0.5L;
}

long double Tanh(long double x) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Sgn(x);
  const long double b = std::exp(-2 * a), r = (1 - b) / (1 + b);
  return x < 0 ? -r : r;
}

long double Sech(long double x) {
  const long double a = std::fabs(x);
  if (a > kLnLimit) return 0;
  const long double b = std::exp(-a);
  return 2 * b / (b * b + 1);
}

long double Csch(long double x, std::string& error) {
  if (x == 0) return Fail(error, "Argument for CSCH cannot be zero.");
  const long double a = std::fabs(x);
  if (a > kLnLimit) return 0;
  const long double b = std::exp(-a), r = 2 * b / (1 - b * b);
  return x < 0 ? -r : r;
}

long double Coth(long double x, std::string& error) {
  if (x == 0) return Fail(error, "Argument for COTH cannot be zero.");
  const long double a = std::fabs(x);
  if (a > kLnLimit) return Sgn(x);
  const long double b = std::exp(-2 * a), r = (1 + b) / (1 - b);
  return x < 0 ? -r : r;
}

// x is the first argument, turned into radians where the mode asks for it.
long double TrigValue(std::string_view name, long double x, std::span<const long double> args, std::string& error) {
  const long double pi = Eval_Pi();
  if (name == "ARCSINH") return std::log(x + std::sqrt(x * x + 1));
  if (name == "ARCCOSH") {
    if (x < 1) return Fail(error, "Argument outside range for ARCCOSH.");
    return std::log(x + std::sqrt(x * x - 1));
  }
  if (name == "ARCTANH") {
    if (std::fabs(x) >= 1) return Fail(error, "Argument outside range for ARCTANH.");
    return std::log((1 + x) / (1 - x)) / 2;
  }
  if (name == "ARCSECH") {
    if (x <= 0 || x > 1) return Fail(error, "Argument outside range for ARCSECH.");
    return std::log((1 + std::sqrt(1 - x * x)) / x);
  }
  if (name == "ARCCSCH") {
    if (x == 0) return Fail(error, "Argument for ARCCSCH cannot be zero.");
    return std::log((1 + Sgn(x) * std::sqrt(x * x + 1)) / x);
  }
  if (name == "ARCCOTH") {
    if (std::fabs(x) <= 1) return Fail(error, "Argument outside range for ARCCOTH.");
    return std::log((x + 1) / (x - 1)) / 2;
  }
  if (name == "ARCSIN") {
    if (std::fabs(x) > 1) return Fail(error, "Argument outside range for ARCSIN.");
    return std::atan(x / std::sqrt(1 - x * x));
  }
  if (name == "ARCCOS") {
    if (std::fabs(x) > 1) return Fail(error, "Argument outside range for ARCCOS.");
    return pi / 2 - std::atan(x / std::sqrt(1 - x * x));
  }
  if (name == "ARCCOT") return pi / 2 - std::atan(x);
  if (name == "ARCSEC") {
    if (std::fabs(x) < 1) return Fail(error, "Argument outside range for ARCSEC.");
    return (1 - Sgn(x)) * pi / 2 + std::atan(std::sqrt(x * x - 1));
  }
  if (name == "ARCCSC") {
    if (std::fabs(x) < 1) return Fail(error, "Argument outside range for ARCCSC.");
    return std::atan(1 / std::sqrt(x * x - 1));
  }
  if (name == "SINH") return Sinh(x, error);
  if (name == "COSH") return Cosh(x, error);
  if (name == "TANH") return Tanh(x);
  if (name == "SECH") return Sech(x);
  if (name == "CSCH") return Csch(x, error);
  if (name == "COTH") return Coth(x, error);
  if (name == "SIN") return std::sin(x);
  if (name == "COS") return std::cos(x);
  if (name == "TAN") return std::sin(x) / std::cos(x);
  if (name == "SEC") {
    const long double c = std::cos(x);
    return c == 0 ? Fail(error, "Argument invalid.") : 1 / c;
  }
  if (name == "CSC") {
    const long double s = std::sin(x);
    return s == 0 ? Fail(error, "Argument invalid.") : 1 / s;
  }
  if (name == "COT") {
    const long double t = std::sin(x) / std::cos(x);
    return t == 0 ? Fail(error, "Argument invalid.") : 1 / t;
  }
  if (name == "ATN") return std::atan(x);
  if (name == "ATAN2") {
    if (args.size() != 2) return Fail(error, "ATAN2 requires 2 arguments.");
    const long double y = args[0], xx = args[1];
    if (xx == 0) {
      if (y == 0) return Fail(error, "Argument invalid.");
      return y > 0 ? pi / 2 : -pi / 2;
    }
    const long double r = std::atan(y / xx);
    if (xx < 0) return y >= 0 ? r + pi : r - pi;
    return r;
  }
  return 0;
}

}  // namespace

long double Eval_CallFunction(std::int32_t position, std::span<const long double> args,
                              std::int32_t angle_mode, std::string& error) {
  const EvalFunction& f = Eval_Function(position);
  if (f.name.empty()) return Fail(error, "Internal error: Function not found in G_FuncList.");
  error = CountError(f.name, f.category, args.size());
  if (!error.empty()) return 0;
  long double r = 0;
  switch (f.category) {
    case kCatTrig: r = Eval_FuncTrig(f.name, args, error, angle_mode); break;
    case kCatLogExp: r = Eval_FuncLogExp(f.name, args, error); break;
    case kCatNumeric: r = Eval_FuncNumeric(f.name, args, error); break;
    case kCatStats: r = Eval_FuncStats(f.name, args, error); break;
    case kCatCombin: r = Eval_FuncCombin(f.name, args, error); break;
    case kCatMem: r = Eval_FuncMem(f.name, args, error); break;
    case kCatConvert: r = Eval_FuncConvert(f.name, args, error); break;
    case kCatBitwise: r = Eval_FuncBitwise(f.name, args, error); break;
    default:
      error = "Internal error: Function '" + std::string(f.name) + "' not implemented in calculator.";
  }
  return error.empty() ? r : 0;
}

void Eval_CheckArity(std::int32_t position, std::int32_t& min, std::int32_t& max) {
  min = max = 1;
  const EvalFunction& f = Eval_Function(position);
  switch (f.category) {
    case kCatTrig:
      if (f.name == "ATAN2") min = max = 2;
      break;
    case kCatLogExp:
      if (f.name == "LOG") max = 2;
      if (f.name == "POW") min = max = 2;
      break;
    case kCatNumeric:
      if (In(f.name, {"ROUND", "SHL", "SHR", "SAR", "GCD", "LCM"})) min = max = 2;
      break;
    case kCatStats:
      max = -1;
      break;
    case kCatCombin:
      min = max = 2;
      break;
    case kCatBitwise:
      if (f.name != "BITNOT") min = max = 2;
      break;
    default:
      break;
  }
}

long double Eval_FuncTrig(std::string_view name, std::span<const long double> args, std::string& error,
                          std::int32_t angle_mode) {
  const bool degrees = angle_mode == kEvalDegrees;
  long double x = args[0];
  if (degrees && In(name, {"SIN", "COS", "TAN", "SEC", "CSC", "COT"})) x *= Eval_Pi() / 180;
  long double r = TrigValue(name, x, args, error);
  if (!error.empty()) return 0;
  if (degrees && In(name, {"ARCSIN", "ARCCOS", "ARCCOT", "ARCSEC", "ARCCSC", "ATN", "ATAN2"}))
    r *= 180 / Eval_Pi();
  return r;
}

long double Eval_FuncLogExp(std::string_view name, std::span<const long double> args, std::string& error) {
  const long double x = args.empty() ? 0 : args[0];
  if (name == "LOG") {
    if (args.size() == 1) {
      if (x <= 0) return Fail(error, "Argument for LOG (LN) must be > 0.");
      return std::log(x);
    }
    if (args.size() != 2) return Fail(error, "LOG requires 1 or 2 arguments.");
    const long double b = args[1];
    if (x <= 0) return Fail(error, "Argument for LOG must be > 0.");
    if (b <= 0 || b == 1) return Fail(error, "base must be > 0 and cannot be 1.");
    return std::log(x) / std::log(b);
  }
  if (name == "EXP") {
    if (x > kLnLimit) return Fail(error, "Overflow in EXP.");
    return x < -kLnLimit ? 0 : std::exp(x);
  }
  if (name == "CLG") {
    if (x <= 0) return Fail(error, "Argument for LOG10 must be > 0.");
    return std::log10(x);
  }
  if (name == "TLG") {
    if (x <= 0) return Fail(error, "Argument for LOG2 must be > 0.");
    return std::log2(x);
  }
  if (name == "ETO") {
    const long double limit = kLnLimit / std::log(2.0L);
    if (x > limit) return Fail(error, "Overflow in EXP2.");
    return x < -limit ? 0 : std::exp2(x);
  }
  if (name == "ETE") {
    const long double limit = kLnLimit / std::log(10.0L);
    if (x > limit) return Fail(error, "Overflow in EXP10.");
    return x < -limit ? 0 : std::pow(10.0L, x);
  }
  if (name == "POW") {
    if (args.size() != 2) return Fail(error, "POW requires 2 arguments.");
    const long double b = args[0], e = args[1];
    if (b < 0 && !Eval_IsWhole(e)) return Fail(error, "Error: Cannot calculate a fractional exponent for a negative base.");
    if (b == 0 && e <= 0) return Fail(error, "Zero to non-positive power.");
    if (b != 0 && std::log(std::fabs(b)) * std::fabs(e) > kLnLimit) return Fail(error, "Overflow in POW.");
    return Eval_ApplyBinaryOp(b, e, kOpPow, error);
  }
  return 0;
}

long double Eval_FuncCombin(std::string_view name, std::span<const long double> args, std::string& error) {
  if (args.size() != 2) return Fail(error, "NPR/NCR requires 2 arguments.");
  const std::string invalid = "Invalid arguments for " + std::string(name) +
                              ". Arguments must be non-negative integers and n must be >= k.";
  if (!Eval_IsWhole(args[0]) || !Eval_IsWhole(args[1])) return Fail(error, invalid);
  const std::int64_t n = Eval_ToInt32(args[0]);
  std::int64_t k = Eval_ToInt32(args[1]);
  if (n < 0 || k < 0 || n < k) return Fail(error, invalid);
  long double r = 1, L = 0;
  if (In(name, {"NCR", "COMB", "C"})) {
    if (k > n - k) k = n - k;
    // Each term is at least ln 2, so the sum passes the limit within 16,384
    // steps whatever n and k are.
    for (std::int64_t i = 1; i <= k; ++i) {
      L += std::log(static_cast<long double>(n - k + i)) - std::log(static_cast<long double>(i));
      if (L > kLnLimit) return Fail(error, "Overflow in NCR.");
    }
    for (std::int64_t i = 1; i <= k; ++i) r = r * static_cast<long double>(n - k + i) / static_cast<long double>(i);
    return r;
  }
  for (std::int64_t i = n - k + 1; i <= n; ++i) {
    L += std::log(static_cast<long double>(i));
    if (L > kLnLimit) return Fail(error, "Overflow in NPR.");
  }
  for (std::int64_t i = n - k + 1; i <= n; ++i) r *= static_cast<long double>(i);
  return r;
}
