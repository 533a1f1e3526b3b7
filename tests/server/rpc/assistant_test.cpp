#include "server/rpc/assistant.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/tools/user_recipes.h"

namespace {

std::int32_t Parse(std::u16string_view text) {
  std::int32_t doc = W_JSON_ParseString(text);
  EXPECT_NE(doc, 0);
  return doc;
}

// The text of the assistant's answer to a tools/call with these arguments.
std::u16string Ask(std::u16string_view arguments) {
  std::int32_t request = Parse(u"{\"params\":{\"name\":\"vrk_server_assistant\",\"arguments\":" +
                               std::u16string(arguments) + u"}}");
  std::int32_t result = INT_HandleServerAssistant(request);
  EXPECT_EQ(W_JSON_GetStringByPath(result, u"status"), u"COMPLETED");
  std::u16string text = W_JSON_GetStringByPath(result, u"content[0].text");
  W_JSON_FreeHandle(result);
  W_JSON_FreeHandle(request);
  return text;
}

}  // namespace

TEST(Assistant, ToolInfoListsParametersInKeyOrder) {
  std::int32_t list = Parse(
      uR"([{"name":"A::One","description":"first","inputSchema":{"type":"object","properties":{}}},)"
      uR"({"name":"Data::Two","description":"second","inputSchema":{"type":"object","properties":)"
      uR"({"zeta":{"type":"string","description":"last one"},"alpha":{"type":"integer"}},)"
      uR"("required":["zeta"]}}])");
  EXPECT_EQ(INT_AssistantToolInfo(list, u"data::TWO"),
            u"Tool: Data::Two\r\nDescription: second\r\nParameters:\r\n"
            u"  - alpha [optional]\r\n"
            u"  - zeta [required]\r\n    last one\r\n");
  EXPECT_EQ(INT_AssistantToolInfo(list, u"A::One"),
            u"Tool: A::One\r\nDescription: first\r\nParameters:\r\n  (This tool takes no parameters.)\r\n");
  EXPECT_EQ(INT_AssistantToolInfo(list, u"A::Three"),
            u"Error: Tool 'A::Three' is either disabled or does not exist.");
  W_JSON_FreeHandle(list);
}

TEST(Assistant, TopicsAndMenu) {
  const std::u16string menu =
      u"VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n- get_command_info\r\n"
      u"- get_tool_info (requires tool_name)";
  EXPECT_EQ(Ask(u"{}"), menu);
  EXPECT_EQ(Ask(u"{\"help_topic\":7}"), menu);
  EXPECT_EQ(Ask(u"{\"help_topic\":\"LIST_TOOLS\"}"),
            u"To see the full, machine-readable list of all tools and their parameters, you must "
            u"call the method named 'tools/list'.");
  EXPECT_EQ(Ask(u"{\"help_topic\":\"get_tool_info\",\"tool_name\":\"\"}"),
            u"Error: 'get_tool_info' requires a 'tool_name' argument. Please specify which tool you "
            u"need help with.");
}

TEST(Assistant, RecipeList) {
  EXPECT_EQ(Ask(u"{\"help_topic\":\"list_user_defined_tool_scripts\"}"),
            u"There are currently no user-defined scripts (recipes) configured on the server.");
  std::vector<McpUserRecipe> recipes(2);
  recipes[0].name = "Backup";
  recipes[0].description = "Copies the work folder";
  recipes[1].name = "M\xC3\xA4rz";
  MCP_SetUserRecipes(recipes);
  EXPECT_EQ(Ask(u"{\"help_topic\":\"List_User_Defined_Tool_Scripts\"}"),
            u"The following user-defined scripts (recipes) are available to be run with "
            u"'TaskTools::RunScriptSync':\r\n- Backup: Copies the work folder\r\n- M\u00e4rz: \r\n");
  MCP_SetUserRecipes({});
}
