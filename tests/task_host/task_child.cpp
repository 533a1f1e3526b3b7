// The child program the test host starts for a script: it runs the few
// commands the tests need, one per line.
//   MCP.ReturnResult|text   hands text to the host as the result: one line on
//                           standard output, then a wait until the host has
//                           taken it (the end of standard input), as a
//                           script's ReturnResult is answered by its host
//   PAU.ms                  pauses
//   EXT.code                ends with that exit code
// Other lines do nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  const std::string script = argc > 1 ? argv[1] : "";
  std::size_t pos = 0;
  while (pos <= script.size()) {
    std::size_t end = script.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("MCP.ReturnResult|", 0) == 0) {
      const std::string text = line.substr(17) + "\n";
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      // The host closes its end once it has reported the result (or ends);
      // an input already ended does not hold the script up.
      while (std::fgetc(stdin) != EOF) {
      }
    } else if (line.rfind("PAU.", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(line.c_str() + 4)));
    } else if (line.rfind("EXT.", 0) == 0) {
      std::fflush(stdout);
      return std::atoi(line.c_str() + 4);
    }
  }
  return 0;
}
