// The tokeniser: a prepared expression text becomes tokens, one scanner at
// a time, with a small state saying what kind of token came last.
#include <cstdint>
#include <limits>

#include "math/eval_internal.h"

namespace {

// The kind of the previous token.
enum State : int { kStart = 0, kAfterNumber = 1, kAfterOperator = 2, kAfterOpen = 3, kAfterClose = 4,
                   kAfterComma = 5, kAfterFunction = 6, kAfterPostfix = 7 };

// True where the next token has to begin an operand: at the start, and after an operator, "(" or
// ",". Only there is a leading "+" or "-" a sign, and only there may a number begin with ".".
bool OperandExpected(int state) {
  return state == kStart || state == kAfterOperator || state == kAfterOpen || state == kAfterComma;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Only 'A'..'Z' count, so a lower-case letter starts no identifier here.
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '#'; }

// Length of a decimal literal at the start: digits with at most one ".",
// then an exponent only when a digit follows "E" and its sign. 0 without a
// digit in the mantissa.
std::size_t DecimalLength(std::string_view s) {
  // Example "1.5E+3X": the mantissa "1.5" gives n = 3, "E+3" moves n to 6, and "X" is left for the
  // next scanner. In "1.2.3" the second "." stops the scan at length 3.
  std::size_t n = 0, digits = 0;
  bool point = false;
  while (n < s.size() && (IsDigit(s[n]) || (s[n] == '.' && !point))) {
    if (s[n] == '.') point = true; else ++digits;
    ++n;
  }
  // A lone "." has no digit, so it is no number and falls through to the other scanners.
  if (digits == 0) return 0;
  // The exponent is taken only when a digit follows, so "2E+X" has length 1 and leaves "E+X" in
  // the text.
  if (n < s.size() && s[n] == 'E') {
    std::size_t m = n + 1;
    if (m < s.size() && (s[m] == '+' || s[m] == '-')) ++m;
    if (m < s.size() && IsDigit(s[m])) {
      while (m < s.size() && IsDigit(s[m])) ++m;
      n = m;
    }
  }
  return n;
}

// `rest` shrinks as tokens are taken. `tokens` and `error` are the caller's outputs, held by
// reference. Each scanner returns false with `error` empty when its token is not at the front, and
// sets `error` when the text must be refused. Every scanner updates `state` except ScanOperator,
// whose state ETE sets.
struct Scanner {
  std::string_view rest;
  int state = kStart;
  std::vector<EvalToken>& tokens;
  std::string& error;

  void Emit(EvalTok kind, std::int32_t code = 0, long double value = 0) { tokens.push_back({kind, code, value}); }

  // Reached only when rest[0] is '&'. Example "&H1F": the base is 16, n stops at 4, and the value
  // is 1*16 + 15 = 31. A letter other than H, O or B, or no digit after it, returns false without
  // an error.
  bool ScanBased() {
    if (rest.size() < 2) return false;
    int base;
    std::string_view digit_set, name;
    switch (rest[1]) {
      case 'H': base = 16; digit_set = "0123456789ABCDEF"; name = "Hexadecimal"; break;
      case 'O': base = 8; digit_set = "01234567"; name = "Octal"; break;
      case 'B': base = 2; digit_set = "01"; name = "Binary"; break;
      default: return false;
    }
    std::size_t n = 2;
    while (n < rest.size() && digit_set.find(rest[n]) != std::string_view::npos) ++n;
    if (n == 2) return false;
    // Even with 16 hex digits, a first digit of 8 or more fails in the loop below: after 15 digits
    // the value is already above max/16.
    if (base == 16 && n - 2 > 16) {
      error = "Hexadecimal constant exceeds 64-bit limit (16 digits).";
      return false;
    }
    std::int64_t value = 0;
    for (std::size_t i = 2; i < n; ++i) {
      // The check comes before the multiply. A value of at most max/base keeps value*base + digit
      // within 2^63-1 for each base. For base 16 that is (2^59-1)*16 + 15 = 2^63-1.
      if (value > std::numeric_limits<std::int64_t>::max() / base) {
        error = std::string(name) + " constant exceeds 64-bit limit.";
        return false;
      }
      // A digit's value is its index in digit_set, so 'C' gives 12.
      value = value * base + static_cast<std::int64_t>(digit_set.find(rest[i]));
    }
    Emit(EvalTok::Number, 0, static_cast<long double>(value));
    rest.remove_prefix(n);
    state = kAfterNumber;
    return true;
  }

  bool ScanNumber() {
    if (!rest.empty() && rest[0] == '&') return ScanBased();
    // After an operand, a "." is not read as the start of a number, so ")" followed by ".5" is not
    // a literal.
    if (!OperandExpected(state) && !rest.empty() && rest[0] == '.') return false;
    const std::size_t n = DecimalLength(rest);
    if (n == 0) return false;
    // A sign in front was already emitted as an operator, so the literal is always unsigned.
    Emit(EvalTok::Number, 0, Eval_DecimalValue(rest.substr(0, n)));
    rest.remove_prefix(n);
    state = kAfterNumber;
    return true;
  }

  bool ScanOperator() {
    // A run of signs where an operand is expected collapses to one sign by its count of "-". In
    // "2*--+3" two minuses make plus.
    if ((rest[0] == '+' || rest[0] == '-') && OperandExpected(state)) {
      int minus = 0;
      std::size_t n = 0;
      while (n < rest.size() && (rest[n] == '+' || rest[n] == '-')) minus += rest[n++] == '-';
      Emit(EvalTok::Op, minus % 2 ? kOpMinus : kOpPlus);
      rest.remove_prefix(n);
      return true;
    }
    // The first symbol that matches wins.
    for (const EvalOperator& op : Eval_OperatorsFrom(rest[0])) {
      if (rest.substr(0, op.symbol.size()) != op.symbol) continue;
      // A word operator must not run into a longer name: "MODE" is not MOD. A digit may follow it,
      // so "MOD5" still matches.
      if (IsLetter(op.symbol[0]) && rest.size() > op.symbol.size()) {
        const char next = rest[op.symbol.size()];
        if (IsLetter(next) || next == '_') continue;
      }
      // The check runs before the MOD token is emitted, so a refused text leaves no MOD behind.
      if (op.code == kOpMod && !CheckAfterMod(rest.substr(op.symbol.size()))) return false;
      Emit(EvalTok::Op, op.code);
      rest.remove_prefix(op.symbol.size());
      return true;
    }
    return false;
  }

  // A literal right after MOD followed by "+" or "-" is refused: the sum
  // would bind looser than the reader likely meant.
  bool CheckAfterMod(std::string_view after) {
    std::size_t n = 0;
    int minus = 0;
    while (n < after.size() && (after[n] == '+' || after[n] == '-')) minus += after[n++] == '-';
    const std::size_t len = DecimalLength(after.substr(n));
    // Example: after "MOD", the text "3+1" has a literal of length 1 followed by "+", so it is
    // refused with "Syntax Error". The text "0-2" is refused with "Modulo by zero.". "3" alone
    // ends the text and passes.
    if (len == 0 || n + len >= after.size()) return true;
    const char next = after[n + len];
    if (next != '+' && next != '-') return true;
    error = Eval_DecimalValue(after.substr(n, len)) == 0 ? "Modulo by zero." : "Syntax Error";
    return false;
  }

  bool ScanPunctuation() {
    switch (rest[0]) {
      case '(': Emit(EvalTok::LParen); state = kAfterOpen; break;
      case ')': Emit(EvalTok::RParen); state = kAfterClose; break;
      case ',': Emit(EvalTok::Comma); state = kAfterComma; break;
      // "!" is postfix. kAfterPostfix lets a unit name follow it and makes a following "+" or "-"
      // binary.
      case '!': Emit(EvalTok::Op, kOpFactorial); state = kAfterPostfix; break;
      default: return false;
    }
    rest.remove_prefix(1);
    return true;
  }

  bool ScanIdentifier() {
    if (!IsLetter(rest[0])) return false;
    std::size_t n = 0;
    while (n < rest.size() && IsIdentChar(rest[n])) ++n;
    const std::string_view run = rest.substr(0, n);
    // After an operand a name can only be a unit conversion. "2" followed by a name that is not a
    // unit is refused, not multiplied.
    if (state == kAfterNumber || state == kAfterClose || state == kAfterPostfix) {
      const std::int32_t unit = Eval_FindUnit(run);
      if (unit == 0) {
        error = "Invalid character '" + Eval_CharText(static_cast<unsigned char>(run[0])) +
                "'.\r\n Implicit multiplication is not supported.";
        return false;
      }
      Emit(EvalTok::Conv, unit);
      // After a unit the state is again kAfterPostfix, so a further name is read as another unit.
      state = kAfterPostfix;
    } else if (const std::int32_t constant = Eval_FindConstant(run)) {
      if (n < rest.size() && rest[n] == '(') {
        error = "Unexpected token: Cannot use a constant '" + std::string(run) + "' as a function.";
        return false;
      }
      Emit(EvalTok::Number, 0, Eval_ValueAt(constant)->value);
      state = kAfterNumber;
    } else if (const std::int32_t function = Eval_FindFunction(Eval_ResolveAlias(run))) {
      Emit(EvalTok::Func, function);
      state = kAfterFunction;
    } else {
      error = "Unknown function name '" + std::string(run) + "'";
      return false;
    }
    rest.remove_prefix(n);
    return true;
  }
};

}  // namespace

// The scanners are tried in a fixed order for each position: number, operator, punctuation,
// identifier. After each failure a set `error` ends the scan. Every token takes at least one
// character, so the reserve below covers all tokens.
bool ETE(std::string_view text, std::vector<EvalToken>& tokens, std::string& error) {
  error.clear();
  tokens.clear();
  if (text.empty()) {
    error = "Empty expression!";
    return false;
  }
  tokens.reserve(text.size());
  Scanner s{text, kStart, tokens, error};
  while (!s.rest.empty()) {
    if (s.ScanNumber()) continue;
    if (!error.empty()) return false;
    if (s.ScanOperator()) {
      s.state = kAfterOperator;
      continue;
    }
    if (!error.empty()) return false;
    if (s.ScanPunctuation() || s.ScanIdentifier()) continue;
    if (!error.empty()) return false;
    // No scanner took the character and none set an error.
    error = "Invalid character (ETE) '" + Eval_CharText(static_cast<unsigned char>(s.rest[0])) + "'";
    return false;
  }
  return true;
}

// Any character other than '1' counts as a 0 digit, so "101" gives 5.
long double Eval_BinaryTextValue(std::string_view text) {
  long double value = 0;
  for (const char c : text) value = value * 2 + (c == '1' ? 1 : 0);
  return value;
}
