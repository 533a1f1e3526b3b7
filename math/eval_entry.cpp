// The evaluator's entry: preparing the text, choosing the exact bitwise path
// or the ordinary one, and the result text; rounding and number texts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "math/eval_internal.h"

namespace {

// Characters an expression may hold after upper-casing (and the blank).
constexpr std::string_view kAllowed =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-*/\\^().,<>_=Ee#&!";

// Depth of Eval calls on this thread; EvalOperand and ShiftArg evaluate operands by calling Eval
// again.
thread_local int t_nesting = 0;

// Raises the depth for one Eval call and lowers it on every return path.
struct NestingGuard {
  NestingGuard() { ++t_nesting; }
  ~NestingGuard() { --t_nesting; }
};

// "CVE:" followed by the first 10 bytes of the value's memory, always 14 characters, the exact
// shape Eval_ResultValue decodes.
std::string CveText(long double value) {
  std::string out = "CVE:";
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &value, sizeof value);
  out.append(reinterpret_cast<const char*>(bytes), 10);
  return out;
}

// Non-negative codes get a leading blank: 7 gives " 7".
std::string PaddedCode(int code) { return code < 0 ? std::to_string(code) : " " + std::to_string(code); }

// Every maximal run of "+" and "-" becomes one sign ("-" for an odd count of
// "-"), then each "**" becomes "^": what repeating the pairwise rewrites
// ("---" "-", "--" "+", "++" "+", "+-" "-", "-+" "-", "**" "^") until nothing
// changes comes to, in one pass.
std::string NormalizeSigns(std::string_view text) {
  // "5--3" becomes "5+3", and "2**-+3" becomes "2^-3".
  std::string signs;
  signs.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '+' && text[i] != '-') {
      signs += text[i++];
      continue;
    }
    int minus = 0;
    while (i < text.size() && (text[i] == '+' || text[i] == '-')) minus += text[i++] == '-';
    signs += minus % 2 ? '-' : '+';
  }
  std::string out;
  out.reserve(signs.size());
  for (std::size_t i = 0; i < signs.size(); ++i) {
    // Pairs are taken left to right, so "***" becomes "^*".
    if (signs[i] == '*' && i + 1 < signs.size() && signs[i + 1] == '*') {
      out += '^';
      ++i;
    } else {
      out += signs[i];
    }
  }
  return out;
}

}  // namespace

std::string& Eval_StringResult() {
  thread_local std::string result;
  return result;
}

bool Eval_Prepare(std::string_view expression, std::string& text, std::string& error) {
  // The raw length, blanks included, is checked before any scanning.
  if (expression.size() > kEvalMaxLength) {
    error = "Expression too long (more than " + std::to_string(kEvalMaxLength) + " characters).";
    return false;
  }
  std::string upper;
  upper.reserve(expression.size());
  for (char c : expression) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u != ' ' && kAllowed.find(c) == std::string_view::npos) {
      error = "Invalid character (Eval) '" + Eval_CharText(u) + "' ASC: " + PaddedCode(u);
      return false;
    }
    if (u == ' ') continue;
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  text = NormalizeSigns(upper);
  return true;
}

std::string Eval(std::string_view expression, std::int32_t angle_mode) {
  Eval_InitTables();
  // Cleared first so a string left by an earlier evaluation is not read as this one's result.
  Eval_StringResult().clear();
  // Checked before the guard raises the depth, so at most kEvalMaxNesting calls are live on a
  // thread.
  if (t_nesting >= kEvalMaxNesting) return "ERR:Expression nested too deeply.";
  NestingGuard guard;
  std::string text, error;
  if (!Eval_Prepare(expression, text, error)) return "ERR:" + error;
  std::string result;
  // The exact bitwise path comes first; when it answers, the ordinary parser never sees the text.
  if (SBW_TryEval(text, result, error, angle_mode)) return error.empty() ? "RES:" + result : "ERR:" + error;
  std::vector<EvalToken> tokens, rpn;
  if (!ETE(text, tokens, error)) return "ERR:" + error;
  if (Eval_ToRPN(tokens, rpn, error) != 0) return "ERR:" + error;
  return Eval_RunToText(rpn, angle_mode);
}

std::string Eval_RunToText(std::span<const EvalToken> rpn, std::int32_t angle_mode) {
  Eval_StringResult().clear();
  std::string error;
  const long double value = Eval_RunRPN(rpn, angle_mode, error);
  if (!error.empty()) return "ERR:" + error;
  // A string result wins over the numeric value, which the bitwise functions leave at 0.
  if (!Eval_StringResult().empty()) return "RES:" + Eval_StringResult();
  return CveText(Eval_Round(value, 12));
}

// Places are clamped to 0..18 and halves round away from zero: -1.25 at one place gives
// -(trunc(12.5 + 0.5) / 10) = -1.3.
long double Eval_Round(long double value, std::int32_t places) {
  if (places < 0) places = 0;
  if (places > 18) places = 18;
  long double f = 1;
  for (std::int32_t i = 0; i < places; ++i) f *= 10;
  const long double scaled = value * f;
  // From 2^63 on an extended value has no fraction left to round.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p63L) return value;
  if (value >= 0) return std::trunc(scaled + 0.5L) / f;
  return -(std::trunc(-scaled + 0.5L) / f);
}

bool Eval_ResultValue(std::string_view result, long double& value) {
  value = 0;
  // Only the 14-character CVE shape decodes; anything else gives false with value 0.
  if (result.size() != 14 || result.substr(0, 4) != "CVE:") return false;
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, result.data() + 4, 10);
  std::memcpy(&value, bytes, sizeof value);
  return true;
}

long double Eval_ToNumber(std::string_view expression, std::string& error, std::int32_t angle_mode) {
  error.clear();
  const std::string r = Eval(expression, angle_mode);
  const std::string_view head = std::string_view(r).substr(0, 4), rest = std::string_view(r).substr(r.size() < 4 ? r.size() : 4);
  long double value = 0;
  // Only a numeric reply is accepted; a text result becomes an error that quotes it.
  if (Eval_ResultValue(r, value)) return value;
  if (head == "RES:") {
    error = "Invalid argument type: Expression resolved to a string, but a number is required:\r\n";
    error += rest;
  } else if (head == "ERR:") {
    error = rest;
  } else {
    error = "Internal Error: Invalid response from evaluator: ";
    error += rest;
  }
  return 0;
}

std::string Eval_NumberText(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // A whole number of at most 15 digits is exact in 80 bits: its 15
  // significant digits, trailing zeros dropped and put back before the
  // point, are its plain decimal text (a loop counter, most table values).
  if (std::fabs(value) < 1e15L && value == std::trunc(value))
    return std::to_string(static_cast<long long>(value));
  char buf[64];
  // "%.14Le" prints 15 significant digits as d.dddddddddddddde+XX.
  std::snprintf(buf, sizeof buf, "%.14Le", std::fabs(value));
  // "d.dddddddddddddde+XX": the 15 significant digits and the exponent.
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // For 0.0015 the digits are "15" and the exponent -3, so before is -2, after is 4 and the text
  // is ".0015"; 1.25E+20 has before 21, above 15, so it keeps exponent form.
  const int before = exponent + 1;  // digits before the point
  const int after = static_cast<int>(digits.size()) - before;
  std::string out = value < 0 ? "-" : "";
  if (before <= 15 && after <= 15) {
    if (before <= 0) {
      out += '.';
      out.append(static_cast<std::size_t>(-before), '0');
      out += digits;
    } else if (after <= 0) {
      out += digits;
      out.append(static_cast<std::size_t>(-after), '0');
    } else {
      out += digits.substr(0, static_cast<std::size_t>(before));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(before));
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) out += "." + digits.substr(1);
  out += exponent < 0 ? "E-" : "E+";
  out += std::to_string(exponent < 0 ? -exponent : exponent);
  return out;
}

std::int32_t Eval_ToInt32(long double x) {
  // Rounds to a whole number in the current rounding mode, then wraps modulo 2^32 into the int32
  // range: 4294967297 gives 1, and -1 becomes 4294967295, read back as -1; NaN and infinities give
  // 0.
  if (!std::isfinite(x)) return 0;
  long double r = std::fmod(std::nearbyint(x), 0x1p32L);  // exact; the sign of x
  if (r < 0) r += 0x1p32L;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(r)));
}

std::string Eval_CharText(unsigned char c) {
  // Printable ASCII stands as itself; any other code appears in angle brackets, such as "<9>".
  if (c >= 32 && c < 127) return std::string(1, static_cast<char>(c));
  return "<" + std::to_string(c) + ">";
}

long double Eval_DecimalValue(std::string_view text) {
  // strtold needs a terminated string, hence the copy; it stops at the first character it cannot
  // read and gives 0 when it reads none.
  std::string copy(text);
  return std::strtold(copy.c_str(), nullptr);
}
