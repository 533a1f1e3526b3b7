// The recipe loader: reads "user_recipes.txt" block by block into the
// server's recipe table. Every text found is numbered in the loader's string
// table, as the log lines show it, also the texts of rejected blocks.
#include "tasks/recipes.h"

#include <mutex>

#include "foundation/log.h"
#include "foundation/sys_helpers.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "json/split.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "server/core/mcp.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "server/util/utl_text.h"
#include "tasks/jobs.h"

namespace {

// The loader's tables: texts and parameters in the order found.
std::vector<std::string> g_recipe_strings;
// Count of non-blank <param> elements parsed since the last load, those of rejected blocks
// included. It is reset together with the string table at the start of each load.
std::int32_t g_recipe_param_count = 0;

// What INT_BuildRecipeSummaryArray keeps of a recipe: its name, its description and its parameter
// names in their order. g_recipe_summaries is rebuilt only while g_summary_lock is held.
struct RecipeSummary {
  std::string name;
  std::string description;
  std::vector<std::string> params;
};
std::vector<RecipeSummary> g_recipe_summaries;
std::mutex g_summary_lock;

// Appends the text and returns its 1-based index, which is the table's size after the append. The
// first text of a load gets 1, so 0 can mean not stored.
std::int32_t AddString(std::string_view text) {
  g_recipe_strings.emplace_back(text);
  return static_cast<std::int32_t>(g_recipe_strings.size());
}

// Log texts are in the ANSI code page; recipe texts are UTF-8.
std::string Ansi(std::string_view utf8) { return PLT_Utf16ToAnsi(PLT_Utf8ToUtf16(utf8)); }

void Log(std::int32_t level, const std::string& text) { MCP_Log(level, text); }

std::string Sb(std::int64_t n) { return SRV_SignBlank(n); }

// Reads the whole file within the size bound; false when it cannot.
bool ReadRecipeFile(std::u16string_view path, std::string& text) {
  PLT_File file;
  // A non-zero result from Open, Size or Read is treated as failure. The file is opened for
  // reading with a shared lock.
  if (file.Open(path, PLT_kOpenRead | PLT_kOpenLockShared) != 0) return false;
  std::uint64_t size = 0;
  if (file.Size(size) != 0) return false;
  // An oversized file is rejected whole rather than read in part, so the load ends with no
  // recipes.
  if (size > kRecipeMaxFileBytes) {
    Log(1, "LoadUserRecipes: The recipe file is larger than " + Sb(static_cast<std::int64_t>(kRecipeMaxFileBytes)) +
               " bytes and is not read.");
    return false;
  }
  // The buffer is sized from the reported size and then cut to the bytes Read delivered, so a file
  // that shrank leaves no trailing zero bytes.
  text.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  if (file.Read(text.data(), text.size(), got) != 0) return false;
  text.resize(got);
  // A UTF-8 byte-order mark is dropped so that it never precedes the first tag.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return true;
}

// Name, type and description of a param element's content: the first two
// fields trimmed, the third as written, anything after a third comma dropped.
void SplitParam(std::string_view content, McpUserRecipeParam& param) {
  std::vector<std::string> fields;
  // The split's result is read from position 1 for the first field, and field(i) yields "" past
  // its end. So content "speed" gives name "speed" with empty type and description, and " a , int
  // , the size" gives "a", "int" and " the size".
  INT_SplitByString_S(content, ",", fields);
  auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  param.name = std::string(TextTrimBlanks(field(1)));
  param.type = std::string(TextTrimBlanks(field(2)));
  param.description = field(3);
}

void LogLoadedRecipes() {
  // Reads the recipe table back after it was set, so the log shows what the server holds rather
  // than what the loader accepted. Positions run from 1 to n.
  const std::int32_t n = MCP_UserRecipeCount();
  if (n == 0) {
    Log(4, "INT_LoadUserRecipesToArray: VERIFICATION - No user recipes were loaded or array setup failed.");
    return;
  }
  Log(2, "INT_LoadUserRecipesToArray: VERIFICATION - Successfully loaded " + Sb(n) + " user recipes.");
  for (std::int32_t i = 1; i <= n; ++i) {
    const McpUserRecipe& r = *MCP_UserRecipeAt(i);
    Log(3, "INT_LoadUserRecipesToArray: Loaded Recipe #" + Sb(i) + " -> Original Name: '" + Ansi(r.name) +
               "', SanitizedName: '" + Ansi(r.tool_name) + "'");
  }
}

// Holds the job lock for the whole scan and copies the hit into out before leaving it. The !found
// test ends the loop at the first match, so among duplicates the lowest position wins.
bool FindRecipe(bool (*match)(const McpUserRecipe&, std::string_view), std::string_view key, McpUserRecipe& out) {
  MCP_EnterJobLock();
  bool found = false;
  for (std::int32_t i = 1; i <= MCP_UserRecipeCount() && !found; ++i) {
    if (match(*MCP_UserRecipeAt(i), key)) {
      out = *MCP_UserRecipeAt(i);
      found = true;
    }
  }
  MCP_LeaveJobLock();
  return found;
}

}  // namespace

void LoadUserRecipes() { INT_LoadUserRecipesFrom(MCP_GetConfigFolder() + std::u16string(kRecipeFileName)); }

void INT_LoadUserRecipesFrom(std::u16string_view path) {
  // The string table, the parameter count and the server's recipe table are emptied first. A
  // failed read, or a file without valid blocks, therefore leaves no recipes from an earlier load.
  g_recipe_strings.clear();
  g_recipe_param_count = 0;
  MCP_SetUserRecipes({});
  Log(3, "LoadUserRecipes: Starting recipe load process (Global Persistence).");
  Log(3, "LoadUserRecipes: Expected recipe file path = " + PLT_Utf16ToAnsi(path));
  std::vector<McpUserRecipe> accepted;
  std::string text;
  if (!ReadRecipeFile(path, text)) {
    Log(4, "LoadUserRecipes: Could not read file or file not found -> EXITING early.");
  } else {
    Log(3, "LoadUserRecipes: Successfully read file (" + SRV_Plain(static_cast<std::int64_t>(text.size())) +
               " bytes).");
    std::size_t position = 0;
    std::int32_t block_number = 0;
    // A block found by INT_NextRecipeBlock includes its tags and is never empty, so "" marks the
    // end of the blocks. An opening tag with no closing tag after it also ends the loop.
    for (std::string block; !(block = INT_NextRecipeBlock(text, position)).empty();) {
      // Only accepted recipes count toward kRecipeMaxCount, so rejected blocks never use up the
      // limit. The check runs when one more block is found after the limit is reached, even if
      // that block would be rejected.
      if (static_cast<std::int32_t>(accepted.size()) >= kRecipeMaxCount) {
        Log(1, "LoadUserRecipes: More than " + Sb(kRecipeMaxCount) + " recipes; the rest of the file is ignored.");
        break;
      }
      ++block_number;
      Log(3, "LoadUserRecipes: Parsing block #" + Sb(block_number) + " (Length: " +
                 SRV_Plain(static_cast<std::int64_t>(block.size())) + " chars)");
      McpUserRecipe recipe;
      // ParseRecipeBlock stores the name first and the sanitized name right after it, so their
      // indexes follow from the table size before the call. With 7 texts stored, idxName is 8 and
      // idxSanitizedName is 9.
      const std::size_t strings_before = g_recipe_strings.size();
      const bool named = ParseRecipeBlock(block, recipe);
      const std::int32_t name_index = named ? static_cast<std::int32_t>(strings_before) + 1 : 0;
      Log(3, "LoadUserRecipes: Post-parse block #" + Sb(block_number) + " -> idxName=" + Sb(name_index) +
                 ", idxSanitizedName=" + Sb(named ? name_index + 1 : 0) +
                 ", paramCount=" + Sb(static_cast<std::int64_t>(recipe.params.size())));
      if (!named) {
        Log(4, "LoadUserRecipes: Block #" + Sb(block_number) + " REJECTED at idxName gate (idxName=0).");
        continue;
      }
      // Recipes are collected locally and handed to the server in one MCP_SetUserRecipes call, so
      // the table is set once per load and in file order.
      accepted.push_back(std::move(recipe));
      Log(3, "LoadUserRecipes: Block #" + Sb(block_number) + " ACCEPTED (now " +
                 Sb(static_cast<std::int64_t>(accepted.size())) + " total).");
    }
    Log(3, "LoadUserRecipes: No more <recipe> blocks found, stopping loop.");
  }
  const std::int32_t n = static_cast<std::int32_t>(accepted.size());
  // With none accepted, the table keeps the empty state set at the start of the load.
  if (n == 0) {
    Log(4, "LoadUserRecipes: No valid recipes found, g_UserRecipes set to empty.");
  } else {
    Log(2, "LoadUserRecipes: Finalizing GLOBAL array with " + Sb(n) + " valid recipes.");
    MCP_SetUserRecipes(std::move(accepted));
    Log(3, "LoadUserRecipes: GLOBAL g_UserRecipes() REDIMmed to 1 TO " + Sb(n) + ".");
    Log(3, "LoadUserRecipes: Copy from temp array to global array complete.");
  }
  LogLoadedRecipes();
  Log(3, "LoadUserRecipes: Recipe load process completed. Final UBOUND(g_UserRecipes) is " +
             Sb(MCP_UserRecipeCount()) + ".");
}

std::string INT_NextRecipeBlock(std::string_view text, std::size_t& position) {
  static constexpr std::string_view kOpen = "<recipe>";
  static constexpr std::string_view kClose = "</recipe>";
  // A position at or past the end yields "" at once. The closing tag is searched from the opening
  // tag, so for "<recipe>a</recipe>" at position 0 the block is all 18 characters and the position
  // becomes 18. Text between blocks is skipped, and a second <recipe> before the first </recipe>
  // stays inside the block.
  if (position >= text.size()) return {};
  const std::size_t open = text.find(kOpen, position);
  if (open == std::string_view::npos) return {};
  const std::size_t close = text.find(kClose, open);
  if (close == std::string_view::npos) return {};
  position = close + kClose.size();
  return std::string(text.substr(open, position - open));
}

bool ParseRecipeBlock(std::string_view block, McpUserRecipe& recipe) {
  // The recipe is reset first, so a reused object keeps no parameters or texts from an earlier
  // block.
  recipe = McpUserRecipe{};
  const std::string name = UTL_ExtractTagBlock(block, "recipe_name");
  std::int32_t name_index = 0;
  // Without a name, no strings are added for it. Description, parameters and script code are still
  // parsed and stored, so a rejected block still grows the string table.
  if (name.empty()) {
    Log(4, "  ParseRecipeBlock: <recipe_name> missing or empty.");
  } else {
    recipe.name = name;
    recipe.tool_name = UTL_SanitizeIdentifier(name);
    name_index = AddString(recipe.name);
    const std::int32_t tool_index = AddString(recipe.tool_name);
    Log(3, "  ParseRecipeBlock: Mapped recipe '" + Ansi(recipe.name) + "' to tool name '" + Ansi(recipe.tool_name) +
               "', idxName=" + Sb(name_index) + ", idxSanitizedName=" + Sb(tool_index));
  }
  recipe.description = UTL_ExtractTagBlock(block, "description");
  if (!recipe.description.empty())
    Log(3, "  ParseRecipeBlock: Found <description>. idxDescription=" + Sb(AddString(recipe.description)));

  static constexpr std::string_view kOpen = "<param>";
  static constexpr std::string_view kClose = "</param>";
  // Each <param> is matched with exact letter case by find, and its closing tag is searched after
  // the opening tag; an unclosed <param> ends the scan. Blank content is skipped without storing
  // texts or counting. Each kept parameter adds three texts in the order name, type, description,
  // so nameIdx is the first of the three.
  for (std::size_t from = 0;;) {
    const std::size_t open = block.find(kOpen, from);
    if (open == std::string_view::npos) break;
    const std::size_t close = block.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    from = close + kClose.size();
    const std::string_view content = block.substr(open + kOpen.size(), close - open - kOpen.size());
    if (TextTrimBlanks(content).empty()) continue;
    McpUserRecipeParam param;
    SplitParam(content, param);
    const std::int32_t name_at = AddString(param.name);
    AddString(param.type);
    AddString(param.description);
    ++g_recipe_param_count;
    Log(3, "  ParseRecipeBlock: Found <param> '" + Ansi(param.name) + "' (nameIdx=" + Sb(name_at) + ").");
    recipe.params.push_back(std::move(param));
  }

  recipe.script_code = UTL_ExtractTagBlock(block, "script_code");
  // The script code is stored even when empty, so every parsed block, named or not, adds at least
  // one text.
  Log(3, "  ParseRecipeBlock: Found <script_code> block. idxScriptCode=" + Sb(AddString(recipe.script_code)));
  if (name_index == 0) {
    Log(4, "  ParseRecipeBlock: EXIT with idxName=0 (block will be rejected by loader).");
    return false;
  }
  Log(3, "  ParseRecipeBlock: EXIT ok (idxName=" + Sb(name_index) + ", params=" +
             Sb(static_cast<std::int64_t>(recipe.params.size())) + ").");
  return true;
}

bool InjectParameters(std::string& script, const McpUserRecipe& recipe, std::int32_t request_doc,
                      std::string& refused) {
  refused.clear();
  const std::string rule(40, '-');
  X_DebugPrint(rule, "");
  // Scripts and argument values may carry secrets: the log shows their
  // lengths only.
  Log(3, "InjectParameters: Script BEFORE injection: " + SRV_Plain(static_cast<std::int64_t>(script.size())) +
             " bytes");
  X_DebugPrint(rule, "");
  // Parameters are handled in the recipe's order. One whose placeholder is absent from the script
  // is skipped, so its argument is neither read nor checked.
  for (const McpUserRecipeParam& p : recipe.params) {
    const std::string placeholder = "<" + p.name + ">";
    if (script.find(placeholder) == std::string::npos) continue;
    const std::string value =
        INT_WstrToUtf8(W_JSON_GetValueAsString(request_doc, u"params.arguments." + INT_Utf8ToWstr(p.name)));
    if (value.find_first_of("\r\n|") != std::string::npos) {
      refused = p.name;
      Log(1, "InjectParameters: The value of '" + Ansi(p.name) + "' holds a line break or '|'; refused.");
      return false;
    }
    Log(3, "InjectParameters: Replacing '" + Ansi(placeholder) + "' with a value of " +
               SRV_Plain(static_cast<std::int64_t>(value.size())) + " bytes");
    // All occurrences are replaced in one pass over the current script, and the search resumes
    // after each placeholder, so a value containing that same placeholder is not expanded again:
    // "A<x>B<x>" with value "1" becomes "A1B1". A later parameter scans the new script, so a value
    // holding "<y>" is filled if parameter y comes later in the recipe's order.
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = script.find(placeholder, from)) != std::string::npos; from = at + placeholder.size())
      out.append(script, from, at - from).append(value);
    out.append(script, from, std::string::npos);
    script = std::move(out);
  }
  Log(3, "InjectParameters: Script AFTER injection: " + SRV_Plain(static_cast<std::int64_t>(script.size())) +
             " bytes");
  return true;
}

// The answer's code is INVALID_ARGUMENT, and it names only the parameter, never the refused value.
std::int32_t INT_BuildUnsafeArgumentError(std::string_view parameter) {
  return MCP_BuildErrorResult(u"INVALID_ARGUMENT",
                              u"Error: The value of argument '" + INT_Utf8ToWstr(parameter) +
                                  u"' holds a line break or '|', which cannot stand in a script line.");
}

bool INT_FindRecipeByName(std::string_view name, McpUserRecipe& out) {
  return FindRecipe([](const McpUserRecipe& r, std::string_view key) {
    // Both sides go through TextUpperAscii before comparing, so "Pick Part" and "PICK PART" match.
    return TextUpperAscii(r.name) == TextUpperAscii(key);
  }, name, out);
}

bool INT_FindRecipeByToolName(std::string_view tool_name, McpUserRecipe& out) {
  // Tool names are compared exactly, letter case included.
  return FindRecipe([](const McpUserRecipe& r, std::string_view key) { return r.tool_name == key; }, tool_name,
                    out);
}

std::int32_t INT_BuildRecipeSummaryArray() {
  // The summary table is cleared and rebuilt under g_summary_lock on each call, with one summary
  // per recipe in table order. The result is the number of summaries built.
  std::lock_guard<std::mutex> lock(g_summary_lock);
  g_recipe_summaries.clear();
  for (std::int32_t i = 1; i <= MCP_UserRecipeCount(); ++i) {
    const McpUserRecipe& r = *MCP_UserRecipeAt(i);
    RecipeSummary s{r.name, r.description, {}};
    for (const McpUserRecipeParam& p : r.params) s.params.push_back(p.name);
    g_recipe_summaries.push_back(std::move(s));
  }
  return static_cast<std::int32_t>(g_recipe_summaries.size());
}
