// User recipes and UserTools. A recipe is a named VRK script with
// parameters that the operator writes into "user_recipes.txt" in the
// configuration folder; it is read once at start-up, each recipe becomes the
// tool "UserTools::" + its sanitized name, and a call fills the recipe's
// placeholders "<name>" from the call's arguments, validates the script and
// runs it as a synchronous job.
//
// File format (UTF-8, with or without byte-order mark): blocks from
// "<recipe>" to the next "</recipe>"; inside, the first <recipe_name>,
// <description> and <script_code> elements (tags in any case) and any number
// of "<param>name, type, description</param>" elements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/core/groups.h"
#include "server/tools/user_recipes.h"

inline constexpr std::u16string_view kRecipeFileName = u"user_recipes.txt";
// A larger file is not read (no recipes); blocks beyond the count are
// ignored. Both are logged.
inline constexpr std::uint64_t kRecipeMaxFileBytes = 1u << 20;
inline constexpr std::int32_t kRecipeMaxCount = 1000;

// Start-up: reads the configuration folder's file into the recipe table.
void LoadUserRecipes();
// The same with the file's path given.
void INT_LoadUserRecipesFrom(std::u16string_view path);
// The next block at or after `position` (tags included), moving the position
// past it; "" when there is none.
std::string INT_NextRecipeBlock(std::string_view text, std::size_t& position);
// Fills a recipe from a block; false when the block has no recipe name.
bool ParseRecipeBlock(std::string_view block, McpUserRecipe& recipe);

// Fills every placeholder "<name>" of the recipe's parameters with the
// request's argument of that name (a string as it is, a number or boolean as
// its JSON text, "" when absent). A value that holds CR, LF or "|" would add
// script lines or command parameters: it is refused, and `refused` names the
// parameter (script unchanged from there on); true when all were filled.
bool InjectParameters(std::string& script, const McpUserRecipe& recipe, std::int32_t request_doc,
                      std::string& refused);
// The answer for a refused parameter value.
std::int32_t INT_BuildUnsafeArgumentError(std::string_view parameter);

// Copies of the first recipe whose name equals `name` without regard to
// letter case, or whose tool name equals `tool_name`; under the job lock.
bool INT_FindRecipeByName(std::string_view name, McpUserRecipe& out);
bool INT_FindRecipeByToolName(std::string_view tool_name, McpUserRecipe& out);

// The UserTools dispatcher: the tool result document, or 0 when no recipe
// answers to the name (the core then answers tool-not-found).
std::int32_t FM_User_Dispatcher(std::int32_t request_doc);

// The recipe summaries (name, description, parameter names); their number.
std::int32_t INT_BuildRecipeSummaryArray();

// The group's entry in the server's group table.
MCP_ToolGroup TSK_UserToolsGroup();
