// Constant sub-expressions of a reverse Polish sequence worked out once, for
// a sequence that runs many times: each folded step is the very operation the
// run would do, on the same values in the same order, so every result keeps
// its bits.
#include "math/eval_internal.h"

namespace {

// Functions whose answer is not a pure number of their arguments: RND draws,
// MEM reads the store, and the text results (HEX, OCT, BIN, the bitwise
// family) leave their answer beside the stack.
bool Foldable(std::int32_t fn) {
  switch (Eval_Function(fn).category) {
    case kCatMem: case kCatBitwise: return false;
    case kCatConvert: return fn == kFnDegrees || fn == kFnRadians;
    case kCatNumeric: return fn != kFnRnd;
    default: return true;
  }
}

bool IsPrefixOp(std::int32_t code) { return code == kOpPlus || code == kOpMinus || code == kOpNot; }

}  // namespace

void Eval_FoldConstants(std::span<const EvalToken> rpn, std::int32_t angle_mode, std::vector<EvalToken>& folded,
                        std::vector<std::size_t>* slots) {
  folded.clear();
  folded.reserve(rpn.size());
  // Per value on the run's stack: true when it is the last Number token so
  // far in `folded`, known before the run.
  std::vector<bool> known;
  known.reserve(rpn.size());
  std::string error;
  std::vector<long double> args;
  // Trailing known values of `folded`, n of them, end at its back.
  const auto known_top = [&](std::size_t n) {
    if (known.size() < n) return false;
    for (std::size_t k = known.size() - n; k < known.size(); ++k)
      if (!known[k]) return false;
    return true;
  };
  // The step stays in the sequence: it takes `in` values and leaves one.
  const auto keep = [&](std::span<const EvalToken> step, std::size_t in) {
    folded.insert(folded.end(), step.begin(), step.end());
    known.resize(known.size() - in);
    known.push_back(false);
  };
  // The step's value replaces its `in` known operands.
  const auto fold = [&](std::size_t in, long double value) {
    folded.resize(folded.size() - in);
    known.resize(known.size() - in);
    folded.push_back({EvalTok::Number, 0, value});
    known.push_back(true);
  };
  std::size_t next_slot = 0;
  std::size_t i = 0;
  for (; i < rpn.size(); ++i) {
    const EvalToken& t = rpn[i];
    error.clear();
    if (t.kind == EvalTok::Number) {
      // A slot's value changes from run to run: it stays, and so does every
      // step that reads it.
      const bool slot = slots && next_slot < slots->size() && (*slots)[next_slot] == i;
      if (slot) (*slots)[next_slot++] = folded.size();
      folded.push_back(t);
      known.push_back(!slot);
    } else if (t.kind == EvalTok::Conv && !known.empty()) {
      const EvalNamedValue* conv = Eval_ValueAt(t.code);
      if (known_top(1) && conv && conv->conversion) fold(1, folded.back().value * conv->factor + conv->offset);
      else keep({&t, 1}, 1);
    } else if (t.kind == EvalTok::Op && (t.code == kOpFactorial || IsPrefixOp(t.code)) && !known.empty()) {
      bool done = false;
      if (known_top(1)) {
        const long double v = folded.back().value;
        if (t.code == kOpFactorial) {
          if (v >= 0 && Eval_IsWhole(v) && v <= 1754) fold(1, Eval_Factorial(static_cast<std::int32_t>(v))), done = true;
        } else {
          fold(1, t.code == kOpMinus ? -v : t.code == kOpNot ? (v == 0 ? -1 : 0) : v);
          done = true;
        }
      }
      if (!done) keep({&t, 1}, 1);
    } else if (t.kind == EvalTok::Op && known.size() >= 2) {
      if (known_top(2)) {
        const long double a = folded[folded.size() - 2].value, b = folded.back().value;
        const long double r = Eval_ApplyBinaryOp(a, b, t.code, error);
        if (error.empty()) {
          fold(2, r);
          continue;
        }
      }
      keep({&t, 1}, 2);
    } else if (t.kind == EvalTok::ArgCount && i + 1 < rpn.size() && rpn[i + 1].kind == EvalTok::Func &&
               static_cast<std::size_t>(t.code) <= known.size()) {
      const std::size_t n = static_cast<std::size_t>(t.code);
      const std::int32_t fn = rpn[i + 1].code;
      if (known_top(n) && Foldable(fn)) {
        args.clear();
        for (std::size_t k = folded.size() - n; k < folded.size(); ++k) args.push_back(folded[k].value);
        const long double r = Eval_CallFunction(fn, args, angle_mode, error);
        if (error.empty()) {
          fold(n, r);
          ++i;
          continue;
        }
      }
      keep(rpn.subspan(i, 2), n);
      ++i;
    } else {
      break;  // a step the run refuses: it and the rest stay as they are
    }
  }
  for (; i < rpn.size(); ++i) {
    if (slots && next_slot < slots->size() && (*slots)[next_slot] == i) (*slots)[next_slot++] = folded.size();
    folded.push_back(rpn[i]);
  }
}
