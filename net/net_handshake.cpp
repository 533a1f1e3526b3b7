// Two small exchanges between programs that use this library: the closing
// handshake ("FIN" answered by "FIN-ACK") and the acknowledgement ("ACK"
// read, "ACK" sent back). Neither closes the socket.
#include "foundation/log_line.h"
#include "net/net_internal.h"

namespace {

// The lines on the wire each end in CR LF, and the receiver compares every byte. So FIN-ACK is
// read as 9 bytes and FIN as 5.
constexpr std::string_view kFin = "FIN\r\n";
constexpr std::string_view kFinAck = "FIN-ACK\r\n";
constexpr std::string_view kAck = "ACK\r\n";
// NW_ClientReadAck uses this wait for both its read and its reply; the closing handshake takes its
// wait from its caller instead.
constexpr std::int32_t kAckSeconds = 30;

}  // namespace

namespace {

// One side's steps of the closing handshake; `who` is "(Initiator)" or
// "(Responder)", `word` the word without its CR LF.
std::int32_t send_word(NW_Socket s, std::string_view word, std::int32_t seconds, const char* who) {
  if (NW_Print(s, word, seconds) != -1) return 1;  // a send that ran out of time does not fail here
  MCP_LogLine(1) << "NW_PerformGracefulShutdown " << who << ": Failed to send " << word
                 << ". WSAError: " << MCP_SignBlank{NW_GetLastError()};
  return 0;
}

// Reads exactly line.size() bytes and accepts them only when they equal `line`, CR LF included.
// Gives 1 on a match, or 0 after logging either a failed receive or a mismatch.
std::int32_t expect_word(NW_Socket s, std::string_view line, std::int32_t seconds, const char* who) {
  // The word without its last two bytes, used only in log text; every line passed here ends in CR
  // LF.
  const std::string_view word = line.substr(0, line.size() - 2);
  // Sized to the expected length so the receive writes into it; whatever arrives is then compared
  // whole against `line`.
  std::string got(line.size(), ' ');
  if (NW_RecvExact(s, static_cast<std::int32_t>(line.size()), got, seconds) == 0) {
    MCP_LogLine(1) << "NW_PerformGracefulShutdown " << who << ": Did not receive " << word
                   << ". WSAError: " << MCP_SignBlank{NW_GetLastError()};
    return 0;
  }
  if (got != line) {
    MCP_LogLine(1) << "NW_PerformGracefulShutdown " << who << ": Protocol mismatch. Expected " << word
                   << ", got: \"" << got << "\"";
    return 0;
  }
  return 1;
}

}  // namespace

// Gives -1 when the library is not started, 0 on a bad handle, a bad role or any failed step, and
// 1 once both steps succeed. The initiator sends before it reads and the responder reads before it
// sends, so the two sides never both wait to read.
std::int32_t NW_PerformGracefulShutdown(NW_Socket s, std::int32_t seconds, std::int32_t role) {
  if (!NW_CheckInit(1)) return -1;
  // Both 0 and the invalid handle are refused before any send or receive.
  if (s == 0 || s == NW_kInvalidSocket) {
    MCP_Log(1, "NW_PerformGracefulShutdown: Invalid socket handle provided.");
    return 0;
  }
  if (role != NW_kRoleInitiator && role != NW_kRoleResponder) {
    MCP_LogLine(1) << "NW_PerformGracefulShutdown: Invalid role specified: " << MCP_SignBlank{role};
    return 0;
  }
  if (role == NW_kRoleInitiator) {
    MCP_LogLine(3) << "NW_PerformGracefulShutdown (Initiator): Sending FIN on socket " << MCP_SignBlank{s};
    if (!send_word(s, "FIN", seconds, "(Initiator)")) return 0;
    MCP_Log(3, "NW_PerformGracefulShutdown (Initiator): Waiting for FIN-ACK...");
    if (!expect_word(s, kFinAck, seconds, "(Initiator)")) return 0;
    MCP_Log(3, "NW_PerformGracefulShutdown (Initiator): Handshake complete.");
    return 1;
  }
  MCP_LogLine(3) << "NW_PerformGracefulShutdown (Responder): Waiting for FIN on socket " << MCP_SignBlank{s};
  if (!expect_word(s, kFin, seconds, "(Responder)")) return 0;
  MCP_Log(3, "NW_PerformGracefulShutdown (Responder): FIN received. Sending FIN-ACK...");
  if (!send_word(s, "FIN-ACK", seconds, "(Responder)")) return 0;
  MCP_Log(3, "NW_PerformGracefulShutdown (Responder): Handshake complete.");
  return 1;
}

std::int32_t NW_ClientReadAck(NW_Socket s) {
  std::string got(kAck.size(), ' ');
  // Exactly the five bytes of ACK plus CR LF, within kAckSeconds.
  if (NW_RecvExact(s, static_cast<std::int32_t>(kAck.size()), got, kAckSeconds) == 0) {
    MCP_Log(1, "NW_ClientReadAck: Failed to receive ACK, NW_RecvExact failed");
    return 0;
  }
  if (got != kAck) {
    MCP_LogLine(1) << "NW_ClientReadAck: Data mismatch, received \"" << got << "\", expected \"" << kAck << "\"";
    return 0;
  }
  MCP_Log(3, "NW_ClientReadAck: Successfully received ACK");
  // The reply goes out only after a matching ACK; 1 comes back only when both the read and the
  // reply succeed.
  if (NW_Print(s, "ACK", kAckSeconds) == -1) {
    MCP_LogLine(1) << "NW_ClientReadAck: Failed to send confirmation ACK, WSAError "
                   << MCP_SignBlank{NW_CaptureLastError()};
    return 0;
  }
  MCP_Log(3, "NW_ClientReadAck: Successfully sent confirmation ACK");
  return 1;
}
