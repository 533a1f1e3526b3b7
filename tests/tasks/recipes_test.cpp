// The recipe loader and the placeholder filling.
#include "tasks/recipes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the user-recipe loader and the filling of a recipe's script from call arguments. Loading
// writes a file into a temporary folder and passes it to INT_LoadUserRecipesFrom, which replaces
// the global recipe list. TearDown empties that list so no recipes reach later tests. Other tests
// build a recipe by hand, parse a JSON request and call InjectParameters, or go through the name
// lookups and the user-tool dispatcher.
class RecipesTest : public ::testing::Test {
 protected:
  // Empties the global recipe list that every Load replaces.
  void TearDown() override { MCP_SetUserRecipes({}); }

  void Load(const std::string& bytes) {
    folder_.put("user_recipes.txt", bytes);
    INT_LoadUserRecipesFrom(folder_.wide("user_recipes.txt"));
  }

  // Logged texts (after time stamp and level tag) since the last call.
  static std::vector<std::string> Logged() {
    std::vector<std::string> out;
    // Drops the 23-character time stamp and level tag so only the message text is compared.
    for (const std::u16string& line : MCP_TakeLogLines()) out.push_back(INT_WstrToUtf8(line).substr(23));
    return out;
  }

  TempFolder folder_;
};

TEST_F(RecipesTest, BlocksBecomeRecipesInFileOrder) {
  // The byte-order mark and the text before the first block are skipped. The first block has no
  // recipe name and is rejected. The last block lacks its closing tag and yields nothing. Tags
  // match in any case.
  Load("\xEF\xBB\xBF"
       "intro text <recipe><description>no name</description><param>x,string,X</param></recipe>\r\n"
       "<recipe>\r\n  <RECIPE_NAME> Get Weather! </recipe_name>\r\n"
       "  <Description>\r\n Weather for a city \r\n</DESCRIPTION>\r\n"
       "  <param>city,string,The city, in full</param>\r\n"
       "  <param> country , string , Name</param>\r\n"
       "  <param>   </param>\r\n"
       "  <param>days</param>\r\n"
       "  <script_code>\r\nVAR.$$CTY=<city>\r\nMBX.<city>, <country>\r\n</script_code>\r\n"
       "</recipe>\r\n"
       "<recipe><recipe_name>Empty</recipe_name><script_code></script_code></recipe>\r\n"
       "<recipe><recipe_name>unclosed</recipe_name>");
  // Only "Get Weather!" and "Empty" are kept.
  ASSERT_EQ(MCP_UserRecipeCount(), 2);
  const McpUserRecipe& r = *MCP_UserRecipeAt(1);
  EXPECT_EQ(r.name, "Get Weather!");
  // The tool name is lower case, the space becomes '_' and the '!' is dropped.
  EXPECT_EQ(r.tool_name, "get_weather");
  // Trimming removes the surrounding blanks and line breaks.
  EXPECT_EQ(r.description, "Weather for a city");
  // The line breaks around the script are trimmed away, while the inner CR LF and the placeholders
  // stay untouched.
  EXPECT_EQ(r.script_code, "VAR.$$CTY=<city>\r\nMBX.<city>, <country>");
  // The blank <param> is skipped, leaving three of the four.
  ASSERT_EQ(r.params.size(), 3u);
  EXPECT_EQ(r.params[0].name, "city");
  EXPECT_EQ(r.params[0].type, "string");
  // A third comma ends the description, so "The city, in full" keeps only "The city".
  EXPECT_EQ(r.params[0].description, "The city");
  EXPECT_EQ(r.params[1].name, "country");
  EXPECT_EQ(r.params[1].type, "string");
  // The name and the type are trimmed, but the description keeps its leading blank.
  EXPECT_EQ(r.params[1].description, " Name");
  EXPECT_EQ(r.params[2].name, "days");
  // A param with only a name gets an empty type.
  EXPECT_EQ(r.params[2].type, "");
  const McpUserRecipe& e = *MCP_UserRecipeAt(2);
  EXPECT_EQ(e.name, "Empty");
  // An empty script_code block is still accepted.
  EXPECT_EQ(e.script_code, "");
  EXPECT_TRUE(e.params.empty());
}

TEST_F(RecipesTest, LoaderLogsItsSteps) {
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  // The first block lacks a name and is rejected; the second is a full recipe. The two blocks are
  // 42 and 80 characters long, making the 122 bytes logged.
  Load("<recipe><param>x,string,X</param></recipe><recipe><recipe_name>A b</recipe_name>"
       "<script_code>MBX.Hi</script_code></recipe>");
  MCP_StoreLogLevel(2);
  // Level-4 lines (the rejected block's) are never written.
  const std::vector<std::string> expected = {
      "LoadUserRecipes: Starting recipe load process (Global Persistence).",
      "LoadUserRecipes: Expected recipe file path = " + folder_.ansi("user_recipes.txt"),
      "LoadUserRecipes: Successfully read file (122 bytes).",
      "LoadUserRecipes: Parsing block # 1 (Length: 42 chars)",
      "  ParseRecipeBlock: Found <param> 'x' (nameIdx= 1).",
      "  ParseRecipeBlock: Found <script_code> block. idxScriptCode= 4",
      "LoadUserRecipes: Post-parse block # 1 -> idxName= 0, idxSanitizedName= 0, paramCount= 1",
      "LoadUserRecipes: Parsing block # 2 (Length: 80 chars)",
      "  ParseRecipeBlock: Mapped recipe 'A b' to tool name 'a_b', idxName= 5, idxSanitizedName= 6",
      "  ParseRecipeBlock: Found <script_code> block. idxScriptCode= 7",
      "  ParseRecipeBlock: EXIT ok (idxName= 5, params= 0).",
      "LoadUserRecipes: Post-parse block # 2 -> idxName= 5, idxSanitizedName= 6, paramCount= 0",
      "LoadUserRecipes: Block # 2 ACCEPTED (now  1 total).",
      "LoadUserRecipes: No more <recipe> blocks found, stopping loop.",
      "LoadUserRecipes: Finalizing GLOBAL array with  1 valid recipes.",
      "LoadUserRecipes: GLOBAL g_UserRecipes() REDIMmed to 1 TO  1.",
      "LoadUserRecipes: Copy from temp array to global array complete.",
      "INT_LoadUserRecipesToArray: VERIFICATION - Successfully loaded  1 user recipes.",
      "INT_LoadUserRecipesToArray: Loaded Recipe # 1 -> Original Name: 'A b', SanitizedName: 'a_b'",
      "LoadUserRecipes: Recipe load process completed. Final UBOUND(g_UserRecipes) is  1.",
  };
  // The lines are compared in full and in order, so any added, dropped or reworded line at level 3
  // fails, padded numbers like ' 1' included.
  EXPECT_EQ(Logged(), expected);
}

TEST_F(RecipesTest, MissingOrOversizedFileGivesNoRecipes) {
  Load("<recipe><recipe_name>A</recipe_name></recipe>");
  ASSERT_EQ(MCP_UserRecipeCount(), 1);
  // Loading a missing path clears the recipes loaded before rather than keeping them.
  INT_LoadUserRecipesFrom(folder_.wide("missing.txt"));
  EXPECT_EQ(MCP_UserRecipeCount(), 0);

  std::string big = "<recipe><recipe_name>A</recipe_name></recipe>";
  // One byte past kRecipeMaxFileBytes and no recipe loads, although the file starts with a valid
  // block.
  big.resize(kRecipeMaxFileBytes + 1, ' ');
  Load(big);
  EXPECT_EQ(MCP_UserRecipeCount(), 0);

  std::string many;
  // i runs from 0 to kRecipeMaxCount inclusive, one block too many; only kRecipeMaxCount are kept.
  for (int i = 0; i <= kRecipeMaxCount; ++i) many += "<recipe><recipe_name>r" + std::to_string(i) + "</recipe_name></recipe>";
  Load(many);
  EXPECT_EQ(MCP_UserRecipeCount(), kRecipeMaxCount);
}

TEST_F(RecipesTest, PlaceholdersTakeTheArguments) {
  McpUserRecipe recipe;
  // "gone" is declared but has no argument, and nothing declares "other".
  recipe.params = {{"city", "string", ""}, {"n", "integer", ""}, {"flag", "boolean", ""}, {"gone", "", ""}};
  const std::int32_t doc = W_JSON_ParseString(
      u"{\"params\":{\"arguments\":{\"city\":\"Paris\",\"n\":5,\"flag\":true,\"City\":\"Rome\"}}}");
  std::string script = "MBX.<city> <City> <city>\r\nVAR.$$NUM=<n>|<flag>|<gone>|<other>";
  std::string refused;
  EXPECT_TRUE(InjectParameters(script, recipe, doc, refused));
  // Every occurrence of a declared placeholder is filled, and names match case-sensitively, so
  // <City> stays. The number and the boolean are written as their JSON text. A declared name
  // without an argument becomes empty, and an undeclared placeholder stays.
  EXPECT_EQ(script, "MBX.Paris <City> Paris\r\nVAR.$$NUM=5|true||<other>");
  W_JSON_FreeHandle(doc);
}

TEST_F(RecipesTest, ScriptsAndValuesAreLoggedByLength) {
  McpUserRecipe recipe;
  recipe.params = {{"pw", "string", ""}};
  const std::int32_t doc = W_JSON_ParseString(u"{\"params\":{\"arguments\":{\"pw\":\"s3cret\"}}}");
  std::string script = "LOG.in <pw>";
  std::string refused;
  MCP_StoreLogLevel(3);
  MCP_TakeLogLines();
  EXPECT_TRUE(InjectParameters(script, recipe, doc, refused));
  MCP_StoreLogLevel(2);
  // Only byte counts are logged, never the script or the value: 11 bytes, minus the 4 of "<pw>",
  // plus the 6 of the value, gives 13.
  EXPECT_EQ(Logged(), (std::vector<std::string>{"InjectParameters: Script BEFORE injection: 11 bytes",
                                                "InjectParameters: Replacing '<pw>' with a value of 6 bytes",
                                                "InjectParameters: Script AFTER injection: 13 bytes"}));
  W_JSON_FreeHandle(doc);
}

TEST_F(RecipesTest, ArgumentsCannotAddScriptLines) {
  McpUserRecipe recipe;
  recipe.params = {{"msg", "string", ""}};
  // The JSON escapes give a real LF, a real CR, and a value holding '|'.
  for (const char16_t* value : {u"a\\nEXE.x", u"a\\rEXE.x", u"a|64|title"}) {
    const std::int32_t doc =
        W_JSON_ParseString(u"{\"params\":{\"arguments\":{\"msg\":\"" + std::u16string(value) + u"\"}}}");
    std::string script = "MBX.<msg>";
    std::string refused;
    // A refused value makes the call return false, names the argument in refused and leaves the
    // script as it was.
    EXPECT_FALSE(InjectParameters(script, recipe, doc, refused));
    EXPECT_EQ(refused, "msg");
    EXPECT_EQ(script, "MBX.<msg>");
    W_JSON_FreeHandle(doc);
  }
  // The error answer is built from the refused argument's name.
  const std::int32_t answer = INT_BuildUnsafeArgumentError("msg");
  EXPECT_EQ(INT_WstrToUtf8(W_JSON_ToString(answer, 0, 0)),
            R"({"content":[{"text":"Error: The value of argument 'msg' holds a line break or '|', which cannot )"
            R"(stand in a script line.","type":"text"}],"error":{"message":"Error: The value of argument 'msg' )"
            R"(holds a line break or '|', which cannot stand in a script line.","type":"INVALID_ARGUMENT"},)"
            R"("status":"ERROR"})");
  W_JSON_FreeHandle(answer);
}

TEST_F(RecipesTest, LookupsTakeTheFirstMatch) {
  // Both names map to the tool name get_weather.
  Load("<recipe><recipe_name>Get Weather</recipe_name><script_code>A</script_code></recipe>"
       "<recipe><recipe_name>get-weather</recipe_name><script_code>B</script_code></recipe>");
  McpUserRecipe r;
  // The tool-name lookup stops at the first match, the recipe whose script is A.
  ASSERT_TRUE(INT_FindRecipeByToolName("get_weather", r));
  EXPECT_EQ(r.script_code, "A");
  // The name lookup ignores case, so "GET-WEATHER" finds the second recipe.
  ASSERT_TRUE(INT_FindRecipeByName("GET-WEATHER", r));
  EXPECT_EQ(r.script_code, "B");
  // A tool name is no recipe name, and the tool-name lookup is case-sensitive.
  EXPECT_FALSE(INT_FindRecipeByName("get_weather", r));
  EXPECT_FALSE(INT_FindRecipeByToolName("GET_WEATHER", r));
  EXPECT_EQ(INT_BuildRecipeSummaryArray(), 2);
}

// The recipe that runs is the one the name resolves to; a name with a third
// field or a letter outside ASCII runs none (its state was never judged).
TEST_F(RecipesTest, UserToolsRunOnlyTheRecipeTheNameResolvesTo) {
  Load("<recipe><recipe_name>Ping</recipe_name><script_code>EIF.</script_code></recipe>");
  // Sends a tools/call request through the user dispatcher and reports whether it gave back an
  // answer document, which it frees.
  const auto run = [](std::u16string_view name) {
    const std::int32_t request = W_JSON_ParseString(u"{\"params\":{\"arguments\":{}}}");
    W_JSON_ObjectSetStringByPath(request, u"params.name", name);
    const std::int32_t answer = FM_User_Dispatcher(request);
    W_JSON_FreeHandle(request);
    if (answer != 0) W_JSON_FreeHandle(answer);
    return answer != 0;
  };
  EXPECT_TRUE(run(u"usertools::ping"));  // answered by the validation report, never queued
  // A third "::" field gets no answer.
  EXPECT_FALSE(run(u"usertools::ping::x"));
  // The dotless i and the long s fold to ASCII letters under Unicode case rules, so they check
  // that no such folding reaches the lookup.
  EXPECT_FALSE(run(u"usertools::p\u0131ng"));
  EXPECT_FALSE(run(u"usertool\u017F::ping"));
}

}  // namespace
