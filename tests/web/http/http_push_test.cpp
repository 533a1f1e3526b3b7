/*
 * Checks the tool-list registration path against a stub host. With HTP_PostForServer set as the
 * post hook, a cached tool list is sent as a setToolsProvider JSON-RPC call, and a 403 maps to a
 * network error. A direct post also puts the status in its error text and sends the caller's
 * header lines. The hook is set back to null at the end.
 */
#include <gtest/gtest.h>

#include "server/rpc/registration_push.h"
#include "server/tools/tools_list_cache.h"
#include "platform/codepage.h"
#include "tests/web/http/http_fixture.h"
#include "web/http/http_push.h"

using http_stub::Reply;

namespace {

TEST_F(HttpTest, ToolListPushReachesTheHost) {
  http_stub::Server host;
  host.Route("/register", Reply::Ok("{}", "application/json"));
  host.Route("/refuse", Reply::Status(403, "no"));
  MCP_SetHttpPost(HTP_PostForServer);
  INT_ToolsListCacheStore(R"([{"name":"A::B"}])");
  EXPECT_EQ(ProactiveRegister(PLT_AnsiToUtf16(host.Url("/register"))), MCP_kRegisterOk);
  const http_stub::Request got = host.Last();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.Get("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(got.body, R"({"id":1,"jsonrpc":"2.0","method":"setToolsProvider","params":{"tools":[{"name":"A::B"}]}})");
  EXPECT_EQ(ProactiveRegister(PLT_AnsiToUtf16(host.Url("/refuse"))), MCP_kRegisterNetworkError);
  std::string error;
  const std::string line = "X-A: 1";
  EXPECT_EQ(HTP_PostForServer(host.Url("/refuse"), "b", std::span<const std::string>(&line, 1), &error), 0);
  EXPECT_NE(error.find("(Type: POST HTTP Status Error): Error ( 403)"), std::string::npos);
  EXPECT_EQ(host.Last().Get("X-A"), "1");
  MCP_SetHttpPost(nullptr);
}

}  // namespace
