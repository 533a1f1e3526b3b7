// Support routines beside the transfers: an accept that logs who connected,
// waiting for a thread by its number, and the pause message.
#include "foundation/log_line.h"
#include "json/encoding.h"
#include "net/net_internal.h"
#include "platform/operator_prompt.h"
#include "platform/thread.h"

NW_Socket NW_AcceptClientInfo(NW_Socket listener, std::int32_t timeout, std::string& address, std::int32_t& port) {
  // Cleared first, so every failure leaves an empty address and port 0.
  address.clear();
  port = 0;
  if (!NW_CheckInit(1)) return NW_kInvalidSocket;
  if (listener == NW_kInvalidSocket) {
    MCP_Log(1, "NW_AcceptClientInfo: Invalid server socket handle provided.");
    return NW_kInvalidSocket;
  }
  if (timeout <= 0) {
    MCP_LogLine(1) << "NW_AcceptClientInfo: Invalid timeout value: " << MCP_SignBlank{timeout};
    return NW_kInvalidSocket;
  }
  // Level 2 logs a connection, level 3 a time-out with nothing accepted.
  NW_Socket s = NW_Accept(listener, address, port, timeout);
  if (s != NW_kInvalidSocket)
    MCP_LogLine(2) << "NW_AcceptClientInfo: Accepted connection from " << address << ":" << MCP_SignBlank{port}
                   << " on new socket " << MCP_SignBlank{s};
  else
    MCP_LogLine(3) << "NW_AcceptClientInfo: No connection accepted within the timeout period on socket "
                   << MCP_SignBlank{listener};
  return s;
}

// Returns 1 with exit_code set only when the thread ended within the wait and its code was read;
// negative seconds waits without limit, and thread 0 returns 0.
std::int32_t NW_WaitThread(std::uint32_t thread, std::int32_t seconds, std::int32_t& exit_code) {
  exit_code = -1;
  if (!NW_CheckInit(1)) return -1;
  if (thread == 0) return 0;
  if (!PLT_ThreadHandleWait(thread, seconds < 0 ? -1 : static_cast<std::int64_t>(seconds) * 1000)) return 0;
  std::int32_t code = PLT_kStillActive;
  const bool read = PLT_ThreadHandleExitCode(thread, code);
  // Closed after any finished wait, read or not; a wait that runs out leaves the handle open.
  PLT_ThreadHandleClose(thread);
  // A thread that exits with the still-active value itself counts as not finished.
  if (!read || code == PLT_kStillActive) return 0;
  exit_code = code;
  return 1;
}

void NW_ShowPause(std::string_view text) {
  // Shows the text, then the continue prompt, each as its own box.
  for (std::string_view shown : {text, std::string_view("Press any key to continue...")}) {
    const std::u16string wide = INT_AnsiToWstr(shown);
    PLT_Question q;
    q.caption = u"Corvane";
    q.text = wide;
    q.ok_only = true;
    // Nobody to show it to: the log keeps it, and nothing waits.
    if (PLT_AskOperator(q) == 0) MCP_LogLine(2) << "NW_ShowPause: " << shown;
  }
}
