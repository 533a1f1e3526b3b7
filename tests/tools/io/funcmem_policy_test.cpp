// Functional memory judges the tool that its function key runs: the same
// forms that tools/call refuses never run a tool under another tool's state.
#include <atomic>

#include "server/core/groups.h"
#include "server/tools/tool_states.h"
#include "tests/tools/io/io_fixture.h"
#include "tools/io/funcmem.h"
#include "tools/io/io_internal.h"

namespace {

std::atomic<int> g_runs{0};
std::u16string g_ran;

std::int32_t CountingDispatcher(std::int32_t request) {
  ++g_runs;
  g_ran = W_JSON_GetStringByPath(request, u"params.name");
  return W_JSON_ParseString(u"{\"status\":\"COMPLETED\"}");
}

const MCP_ToolGroup kGroups[] = {{"FunctionalMemoryTools", FM_FunctionalMemory_Dispatcher},
                                 {"FileTools", CountingDispatcher},
                                 {"SystemTools", CountingDispatcher},
                                 {"DataTools", CountingDispatcher}};

struct FuncMemPolicy : IoTest {
  void SetUp() override {
    IoTest::SetUp();
    MCP_GroupTable table;
    table.groups = kGroups;
    table.group_count = std::size(kGroups);
    MCP_SetGroupTable(table);
    MCP_SetToolList(kToolListEnabled, "*FileTools::GetInfo*|");
    MCP_SetToolList(kToolListConfirm, "*SystemTools::ExecuteCommand*|");
    MCP_SetToolList(kToolListDisabled, "*FileTools::AppendToFile*|*WebTools::FetchText*|");
    g_runs = 0;
  }
  void TearDown() override {
    MCP_SetGroupTable({});
    MCP_ResetSecurityLists();
    IoTest::TearDown();
  }
  // The status and text of FunctionalMemoryTools::Execute of the key.
  std::pair<std::string, std::string> Execute(std::u16string_view key) {
    const int request = Request("FunctionalMemoryTools::Execute", R"({"parameters":{}})");
    W_JSON_ObjectSetStringByPath(request, u"params.arguments.function_key", key);
    return Answer(FM_FunctionalMemory_Dispatcher(request));
  }
};

TEST_F(FuncMemPolicy, KeysThatResolveToNoToolAreRefusedAsUnknown) {
  const std::u16string_view forms[] = {
      u"FileTool\u017F::AppendToFile", u"F\u0131leTools::AppendToFile", u"FileTools::AppendToFile::a",
      u"SystemTools::ExecuteCommand::a", u"SystemTools::Execute\u212Aommand", u"FileTools::::AppendToFile",
  };
  const std::size_t tokens = INT_FuncMem_TokenCount();
  for (std::u16string_view key : forms) {
    const auto [status, text] = Execute(key);
    EXPECT_EQ(status, "FAILED") << text;
    EXPECT_NE(text.find("' not found."), std::string::npos) << text;
    // A confirmed key of that form (a legacy token) is refused the same way.
    EXPECT_NE(INT_WstrToUtf8(INT_FuncMem_ExecuteConfirmed(key, u"{}")).find("' not found."), std::string::npos);
  }
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(INT_FuncMem_TokenCount(), tokens);
}

TEST_F(FuncMemPolicy, PlainKeysAreJudgedAsTheToolThatRuns) {
  EXPECT_NE(Execute(u"filetools::APPENDTOFILE").second.find("DISABLED_BY_ADMIN"), std::string::npos);
  EXPECT_NE(Execute(u"SystemTools::ExecuteCommand").second.find("CONFIRMATION_REQUIRED"), std::string::npos);
  // An alias answers to the state of the tool it hands the call to.
  EXPECT_NE(Execute(u"DataTools::FetchText").second.find("The function 'WebTools::FetchText' is currently disabled."),
            std::string::npos);
  EXPECT_EQ(g_runs, 0);
  EXPECT_EQ(Execute(u"FileTools::GetInfo").first, "COMPLETED");
  EXPECT_EQ(g_runs, 1);
  EXPECT_EQ(g_ran, u"FileTools::GetInfo");
}

}  // namespace
