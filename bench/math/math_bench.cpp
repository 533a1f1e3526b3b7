// Ten typical formulas, parsed and evaluated, and evaluated only, by our
// evaluator beside muparser. Each iteration runs all ten; the rate counts
// formulas.
//
// "Parse+eval" is one whole evaluation of the text. "Eval only" runs what was
// prepared once: for us the reverse Polish sequence (80-bit, with the
// 12-place rounding of a result left out), for muparser its bytecode. muparser
// folds constant sub-expressions while it compiles, so on formulas without
// variables its eval-only row measures little more than a stored result.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "math/eval_internal.h"
#include "math/evaluator.h"

#ifdef VRK_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

const char* const kFormulas[] = {
    "1+2*3-4/5",
    "(1.5+2.25)*(3.75-0.5)/2",
    "2^10+3^5-sqrt(144)",
    "sin(0.5)*cos(0.25)+tan(0.1)",
    "exp(1.5)-ln(10)+log10(1000)",
    "abs(-3.5)*2+min(4,7,2)+max(1,9,3)",
    "((((1+2)*3)+4)*5)+6",
    "sqrt(3^2+4^2)*2.5",
    "10*(1+0.05)^12-10",
    "sum(1,2,3,4,5,6,7,8)/8",
};
constexpr int kCount = sizeof kFormulas / sizeof kFormulas[0];

void OursParseEval(benchmark::State& state) {
  for (const char* f : kFormulas) {
    if (Eval(f, kEvalRadians).rfind("CVE:", 0) != 0) {
      state.SkipWithError((std::string(f) + ": " + Eval(f, kEvalRadians)).c_str());
      return;
    }
  }
  for (auto _ : state)
    for (const char* f : kFormulas) benchmark::DoNotOptimize(Eval(f, kEvalRadians));
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(OursParseEval);

void OursEvalOnly(benchmark::State& state) {
  std::vector<std::vector<EvalToken>> programs;
  for (const char* f : kFormulas) {
    std::string text, error;
    std::vector<EvalToken> tokens, rpn;
    if (!Eval_Prepare(f, text, error) || !ETE(text, tokens, error) || Eval_ToRPN(tokens, rpn, error) != 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    programs.push_back(std::move(rpn));
  }
  std::string error;
  for (auto _ : state)
    for (const auto& p : programs) benchmark::DoNotOptimize(Eval_RunRPN(p, kEvalRadians, error));
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(OursEvalOnly);

#ifdef VRK_HAVE_MUPARSER
void MuParserParseEval(benchmark::State& state) {
  mu::Parser parser;
  for (auto _ : state)
    for (const char* f : kFormulas) {
      parser.SetExpr(f);
      benchmark::DoNotOptimize(parser.Eval());
    }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(MuParserParseEval);

void MuParserEvalOnly(benchmark::State& state) {
  std::vector<mu::Parser> parsers(kCount);
  for (int i = 0; i < kCount; ++i) {
    parsers[static_cast<std::size_t>(i)].SetExpr(kFormulas[i]);
    parsers[static_cast<std::size_t>(i)].Eval();  // compiles to bytecode
  }
  for (auto _ : state)
    for (auto& p : parsers) benchmark::DoNotOptimize(p.Eval());
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(MuParserEvalOnly);
#endif

}  // namespace

BENCHMARK_MAIN();
