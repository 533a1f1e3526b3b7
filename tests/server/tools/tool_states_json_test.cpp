// The tool-state code's JSON input: featureFlags of a configuration document
// and the tool name of a request.
#include "server/tools/tool_states.h"
#include "server/tools/tool_states_json.h"
#include "tests/support/tool_json_fixture.h"

TEST_F(ToolJsonTest, FeatureFlagsFromTheConfigurationDocument) {
  // Flag values arrive as a string, a number, a boolean, null, an array and a nested object. "2"
  // becomes state 1 plus a confirm entry, ReadFile's true overrides the category wildcard's 0, and
  // null and [1] both give 0.
  const std::int32_t doc = W_JSON_ParseString(
      uR"({"featureFlags":{"ClipboardTools::Write":"2","FileTools::*":0,"FileTools::ReadFile":true,)"
      uR"("Memory":{"*":"1"},"MemoryTools::GetLines":null,"SystemTools::ListProcesses":[1]}})");
  ASSERT_NE(doc, 0);
  INT_ApplyFeatureFlags(doc);
  EXPECT_EQ(StateOf("ClipboardTools::Write"), 1);
  EXPECT_TRUE(MCP_IsToolInConfirmList("ClipboardTools::Write"));
  EXPECT_EQ(StateOf("FileTools::GetInfo"), 0);
  EXPECT_EQ(StateOf("FileTools::ReadFile"), 1);
  EXPECT_EQ(StateOf("MemoryTools::GetLines"), 0);
  EXPECT_EQ(StateOf("SystemTools::ListProcesses"), 0);
  // A nested object gives one rule per member, its key joined with ".".
  EXPECT_TRUE(Logged(LogTexts(), "  Rule [Wildcard]: Memory.* =  1 (Applied to  0)"));
  W_JSON_FreeHandle(doc);
}

// With no featureFlags key, the enabled and confirm lists stay at their defaults, in which
// GUITools::ListWindows is enabled.
TEST_F(ToolJsonTest, NoFeatureFlagsKeepsTheDefaults) {
  const McpToolLists before = MCP_GetToolLists();
  const std::int32_t doc = W_JSON_ParseString(u"{\"port\":5555}");
  ASSERT_NE(doc, 0);
  INT_ApplyFeatureFlags(doc);
  const McpToolLists after = MCP_GetToolLists();
  EXPECT_EQ(after.enabled, before.enabled);
  EXPECT_EQ(after.confirm, before.confirm);
  EXPECT_NE(after.enabled.find("*GUITools::ListWindows*|"), std::string::npos);
  EXPECT_EQ(StateOf("FileTools::GetInfo"), 1);
  W_JSON_FreeHandle(doc);
  INT_ApplyFeatureFlags(0);  // no document: nothing happens
}

TEST_F(ToolJsonTest, ToolNameParam) {
  const std::int32_t doc =
      W_JSON_ParseString(u"{\"params\":{\"name\":\"  FileTools::GetInfo \"}}");
  ASSERT_NE(doc, 0);
  // The name is read from params.name, trimmed of surrounding spaces and lowercased.
  EXPECT_EQ(INT_GetToolNameParam(doc), "filetools::getinfo");
  W_JSON_FreeHandle(doc);
}
