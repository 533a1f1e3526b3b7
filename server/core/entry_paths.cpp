// The ways to start the server besides the main routine (with the socket
// library, or serving JSON-RPC lines on the standard streams) and the small
// switches of its logging and queueing.
#include "server/core/entry_paths.h"

#include <atomic>
#include <iostream>

#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "platform/console.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "server/rpc/jsonrpc.h"
#include "server/tools/tools_list.h"

namespace {

std::atomic<std::int32_t> g_hex_dump{0};
std::atomic<std::int32_t> g_queue_mode{0};  // 1 STACK, 0 QUEUE

// Standard output carries the protocol here, so the log lines that no
// status window takes go to standard error instead of piling up.
void drain_log_to_stderr() {
  std::string text;
  for (const std::u16string& line : MCP_TakeLogLines()) text += INT_WstrToUtf8(line) + "\r\n";
  if (!text.empty()) PLT_ConsoleWrite(text);
}

}  // namespace

void MCP_SetHexDumpLogging(std::int32_t on) {
  g_hex_dump = on != 0 ? 1 : 0;
  MCP_Log(3, std::string("Hex dump in debug logs has been ") + (on != 0 ? "ENABLED" : "DISABLED") + ".");
}

std::int32_t MCP_GetHexDumpLogging() { return g_hex_dump; }

void MCP_SetQueueMode(std::u16string_view mode) {
  const std::u16string m = TextUpperAscii(TextTrimBlanks(mode));
  g_queue_mode = (m == u"STACK" || m == u"LIFO") ? 1 : 0;
}

std::u16string MCP_GetQueueMode() { return g_queue_mode ? u"STACK" : u"QUEUE"; }

std::u16string MCP_MemoryRecallPathKey(std::u16string_view text) {
  const std::size_t slash = text.rfind(u'/');
  if (slash == std::u16string_view::npos) return {};
  const MCP_GroupTable& g = MCP_Groups();
  return g.memory_recall ? g.memory_recall(text.substr(slash + 1)) : std::u16string();
}

std::int32_t MCP_InitWithNetwork(std::u16string_view config_path) {
  if (MCP_Init(config_path) == 0) {
    MCP_Log(1, "Failed to initialize MCP. Exiting.");
    return 1;
  }
  // Without the socket library in the program there is no network layer to
  // start, which counts as its failure.
  const MCP_GroupTable& g = MCP_Groups();
  if (!g.network_initialize || g.network_initialize() == 0) {
    MCP_Log(1, "Failed to initialize Network Layer. Exiting.");
    return 2;
  }
  return 0;
}

void INT_ServeStdioLines(std::istream& in, std::ostream& out) {
  std::string line;
  while (std::getline(in, line)) {
    // The line read of the standard input ends at CR LF as well as at LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!TextTrimBlanks(line).empty()) {
      out << INT_ProcessCommand(line) << "\r\n";
      out.flush();
    }
    drain_log_to_stderr();
  }
}

void MCP_RunStdioServer() {
  if (!MCP_IsInitialised()) MCP_Init();
  if (INT_FillToolsListCache())
    MCP_Log(2, "Server started in STDIO mode. Tool cache is populated.");
  else
    MCP_Log(4, "Server started in STDIO mode. Tool cache is EMPTY.");
  drain_log_to_stderr();
  INT_ServeStdioLines(std::cin, std::cout);
  MCP_Log(2, "Server shutting down STDIO mode (EOF received).");
  drain_log_to_stderr();
}
