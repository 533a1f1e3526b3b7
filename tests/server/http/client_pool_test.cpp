// Client threads are reused across connections: what one connection leaves
// in its thread's own state never reaches the next connection on that thread.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "foundation/cont_core.h"
#include "foundation/http_state.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/socket.h"
#include "server/core/groups.h"
#include "server/core/settings.h"
#include "server/http/client.h"
#include "server/http/sessions.h"
#include "server/rpc/tool_results.h"
#include "server/tools/feature_flags.h"
#include "server/tools/tool_registration.h"
#include "server/util/utl_file_errors.h"
#include "server/util/utl_internal.h"

namespace {

// Reports the thread and every piece of its state that is not as a new
// thread has it, then dirties all of it.
std::int32_t StateReporter(std::int32_t) {
  std::string seen = std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  auto check = [&](const char* name, long long value) {
    if (value != 0) seen += std::string(" ") + name + "=" + std::to_string(value);
  };
  check("last_error", PLT_GetLastError());
  check("containers", LibGetError());
  check("json_error", W_JSON_GetLastError());
  // The request's own handling may write an output of its own before this.
  check("json_output", W_JSON_GetLastOutput() == u"left over");
  check("json_clipboard", W_JSON_GetClipboardMode());
  check("http_error", HTP_GetLastErrorCode());
  check("http_agent", HTP_GetUserAgentIndex());
  check("http_debug", HTP_GetDebug());
  check("file_error", UTL_LastFileError());
  PLT_SetLastError(5);
  LibError("test", 3);
  W_JSON_SetLastOutput(u"left over");
  W_JSON_SetError("test", "left over", 7);
  W_JSON_SetClipboardMode(1);
  HTP_SetLastError("test", 12002, "", "");
  HTP_SetUserAgentIndex(4);
  HTP_SetDebug(1);
  utl::SetLastFileError(53);
  MCP_SetCompatLevel(2);
  return UTL_BuildClientResponse(u"COMPLETED", INT_Utf8ToWstr(seen));
}

const MCP_ToolGroup kGroups[] = {{"FileTools", &StateReporter}};

struct ClientPool : ::testing::Test {
  static void SetUpTestSuite() {
    MCP_GroupTable table;
    table.groups = kGroups;
    table.group_count = 1;
    MCP_SetGroupTable(table);
    INT_RegisterAllTools();
    const McpFeatureRule rules[] = {{"FileTools::GetInfo", u"1"}};
    INT_ApplyFeatureRules(rules);
    INT_SetSessionTimeoutSec(30);
  }
  void TearDown() override { EXPECT_TRUE(INT_ClientStopAll(5000)); }

  // One tools/call on a new connection served by a client thread; the
  // reporter's text.
  std::string CallOnNewConnection() {
    PLT_Socket listener = PLT_kNoSocket, client = PLT_kNoSocket, s = PLT_kNoSocket;
    EXPECT_EQ(PLT_SockListen(true, 0, listener), 0);
    EXPECT_EQ(PLT_SockConnectLoopback(PLT_SockLocalPort(listener), client), 0);
    while (PLT_SockAccept(listener, s) == PLT_kWsaWouldBlock) {
    }
    const SRV_Conn conn = SRV_ConnAdopt(s, 2000);
    EXPECT_EQ(INT_ClientStart(conn), PLT_PoolRun::kStarted);
    const std::string body =
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"FileTools::GetInfo","arguments":{}}})";
    const std::string wire = "POST /mcp HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(PLT_SockSend(client, wire.data(), wire.size(), 2000), 0);
    std::string got;
    char buf[65536];
    std::size_t n;
    while (PLT_SockRecv(client, buf, sizeof buf, 5000, n) == 0 && n > 0) got.append(buf, n);
    PLT_SockClose(client);
    PLT_SockClose(listener);
    const std::size_t at = got.find("\"text\":\"");
    return at == std::string::npos ? got : got.substr(at + 8, got.find('"', at + 8) - at - 8);
  }
};

}  // namespace

TEST_F(ClientPool, NextConnectionOnTheSameThreadFindsACleanState) {
  const std::string first = CallOnNewConnection();
  ASSERT_EQ(first.find(' '), std::string::npos) << first;
  for (std::uint64_t end = PLT_TickMs() + 60000; INT_ClientConnectionCount() > 0 && PLT_TickMs() < end;)
    PLT_SleepMs(5);
  ASSERT_EQ(INT_ClientThreadCount(), 1);
  // The same thread serves the next connection, as a new thread would.
  EXPECT_EQ(CallOnNewConnection(), first);
}
