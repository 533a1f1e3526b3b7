// The numeric, statistical, memory and conversion families, and the random
// generator behind RND.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include "foundation/number_text.h"
#include "json/encoding.h"
#include "math/eval_internal.h"
#include "platform/clock.h"

namespace {

long double Fail(std::string& error, std::string message) {
  error = std::move(message);
  return 0;
}

// ---- Random generator --------------------------------------------------------

std::mutex g_random_lock;
// Shared by every thread and only touched under g_random_lock, while t_scoped_random is each
// thread's own and overrides it for as long as an EvalRandomScope lives.
std::optional<std::mt19937_64> g_random;  // seeded at the first draw
thread_local std::optional<std::mt19937_64> t_scoped_random;

// Keeps the top 53 of 64 bits and scales by 2^-53, so the largest result is (2^53 - 1)/2^53, just
// under 1.
long double Uniform(std::mt19937_64& gen) { return static_cast<long double>(gen() >> 11) * 0x1p-53L; }

// Atomic so that the reader can be set from one thread while another evaluates MEM.
std::atomic<EvalMemoryReader> g_memory_reader{nullptr};

// ---- Integers ----------------------------------------------------------------

std::uint64_t MulMod(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
  // The 128-bit product keeps a·b from wrapping before the remainder is taken.
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

// Square-and-multiply over the exponent's bits. 3^5 mod 7: e = 101b gives r = 3 and base 2, then
// base 4, then r = 12 mod 7 = 5, which matches 243 mod 7.
std::uint64_t PowMod(std::uint64_t base, std::uint64_t e, std::uint64_t m) {
  std::uint64_t r = 1;
  base %= m;
  for (; e; e >>= 1) {
    if (e & 1) r = MulMod(r, base, m);
    base = MulMod(base, base, m);
  }
  return r;
}

// Miller-Rabin with the first twelve primes as bases: exact below 2^64.
bool IsPrime(std::uint64_t n) {
  if (n < 2) return false;
  static constexpr std::uint64_t kBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  for (std::uint64_t p : kBases) {
    // Every prime up to 37 is settled here, so any n that gets past this point is odd, at least 41
    // and coprime to every base.
    if (n % p == 0) return n == p;
  }
  std::uint64_t d = n - 1;
  int s = 0;
  while ((d & 1) == 0) d >>= 1, ++s;
  for (std::uint64_t a : kBases) {
    std::uint64_t x = PowMod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    // Squares at most s - 1 more times looking for n - 1; if it never appears, this base proves n
    // composite.
    for (int i = 1; i < s && composite; ++i) {
      x = MulMod(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

// Euclid's algorithm on the positive values its callers pass: (12, 18) → (18, 12) → (12, 6) → (6,
// 0) gives 6.
std::int64_t Gcd(std::int64_t p, std::int64_t q) {
  while (q != 0) {
    const std::int64_t t = p % q;
    p = q;
    q = t;
  }
  return p;
}

// A whole value as a signed 64-bit integer; beyond that range the most
// negative one.
std::int64_t ToInt64(long double x) {
  // Written as a negated range test, so NaN also gives INT64_MIN.
  if (!(x >= -0x1p63L && x < 0x1p63L)) return INT64_MIN;
  return static_cast<std::int64_t>(x);
}

// bits_per_digit is 1 or 4 here; digits are taken from the low end and inserted in front. 255 with
// 4 bits gives "FF".
std::string Digits(std::uint64_t v, int bits_per_digit) {
  if (v == 0) return "0";
  std::string out;
  const std::uint64_t mask = (1u << bits_per_digit) - 1;
  for (; v; v >>= bits_per_digit) out.insert(out.begin(), "0123456789ABCDEF"[v & mask]);
  return out;
}

// A memory key from a number: the number text without a leading blank.
std::string MemoryKey(long double x) { return Eval_NumberText(x); }

}  // namespace

// A thread with a live EvalRandomScope draws from its own generator with no lock; otherwise the
// shared one is used under the lock.
long double Eval_NextRandom() {
  if (t_scoped_random) return Uniform(*t_scoped_random);
  std::lock_guard<std::mutex> lock(g_random_lock);
  if (!g_random) {
    // Seeded once, from the local time of day.
    const double seconds = PLT_LocalSecondsOfDay();
    std::uint64_t seed = 0;
    static_assert(sizeof seed == sizeof seconds);
    // The seed is the raw bit pattern of the seconds value, and the static_assert ties the copy to
    // matching sizes.
    std::memcpy(&seed, &seconds, sizeof seed);
    g_random.emplace(seed);
  }
  return Uniform(*g_random);
}

EvalRandomScope::EvalRandomScope(std::uint64_t seed) { t_scoped_random.emplace(seed); }
// Ends this thread's own sequence, so its later draws come from the shared generator again.
EvalRandomScope::~EvalRandomScope() { t_scoped_random.reset(); }

void Eval_SetMemoryReader(EvalMemoryReader reader) { g_memory_reader.store(reader); }

long double Eval_FuncNumeric(std::int32_t fn, std::span<const long double> args, std::string& error) {
  const long double x = args.empty() ? 0 : args[0];
  switch (fn) {
    case kFnSqr:
      if (x < 0) return Fail(error, "Argument for SQR cannot be negative.");
      return std::sqrt(x);
    case kFnAbs: return std::fabs(x);
    case kFnCeil: return std::ceil(x);
    case kFnFix: return std::trunc(x);
    case kFnFrac: return Eval_Round(x - std::trunc(x), 12);
    case kFnSgn: return x > 0 ? 1 : x < 0 ? -1 : 0;
    case kFnRound: return Eval_Round(args[0], Eval_ToInt32(args[1]));
    case kFnFloor: return std::floor(x);
    case kFnShl: case kFnShr: case kFnSar: {
      if (!Eval_IsWhole(args[0]) || !Eval_IsWhole(args[1]))
        return Fail(error, std::string(Eval_Function(fn).name) + " arguments must be integers.");
      std::int32_t count = Eval_ToInt32(args[1]);
      // Clamps the count to 0..63 so that the 64-bit shifts stay defined: 100 becomes 63, -5
      // becomes 0.
      count = count < 0 ? 0 : count > 63 ? 63 : count;
      const std::int64_t v = Eval_ToInt32(args[0]);
      const std::uint64_t u = static_cast<std::uint64_t>(v);
      if (fn == kFnShl) return static_cast<long double>(static_cast<std::int64_t>(u << count));
      // A logical shift on the unsigned pattern, so negatives come out positive: SHR(-1, 60) = 15,
      // while SAR(-8, 1) keeps the sign and gives -4.
      if (fn == kFnShr) return static_cast<long double>(static_cast<std::int64_t>(u >> count));
      return static_cast<long double>(v >> count);
    }
    case kFnGcd: case kFnLcm: {
      if (!Eval_IsWhole(args[0]) || !Eval_IsWhole(args[1]))
        return Fail(error, std::string(Eval_Function(fn).name) + " requires integer arguments.");
      const std::int64_t p = std::llabs(static_cast<std::int64_t>(Eval_ToInt32(args[0])));
      const std::int64_t q = std::llabs(static_cast<std::int64_t>(Eval_ToInt32(args[1])));
      // Either argument zero gives 0 for both GCD and LCM.
      if (p == 0 || q == 0) return 0;
      if (fn == kFnGcd) return static_cast<long double>(Gcd(p, q));
      // Divides before multiplying so the intermediate stays small: LCM(4, 6) = 6·(4/2) = 12.
      return static_cast<long double>(q * (p / Gcd(p, q)));
    }
    case kFnIsPrime:
      if (!Eval_IsWhole(x) || x < 2 || x >= 0x1p64L) return 0;
      // True is -1, the same value NOT gives for a true result; values that are not whole, below 2
      // or at least 2^64 give 0.
      return IsPrime(static_cast<std::uint64_t>(x)) ? -1 : 0;
    case kFnRnd: {
      const long double u = Eval_NextRandom();
      return args.empty() ? u : x * u;
    }
    default: return 0;
  }
}

long double Eval_FuncStats(std::int32_t fn, std::span<const long double> args, std::string& error) {
  const std::size_t n = args.size();
  if (n == 0) return Fail(error, std::string(Eval_Function(fn).name) + " requires at least 1 argument.");
  if (fn == kFnMax || fn == kFnMin) {
    long double r = args[0];
    for (long double a : args)
      if (fn == kFnMax ? a > r : a < r) r = a;
    return r;
  }
  // COUNT and SUM never look at the values' spread, so they return before the mean is formed.
  if (fn == kFnCount) return static_cast<long double>(n);
  long double s = 0;
  for (long double a : args) s += a;
  if (fn == kFnSum) return s;
  const long double mean = s / static_cast<long double>(n);
  if (fn == kFnAverage) return mean;
  const bool sample = fn == kFnVar || fn == kFnStdev;
  if (sample && n < 2)
    return Fail(error, std::string(Eval_Function(fn).name) + " requires at least 2 arguments for a sample.");
  // A population of one value has no spread, so it returns 0 without a second pass.
  if (!sample && n == 1) return 0;
  long double d = 0;
  for (long double a : args) d += (a - mean) * (a - mean);
  // Divides by n - 1 for a sample and by n otherwise: for (1, 2, 3), d = 2, so VAR is 1 and VARP
  // is 2/3.
  const long double v = d / static_cast<long double>(sample ? n - 1 : n);
  return fn == kFnVar || fn == kFnVarp ? v : std::sqrt(v);
}

long double Eval_FuncMem(std::int32_t, std::span<const long double> args, std::string& error) {
  error.clear();
  if (args.size() != 1) return Fail(error, "MEM requires 1 argument.");
  const EvalMemoryReader reader = g_memory_reader.load();
  // Without a reader, and below for an empty answer, MEM gives 0 rather than failing.
  if (!reader) return 0;
  // The key is the number's text, handed to the reader as UTF-16, and its answer is converted back
  // before being read as a number.
  const std::u16string text = reader(INT_Utf8ToWstr(MemoryKey(args[0])));
  if (text.empty()) return 0;
  return X_TextToNumber(INT_WstrToUtf8(text));
}

// DEGREES and RADIANS return numbers; HEX, OCT and BIN write their answer into Eval_StringResult
// and return 0.
long double Eval_FuncConvert(std::int32_t fn, std::span<const long double> args, std::string& error) {
  const long double x = args[0];
  if (fn == kFnDegrees) return x * (180 / Eval_Pi());
  if (fn == kFnRadians) return x * (Eval_Pi() / 180);
  if (!Eval_IsWhole(x)) return Fail(error, std::string(Eval_Function(fn).name) + " requires an integer argument.");
  // Negative values keep their two's-complement pattern, so HEX(-1) gives &H followed by sixteen
  // F's.
  const std::uint64_t n = static_cast<std::uint64_t>(ToInt64(x));
  std::string& text = Eval_StringResult();
  if (fn == kFnHex) text = "&H" + Digits(n, 4);
  else if (fn == kFnBin) text = "&B" + Digits(n, 1);
  else {
    // Octal digits of the 64-bit pattern: the top digit holds one bit.
    std::string d;
    for (std::uint64_t v = n; v; v >>= 3) d.insert(d.begin(), static_cast<char>('0' + (v & 7)));
    // A zero value leaves no digits, so "0" is put in their place.
    text = "&O" + (d.empty() ? std::string("0") : d);
  }
  return 0;
}
