// The regular-expression adapter: the pattern up to the first newline, the
// subject after it; every match found lies inside the subject and the walk
// over all matches ends.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string_view pattern = in.Until('\n');
  const std::string_view subject = in.Rest();
  PLT_Regex re;
  std::string error;
  if (!re.Compile(pattern, error)) return 0;
  std::size_t p = 1;
  for (int steps = 0; steps < 10000 && p <= subject.size() + 1; ++steps) {
    std::size_t pos = 0, len = 0;
    if (!re.Search(subject, p, pos, len)) break;
    if (pos < p || pos + len > subject.size() + 1) __builtin_trap();
    std::string out;
    re.AppendReplacement("<\\0|\\1|\\9>", out);
    p = pos + (len > 0 ? len : 1);
  }
  return 0;
}
