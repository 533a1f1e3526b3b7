// The recipe loader and the placeholder filling: the input is the content
// of "user_recipes.txt"; every recipe loaded then has its placeholders filled
// from a fixed set of arguments, and no filled script may gain a line.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/log.h"
#include "json/json.h"
#include "platform/vdrive.h"
#include "tasks/recipes.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scratch.h"

namespace {

struct Scratch {
  std::int32_t request = 0;
  Scratch() {
    W_JSON_Initialize();
    request = W_JSON_ParseString(u"{\"params\":{\"arguments\":{\"city\":\"Paris\",\"n\":5,\"bad\":\"a\\nb\"}}}");
  }
  FuzzScratch dir{"vrk_recipes_fuzz_"};
};

const Scratch& Shared() {
  static const Scratch scratch;
  return scratch;
}

std::size_t CountBreaks(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\r' || c == '\n' || c == '|';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& scratch = Shared();
  const std::filesystem::path file = scratch.dir.folder() / "user_recipes.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  INT_LoadUserRecipesFrom(PLT_PathFromNative(file.string()));
  FUZZ_CHECK(MCP_UserRecipeCount() <= kRecipeMaxCount);
  for (std::int32_t i = 1; i <= MCP_UserRecipeCount(); ++i) {
    const McpUserRecipe& recipe = *MCP_UserRecipeAt(i);
    FUZZ_CHECK(!recipe.name.empty());
    std::string script = recipe.script_code;
    std::string refused;
    // Arguments only take the place of placeholders: line ends and "|" never grow.
    if (InjectParameters(script, recipe, scratch.request, refused))
      FUZZ_CHECK(CountBreaks(script) <= CountBreaks(recipe.script_code));
  }
  MCP_SetUserRecipes({});
  MCP_DiscardLogLines();
  return 0;
}
