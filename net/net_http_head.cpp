// Reading an HTTP head (a response's or a request's) within one deadline
// and its bounds: a peer that trickles lines or sends them without end is
// stopped at the bound.
#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_protocols_internal.h"

std::int32_t INT_Http_ReadHead(const char* name, NW_Socket s, const NetDeadline& deadline,
                               const std::function<bool(std::string_view line)>& on_line) {
  std::size_t bytes = 0;
  std::string line;
  for (std::int32_t lines = 0;; ++lines) {
    if (lines == NW_kMaxHeadLines) {
      MCP_LogLine(1) << name << ": Head exceeds " << NW_kMaxHeadLines << " lines";
      return 0;
    }
    const std::size_t room = NW_kMaxHeadBytes - bytes;
    const std::int32_t rc = NW_Internal_LineInput(name, s, line, deadline, room < 2 ? 0 : room - 2);
    if (rc == -3) {
      MCP_LogLine(1) << name << ": Head exceeds " << NW_kMaxHeadBytes << " bytes";
      return 0;
    }
    if (rc != 1) return 0;
    bytes += line.size() + 2;
    if (TextTrimBlanks(line).empty()) return 1;
    if (!on_line(line)) return 0;
  }
}
