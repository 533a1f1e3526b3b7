// The user-recipe table: the recipes that the recipe loader read from
// "user_recipes.txt" at start-up, each of which becomes one UserTools tool.
// The loader of the script-task group fills it once, before the tool groups
// are registered; the tool registration, the assistant and initialize read
// it. Written only during start-up, read without a lock afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Texts are UTF-8.
struct McpUserRecipeParam {
  std::string name;
  std::string type;  // JSON type name as the recipe gives it; may be empty
  std::string description;
};

struct McpUserRecipe {
  std::string name;         // recipe name, the tool's title
  std::string tool_name;    // sanitised name: lower-case letters, digits and "_"
  std::string description;  // may be empty
  std::string script_code;  // may be empty
  std::vector<McpUserRecipeParam> params;  // in the file's order
};

// Replaces the table (recipes at positions 1..n in the given order).
void MCP_SetUserRecipes(std::vector<McpUserRecipe> recipes);
// Number of recipes; 0 when none were loaded.
std::int32_t MCP_UserRecipeCount();
// Recipe at 1-based `position`; nullptr outside 1..count.
const McpUserRecipe* MCP_UserRecipeAt(std::int32_t position);
