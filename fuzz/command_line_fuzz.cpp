// The Windows command-line splitter that commands run without a shell go
// through: any line splits without fault, and the arguments, quoted again by
// the same rules, split back into themselves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "tools/system/command_line.h"

namespace {

// One argument as a command line writes it so that the rules give it back.
std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');  // before the closing quote
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::vector<std::string> args = SYS_SplitCommandLine(in.Rest());
  // A program name holding a quote or a blank, or an empty one, has no
  // quoted form of its own.
  if (args.empty() || args[0].empty() || args[0].find_first_of(" \t\"") != std::string::npos) return 0;
  std::string line = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) line += " " + Quote(args[i]);
  if (SYS_SplitCommandLine(line) != args) __builtin_trap();
  return 0;
}
