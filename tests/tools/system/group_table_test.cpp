// The two groups installed in the group table as the program's entry does:
// tools/call reaches a file tool in the "ask" state only after the
// operator's yes, and the registration puts the script tools in place.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "json/encoding.h"
#include "json/json.h"
#include "server/core/groups.h"
#include "server/rpc/mcp_methods.h"
#include "server/tools/feature_flags.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_registration.h"
#include "tests/support/operator_answers.h"
#include "tests/support/temp_folder.h"
#include "tools/system/system_tools.h"

namespace {

// The fixture installs the group table and registers the tools once for the whole suite in
// SetUpTestSuite, while each test gets its own TempFolder in tmp.
struct SystemGroups : ::testing::Test {
  static void SetUpTestSuite() {
    // The array has static storage, so the pointer placed in table.groups stays valid after this
    // function returns and for every test of the suite.
    static const MCP_ToolGroup groups[] = {SYS_FileToolsGroup(), SYS_SystemToolsGroup()};
    MCP_GroupTable table;
    table.groups = groups;
    // group_count must equal the number of entries in groups, here two.
    table.group_count = 2;
    MCP_SetGroupTable(table);
    W_JSON_Initialize();
    INT_RegisterAllTools();
    // The rule is applied after INT_RegisterAllTools so that it finds WriteFile registered; with
    // the value u"2" each WriteFile call needs the operator's answer, as the test below shows.
    const McpFeatureRule rules[] = {{"FileTools::WriteFile", u"2"}};
    INT_ApplyFeatureRules(rules);
  }
  // Installing an empty table keeps later suites from seeing these two groups.
  static void TearDownTestSuite() { MCP_SetGroupTable({}); }
  // Builds a tools/call request for WriteFile with content "yes" at a path inside tmp, runs it
  // through INT_HandleToolsCall and returns the answer as UTF-8 text.
  std::string Write(const std::string& name) {
    const std::string text = R"({"params":{"name":"FileTools::WriteFile","arguments":{"path":")" +
                             INT_JsonEscapeUtf8(tmp.ansi(name)) + R"(","content":"yes"}}})";
    const std::int32_t request = W_JSON_ParseString(INT_Utf8ToWstr(text));
    const std::int32_t result = INT_HandleToolsCall(request, u"1");
    std::string out = INT_WstrToUtf8(W_JSON_ToString(result, 0, 0));
    // The answer text is copied out first, and only then are both handles freed.
    W_JSON_FreeHandle(result);
    W_JSON_FreeHandle(request);
    return out;
  }
  TempFolder tmp;
};

}  // namespace

TEST_F(SystemGroups, WritesOnlyAfterTheOperatorsYes) {
  {
    // The inner block ends the "no" answer before the "yes" answer is set up.
    OperatorAnswers no(PLT_kIdNo);
    EXPECT_NE(Write("no.txt").find("CONFIRMATION_DENIED"), std::string::npos);
    // A denied call must not leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "no.txt"));
  }
  OperatorAnswers yes(PLT_kIdYes);
  EXPECT_NE(Write("yes.txt").find("File written successfully"), std::string::npos);
  EXPECT_EQ(tmp.get("yes.txt"), "yes");
}

TEST_F(SystemGroups, ScriptToolsStandThirdAndFourthInSystemTools) {
  std::vector<std::string> names;
  // Directory indexes run from 1 to MCP_ToolDirectoryUBound() inclusive.
  for (std::int32_t i = 1; i <= MCP_ToolDirectoryUBound(); ++i) {
    const std::string name = MCP_ToolNameAt(i);
    // The 13 characters cut off are the prefix "SystemTools::", so only the bare function names
    // are kept, in directory order.
    if (name.rfind("SystemTools::", 0) == 0) names.push_back(name.substr(13));
  }
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"GetEnvironmentVariable", "ExecuteCommand", "RunPowerShell", "RunBatchFile",
                                      "ListProcesses"}));
}
