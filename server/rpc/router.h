// The category router: a tool is named "Category::Function"; the category
// picks the tool group, whose dispatcher picks the handler by the function.
// Names that no group takes get a not-found answer with suggestions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The index (0..10) of the tool group whose category is exactly the text of
// the name before its first "::" (the whole name without "::"), compared
// without regard to the case of A-Z; -1 when no group has that category (a
// category with any unit outside plain ASCII has none).
std::int32_t INT_ToolCategoryIndex(std::u16string_view name);

// The tool that a name runs. Every path in (tools/call, functional memory)
// judges `judged` and dispatches `name`, so the state that decides is always
// the state of the tool that runs.
struct INT_ToolTarget {
  std::int32_t category = -1;  // INT_ToolCategoryIndex of the name
  std::u16string name;         // category "::" function, the text the group's dispatcher reads
  std::u16string judged;       // the tool whose state decides: the name, or the tool an alias runs
};

// False when the name resolves to no tool: it has more than two "::"
// fields, or its category or function holds a unit outside printable ASCII
// (U+0020 to U+007E), which a case mapping could turn into another tool's
// name. A name without "::" is all category, with an empty function.
bool INT_ResolveToolName(std::u16string_view name, INT_ToolTarget& target);

// Hands the request document to the dispatcher of the name's category and
// gives back its tool result document; 0 when the name resolves to no tool,
// no group takes it or its group is not part of this program. A dispatcher
// that throws is answered with an error result: MEMORY_ERROR for memory that
// ran out, else INTERNAL_ERROR.
std::int32_t INT_DispatchCategorizedTool(std::u16string_view name, std::int32_t request);

// A FAILED client response: "Error: Tool '<name>' not found." followed by a
// hint for server methods or by up to three "Did you mean" suggestions.
std::int32_t INT_BuildToolNotFoundResult(std::u16string_view name);
// Its text, given the suggestion candidates.
std::u16string INT_ToolNotFoundText(std::u16string_view name,
                                    const std::vector<std::u16string>& candidates);

