// The line-command protocol: a peer's "CMD:" line answered with one
// "ACK:" or "NAK:" line. HELLO is the only command.
#include "foundation/log_line.h"
#include "foundation/text_ascii.h"
#include "net/net_protocols.h"

namespace {

constexpr std::int32_t kReplySeconds = 30;

}  // namespace

void HandleClientCommand(NW_Socket s, std::string_view line) {
  if (s == 0 || s == NW_kInvalidSocket) {
    MCP_LogLine(1) << "HandleClientCommand: Invalid socket handle " << MCP_SignBlank{s};
    return;
  }
  std::string reply;
  if (TextTrimBlanks(line).empty()) {
    MCP_Log(1, "HandleClientCommand: Empty command line");
    reply = "NAK:|Empty Command";
  } else if (!TextEqualsNoCaseAscii(line.substr(0, 4), "CMD:")) {
    MCP_LogLine(1) << "HandleClientCommand: Invalid command format: " << line;
    reply = "NAK:" + std::string(line) + "|Invalid Command Format";
  } else {
    const std::string_view name = line.substr(4);
    if (TextUpperAscii(name) == "HELLO") {
      reply = "ACK:HELLO";
    } else {
      reply = "NAK:" + std::string(name) + "|Unknown Command";
      MCP_LogLine(1) << "HandleClientCommand: Unknown command: " << name;
    }
  }
  // A reply that ran out of time (-2) did not go out either.
  if (NW_Print(s, reply, kReplySeconds) < 0) {
    MCP_LogLine(1) << "HandleClientCommand: Failed to send response '" << reply << "', WSAError "
                   << MCP_SignBlank{NW_CaptureLastError()};
    return;
  }
  MCP_LogLine(3) << "HandleClientCommand: Sent response '" << reply << "' for command '" << line << "'";
}
