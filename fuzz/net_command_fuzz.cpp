// Command lines as a peer sends them, read with the line reader and each
// answered by the command responder: every answer is one line that starts
// "ACK:" or "NAK:", at most one per command read, so no command text can
// frame a second answer.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_net_pair.h"
#include "net/net_protocols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::string_view wire = in.Rest();
  if (wire.size() > 131072) return 0;
  FuzzNetPair pair;
  FUZZ_CHECK(pair.Ready());
  FUZZ_CHECK(pair.PeerSends(wire, false));
  std::string line;
  for (std::size_t commands = 0; NW_LineInput(pair.ours, line, 0) == 1; ++commands) {
    HandleClientCommand(pair.ours, line);
    std::string answers = pair.PeerReads(0);
    std::size_t count = 0;
    for (std::size_t at = 0; at < answers.size(); ++count) {
      const std::size_t end = answers.find("\r\n", at);
      FUZZ_CHECK(end != std::string::npos);
      const std::string_view answer = std::string_view(answers).substr(at, end - at);
      FUZZ_CHECK(answer.starts_with("ACK:") || answer.starts_with("NAK:"));
      at = end + 2;
    }
    FUZZ_CHECK(count <= 1);
  }
  return 0;
}
