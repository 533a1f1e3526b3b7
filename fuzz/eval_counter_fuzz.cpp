// A formula compiled once for a loop counter, over any text ("@" marks the
// counter): where it compiles, each run answers what Eval answers for the
// text with the counter's digits written in.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "math/evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::int32_t angle_mode = (in.Byte() & 1) ? kEvalDegrees : kEvalRadians;
  const std::uint32_t counter = in.Byte() * 257u;
  const std::string_view text = in.Rest();
  EvalCounterFormulaPtr formula = Eval_CompileCounterFormula(text, '@', angle_mode);
  if (!formula) return 0;
  const std::string r = Eval_RunCounterFormula(*formula, counter);
  std::string written, folded;
  for (const char c : text) {
    written += c == '@' ? std::to_string(counter) : std::string(1, c);
    if (static_cast<unsigned char>(c) > ' ') folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // RND draws differ from one evaluation to the next.
  if (folded.find("RND") == std::string::npos) FUZZ_CHECK(Eval(written, angle_mode) == r);
  return 0;
}
