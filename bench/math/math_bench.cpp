// Ten typical formulas, parsed and evaluated, and evaluated only, by our
// evaluator beside muparser. Each iteration runs all ten; the rate counts
// formulas.
//
// "Parse+eval" is one whole evaluation of the text. "Eval only" runs what was
// prepared once: for us the reverse Polish sequence (80-bit, with the
// 12-place rounding of a result left out), for muparser its bytecode. muparser
// folds constant sub-expressions while it compiles, so on formulas without
// variables its eval-only row measures little more than a stored result; its
// "variables" row runs the same formulas with every number a variable, which
// nothing can fold.
#include <benchmark/benchmark.h>

#include <cmath>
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

// The ten reverse Polish sequences, folded or as the scanner made them.
bool Programs(benchmark::State& state, bool folded, std::vector<std::vector<EvalToken>>& programs) {
  for (const char* f : kFormulas) {
    std::string text, error;
    std::vector<EvalToken> tokens, rpn, fold;
    if (!Eval_Prepare(f, text, error) || !ETE(text, tokens, error) || Eval_ToRPN(tokens, rpn, error) != 0) {
      state.SkipWithError(error.c_str());
      return false;
    }
    if (folded) Eval_FoldConstants(rpn, kEvalRadians, fold), rpn.swap(fold);
    programs.push_back(std::move(rpn));
  }
  return true;
}

void RunPrograms(benchmark::State& state, bool folded) {
  std::vector<std::vector<EvalToken>> programs;
  if (!Programs(state, folded, programs)) return;
  std::string error;
  for (auto _ : state)
    for (const auto& p : programs) benchmark::DoNotOptimize(Eval_RunRPN(p, kEvalRadians, error));
  state.SetItemsProcessed(state.iterations() * kCount);
}

// Every step runs: the row to set beside muparser's with variables.
void OursEvalOnly(benchmark::State& state) { RunPrograms(state, false); }
BENCHMARK(OursEvalOnly);

// Constant steps folded once (each formula is then one number): the row to
// set beside muparser's eval-only, which folds while it compiles.
void OursEvalOnlyFolded(benchmark::State& state) { RunPrograms(state, true); }
BENCHMARK(OursEvalOnlyFolded);

// The 80-bit maths library calls the ten formulas make (powl, expl, logl,
// log10l, sinl and cosl twice, sqrtl twice), alone: the floor under
// OursEvalOnly while results stay bit for bit.
void LibmCallsAlone(benchmark::State& state) {
  volatile long double a = 1.05L, n = 12, b = 1.5L, c = 10, d = 1000, e = 0.5L, f = 0.25L, g = 0.1L, h = 144, k = 25;
  for (auto _ : state) {
    const long double r = std::pow(a, n) + std::exp(b) + std::log(c) + std::log10(d) + std::sin(e) + std::cos(f) +
                          std::sin(g) / std::cos(g) + std::sqrt(h) + std::sqrt(k);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(LibmCallsAlone);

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

// The same ten formulas with the numbers as variables a, b, c, ...
struct VariableFormula {
  const char* text;
  std::vector<double> values;
};

const VariableFormula kVariableFormulas[] = {
    {"a+b*c-d/e", {1, 2, 3, 4, 5}},
    {"(a+b)*(c-d)/e", {1.5, 2.25, 3.75, 0.5, 2}},
    {"a^b+c^d-sqrt(e)", {2, 10, 3, 5, 144}},
    {"sin(a)*cos(b)+tan(c)", {0.5, 0.25, 0.1}},
    {"exp(a)-ln(b)+log10(c)", {1.5, 10, 1000}},
    {"abs(a)*b+min(c,d,b)+max(e,f,g)", {-3.5, 2, 4, 7, 1, 9, 3}},
    {"((((a+b)*c)+d)*e)+f", {1, 2, 3, 4, 5, 6}},
    {"sqrt(a^b+c^b)*d", {3, 2, 4, 2.5}},
    {"a*(b+c)^d-a", {10, 1, 0.05, 12}},
    {"sum(a,b,c,d,e,f,g,h)/h", {1, 2, 3, 4, 5, 6, 7, 8}},
};

void MuParserEvalOnlyVariables(benchmark::State& state) {
  std::vector<mu::Parser> parsers(kCount);
  std::vector<std::vector<double>> values(kCount);
  for (int i = 0; i < kCount; ++i) {
    mu::Parser& p = parsers[static_cast<std::size_t>(i)];
    std::vector<double>& v = values[static_cast<std::size_t>(i)];
    v = kVariableFormulas[i].values;
    for (std::size_t k = 0; k < v.size(); ++k) p.DefineVar(std::string(1, static_cast<char>('a' + k)), &v[k]);
    p.SetExpr(kVariableFormulas[i].text);
    p.Eval();
  }
  for (auto _ : state)
    for (auto& p : parsers) benchmark::DoNotOptimize(p.Eval());
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(MuParserEvalOnlyVariables);
#endif

}  // namespace

BENCHMARK_MAIN();
