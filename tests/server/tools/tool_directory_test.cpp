// Registration order, the start-up state filter, the parameter pool and the
// user-recipe records.
#include <utility>

#include "server/core/mcp.h"
#include "server/tools/tool_defs_files.h"
#include "server/tools/tool_defs_funcmem.h"
#include "server/tools/tool_defs_memory.h"
#include "server/tools/tool_defs_system.h"
#include "server/tools/tool_registration.h"
#include "server/tools/tool_states.h"
#include "tests/support/tool_fixture.h"

namespace {

std::vector<std::string> AllNames() {
  std::vector<std::string> names;
  for (std::int32_t i = 1; i <= MCP_ToolDirectoryUBound(); ++i) names.push_back(MCP_ToolNameAt(i));
  return names;
}

// The names one registrar adds on its own, in its table's order.
std::vector<std::string> NamesOf(void (*registrar)(std::int32_t&)) {
  std::int32_t count = 0;
  INT_InitToolRegistrationState(count);
  registrar(count);
  INT_FinalizeToolListArray(count);
  return AllNames();
}

struct ParamView {
  std::string name, type, description;
  std::int32_t required;
};

std::vector<ParamView> ParamsOf(std::int32_t position) {
  ToolFullDef rec{};
  std::vector<ParamView> out;
  if (!MCP_ToolRecordGet(position, rec)) return out;
  for (std::int32_t i = 1; i <= LnArrCount(rec.params); ++i) {
    McpParamDef p{};
    if (!MCP_ToolParamGet(LnArrGet(rec.params, i), p)) continue;
    out.push_back({INT_WstrToUtf8(MCP_ToolText(p.name)), INT_WstrToUtf8(MCP_ToolText(p.type)),
                   INT_WstrToUtf8(MCP_ToolText(p.description)), p.required});
  }
  return out;
}

}  // namespace

TEST_F(ToolDirectoryTest, RegistersBuiltInGroupsInOrderAndTrims) {
  // The groups this server defines itself, in the fixed group order, each in
  // its own table's order (the other groups are not linked into this test
  // program and register nothing).
  std::vector<std::string> expected;
  for (auto registrar : {INT_RegisterTools_Assistant, INT_RegisterTools_MemoryTools,
                         INT_RegisterTools_FunctionalMemoryTools, INT_RegisterTools_FileTools,
                         INT_RegisterTools_ClipboardTools, INT_RegisterTools_SystemTools}) {
    const std::vector<std::string> names = NamesOf(registrar);
    ASSERT_FALSE(names.empty());
    expected.insert(expected.end(), names.begin(), names.end());
  }
  INT_RegisterAllTools();
  EXPECT_EQ(AllNames(), expected);
  EXPECT_EQ(MCP_ToolDirectoryUBound(), static_cast<std::int32_t>(expected.size()));

  ToolFullDef rec{};
  ASSERT_TRUE(MCP_ToolRecordGet(Find("SystemTools::ExecuteCommand"), rec));
  EXPECT_EQ(INT_WstrToUtf8(MCP_ToolText(rec.output_schema)),
            "{'type':'object','properties':{'text':{'type':'string'}}}");
  ASSERT_TRUE(MCP_ToolRecordGet(Find("FileTools::GetInfo"), rec));
  EXPECT_EQ(rec.output_schema, 0);
  EXPECT_EQ(INT_WstrToUtf8(MCP_ToolText(rec.title)), "Get File/Directory Info");

  // Declaration order, stored types and flags.
  const std::vector<ParamView> lines = ParamsOf(Find("FileTools::GetLines"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].name, "path");
  EXPECT_EQ(lines[1].name, "start_line");
  EXPECT_EQ(lines[1].type, "integer");
  EXPECT_EQ(lines[1].required, 1);
  EXPECT_EQ(lines[2].required, 0);
  EXPECT_TRUE(ParamsOf(Find("ClipboardTools::Read")).empty());
}

TEST_F(ToolDirectoryTest, RegistrationLogsTheDriverAndTrimming) {
  INT_RegisterAllTools();
  const auto log = LogTexts();
  for (const char* line : {"INT_InitToolRegistrationState: Global pools initialized. UBOUND(g_mcp_AllTools) is 2100.",
                           "--- DIAGNOSTIC: START TOOL REGISTRATION with:  0",
                           "--- DIAGNOSTIC: END TOOL REGISTRATION with:  45",
                           "INT_RegisterTools_UserRecipes: EXIT. Appended 0 tool(s); U02 now = 45",
                           "UTL_ReDim_ToolFullDefArray: Resizing from  2100 to  45.",
                           "INT_FinalizeToolListArray: Resized g_mcp_AllTools to 45",
                           "INT_FinalizeToolListArray: Final UBOUND(g_mcp_AllTools) is 45."})
    EXPECT_TRUE(Logged(log, line)) << line;
}

TEST_F(ToolDirectoryTest, DefaultListsDecideTheFirstStates) {
  // Enabled by the default enabled list; everything else matches no pattern.
  const std::pair<const char*, std::int32_t> states[] = {
      {"FileTools::GetInfo", 1},  {"FileTools::CreateDirectory", 1}, {"MemoryTools::GetLines", 1},
      {"SystemTools::ListRegistryValues", 1}, {"FileTools::WriteFile", 0}, {"vrk_server_assistant", 0},
  };
  for (const auto& [tool, state] : states) EXPECT_EQ(StateOf(tool), state) << tool;

  INT_ApplySecurityFilter(MCP_ToolDirectoryUBound());
  const auto log = LogTexts();
  EXPECT_TRUE(Logged(log, "--- SECURITY CHECK (Specificity Mode) ---"));
  EXPECT_TRUE(Logged(log, "Check [18]: FileTools::GetInfo -> ENABLED (Specific Rule Overrides)"));
  // A record that matches nothing gets no line.
  EXPECT_FALSE(Logged(log, "FileTools::WriteFile"));
  EXPECT_FALSE(Logged(log, "vrk_server_assistant"));
}

TEST_F(ToolDirectoryTest, SecurityFilterLongestPatternWins) {
  struct Case {
    const char* enabled;
    const char* disabled;
    const char* tool;
    std::int32_t state;
    const char* suffix;  // nullptr: no line
  } cases[] = {
      {"*|", "", "FileTools::WriteFile", 1, " -> ENABLED (Specific Rule Overrides)"},
      {"*|", "*|", "FileTools::WriteFile", 1, " -> ENABLED (Standard)"},
      {"*|", "*FileTools::*|", "FileTools::WriteFile", 0, " -> DISABLED (Specific Rule Overrides)"},
      {"*|*filetools::writefile*|", "*FileTools::*|", "FileTools::WriteFile", 1,
       " -> ENABLED (Specific Rule Overrides)"},
      {"*Clipboardtools::read*|", "", "ClipboardTools::Read", 1,
       " -> ENABLED (Specific Rule Overrides)"},
      {"*MemoryTools::Stor?*||", "", "MemoryTools::Store", 1, " -> ENABLED (Specific Rule Overrides)"},
      {"*Tools::#*|", "", "MemoryTools::Store", 0, nullptr},
      {"", "", "FileTools::GetInfo", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enabled) + " / " + c.disabled + " / " + c.tool);
    MCP_SetToolList(kToolListEnabled, c.enabled);
    MCP_SetToolList(kToolListDisabled, c.disabled);
    MCP_TakeLogLines();
    INT_ApplySecurityFilter(MCP_ToolDirectoryUBound());
    EXPECT_EQ(StateOf(c.tool), c.state);
    const std::string line =
        "Check [" + std::to_string(Find(c.tool)) + "]: " + c.tool + (c.suffix ? c.suffix : "");
    EXPECT_EQ(Logged(LogTexts(), line), c.suffix != nullptr);
  }
}

TEST_F(ToolDirectoryTest, ExhaustedParameterPoolLeavesParametersOut) {
  const std::int32_t used = INT_ParamPoolCount();
  ASSERT_GT(used, 0);
  for (std::int32_t i = used; i < kToolParamPoolRecords; ++i) ASSERT_EQ(INT_AllocParamDef(), i + 1);
  MCP_TakeLogLines();
  EXPECT_EQ(INT_AllocParamDef(), 0);
  EXPECT_EQ(INT_ParamPoolCount(), kToolParamPoolRecords);
  EXPECT_TRUE(Logged(LogTexts(), "FATAL: The tool parameter memory pool has been exhausted. "
                                 "Increase the pre-allocated size in INT_MCP_InitGlobalArrays."));

  // A tool registered now keeps its record but none of its parameters.
  std::int32_t count = MCP_ToolDirectoryUBound();
  UTL_ReDim_ToolFullDefArray(count + 1);
  static constexpr McpParamSpec kParams[] = {{"x", "string", true, "X"}};
  const std::int32_t pos = INT_DefineTool({"Test::Tool", "T", "D", kParams}, count);
  ASSERT_EQ(pos, count);
  EXPECT_TRUE(ParamsOf(pos).empty());
}

TEST_F(ToolDirectoryTest, FullDirectoryTakesNoRecord) {
  std::int32_t count = MCP_ToolDirectoryUBound();
  const std::int32_t before = count;
  EXPECT_EQ(INT_DefineTool({"Test::Tool", "T", "D", {}}, count), 0);
  EXPECT_EQ(count, before);

  count = MCP_ToolDirectoryUBound();
  MCP_TakeLogLines();
  INT_RegisterTools_Assistant(count);
  EXPECT_EQ(count, before);
  EXPECT_TRUE(
      Logged(LogTexts(), "Tool Directory pool exhausted. Cannot register 'vrk_server_assistant'."));
}

TEST_F(ToolDirectoryTest, RecipesBecomeTheLastRecordsWithRequiredParameters) {
  const std::int32_t n = MCP_ToolDirectoryUBound();  // the built-in records
  MCP_SetUserRecipes({
      {"Get Weather!", "get_weather", "Weather of a city", "x",
       {{"city", "string", "The city"}, {"days", "", " Days ahead"}}},
      {"Ping", "ping", "", "", {}},
      {"Get weather", "get_weather", "Twin", "y", {{"when", "integer", "Day"}}},
  });
  INT_RegisterAllTools();
  ASSERT_EQ(MCP_ToolDirectoryUBound(), n + 3);
  EXPECT_EQ(MCP_ToolNameAt(n + 1), "UserTools::get_weather");
  EXPECT_EQ(MCP_ToolNameAt(n + 2), "UserTools::ping");
  EXPECT_EQ(MCP_ToolNameAt(n + 3), "UserTools::get_weather");

  ToolFullDef rec{};
  ASSERT_TRUE(MCP_ToolRecordGet(n + 1, rec));
  EXPECT_EQ(INT_WstrToUtf8(MCP_ToolText(rec.title)), "Get Weather!");
  EXPECT_EQ(INT_WstrToUtf8(MCP_ToolText(rec.description)), "Weather of a city");
  // No default pattern names a recipe tool.
  EXPECT_EQ(rec.state, 0);

  const std::vector<ParamView> params = ParamsOf(n + 1);
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].name, "city");
  EXPECT_EQ(params[1].type, "string");  // an empty type is listed as "string"
  EXPECT_EQ(params[1].description, " Days ahead");
  EXPECT_EQ(params[0].required, 1);
  EXPECT_EQ(params[1].required, 1);
  EXPECT_TRUE(ParamsOf(n + 2).empty());
}

TEST_F(ToolDirectoryTest, RecipesGrowAFullDirectoryInSteps) {
  std::vector<McpUserRecipe> recipes;
  for (int i = 0; i < 60; ++i) {
    recipes.push_back({"r" + std::to_string(i), "r" + std::to_string(i), "", "", {}});
  }
  MCP_SetUserRecipes(recipes);
  std::int32_t count = 0;
  INT_InitToolRegistrationState(count);
  INT_RegisterTools_Assistant(count);
  UTL_ReDim_ToolFullDefArray(1);  // full with one record
  INT_RegisterTools_UserRecipes(count);
  EXPECT_EQ(count, 61);
  // Count 2 finds room for 1: 2 + 50; count 53 finds room for 52: 53 + 50.
  EXPECT_EQ(MCP_ToolDirectoryUBound(), 103);
  INT_FinalizeToolListArray(count);
  EXPECT_EQ(MCP_ToolDirectoryUBound(), 61);
  EXPECT_EQ(MCP_ToolNameAt(1), "vrk_server_assistant");
  EXPECT_EQ(MCP_ToolNameAt(61), "UserTools::r59");
}

TEST_F(ToolDirectoryTest, ReDimKeepsRecordsAndErasesBelowOne) {
  const std::string first = MCP_ToolNameAt(1);
  UTL_ReDim_ToolFullDefArray(3);
  EXPECT_EQ(MCP_ToolDirectoryUBound(), 3);
  EXPECT_EQ(MCP_ToolNameAt(1), first);
  UTL_ReDim_ToolFullDefArray(5);
  ToolFullDef rec{};
  ASSERT_TRUE(MCP_ToolRecordGet(5, rec));
  EXPECT_EQ(rec.name, 0);
  UTL_ReDim_ToolFullDefArray(0);
  EXPECT_EQ(MCP_ToolDirectoryUBound(), 0);
  EXPECT_FALSE(MCP_ToolRecordGet(1, rec));
}

TEST(ParamDefArray, RedimPreserveKeepsRecordsAndErasesBelowOne) {
  std::vector<McpParamDef> defs;
  UTL_RedimPreserve_McpParamDef(defs, 2);  // not made yet: made from 1 to 2
  ASSERT_EQ(defs.size(), 3u);
  defs[2].name = 7;
  UTL_RedimPreserve_McpParamDef(defs, 4);
  ASSERT_EQ(defs.size(), 5u);
  EXPECT_EQ(defs[2].name, 7);
  EXPECT_EQ(defs[4].name, 0);
  UTL_RedimPreserve_McpParamDef(defs, 2);
  EXPECT_EQ(defs[2].name, 7);
  UTL_RedimPreserve_McpParamDef(defs, 0);
  EXPECT_TRUE(defs.empty());
}
