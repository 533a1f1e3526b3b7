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
// without regard to case; -1 when no group has that category.
std::int32_t INT_ToolCategoryIndex(std::u16string_view name);

// Hands the request document to the dispatcher of the name's category and
// gives back its tool result document; 0 when no group takes the name or its
// group is not part of this program.
std::int32_t INT_DispatchCategorizedTool(std::u16string_view name, std::int32_t request);

// A FAILED client response: "Error: Tool '<name>' not found." followed by a
// hint for server methods or by up to three "Did you mean" suggestions.
std::int32_t INT_BuildToolNotFoundResult(std::u16string_view name);
// Its text, given the suggestion candidates.
std::u16string INT_ToolNotFoundText(std::u16string_view name,
                                    const std::vector<std::u16string>& candidates);

