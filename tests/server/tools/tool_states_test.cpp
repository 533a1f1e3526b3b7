// featureFlags rules, the three lists and the run-time state queries.
#include <utility>

#include "server/tools/feature_flags.h"
#include "server/tools/tool_registration.h"
#include "server/tools/tool_states.h"
#include "server/tools/tools_list_cache.h"
#include "tests/support/tool_fixture.h"

// The table pins the parse. true and false match in any case after trimming. Numbers round with
// halves going to the even neighbour (0.5 to 0, 1.5 to 2) and are clamped to 0..2, so 7 and 1e400
// give 2 and -3 gives 0. A leading number counts (1abc is 1, 2e-1 is 0), and text with no number
// gives 0.
TEST(ToolStates, ParseFlagValue) {
  const struct {
    const char16_t* text;
    std::int32_t state;
  } cases[] = {
      {u"true", 1},  {u"  TRUE  ", 1}, {u"False", 0}, {u"0", 0},     {u"1", 1},    {u"2", 2},
      {u"7", 2},     {u"-3", 0},       {u"1.5", 2},   {u"2.5", 2},   {u"0.5", 0},  {u"0.51", 1},
      {u"abc", 0},   {u"null", 0},     {u"", 0},      {u"1abc", 1},  {u"2e-1", 0}, {u" +1 ", 1},
      {u".", 0},     {u"-", 0},        {u"1e400", 2}, {u"-1e400", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(INT_ParseFlagValue(c.text), c.state) << INT_WstrToUtf8(c.text);
  }
}

TEST_F(ToolDirectoryTest, CategoryRuleFirstThenExactRule) {
  // Key order puts "FileTools::*" before "FileTools::ReadFile".
  const McpFeatureRule rules[] = {{"FileTools::*", u"0"}, {"FileTools::ReadFile", u"1"}};
  // The wildcard reaches the 10 FileTools records and sets them to 0, and the exact rule then puts
  // ReadFile back to 1. No rule asked for 2, so the confirm list comes out empty.
  INT_ApplyFeatureRules(rules);
  EXPECT_EQ(StateOf("FileTools::ReadFile"), 1);
  EXPECT_EQ(StateOf("FileTools::GetInfo"), 0);
  EXPECT_EQ(StateOf("FileTools::CreateDirectory"), 0);
  const auto log = LogTexts();
  EXPECT_TRUE(Logged(log, "Config: Applying Feature Flags (Normalization Mode)..."));
  EXPECT_TRUE(Logged(log, "  Rule [Wildcard]: FileTools::* =  0 (Applied to  10)"));
  EXPECT_TRUE(Logged(log, "  Rule [Exact]   : FileTools::ReadFile =  1"));
  EXPECT_TRUE(Logged(log, "Config: Applied. 'Ask' tools (2) normalized to Enabled (1) + Confirm List."));

  // The lists are rebuilt from the states, without record 1.
  const McpToolLists lists = MCP_GetToolLists();
  EXPECT_NE(lists.enabled.find("*FileTools::ReadFile*|"), std::string::npos);
  EXPECT_NE(lists.disabled.find("*FileTools::GetInfo*|"), std::string::npos);
  EXPECT_EQ(lists.confirm, "");
  // Record 1 is left out of both rebuilt lists, and the Datatools spelling from the default
  // enabled list does not survive the rebuild.
  EXPECT_EQ(lists.enabled.find("vrk_server_assistant"), std::string::npos);
  EXPECT_EQ(lists.disabled.find("vrk_server_assistant"), std::string::npos);
  EXPECT_EQ(lists.enabled.find("*Datatools::SortList*"), std::string::npos);
  std::string text;
  // Applying rules leaves the cache marked dirty, which the read reports as true.
  EXPECT_TRUE(INT_ToolsListCacheRead(text));
}

TEST_F(ToolDirectoryTest, AskBecomesEnabledPlusConfirmEntry) {
  const McpFeatureRule rules[] = {{"FileTools::WriteFile", u"2"}};
  // The ask value 2 is stored as 1, the tool also goes into the confirm list, and the confirm
  // check ignores case.
  INT_ApplyFeatureRules(rules);
  EXPECT_EQ(StateOf("FileTools::WriteFile"), 1);
  const McpToolLists lists = MCP_GetToolLists();
  EXPECT_NE(lists.enabled.find("*FileTools::WriteFile*|"), std::string::npos);
  EXPECT_EQ(lists.confirm, "*FileTools::WriteFile*|");
  EXPECT_EQ(MCP_GetToolState("FileTools::WriteFile"), "Enabled");
  EXPECT_TRUE(MCP_IsToolInConfirmList("FileTools::WriteFile"));
  EXPECT_TRUE(MCP_IsToolInConfirmList("FILETOOLS::writefile"));
  EXPECT_FALSE(MCP_IsToolInConfirmList("FileTools::ReadFile"));
}

TEST_F(ToolDirectoryTest, RulesThatReachNoRecord) {
  const std::int32_t before = StateOf("FileTools::ReadFile");
  // Exact rules compare names with case, so the lowercase key changes nothing and logs no Exact
  // line, while a wildcard that matches nothing still logs Applied to 0.
  const McpFeatureRule rules[] = {{"filetools::readfile", u"1"}, {"Nothing::*", u"1"}};
  INT_ApplyFeatureRules(rules);
  EXPECT_EQ(StateOf("FileTools::ReadFile"), before);
  const auto log = LogTexts();
  EXPECT_FALSE(Logged(log, "Rule [Exact]"));
  EXPECT_TRUE(Logged(log, "  Rule [Wildcard]: Nothing::* =  1 (Applied to  0)"));
}

TEST_F(ToolDirectoryTest, StarRuleReachesTheAssistantButItStaysUnlisted) {
  const McpFeatureRule rules[] = {{"*", u"2"}};
  // The star rule hands every record a nonzero state, so no record is left at 0 and the disabled
  // list is empty.
  INT_ApplyFeatureRules(rules);
  // Record 1 keeps what the rule gave it; every other record is normalised.
  EXPECT_EQ(StateOf("vrk_server_assistant"), 2);
  EXPECT_EQ(StateOf("SystemTools::WriteRegistryValue"), 1);
  const McpToolLists lists = MCP_GetToolLists();
  EXPECT_EQ(lists.confirm.find("vrk_server_assistant"), std::string::npos);
  EXPECT_EQ(lists.disabled, "");
}

TEST_F(ToolDirectoryTest, ExactRuleChangesOnlyTheFirstOfTwins) {
  // Two recipes with the same tool name become the last two records. An exact rule stops at the
  // first match, so the second keeps state 0.
  MCP_SetUserRecipes({{"a", "twin", "", "", {}}, {"A", "twin", "", "", {}}});
  INT_RegisterAllTools();
  const std::int32_t last = MCP_ToolDirectoryUBound();
  const McpFeatureRule rules[] = {{"UserTools::twin", u"1"}};
  INT_ApplyFeatureRules(rules);
  ToolFullDef first{}, second{};
  ASSERT_TRUE(MCP_ToolRecordGet(last - 1, first));
  ASSERT_TRUE(MCP_ToolRecordGet(last, second));
  EXPECT_EQ(first.state, 1);
  EXPECT_EQ(second.state, 0);
}

TEST_F(ToolDirectoryTest, ListEntriesMatchRegardlessOfCase) {
  // Defaults: WriteFile waits for confirmation, GetInfo is enabled.
  const std::pair<const char*, const char*> states[] = {
      {"FileTools::WriteFile", "Confirm"}, {"filetools::writefile", "Confirm"}, {"FileTools::GetInfo", "Enabled"},
      {"FileTools::Get", "Unknown"},       {"", "Unknown"},
  };
  // Matching ignores case, but a name must equal a whole entry, so the prefix FileTools::Get and
  // the empty name both give Unknown.
  for (const auto& [tool, state] : states) EXPECT_EQ(MCP_GetToolState(tool), state) << tool;
  EXPECT_TRUE(MCP_IsToolInEnabledList(u"DATATOOLS::SORTLIST"));

  std::string spelled;
  // INT_ToolListFind matches without case and hands back the entry as it is spelled in the list.
  ASSERT_TRUE(INT_ToolListFind(MCP_GetToolLists().enabled, "datatools::sortlist", &spelled));
  EXPECT_EQ(spelled, "Datatools::SortList");

  // A differently cased name still leaves every list it is in.
  MCP_SetToolState("FILETOOLS::WRITEFILE", "disabled");
  EXPECT_EQ(MCP_GetToolState("FileTools::WriteFile"), "Disabled");
  EXPECT_EQ(MCP_GetToolLists().confirm.find("WriteFile"), std::string::npos);
  // The new disabled entry keeps the caller's upper-case spelling, and the state word itself is
  // matched without case.
  EXPECT_NE(MCP_GetToolLists().disabled.find("*FILETOOLS::WRITEFILE*"), std::string::npos);
  MCP_SetToolState("FileTools::WriteFile", "Enabled");
  EXPECT_EQ(MCP_GetToolState("FileTools::WriteFile"), "Enabled");
  MCP_SetToolState("FileTools::WriteFile", "sometimes");
  // An unrecognised state word takes the tool out of the enabled list without adding it to
  // another, so its state reads Unknown.
  EXPECT_EQ(MCP_GetToolState("FileTools::WriteFile"), "Unknown");
}

TEST_F(ToolDirectoryTest, ToolsInState) {
  // Worked cases: "*A::B*C::D*" gives "A::B,C::D", "*X*|" leaves a trailing comma, a lone star
  // gives nothing, and an unknown state name gives an empty result.
  MCP_SetToolList(kToolListConfirm, "*A::B*C::D*");
  EXPECT_EQ(MCP_GetToolsInState("confirm"), "A::B,C::D");
  MCP_SetToolList(kToolListDisabled, "*X*|");
  EXPECT_EQ(MCP_GetToolsInState("DISABLED"), "X,");
  MCP_SetToolList(kToolListDisabled, "*");
  EXPECT_EQ(MCP_GetToolsInState("DISABLED"), "");
  EXPECT_EQ(MCP_GetToolsInState("maybe"), "");
}

TEST_F(ToolDirectoryTest, CapabilityAndExactLookup) {
  // A category reports 0 until one of its tools is enabled. The lookup trims and ignores case, and
  // the log keeps the trimmed lowercase text.
  EXPECT_EQ(MCP_GetCapability("ClipboardTools"), 0);
  EXPECT_TRUE(MCP_Tool_SetState("clipboardtools::write", 1));
  EXPECT_EQ(MCP_GetCapability(" clipboardtools "), 1);
  EXPECT_TRUE(Logged(LogTexts(), "MCP_GetCapability: clipboardtools  is  1"));

  EXPECT_EQ(MCP_GetToolEnabled("filetools::getinfo"), 1);
  EXPECT_EQ(MCP_GetToolEnabled("FileTools::WriteFile"), 0);
  // The exact lookup ignores case and returns -1 for a name with no record.
  EXPECT_EQ(MCP_GetToolEnabled("FileTools::Nope"), -1);
  // Pattern matching ignores case, and each match is written as name, "= " and state, joined by
  // CRLF.
  EXPECT_EQ(MCP_GetToolStatesByPattern("clipboardtools::*"),
            "ClipboardTools::Read= 0\r\nClipboardTools::Write= 1");
  EXPECT_EQ(MCP_GetToolStatesByPattern("Nope*"), "");
}

TEST_F(ToolDirectoryTest, CategorySwitchesSpareTheAssistant) {
  INT_ApplyFeatureRule("vrk_server_assistant", 1);
  // ALL disables every record except the assistant, which keeps the 1 given to it just before.
  SetFeature("ALL", 0);
  EXPECT_EQ(StateOf("vrk_server_assistant"), 1);
  EXPECT_EQ(StateOf("FileTools::GetInfo"), 0);
  EXPECT_EQ(MCP_GetToolEnabled("SystemTools::ListProcesses"), 0);

  MCP_TakeLogLines();
  // The category name is trimmed and shown upper-cased in the log, and only its 10 records change.
  SetFeature(" filetools ", 1);
  EXPECT_EQ(StateOf("FileTools::Move"), 1);
  EXPECT_EQ(StateOf("MemoryTools::Store"), 0);
  auto log = LogTexts();
  EXPECT_TRUE(Logged(log, "SetFeature: Set  10 tool(s) in category 'FILETOOLS' to ENABLED."));
  EXPECT_TRUE(Logged(log, "Tool cache has been marked as dirty due to a runtime configuration change."));

  // A pattern matching no record returns false, while the star matches all records but again skips
  // the assistant.
  EXPECT_FALSE(MCP_Tool_SetState("Nothing*", 1));
  EXPECT_TRUE(MCP_Tool_SetState("*", 0));
  EXPECT_EQ(StateOf("vrk_server_assistant"), 1);
  EXPECT_EQ(StateOf("FileTools::Move"), 0);
  log = LogTexts();
  EXPECT_TRUE(Logged(log, "MCP.Tool.SetState: Matched 'FileTools::Move' to pattern '*'. Set state to DISABLED"));
  EXPECT_TRUE(Logged(log, "Tool state changed for pattern '*'. Cache marked as dirty."));

  MCP_SetToolList(kToolListEnabled, "");
  // After the enabled list is emptied, this call with -1 puts FileTools::GetInfo back into it.
  SetFeature("security", -1);
  EXPECT_NE(MCP_GetToolLists().enabled.find("*FileTools::GetInfo*|"), std::string::npos);
}
