#include "server/rpc/assistant.h"

#include <algorithm>
#include <vector>

#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/textcase.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tools_list.h"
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
  for (std::int32_t i = 1; i <= count; ++i) {
    const McpUserRecipe* r = MCP_UserRecipeAt(i);
    if (r != nullptr) text += "- " + r->name + ": " + r->description + "\r\n";
  }
  return INT_Utf8ToWstr(text);
}

std::u16string Unquoted(std::u16string_view s) {
  s = TextTrimBlanks(s);
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') s = s.substr(1, s.size() - 2);
  return std::u16string(s);
}

std::u16string Index(std::int32_t i) { return u"[" + INT_PlainNumberW(i) + u"]"; }

}  // namespace

std::u16string INT_AssistantToolInfo(std::int32_t list, std::u16string_view tool_name) {
  std::u16string wanted = PLT_UpperCaseW(tool_name);
  std::int32_t count = W_JSON_GetArraySizeByPath(list, u"");
  for (std::int32_t i = 0; i < count; ++i) {
    std::u16string tool = Index(i);
    std::u16string name = W_JSON_GetStringByPath(list, tool + u".name");
    if (PLT_UpperCaseW(name) != wanted) continue;
    std::u16string text = u"Tool: " + name + u"\r\nDescription: " +
                          W_JSON_GetStringByPath(list, tool + u".description") +
                          u"\r\nParameters:\r\n";
    std::u16string schema = tool + u".inputSchema";
    std::vector<std::u16string> required;
    std::int32_t nreq = W_JSON_GetArraySizeByPath(list, schema + u".required");
    for (std::int32_t k = 0; k < nreq; ++k) {
      required.push_back(PLT_UpperCaseW(Unquoted(
          W_JSON_GetValueAsString(list, schema + u".required" + Index(k)))));
    }
    std::u16string props = schema + u".properties";
    bool any = false;
    for (std::u16string key = W_JSON_ObjectGetFirstKey(list, props); !key.empty();
         key = W_JSON_ObjectGetNextKey(list, props, key)) {
      std::u16string param(TextTrimBlanks(key));
      if (param.empty()) continue;
      any = true;
      bool is_required =
          std::find(required.begin(), required.end(), PLT_UpperCaseW(param)) != required.end();
      text += u"  - " + param + (is_required ? u" [required]" : u" [optional]") + u"\r\n";
      std::u16string desc = W_JSON_GetStringByPath(list, props + u"." + key + u".description");
      if (!desc.empty()) text += u"    " + desc + u"\r\n";
    }
    if (!any) text += u"  (This tool takes no parameters.)\r\n";
    return text;
  }
  return u"Error: Tool '" + std::u16string(tool_name) + u"' is either disabled or does not exist.";
}

std::int32_t INT_HandleServerAssistant(std::int32_t request) {
  std::u16string topic =
      PLT_LowerCaseW(W_JSON_GetStringByPath(request, u"params.arguments.help_topic"));
  std::u16string tool_name = W_JSON_GetStringByPath(request, u"params.arguments.tool_name");
  std::u16string text;
  if (topic == u"list_user_defined_tool_scripts") {
    text = RecipeList();
  } else if (topic == u"get_tool_info") {
    if (tool_name.empty()) {
      text = u"Error: 'get_tool_info' requires a 'tool_name' argument. Please specify which tool "
             u"you need help with.";
    } else {
      const JsonDoc list(INT_BuildToolListJsonString());
      if (!list) {
        text = u"Error: Failed to retrieve enabled tools list.";
      } else {
        text = INT_AssistantToolInfo(list.Get(), tool_name);
      }
    }
  } else if (topic == u"list_tools") {
    text = kListTools;
  } else {
    text = kMenu;
  }
  return UTL_BuildClientResponse(u"COMPLETED", text);
}
