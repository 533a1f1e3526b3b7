// The registration driver with groups installed in the group table.
#include "server/core/groups.h"
#include "tests/support/tool_fixture.h"

namespace {

// Each fake group adds records named after its category.
template <const char* kCategory, int kCount>
void AddRecords(std::int32_t& tool_count) {
  // Names run from T1 to T<kCount>, so AddRecords<kTask, 5> yields TaskTools::T1 through
  // TaskTools::T5, and every call passes the same tool_count reference on to INT_DefineTool.
  for (int i = 1; i <= kCount; ++i) {
    const std::string name = std::string(kCategory) + "::T" + std::to_string(i);
    INT_DefineTool({name, "t", "d", {}}, tool_count);
  }
}

// These arrays have static storage, so their addresses can serve as the const char* template
// arguments of AddRecords.
constexpr char kTask[] = "TaskTools";
constexpr char kData[] = "DataTools";
constexpr char kText[] = "TextTools";
constexpr char kMath[] = "MathTools";
constexpr char kWeb[] = "WebTools";
constexpr char kSystem[] = "SystemTools";

// Listed out of the driver's order on purpose.
const MCP_ToolGroup kGroups[] = {
    {"WebTools", nullptr, AddRecords<kWeb, 2>},   {"SystemTools", nullptr, AddRecords<kSystem, 2>},
    {"MathTools", nullptr, AddRecords<kMath, 1>}, {"TextTools", nullptr, AddRecords<kText, 1>},
    {"DataTools", nullptr, AddRecords<kData, 2>}, {"TaskTools", nullptr, AddRecords<kTask, 5>},
    {"FileTools", nullptr, nullptr},
};

class GroupRegistrationTest : public ToolDirectoryTest {
 protected:
  // The fake table is installed before the base fixture's SetUp, so that setup already runs
  // against these groups.
  void SetUp() override {
    MCP_GroupTable table;
    table.groups = kGroups;
    table.group_count = std::size(kGroups);
    MCP_SetGroupTable(table);
    ToolDirectoryTest::SetUp();
  }
  void TearDown() override {
    // An empty table is put back so later tests do not see these fake groups.
    MCP_SetGroupTable(MCP_GroupTable{});
    ToolDirectoryTest::TearDown();
  }
};

}  // namespace

TEST_F(GroupRegistrationTest, GroupsRegisterInTheFixedOrder) {
  MCP_SetUserRecipes({{"R", "r", "", "", {}}});
  INT_RegisterAllTools();
  // Positions follow the driver's order, not the order of kGroups. The assistant takes 1 and
  // TaskTools' five records fill 2 to 6, so DataTools starts at 7. Its two records push TextTools
  // to 9. WebTools and the fake SystemTools records land among the built-in ones, and the single
  // recipe ends the directory at 59.
  const std::pair<std::int32_t, const char*> expected[] = {
      {1, "vrk_server_assistant"},
      {2, "TaskTools::T1"},
      {6, "TaskTools::T5"},
      {7, "DataTools::T1"},
      {9, "TextTools::T1"},
      {10, "MathTools::T1"},
      {11, "MemoryTools::Store"},
      {22, "FunctionalMemoryTools::Execute"},
      {27, "FileTools::GetInfo"},
      {37, "ClipboardTools::Read"},
      {39, "WebTools::T1"},
      {40, "WebTools::T2"},
      {41, "SystemTools::GetEnvironmentVariable"},
      {42, "SystemTools::ExecuteCommand"},
      {43, "SystemTools::T1"},
      {44, "SystemTools::T2"},
      {45, "SystemTools::ListProcesses"},
      {58, "SystemTools::WriteRegistryValue"},
      {59, "UserTools::r"},
  };
  for (const auto& [pos, name] : expected) EXPECT_EQ(MCP_ToolNameAt(pos), name) << pos;
  EXPECT_EQ(MCP_ToolDirectoryUBound(), 59);
}
