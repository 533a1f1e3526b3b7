/*
 * Tests the server assistant tool. A tools/call request naming it goes to
 * INT_HandleServerAssistant, which returns a result document whose status and first content text
 * carry the answer. The answer depends on help_topic, which is compared without regard to letter
 * case, and on state held in the process: feature rules, tool states and the configured user
 * recipes. The recipe test sets the recipe list back to empty before it ends.
 */
#include "server/rpc/assistant.h"

#include <gtest/gtest.h>

#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/tools/feature_flags.h"
#include "server/tools/tool_states.h"
#include "server/tools/user_recipes.h"
#include "tests/support/tool_json_fixture.h"

namespace {

// A zero handle means the text did not parse; the caller owns any handle returned and frees it
// with W_JSON_FreeHandle.
std::int32_t Parse(std::u16string_view text) {
  std::int32_t doc = W_JSON_ParseString(text);
  EXPECT_NE(doc, 0);
  return doc;
}

// The text of the assistant's answer to a tools/call with these arguments.
std::u16string Ask(std::u16string_view arguments) {
  // The arguments text is pasted as it stands under params.arguments, so it must itself be valid
  // JSON.
  std::int32_t request = Parse(u"{\"params\":{\"name\":\"vrk_server_assistant\",\"arguments\":" +
                               std::u16string(arguments) + u"}}");
  // The result is a separate handle; both it and the request are freed once the text has been
  // copied out.
  std::int32_t result = INT_HandleServerAssistant(request);
  EXPECT_EQ(W_JSON_GetStringByPath(result, u"status"), u"COMPLETED");
  std::u16string text = W_JSON_GetStringByPath(result, u"content[0].text");
  W_JSON_FreeHandle(result);
  W_JSON_FreeHandle(request);
  return text;
}

}  // namespace

TEST_F(ToolJsonTest, AssistantToolInfoReadsTheDirectory) {
  // The parameters in key order, not in their declaration order; a tool
  // tools/list does not show is no tool.
  INT_ApplyFeatureRule("*", 1);
  // Disabling ReadFile is what turns its case below into the disabled-or-missing error.
  ASSERT_TRUE(MCP_Tool_SetState("FileTools::ReadFile", 0));
  // Names are matched ignoring letter case and echoed in their declared spelling. The assistant's
  // own name and unknown names get the same error text as a disabled tool.
  const struct {
    const char16_t* name;
    const char16_t* text;
  } cases[] = {
      {u"memorytools::TOFILE",
       u"Tool: MemoryTools::ToFile\r\nDescription: Retrieves content from a memory cell and writes it to a "
       u"file, overwriting the file if it exists.\r\n Does not do unescaping, writes raw as is. If esaping is "
       u"needed, use Datatools::JSON_Escape. For Unescaping use Datatools::JSON_Unescape.\r\nParameters:\r\n"
       u"  - destination_path [required]\r\n    The full path of the file to write to. Relative paths are "
       u"resolved against the 'BaseDir' permanent memory key.\r\n"
       u"  - source_memory_key [required]\r\n    The key of the memory item that will be written to the "
       u"file.\r\n"},
      {u"MemoryTools::ListKeys",
       u"Tool: MemoryTools::ListKeys\r\nDescription: Lists all keys in the memory bank, optionally filtering "
       u"for 'PERMANENT' or 'TEMPORARY' items and by a wildcard pattern.\r\nParameters:\r\n"
       u"  - key [optional]\r\n    Optional. A wildcard pattern (*, ?) to filter the keys. If omitted, all "
       u"keys are listed.\r\n"
       u"  - persistence [optional]\r\n    Optional. Filter the list. Can be 'PERMANENT', 'TEMPORARY', or "
       u"'ALL'. Defaults to 'ALL'.\r\n"},
      {u"ClipboardTools::Read",
       u"Tool: ClipboardTools::Read\r\nDescription: Reads the current text content from the system "
       u"clipboard.\r\nParameters:\r\n  (This tool takes no parameters.)\r\n"},
      {u"FileTools::ReadFile", u"Error: Tool 'FileTools::ReadFile' is either disabled or does not exist."},
      {u"vrk_server_assistant", u"Error: Tool 'vrk_server_assistant' is either disabled or does not exist."},
      {u"A::Three", u"Error: Tool 'A::Three' is either disabled or does not exist."},
  };
  for (const auto& c : cases) EXPECT_EQ(INT_AssistantToolInfo(c.name), c.text) << INT_WstrToUtf8(c.name);
}

TEST(Assistant, TopicsAndMenu) {
  const std::u16string menu =
      u"VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n- get_command_info\r\n"
      u"- get_tool_info (requires tool_name)";
  // Empty arguments and a help_topic that is not a string both fall back to the main menu.
  EXPECT_EQ(Ask(u"{}"), menu);
  EXPECT_EQ(Ask(u"{\"help_topic\":7}"), menu);
  EXPECT_EQ(Ask(u"{\"help_topic\":\"LIST_TOOLS\"}"),
            u"To see the full, machine-readable list of all tools and their parameters, you must "
            u"call the method named 'tools/list'.");
  // An empty tool_name counts as missing.
  EXPECT_EQ(Ask(u"{\"help_topic\":\"get_tool_info\",\"tool_name\":\"\"}"),
            u"Error: 'get_tool_info' requires a 'tool_name' argument. Please specify which tool you "
            u"need help with.");
}

TEST(Assistant, RecipeList) {
  EXPECT_EQ(Ask(u"{\"help_topic\":\"list_user_defined_tool_scripts\"}"),
            u"There are currently no user-defined scripts (recipes) configured on the server.");
  // The second recipe has no description, and its line still ends in ": ".
  std::vector<McpUserRecipe> recipes(2);
  recipes[0].name = "Backup";
  recipes[0].description = "Copies the work folder";
  // The name is given as UTF-8 bytes and comes back as the same character in the UTF-16 answer.
  recipes[1].name = "M\xC3\xA4rz";
  MCP_SetUserRecipes(recipes);
  EXPECT_EQ(Ask(u"{\"help_topic\":\"List_User_Defined_Tool_Scripts\"}"),
            u"The following user-defined scripts (recipes) are available to be run with "
            u"'TaskTools::RunScriptSync':\r\n- Backup: Copies the work folder\r\n- M\u00e4rz: \r\n");
  // An empty list restores the no-scripts answer for tests that follow.
  MCP_SetUserRecipes({});
}
