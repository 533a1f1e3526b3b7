// The formula evaluator over any text: every answer is a well-formed result
// text, whatever the bytes, and an evaluation of the same text in the same
// mode gives the same answer (nothing leaks from one evaluation into the next).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "math/evaluator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::int32_t angle_mode = (in.Byte() & 1) ? kEvalDegrees : kEvalRadians;
  const std::string_view text = in.Rest();
  const std::string r = Eval(text, angle_mode);
  const std::string_view head = std::string_view(r).substr(0, 4);
  FUZZ_CHECK(head == "CVE:" ? r.size() == 14 : head == "RES:" || head == "ERR:");
  // RND draws differ from one evaluation to the next; the evaluator reads
  // the name in any case and with blanks inside it ("RNd", "RN D").
  std::string folded;
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') folded += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (folded.find("RND") == std::string::npos) FUZZ_CHECK(Eval(text, angle_mode) == r);
  return 0;
}
