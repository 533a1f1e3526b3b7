#include "server/rpc/router.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>

#include "json/encoding.h"
#include "server/core/groups.h"
#include "server/tools/tool_directory.h"
#include "server/rpc/tool_results.h"
#include "foundation/text_ascii.h"
#include "platform/textcase.h"
#include "server/util/text_util.h"
#include "server/util/utl_text.h"

namespace {

struct Category {
  std::u16string_view name;     // upper-case
  std::u16string_view routing;  // log text
};

// In the order the groups are tried; the index is the group's place in the
// table of tool groups.
constexpr std::array<Category, 11> kCategories = {{
    {u"TASKTOOLS", u"Routing to Task Dispatcher"},
    {u"TEXTTOOLS", u"Routing to Text Dispatcher"},
    {u"DATATOOLS", u"Routing to Data Dispatcher"},
    {u"MATHTOOLS", u"Routing to Math Dispatcher"},
    {u"FILETOOLS", u"Routing to File Dispatcher"},
    {u"USERTOOLS", u"Routing to User Dispatcher"},
    {u"WEBTOOLS", u"Routing to Web Dispatcher"},
    {u"SYSTEMTOOLS", u"Routing to System Dispatcher"},
    {u"MEMORYTOOLS", u"Routing to Memory Dispatcher"},
    {u"CLIPBOARDTOOLS", u"Routing to Clipboard Dispatcher"},
    {u"FUNCTIONALMEMORYTOOLS", u"Routing to FunctionalMemory Dispatcher"},
}};

// Functions that a group hands to another group's handler. Their state is
// the state of the tool that runs, so a flag on that tool holds under every
// name that reaches it; this table is the one place that says so.
struct Alias {
  std::u16string_view category;  // upper-case
  std::u16string_view function;  // upper-case
  std::u16string_view runs;
};
constexpr Alias kAliases[] = {
    {u"DATATOOLS", u"FETCHTEXT", u"WebTools::FetchText"},
    {u"DATATOOLS", u"EXTRACTTEXT", u"WebTools::ExtractText"},
};

constexpr std::array<std::u16string_view, 24> kHelpTopics = {
    u"run_a_task", u"learn_vrk_scripting_language", u"list_direct_access_tools",
    u"explore_formula_evaluator", u"get_evaluator_core_logic", u"get_evaluator_math_functions",
    u"get_evaluator_units_and_constants", u"read_this_first_before_execution",
    u"list_user_defined_tool_scripts", u"execute_a_task_now", u"golden_rules", u"get_command_info",
    u"find_commands", u"get_topic_info", u"get_tool_info", u"view_sample_scripts",
    u"read_this_first", u"find_by_category", u"find_by_keyword", u"list_categories",
    u"file_system_example", u"gui_automation_example", u"conditional_logic_example",
    u"looping_example"};

constexpr std::array<std::u16string_view, 3> kServerMethods = {
    u"RESOURCES/LIST", u"PROMPTS/LIST", u"RESOURCES/TEMPLATES/LIST"};

// Suggestions stop at this distance, however long the candidate.
constexpr std::size_t kMaxSuggestDistance = 7;
constexpr std::size_t kMaxSuggestions = 3;

// 1 + length / 2, halves rounded to even (4 -> 3, 5 -> 4, 3 -> 2).
std::size_t SuggestLimit(std::size_t length) {
  return static_cast<std::size_t>(std::nearbyint(1.0 + static_cast<double>(length) / 2.0));
}

// "resources/list" and the like, which are called directly, not as tools.
bool IsServerMethod(std::u16string_view name) {
  const std::u16string upper = PLT_UpperCaseW(name);
  return std::find(kServerMethods.begin(), kServerMethods.end(), upper) != kServerMethods.end();
}

// Only printable ASCII: no case mapping turns such a text into another.
bool IsPlainAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x20 && c <= 0x7E; });
}

// The dispatcher that the program installed for a category; null when the
// group is not part of this program.
MCP_Dispatcher GroupDispatcher(std::u16string_view category) {
  const MCP_GroupTable& table = MCP_Groups();
  for (std::size_t i = 0; i < table.group_count; ++i) {
    const char* name = table.groups[i].category;
    if (name != nullptr && TextUpperAscii(INT_Utf8ToWstr(name)) == category) {
      return table.groups[i].dispatcher;
    }
  }
  return nullptr;
}

// A handler that throws, for memory running out or a fault of its own,
// answers as a failed call of its tool: the request is answered, the
// connection stays, and what its callers keep per call (nesting counts, locks)
// is unwound on the normal path.
std::int32_t RunDispatcher(MCP_Dispatcher dispatcher, std::u16string_view name, std::int32_t request) {
  std::u16string kind, message;
  std::string detail;
  try {
    return dispatcher(request);
  } catch (const std::bad_alloc&) {
    kind = u"MEMORY_ERROR";
    message = u"Insufficient memory to complete the call of '" + std::u16string(name) + u"'.";
  } catch (const std::exception& e) {
    kind = u"INTERNAL_ERROR";
    message = u"An unexpected error occurred in '" + std::u16string(name) + u"'.";
    detail = e.what();
  } catch (...) {
    kind = u"INTERNAL_ERROR";
    message = u"An unexpected error occurred in '" + std::u16string(name) + u"'.";
  }
  INT_LogW(1, u"INT_DispatchCategorizedTool: " + message + (detail.empty() ? u"" : u" " + INT_Utf8ToWstr(detail)));
  return MCP_BuildErrorResult(kind, message);
}

}  // namespace

std::int32_t INT_ToolCategoryIndex(std::u16string_view name) {
  const std::u16string_view field = name.substr(0, name.find(u"::"));
  if (!IsPlainAscii(field)) return -1;
  const std::u16string category = TextUpperAscii(field);
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    if (category == kCategories[i].name) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool INT_ResolveToolName(std::u16string_view name, INT_ToolTarget& target) {
  target = INT_ToolTarget{};
  const std::size_t sep = name.find(u"::");
  const std::u16string_view category = name.substr(0, sep);
  const std::u16string_view function = sep == name.npos ? std::u16string_view() : name.substr(sep + 2);
  if (function.find(u"::") != function.npos || !IsPlainAscii(category) || !IsPlainAscii(function)) return false;
  target.category = INT_ToolCategoryIndex(category);
  target.name = std::u16string(name);
  target.judged = target.name;
  if (target.category < 0) return true;
  const std::u16string upper = TextUpperAscii(function);
  for (const Alias& a : kAliases) {
    if (a.category == kCategories[static_cast<std::size_t>(target.category)].name && a.function == upper) {
      target.judged = std::u16string(a.runs);
    }
  }
  return true;
}

std::int32_t INT_DispatchCategorizedTool(std::u16string_view name, std::int32_t request) {
  INT_LogW(3, u"INT_DispatchCategorizedTool: Dispatching tool: '" + std::u16string(name) + u"'");
  // The whole category must match, and the name must resolve, so the group
  // that runs is the group whose tool state was checked ("TaskToolsX::..."
  // is no TaskTools tool, nor is "TaskTools::A::B" TaskTools::A).
  INT_ToolTarget target;
  std::int32_t index = INT_ResolveToolName(name, target) ? target.category : -1;
  MCP_Dispatcher dispatcher = index < 0 ? nullptr : GroupDispatcher(kCategories[index].name);
  if (dispatcher == nullptr) {
    INT_LogW(3, u"INT_DispatchCategorizedTool: Unknown category prefix for tool: '" +
                   std::u16string(name) + u"'");
    return 0;
  }
  INT_LogW(3, u"INT_DispatchCategorizedTool: " + std::u16string(kCategories[index].routing));
  return RunDispatcher(dispatcher, name, request);
}

// Every tool name of the tool directory in record order, then the assistant's
// help topic names.
static void INT_GetAllToolAndTopicNames(std::vector<std::u16string>& names) {
  names.clear();
  std::int32_t count = MCP_ToolDirectoryUBound();
  names.reserve(static_cast<std::size_t>(count) + kHelpTopics.size());
  for (std::int32_t i = 1; i <= count; ++i) {
    std::string name = MCP_ToolNameAt(i);
    if (!name.empty()) names.push_back(INT_Utf8ToWstr(name));
  }
  names.insert(names.end(), kHelpTopics.begin(), kHelpTopics.end());
}

std::u16string INT_ToolNotFoundText(std::u16string_view name,
                                    const std::vector<std::u16string>& candidates) {
  std::u16string msg = u"Error: Tool '" + std::u16string(name) + u"' not found.";
  if (IsServerMethod(name)) {
    return msg + u" This is a valid server method, but it cannot be used with 'tools/call'. "
                 u"Suggestion: Call the method '" + std::u16string(name) + u"' directly.";
  }
  struct Hit {
    std::size_t distance;
    const std::u16string* name;
  };
  std::vector<Hit> hits;
  for (const std::u16string& c : candidates) {
    // The distance is at least the difference in length: a name too long or
    // too short for a suggestion is never compared, so a huge unknown name
    // costs one pass over the candidates, not a quadratic distance each.
    std::size_t bound = std::min(SuggestLimit(c.size()), kMaxSuggestDistance - 1);
    std::size_t gap = name.size() > c.size() ? name.size() - c.size() : c.size() - name.size();
    if (gap > bound) continue;
    std::size_t d = static_cast<std::size_t>(UTL_LevenshteinDistance(name, c));
    if (d <= SuggestLimit(c.size()) && d < kMaxSuggestDistance) hits.push_back({d, &c});
  }
  // Exchange sort: a later entry moves forward only when strictly nearer, so
  // equally near candidates keep the directory's order as far as it goes.
  for (std::size_t p = 0; p + 1 < hits.size(); ++p) {
    for (std::size_t q = p + 1; q < hits.size(); ++q) {
      if (hits[q].distance < hits[p].distance) std::swap(hits[p], hits[q]);
    }
  }
  if (hits.empty()) return msg;
  std::size_t n = std::min(kMaxSuggestions, hits.size());
  msg += u" Did you mean ";
  for (std::size_t j = 0; j < n; ++j) {
    msg += u"'" + *hits[j].name + u"'";
    if (j + 2 < n) msg += u", ";
    else if (j + 2 == n) msg += u" or ";
  }
  return msg + u"?";
}

std::int32_t INT_BuildToolNotFoundResult(std::u16string_view name) {
  std::vector<std::u16string> candidates;
  if (!IsServerMethod(name)) INT_GetAllToolAndTopicNames(candidates);
  return UTL_BuildClientResponse(u"FAILED", INT_ToolNotFoundText(name, candidates));
}
