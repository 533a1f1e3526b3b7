// The user-recipe table.
#include "server/tools/user_recipes.h"

#include <utility>

namespace {
std::vector<McpUserRecipe> g_user_recipes;
}  // namespace

void MCP_SetUserRecipes(std::vector<McpUserRecipe> recipes) { g_user_recipes = std::move(recipes); }

std::int32_t MCP_UserRecipeCount() { return static_cast<std::int32_t>(g_user_recipes.size()); }

const McpUserRecipe* MCP_UserRecipeAt(std::int32_t position) {
  // Positions are 1-based, so position 1 reads index 0; position 0, a negative position or one
  // past the count gives nullptr rather than an out-of-range index.
  if (position < 1 || position > MCP_UserRecipeCount()) return nullptr;
  return &g_user_recipes[static_cast<std::size_t>(position) - 1];
}
