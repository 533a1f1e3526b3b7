#include <gtest/gtest.h>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"
#include "server/rpc/registration_push.h"
#include "server/tools/tools_list_cache.h"

namespace {

struct Sent {
  std::string url, body;
  std::vector<std::string> headers;
};
std::vector<Sent> g_sent;
std::int32_t g_status = 200;

std::int32_t FakePost(std::string_view url, std::string_view body, std::span<const std::string> headers,
                      std::string* error) {
  g_sent.push_back({std::string(url), std::string(body), {headers.begin(), headers.end()}});
  if (g_status == 0) *error = "404 HTTP Status Error";
  return g_status;
}

struct Push : ::testing::Test {
  void SetUp() override {
    g_sent.clear();
    g_status = 200;
    MCP_SetHttpPost(&FakePost);
    INT_ToolsListCacheStore(R"([{"name":"A::B"}])");
    MCP_StoreLogLevel(3);
    MCP_DiscardLogLines();
  }
  void TearDown() override {
    MCP_SetHttpPost(nullptr);
    MCP_StoreLogLevel(2);
  }
  bool Logged(std::string_view part) {
    for (const std::u16string& l : MCP_TakeLogLines()) {
      if (INT_WstrToUtf8(l).find(part) != std::string::npos) return true;
    }
    return false;
  }
};

}  // namespace

TEST_F(Push, SendsTheCachedListAsSetToolsProvider) {
  EXPECT_EQ(ProactiveRegister(u"http://127.0.0.1:9/register"), MCP_kRegisterOk);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].url, "http://127.0.0.1:9/register");
  EXPECT_EQ(g_sent[0].body,
            R"({"id":1,"jsonrpc":"2.0","method":"setToolsProvider","params":{"tools":[{"name":"A::B"}]}})");
  EXPECT_EQ(g_sent[0].headers, std::vector<std::string>{"Content-Type: application/json; charset=utf-8"});
  EXPECT_TRUE(Logged("ProactiveRegister: Success."));
}

TEST_F(Push, ResultCodes) {
  EXPECT_EQ(ProactiveRegister(u""), MCP_kRegisterNoUrl);
  EXPECT_TRUE(g_sent.empty());
  g_status = 202;
  EXPECT_EQ(ProactiveRegister(u"http://127.0.0.1:9/"), MCP_kRegisterRejected);
  g_status = 0;
  EXPECT_EQ(ProactiveRegister(u"http://127.0.0.1:9/"), MCP_kRegisterNetworkError);
  EXPECT_TRUE(Logged("ProactiveRegister: Network Error. 404 HTTP Status Error"));
  MCP_SetHttpPost(nullptr);
  EXPECT_EQ(ProactiveRegister(u"http://127.0.0.1:9/"), MCP_kRegisterNetworkError);
}
