/*
 * Answers calls of the built-in help tool. It reads "help_topic" and "tool_name" from the call's
 * arguments, picks one text for the topic, and wraps it in a COMPLETED client response. That text
 * is the recipe list, the description of one tool read from the tool directory, a pointer to
 * tools/list, or the menu for any other topic. Only the recipe store and the tool directory are
 * read; no state is kept between calls.
 */
#include "server/rpc/assistant.h"

#include <algorithm>
#include <vector>

#include "foundation/cont_arrays.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "server/tools/user_recipes.h"
#include "server/util/text_util.h"

namespace {

constexpr std::u16string_view kMenu =
    u"VRK Server Assistant Main Menu:\r\n"
    u"- list_user_defined_tool_scripts\r\n"
    u"- get_command_info\r\n"
    u"- get_tool_info (requires tool_name)";

constexpr std::u16string_view kListTools =
    u"To see the full, machine-readable list of all tools and their parameters, you must call the "
    u"method named 'tools/list'.";

std::u16string RecipeList() {
  std::int32_t count = MCP_UserRecipeCount();
  if (count <= 0) {
    return u"There are currently no user-defined scripts (recipes) configured on the server.";
  }
  // Recipe texts are kept as UTF-8; the answer is assembled as UTF-8 too.
  std::string text =
      "The following user-defined scripts (recipes) are available to be run with "
      "'TaskTools::RunScriptSync':\r\n";
  // Recipes are numbered from 1 to the count; a position that yields no recipe is skipped without
  // a line.
  for (std::int32_t i = 1; i <= count; ++i) {
    const McpUserRecipe* r = MCP_UserRecipeAt(i);
    if (r != nullptr) text += "- " + r->name + ": " + r->description + "\r\n";
  }
  return INT_Utf8ToWstr(text);
}

// A string member of the call's arguments; empty when it is missing or not
// a string.
std::u16string Argument(std::int32_t arguments, std::u16string_view name) {
  // With no arguments object both lookups give empty, so the topic falls through to the menu.
  const std::int32_t node = arguments == 0 ? 0 : W_JSON_Node_FindChildByName(arguments, name);
  if (node == 0 || W_JSON_Node_GetType(node) != kJsonString) return {};
  return W_JSON_GetStringByNode(node);
}

}  // namespace

std::u16string INT_AssistantToolInfo(std::u16string_view tool_name) {
  const std::u16string wanted = PLT_UpperCaseW(tool_name);
  ToolFullDef record{};
  std::u16string name;
  // The records tools/list shows, in its order: the first whose name matches.
  bool found = false;
  const std::int32_t ubound = MCP_ToolDirectoryUBound();
  // The loop stops at the first enabled record whose upper-cased name matches, so record and name
  // still hold that row afterwards. Records that cannot be read are skipped like disabled ones.
  for (std::int32_t i = 2; i <= ubound && !found; ++i) {
    if (!MCP_ToolRecordGet(i, record) || record.state == kToolStateDisabled) continue;
    name = MCP_ToolText(record.name);
    found = PLT_UpperCaseW(name) == wanted;
  }
  if (!found) {
    return u"Error: Tool '" + std::u16string(tool_name) + u"' is either disabled or does not exist.";
  }
  std::u16string text = u"Tool: " + name + u"\r\nDescription: " + MCP_ToolText(record.description) +
                        u"\r\nParameters:\r\n";
  // Listed as the definition's "properties" object lists them: one member per
  // trimmed name (a later parameter of the same name wins), in key order.
  struct Param {
    std::u16string key;
    std::u16string description;
  };
  std::vector<Param> params;
  std::vector<std::u16string> required;
  const std::int32_t n = record.params ? LnArrCount(record.params) : 0;
  for (std::int32_t k = 1; k <= n; ++k) {
    McpParamDef p;
    if (!MCP_ToolParamGet(LnArrGet(record.params, k), p)) continue;
    const std::u16string raw = MCP_ToolText(p.name);
    std::u16string key(TextTrimBlanks(raw));
    // Required names are kept upper-cased, and before the empty check. So parameters "Path"
    // (required) and "path" (optional) are listed as two keys, and both are shown as required.
    if (p.required == 1) required.push_back(PLT_UpperCaseW(key));
    if (key.empty()) continue;
    // params stays sorted by key in code-unit order. For names "b", "a", " b " the list is a, b,
    // and b carries the description of the third parameter.
    auto at = std::lower_bound(params.begin(), params.end(), key,
                               [](const Param& a, const std::u16string& b) { return a.key < b; });
    if (at != params.end() && at->key == key) {
      at->description = MCP_ToolText(p.description);
    } else {
      params.insert(at, Param{std::move(key), MCP_ToolText(p.description)});
    }
  }
  for (const Param& p : params) {
    const bool is_required =
        std::find(required.begin(), required.end(), PLT_UpperCaseW(p.key)) != required.end();
    text += u"  - " + p.key + (is_required ? u" [required]" : u" [optional]") + u"\r\n";
    // A parameter with an empty description gets only its name line.
    if (!p.description.empty()) text += u"    " + p.description + u"\r\n";
  }
  // This also holds when every parameter name trims to empty.
  if (params.empty()) text += u"  (This tool takes no parameters.)\r\n";
  return text;
}

std::int32_t INT_HandleServerAssistant(std::int32_t request) {
  // The arguments object is found once; most calls name one argument or none.
  const std::int32_t arguments = W_JSON_GetObjectByPath(request, u"params.arguments");
  // Only the topic is lowercased. The tool name is kept as given and matched in any case later.
  std::u16string topic = PLT_LowerCaseW(Argument(arguments, u"help_topic"));
  std::u16string tool_name = Argument(arguments, u"tool_name");
  std::u16string text;
  if (topic == u"list_user_defined_tool_scripts") {
    text = RecipeList();
  } else if (topic == u"get_tool_info") {
    // A tool_name that is missing or not a string reads as empty here too.
    if (tool_name.empty()) {
      text = u"Error: 'get_tool_info' requires a 'tool_name' argument. Please specify which tool "
             u"you need help with.";
    } else {
      text = INT_AssistantToolInfo(tool_name);
    }
  } else if (topic == u"list_tools") {
    text = kListTools;
  } else {
    text = kMenu;
  }
  // Error texts are also sent as COMPLETED, not as a JSON-RPC error.
  return UTL_BuildClientResponse(u"COMPLETED", text);
}
