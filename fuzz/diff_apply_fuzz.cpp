// The unified-diff appliers: the source up to the first NUL byte, the patch
// after it; a selector byte first picks the mode and the line ending.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "tools/io/diff_apply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::string_view source = in.Until('\0');
  const std::string_view patch = in.Rest();
  const char* eol = (mode & 6) == 0 ? "LF" : (mode & 6) == 2 ? "CR" : "CRLF";
  std::string error;
  const std::string out = INT_ApplyUnifiedDiffA(source, patch, eol, mode & 1, error, mode >> 3);
  // A patch that does not apply changes nothing.
  if (!error.empty() && out != source) __builtin_trap();
  std::u16string werror;
  const std::u16string wsource = INT_Utf8ToWstr(source);
  const std::u16string wout = INT_ApplyUnifiedDiffW(wsource, INT_Utf8ToWstr(patch), eol, mode & 1, werror);
  if (!werror.empty() && wout != wsource) __builtin_trap();
  return 0;
}
