// The bitwise functions, both ways: inside an expression at 64 bits, and the
// exact path that takes a whole expression made of one BITAND, BITOR,
// BITXOR, BITNOT, ROL or ROR call and works on texts of binary digits, so
// that literals of any length keep their lowest bits.
#include <atomic>
#include <cmath>
#include <cstdio>

#include "foundation/text_ascii.h"
#include "math/eval_internal.h"

namespace {

// Upper bound SBW_SetWidth applies to a width; DecimalToBin allocates one 64-bit limb per started
// 64 bits of width, so at most 64 limbs.
constexpr std::int32_t kMaxWidth = 4096;
// Stays 0 until SBW_SetWidth stores a width, and Width reads 0 as 64. Being atomic, one thread may
// set it while another evaluates without a data race.
std::atomic<std::int32_t> g_width_setting{0};

// Stores the message and returns 0, so a function returning long double can end with "return
// Fail(...)"; FromValue pairs it with the comma operator to return false instead.
long double Fail(std::string& error, std::string message) {
  error = std::move(message);
  return 0;
}

// ---- Texts of binary digits --------------------------------------------------

std::string FitWidth(std::string_view s, std::int32_t w) {
  // Keeps the lowest w digits by taking the tail, or pads with zeros on the left. A width below 1
  // counts as 1, and an empty or blank text as "0": "10110" at width 3 gives "110", and "1" at
  // width 4 gives "0001".
  s = TextTrimBlanks(s);
  const std::size_t width = static_cast<std::size_t>(w < 1 ? 1 : w);
  if (s.empty()) s = "0";
  if (s.size() >= width) return std::string(s.substr(s.size() - width));
  return std::string(width - s.size(), '0') + std::string(s);
}

// Every character other than '1' becomes '1', so the text must already hold only binary digits, as
// FitWidth output does here.
std::string Not(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = c == '1' ? '0' : '1';
  return out;
}

// The result is as long as a; any op other than '&' and '|' gives XOR by comparing the two
// characters. Execute fits both operands to the same width first, so the texts line up digit for
// digit.
std::string Combine(std::string_view a, std::string_view b, char op) {
  std::string out(a.size(), '0');
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool x = a[i] == '1', y = i < b.size() && b[i] == '1';
    const bool r = op == '&' ? x && y : op == '|' ? x || y : a[i] != (i < b.size() ? b[i] : '\0');
    out[i] = r ? '1' : '0';
  }
  return out;
}

// A negative count turns the other way.
std::string Rotate(std::string_view s, std::int64_t k, bool left) {
  if (s.empty()) return "0";
  const std::int64_t len = static_cast<std::int64_t>(s.size());
  // Brings any count, negative or longer than the text, into 0..len-1: k = -1 with len 8 gives
  // ((-1 % 8) + 8) % 8 = 7.
  k = ((k % len) + len) % len;
  if (k == 0) return std::string(s);
  // Moving the first k digits to the end is a left rotation, and a right rotation by k equals a
  // left one by len - k: "0001" ROR 1 becomes a left rotation by 3, giving "1000".
  if (!left) k = len - k;
  return std::string(s.substr(static_cast<std::size_t>(k))) + std::string(s.substr(0, static_cast<std::size_t>(k)));
}

// Zeros are added on the left up to a multiple of four, so groups line up from the lowest bit:
// "101" becomes "0101" and then "5". Leading zero digits are kept.
std::string GroupsToHex(std::string_view bits) {
  std::string padded((4 - bits.size() % 4) % 4, '0');
  padded += bits;
  std::string hex;
  for (std::size_t i = 0; i < padded.size(); i += 4) {
    int v = 0;
    for (std::size_t j = 0; j < 4; ++j) v = v * 2 + (padded[i + j] == '1');
    hex += "0123456789ABCDEF"[v];
  }
  return hex;
}

// Characters other than 0 and 1 are dropped and leading zero digits removed, so "00010011" gives
// "13"; an all-zero or digitless text gives "0".
std::string ToHex(std::string_view s) {
  std::string bits;
  for (char c : s)
    if (c == '0' || c == '1') bits += c;
  if (bits.empty()) return "0";
  std::string hex = GroupsToHex(bits);
  const std::size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

// The result always has exactly (w + 3) / 4 digits, leading zeros included, with w <= 0 taken as
// 64. This keeps the high ones BITNOT sets visible: BITNOT of 0 at width 8 gives "FF".
std::string BinToHexWidth(std::string_view s, std::int32_t w) {
  if (w <= 0) w = 64;
  std::string hex = GroupsToHex(FitWidth(s, w));
  const std::size_t want = static_cast<std::size_t>((w + 3) / 4);
  if (hex.size() > want) return hex.substr(hex.size() - want);
  return std::string(want - hex.size(), '0') + hex;
}

// Drops blanks and upper-cases ASCII letters, so "&h 1f" becomes "&H1F"; other characters pass
// unchanged.
std::string NormalizeLiteral(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return out;
}

std::string_view DropPrefix(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix ? s.substr(prefix.size()) : s;
}

// Blanks are trimmed and one leading '+' is allowed; an empty text, a lone '+' or a '-' gives
// false.
bool IsDecimalDigits(std::string_view s) {
  s = TextTrimBlanks(s);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool OnlyOf(std::string_view s, std::string_view set) {
  for (char c : s)
    if (set.find(c) == std::string_view::npos) return false;
  return true;
}

// Gives 0, never -1, for other characters, so RadixToBin does not skip them and they become four
// zero bits.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Leading zeros dropped, one digit kept.
std::string KeepOneDigit(std::string s) {
  const std::size_t first = s.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  return s.substr(first);
}

// The digits of a prefixed literal as binary digits, `bits` per digit, with
// leading zeros dropped. `value` gives a digit's value, or -1 for a character
// that is skipped.
std::string RadixToBin(std::string_view s, std::string_view prefix, int bits, int (*value)(char)) {
  const std::string n = NormalizeLiteral(s);
  const std::string_view digits = DropPrefix(n, prefix);
  if (digits.empty()) return "0";
  std::string out;
  out.reserve(digits.size() * static_cast<std::size_t>(bits));
  for (char c : digits) {
    const int v = value(c);
    if (v < 0) continue;
    // Emits each digit's bits highest first: "&H1F" gives 0001 then 1111, and KeepOneDigit leaves
    // "11111".
    for (int b = bits - 1; b >= 0; --b) out += (v >> b) & 1 ? '1' : '0';
  }
  return KeepOneDigit(std::move(out));
}

// A character that is no hexadecimal digit counts as 0.
std::string HexToBin(std::string_view s) { return RadixToBin(s, "&H", 4, HexDigitValue); }

// Characters other than 0-7 are skipped.
std::string OctToBin(std::string_view s) {
  return RadixToBin(s, "&O", 3, [](char c) { return c >= '0' && c <= '7' ? c - '0' : -1; });
}

// Unlike the hex and octal paths, leading zeros are kept; FitWidth later trims or pads to the
// width anyway.
std::string BinLiteralToBin(std::string_view s) {
  const std::string n = NormalizeLiteral(s);
  const std::string_view digits = DropPrefix(n, "&B");
  if (digits.empty()) return "0";
  std::string bits;
  for (char c : digits)
    if (c == '0' || c == '1') bits += c;
  return bits.empty() ? "0" : bits;
}

// The lowest `width` bits of a decimal number of any length, without leading
// zeros: every later step fits the digits to the width, so the higher bits
// never matter, and this stays linear in the number of digits.
std::string DecimalToBin(std::string_view s, std::int32_t width) {
  // The limbs hold the number little-endian, limb 0 lowest. Each digit multiplies the whole by 10
  // and adds itself, and the carry out of the top limb is dropped, so the limbs keep the value
  // modulo 2^(64*limbs) exactly: at width 64, "18446744073709551617" (2^64 + 1) leaves limb 0 at
  // 1.
  const std::size_t limbs = static_cast<std::size_t>(width + 63) / 64;
  std::vector<std::uint64_t> v(limbs, 0);
  for (char c : s) {
    unsigned __int128 carry = static_cast<unsigned>(c - '0');
    for (std::uint64_t& limb : v) {
      const unsigned __int128 x = static_cast<unsigned __int128>(limb) * 10 + carry;
      limb = static_cast<std::uint64_t>(x);
      carry = x >> 64;
    }
  }
  std::string bits;
  bits.reserve(limbs * 64);
  // Highest limb and highest bit first, so the text reads from the most significant end.
  for (std::size_t i = limbs; i-- > 0;)
    for (int b = 63; b >= 0; --b) bits += (v[i] >> b) & 1 ? '1' : '0';
  // The limbs may hold up to 63 bits beyond the width; FitWidth drops them before leading zeros
  // go.
  return KeepOneDigit(FitWidth(bits, width));
}

std::string ValueToBin(std::uint64_t v) {
  if (v == 0) return "0";
  std::string bits;
  for (; v; v >>= 1) bits.insert(bits.begin(), v & 1 ? '1' : '0');
  return bits;
}

// Horner's rule modulo m keeps a below m, so 2 * a cannot overflow. "1101" modulo 4 steps through
// 1, 3, 2, 1, which is 13 mod 4; a non-positive m gives 0, and any character but '1' counts as a
// zero bit.
std::int64_t BinMod(std::string_view s, std::int64_t m) {
  if (m <= 0) return 0;
  std::int64_t a = 0;
  for (char c : TextTrimBlanks(s)) {
    a = (2 * a) % m;
    if (c == '1') a = (a + 1) % m;
  }
  return a;
}

std::int32_t Width() {
  const std::int32_t w = g_width_setting.load();
  return w > 0 ? w : 64;
}

// ---- The exact path ----------------------------------------------------------

bool LiteralToBin(std::string_view s, std::int32_t width, std::string& bits) {
  // False means the text is no literal this path reads, and EvalOperand then evaluates it; only
  // the first two characters pick the base.
  const std::string n = NormalizeLiteral(TextTrimBlanks(s));
  if (n.empty()) return false;
  const std::string_view head = std::string_view(n).substr(0, 2);
  if (head == "&H") bits = HexToBin(n);
  else if (head == "&B") bits = BinLiteralToBin(n);
  else if (head == "&O") bits = OctToBin(n);
  else if (IsDecimalDigits(n)) bits = DecimalToBin(n[0] == '+' ? std::string_view(n).substr(1) : std::string_view(n), width);
  else return false;
  return true;
}

// The digits of a text result: a prefixed literal, a text of only 0 and 1
// as binary, else hexadecimal digits. Empty when none fits.
std::string ResultTextBits(std::string_view u) {
  // Tried in this order, so a text of only 0 and 1 such as "101" is binary (5), while "1F" falls
  // through to hexadecimal.
  const std::string_view head = u.substr(0, 2);
  if (head == "&H") return HexToBin(u);
  if (head == "&B") return BinLiteralToBin(u);
  if (head == "&O") return OctToBin(u);
  if (!u.empty() && OnlyOf(u, "01")) return std::string(u);
  if (!u.empty() && OnlyOf(u, "0123456789ABCDEF")) return HexToBin(u);
  return "";
}

bool EvalOperand(std::string_view operand, std::int32_t angle_mode, std::int32_t width, std::string& bits,
                 std::string& error) {
  bits.clear();
  error.clear();
  const std::string_view t = TextTrimBlanks(operand);
  // A literal is read as text before any evaluation, so one longer than 64 bits keeps its bits up
  // to the width.
  if (LiteralToBin(t, width, bits)) return true;
  const std::string r = Eval(t, angle_mode);
  // Splits the reply into its four-character tag and the rest; a reply shorter than four
  // characters leaves the rest empty.
  const std::string_view head = std::string_view(r).substr(0, 4), rest = std::string_view(r).substr(r.size() < 4 ? r.size() : 4);
  long double x = 0;
  if (head == "ERR:") {
    error = rest;
  } else if (head == "RES:") {
    const std::string u = NormalizeLiteral(rest);
    bits = u.empty() ? "0" : ResultTextBits(u);
    if (bits.empty()) error = "Non-numeric/Non-hex string result is not valid for bitwise.";
  } else if (Eval_ResultValue(r, x)) {
    if (!Eval_IsWhole(x)) error = "Bitwise requires an integer argument.";
    else if (x < 0) error = "Bitwise requires a non-negative integer.";
    else if (x > 9223372036854775800.0L) error = "Decimal value too large; use &H/&B literal or prior SBW result.";
    else bits = ValueToBin(static_cast<std::uint64_t>(x));
  } else {
    error = "Internal error: invalid Eval() response.";
  }
  return error.empty();
}

// Plain decimal digits go to Eval_ToInt32 and wrap modulo 2^32; a prefixed literal, or a text
// result, is reduced modulo the width by BinMod, so any length gives a count below the width;
// anything else is evaluated.
bool ShiftArg(std::string_view operand, std::int32_t angle_mode, std::int32_t width, std::int64_t& count,
              std::string& error) {
  error.clear();
  count = 0;
  const std::string u = NormalizeLiteral(TextTrimBlanks(operand));
  if (IsDecimalDigits(u)) {
    count = Eval_ToInt32(Eval_DecimalValue(u));
    return true;
  }
  const std::string_view head = std::string_view(u).substr(0, 2);
  if (head == "&H" || head == "&B" || head == "&O") {
    count = BinMod(ResultTextBits(u), width);
    return true;
  }
  const std::string r = Eval(u, angle_mode);
  const std::string_view rhead = std::string_view(r).substr(0, 4), rest = std::string_view(r).substr(r.size() < 4 ? r.size() : 4);
  long double x = 0;
  if (rhead == "ERR:") {
    error = rest;
  } else if (Eval_ResultValue(r, x)) {
    if (!Eval_IsWhole(x)) error = "Shift must be integer.";
    else count = Eval_ToInt32(x);
  } else if (rhead == "RES:") {
    const std::string bits = ResultTextBits(NormalizeLiteral(rest));
    if (bits.empty()) error = "Invalid shift expression result.";
    else count = BinMod(bits, width);
  } else {
    error = "Internal error (shift).";
  }
  return error.empty();
}

// Splits at commas outside parentheses only: "A(1,2),3" gives "A(1,2)" and "3". A final comma adds
// no empty item, and empty text yields none.
std::vector<std::string> SplitArgs(std::string_view text) {
  std::vector<std::string> items;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')') --depth;
    else if (text[i] == ',' && depth == 0) {
      items.emplace_back(TextTrimBlanks(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (start < text.size()) items.emplace_back(TextTrimBlanks(text.substr(start)));
  return items;
}

std::string Execute(std::string_view op, std::string_view arguments, std::int32_t angle_mode) {
  const std::int32_t w = Width();
  const std::vector<std::string> items = SplitArgs(arguments);
  const std::string name(op);
  std::string a, b, error;
  if (op == "BITNOT") {
    if (items.size() != 1) return "ERR:BITNOT requires 1 argument.";
    if (!EvalOperand(items[0], angle_mode, w, a, error)) return "ERR:" + error;
    // BITNOT keeps every leading digit of the full width, so its set high bits show.
    return "RES:" + BinToHexWidth(Not(FitWidth(a, w)), w);
  }
  if (items.size() != 2) return "ERR:" + name + " requires 2 arguments.";
  if (!EvalOperand(items[0], angle_mode, w, a, error)) return "ERR:" + error;
  if (op == "ROL" || op == "ROR") {
    std::int64_t k = 0;
    if (!ShiftArg(items[1], angle_mode, w, k, error)) return "ERR:" + error;
    // Rotation happens within the w-digit text, so digits leaving one end enter at bit w - 1 or
    // bit 0, not at bit 63.
    return "RES:" + ToHex(Rotate(FitWidth(a, w), k, op == "ROL"));
  }
  if (!EvalOperand(items[1], angle_mode, w, b, error)) return "ERR:" + error;
  const char c = op == "BITAND" ? '&' : op == "BITOR" ? '|' : '^';
  return "RES:" + ToHex(Combine(FitWidth(a, w), FitWidth(b, w), c));
}

// The 64-bit pattern of an argument of the expression path.
bool FromValue(long double v, std::uint64_t& bits, std::string& error) {
  // The comma operator discards Fail's 0 and returns false after the message is stored.
  if (!Eval_IsWhole(v)) return Fail(error, "Bitwise requires an integer argument."), false;
  if (v < 0) return Fail(error, "Bitwise requires a non-negative integer."), false;
  if (v > 9223372036854775807.0L) return Fail(error, "Decimal value too large; use &H/&B literal."), false;
  bits = static_cast<std::uint64_t>(v);
  return true;
}

std::string Hex64(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

// The result is hexadecimal text put in Eval_StringResult, which Eval_RunToText returns as "RES:";
// the numeric return is 0 on every path. Every function but BITNOT reads args[1], so args must
// then hold two values.
long double Eval_FuncBitwise(std::int32_t fn, std::span<const long double> args, std::string& error) {
  error.clear();
  std::uint64_t a = 0, b = 0, r = 0;
  if (!FromValue(args[0], a, error)) return 0;
  if (fn == kFnBitNot) {
    r = ~a;
  } else if (fn == kFnRol || fn == kFnRor) {
    if (!Eval_IsWhole(args[1])) return Fail(error, "Shift must be integer.");
    if (args[1] < 0) return Fail(error, "Shift must be non-negative.");
    // Negative counts were rejected above, so this is the int32 count modulo 64: 65 rotates by 1.
    const unsigned k = static_cast<unsigned>(((Eval_ToInt32(args[1]) % 64) + 64) % 64);
    // Shifting a 64-bit value by 64 is undefined, so a zero count leaves a unchanged instead.
    if (fn == kFnRor) r = k ? (a >> k) | (a << (64 - k)) : a;
    else r = k ? (a << k) | (a >> (64 - k)) : a;
  } else {
    if (!FromValue(args[1], b, error)) return 0;
    r = fn == kFnBitAnd ? a & b : fn == kFnBitOr ? a | b : a ^ b;
  }
  Eval_StringResult() = Hex64(r);
  return 0;
}

// Returns 0 when the prepared text (upper case, no blanks) is not one whole call of these six
// names, leaving it to the ordinary path, and 1 when handled, with either result or error set.
std::int32_t SBW_TryEval(std::string_view e, std::string& result, std::string& error, std::int32_t angle_mode) {
  result.clear();
  error.clear();
  // "ROL()" is the shortest text that could match, and the checks below read up to e[3].
  if (e.size() < 5) return 0;
  std::string_view op;
  std::size_t paren = 0;  // 0-based position of the "("
  if (e[0] == 'B' && e.substr(1, 2) == "IT") {
    if (e.substr(3, 4) == "NOT(") op = "BITNOT", paren = 6;
    else if (e.substr(3, 4) == "AND(") op = "BITAND", paren = 6;
    else if (e.substr(3, 3) == "OR(") op = "BITOR", paren = 5;
    else if (e.substr(3, 4) == "XOR(") op = "BITXOR", paren = 6;
  } else if (e[0] == 'R' && e[1] == 'O' && e[3] == '(' && (e[2] == 'L' || e[2] == 'R')) {
    op = e[2] == 'L' ? "ROL" : "ROR";
    paren = 3;
  }
  if (op.empty() || e.back() != ')') return 0;
  // The code takes m as the length from the "(" through its match, 0 meaning none: for "ROL(5,1)"
  // paren is 3, m is 5 and close is 7, the last index.
  const std::int32_t m = Eval_MatchParen(e.substr(paren));
  if (m == 0) {
    error = "Mismatched parentheses.";
    return 1;
  }
  const std::size_t close = paren + static_cast<std::size_t>(m) - 1;
  // "BITAND(1,2)+ROL(3,1)" ends in ")" but its first call closes at index 10, so the ordinary path
  // takes it.
  if (close != e.size() - 1) return 0;
  const std::string out = Execute(op, e.substr(paren + 1, close - paren - 1), angle_mode);
  if (out.rfind("ERR:", 0) == 0) error = out.substr(4);
  else if (out.rfind("RES:", 0) == 0) result = out.substr(4);
  else error = "Internal SBW error.";
  return 1;
}

// -1 restores 64, other non-positive values leave the setting unchanged, and larger widths are
// capped at kMaxWidth.
void SBW_SetWidth(std::int32_t width) {
  if (width == -1) g_width_setting.store(64);
  else if (width > 0) g_width_setting.store(width > kMaxWidth ? kMaxWidth : width);
}
