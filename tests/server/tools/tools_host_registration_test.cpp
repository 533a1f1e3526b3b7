// Registration of the tool list with an outside tools host.
#include <span>

#include "server/rpc/registration_push.h"
#include "server/tools/tools_host_registration.h"
#include "server/tools/tools_list.h"
#include "server/tools/tools_list_cache.h"
#include "tests/support/tool_json_fixture.h"

namespace {

struct Sent {
  std::string url, body;
  std::vector<std::string> headers;
};
// Holds the last request the fake received, and SetUp clears it before each test.
Sent g_sent;
// The fixture does not reset this value, so each test sets the status it needs before calling.
std::int32_t g_status = 200;

// Records all three request parts. A status of 0 comes with an error text, in the way a failed
// request does.
std::int32_t FakePost(std::string_view url, std::string_view body, std::span<const std::string> headers,
                      std::string* error) {
  g_sent = {std::string(url), std::string(body), {headers.begin(), headers.end()}};
  if (g_status == 0) *error = "Connection refused";
  return g_status;
}

class ToolsHostTest : public ToolJsonTest {
 protected:
  void SetUp() override {
    ToolJsonTest::SetUp();
    MCP_SetHttpPost(FakePost);
    g_sent = {};
  }
  void TearDown() override {
    MCP_SetHttpPost(nullptr);
    ToolJsonTest::TearDown();
  }
};

}  // namespace

// The cached tools text goes into the body unchanged. Only 200 counts as success: 202 fails with
// its status logged, and status 0 logs the fake's error text after the failed-request message.
TEST_F(ToolsHostTest, SendsTheCachedListAndMapsTheStatus) {
  INT_FillToolsListCache();
  std::string tools;
  INT_ToolsListCacheRead(tools);

  g_status = 200;
  EXPECT_TRUE(INT_RegisterWithToolsHost("http://127.0.0.1:1/register"));
  EXPECT_EQ(g_sent.url, "http://127.0.0.1:1/register");
  EXPECT_EQ(g_sent.body, "{\"method\":\"setToolsProvider\",\"params\":{\"tools\":" + tools + "}}");
  EXPECT_EQ(g_sent.headers, std::vector<std::string>{"Content-Type: application/json"});
  EXPECT_TRUE(Logged(LogTexts(), "Successfully registered tools with LM Studio."));

  g_status = 202;
  EXPECT_FALSE(INT_RegisterWithToolsHost("http://127.0.0.1:1/register"));
  EXPECT_TRUE(Logged(LogTexts(), "Failed to register with LM Studio. Host returned status:  202"));

  g_status = 0;
  EXPECT_FALSE(INT_RegisterWithToolsHost("http://127.0.0.1:1/register"));
  EXPECT_TRUE(Logged(LogTexts(), "Failed to register with LM Studio. HTP_HTTPRequest failed. Connection refused"));
}

TEST_F(ToolsHostTest, EmptyCacheSendsAnEmptyListAndNoHostSendsNothing) {
  // An empty cache text is sent as an empty array.
  INT_ToolsListCacheStore({});
  g_status = 200;
  EXPECT_TRUE(INT_RegisterWithToolsHost("http://127.0.0.1:1/"));
  EXPECT_EQ(g_sent.body, "{\"method\":\"setToolsProvider\",\"params\":{\"tools\":[]}}");

  g_sent = {};
  // An empty host address sends nothing, logs a skip and still returns true.
  EXPECT_TRUE(INT_RegisterWithToolsHost(""));
  EXPECT_EQ(g_sent.url, "");
  EXPECT_TRUE(Logged(LogTexts(), "LMSTUDIO_MCP_HOST env var not found. Skipping proactive registration."));
}
