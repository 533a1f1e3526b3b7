// tools/call with a tool group installed: the checks that decide whether the
// group's dispatcher runs, and what it is handed.
#include <atomic>
#include <gtest/gtest.h>

#include "json/json.h"
#include "platform/operator_prompt.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "server/core/signals.h"
#include "server/rpc/mcp_methods.h"
#include "server/rpc/tool_results.h"
#include "server/tools/feature_flags.h"
#include "server/tools/tool_registration.h"
#include "tests/support/operator_answers.h"

namespace {

std::atomic<int> g_runs{0};
std::u16string g_seenName;

std::int32_t FakeFileDispatcher(std::int32_t request) {
  ++g_runs;
  g_seenName = W_JSON_GetStringByPath(request, u"params.name");
  return UTL_BuildClientResponse(u"COMPLETED", u"ran");
}

const MCP_ToolGroup kGroups[] = {{"FileTools", &FakeFileDispatcher}};

struct ToolsCall : ::testing::Test {
  static void SetUpTestSuite() {
    MCP_GroupTable table;
    table.groups = kGroups;
    table.group_count = 1;
    MCP_SetGroupTable(table);
    INT_RegisterAllTools();
    const McpFeatureRule rules[] = {{"FileTools::WriteFile", u"2"}, {"FileTools::ReadFile", u"0"},
                                    {"FileTools::GetInfo", u"1"}};
    INT_ApplyFeatureRules(rules);
  }
  void SetUp() override { g_runs = 0; }

  // The compact result of a tools/call of the name.
  std::u16string Call(std::u16string_view name) {
    std::int32_t request = W_JSON_ParseString(u"{\"params\":{\"arguments\":{}}}");
    W_JSON_ObjectSetStringByPath(request, u"params.name", name);
    std::int32_t result = INT_HandleToolsCall(request, u"1");
    std::u16string text = W_JSON_ToString(result, 0, 0);
    W_JSON_FreeHandle(result);
    W_JSON_FreeHandle(request);
    return text;
  }

};

const std::u16string kRan = u"{\"content\":[{\"text\":\"ran\",\"type\":\"text\"}],\"status\":\"COMPLETED\"}";

}  // namespace

TEST_F(ToolsCall, EnabledToolRunsUnderTheNameThatWasChecked) {
  EXPECT_EQ(Call(u"  FileTools :: GetInfo "), kRan);
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(g_seenName, u"filetools::getinfo");
}

TEST_F(ToolsCall, OnlyAnExactCategoryReachesTheGroup) {
  for (std::u16string_view name : {u"FileToolsX::GetInfo", u"FileTools_::ReadFile", u"xFileTools::GetInfo"}) {
    std::u16string reply = Call(name);
    EXPECT_NE(reply.find(u"not found."), std::u16string::npos);
    EXPECT_NE(reply.find(u"\"isError\":true,\"status\":\"FAILED\""), std::u16string::npos);
  }
  EXPECT_EQ(g_runs, 0);
}

// Forms that once ran a disabled or ask tool unjudged: the state check saw
// an unknown name while the router and the group read a known one.
TEST_F(ToolsCall, NamesThatResolveToNoToolAreRefusedAsUnknown) {
  const std::u16string_view forms[] = {
      u"FileTools::ReadFile::a",         u"FileTools::WriteFile::",  u"FileTools::::ReadFile",
      u"FileTool\u017F::ReadFile",       u"F\u0131leTools::WriteFile", u"FileTools::ReadF\u0130le",
      u"FileTools::Write\u212Aile",      u"FileTools::ReadFile\t",
  };
  for (std::u16string_view name : forms) {
    const std::u16string reply = Call(name);
    EXPECT_NE(reply.find(u"not found."), std::u16string::npos) << std::string(name.begin(), name.end());
    EXPECT_NE(reply.find(u"\"isError\":true,\"status\":\"FAILED\""), std::u16string::npos);
  }
  EXPECT_EQ(g_runs, 0);
  // The plain names are still judged, and an enabled tool still runs.
  EXPECT_NE(Call(u"FileTools::ReadFile").find(u"DISABLED_BY_ADMIN"), std::u16string::npos);
  EXPECT_EQ(Call(u"FileTools::GetInfo"), kRan);
  EXPECT_EQ(g_runs, 1);
}

TEST_F(ToolsCall, DisabledToolNeverRuns) {
  EXPECT_EQ(Call(u"FILETOOLS::READFILE"),
            u"{\"content\":[{\"text\":\"The function 'filetools::readfile' is currently disabled.\","
            u"\"type\":\"text\"}],\"error\":{\"message\":\"The function 'filetools::readfile' is "
            u"currently disabled.\",\"type\":\"DISABLED_BY_ADMIN\"},\"isError\":true,\"status\":\"ERROR\"}");
  EXPECT_EQ(g_runs, 0);
}

TEST_F(ToolsCall, AskToolRunsOnlyAfterTheOperatorsYes) {
  {
    OperatorAnswers no(PLT_kIdNo);
    std::u16string refused = Call(u"FileTools::WriteFile ");
    EXPECT_NE(refused.find(u"\"type\":\"CONFIRMATION_DENIED\""), std::u16string::npos) << std::string(refused.begin(), refused.end());
    EXPECT_NE(refused.find(u"featureFlags"), std::u16string::npos);
    EXPECT_EQ(g_runs, 0);
  }
  OperatorAnswers yes(PLT_kIdYes);
  EXPECT_EQ(Call(u"filetools::writefile"), kRan);
  EXPECT_EQ(g_runs, 1);
}

TEST_F(ToolsCall, AssistantNeedsNoStateAndNoOperator) {
  std::u16string menu = Call(u"VRK_SERVER_ASSISTANT");
  EXPECT_NE(menu.find(u"VRK Server Assistant Main Menu:"), std::u16string::npos);
  EXPECT_EQ(g_runs, 0);
}

TEST_F(ToolsCall, SocketEndpointListStartsWithTheAssistantAndSkipsDisabledTools) {
  std::int32_t list = INT_HandleToolsList(0);
  ASSERT_NE(list, 0);
  EXPECT_EQ(W_JSON_GetStringByPath(list, u"tools[0].name"), u"vrk_server_assistant");
  std::u16string text = W_JSON_ToString(list, 0, 0);
  W_JSON_FreeHandle(list);
  EXPECT_NE(text.find(u"\"name\":\"FileTools::GetInfo\""), std::u16string::npos);
  EXPECT_EQ(text.find(u"\"name\":\"FileTools::ReadFile\""), std::u16string::npos);
}
